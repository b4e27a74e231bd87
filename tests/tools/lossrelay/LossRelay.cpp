/*
 * Passes UDP datagrams from a sender to a target port on the loopback address and loses or delays
 * some of them by seeded random choice. The relay thread gives each datagram to Handle, which
 * drops it, holds it back or forwards it; held ones leave after enough later datagrams were
 * forwarded, after a quiet spell, or at Stop. Counters, held datagrams and the list of losses are
 * guarded by the mutex, which Forward and ReleaseDue expect their caller to hold.
 */
#include "LossRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace lossrelay {

namespace {

constexpr int kPollMs = 5;
constexpr uint64_t kFlushQuietUs = 50000;  // held datagrams go out after this long without input
constexpr size_t kMaxDatagram = 65536;

uint64_t NowUs()
{
    // The steady clock keeps the quiet times right when the system time is changed.
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

CLossRelay::CLossRelay(const RelayOptions& options) : opt_(options), state_(options.seed)
{
    // One counter for each group a 16-bit sequence number can fall in. With groups of 100 the
    // highest index is 65535 / 100 = 655, and the size is 656.
    if (opt_.groupSize > 0)
        groupLosses_.assign(65536 / size_t(opt_.groupSize) + 1, 0);
}

CLossRelay::~CLossRelay() { Stop(); }

bool CLossRelay::Start(std::string* error)
{
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(opt_.listenPort);
    socklen_t len = sizeof a;
    // Asks for a 4 MB receive buffer, so that bursts wait in the socket and the kernel adds fewer
    // losses of its own to the chosen ones.
    int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (error)
            *error = std::string("relay socket: ") + strerror(errno);
        return false;
    }
    port_ = ntohs(a.sin_port);
    stop_ = false;
    lastDatagramUs_ = NowUs();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CLossRelay::Stop()
{
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
        std::lock_guard<std::mutex> lock(m_);
        // What is still held goes out before the socket closes, so a delay never turns into a
        // loss.
        ReleaseDue(true);
    }
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

RelayStats CLossRelay::Stats()
{
    std::lock_guard<std::mutex> lock(m_);
    return stats_;
}

std::vector<uint16_t> CLossRelay::LostSeqs()
{
    std::lock_guard<std::mutex> lock(m_);
    return lost_;
}

// Looks every 2 ms whether nothing is held or unread and the last input is quietMs old. A held
// datagram may need 50 ms of silence before it is released, so a shorter limitMs can run out
// first.
bool CLossRelay::WaitQuiet(int quietMs, int limitMs)
{
    uint64_t end = NowUs() + uint64_t(limitMs) * 1000;
    for (;;) {
        uint64_t now = NowUs();
        bool idle;
        {
            std::lock_guard<std::mutex> lock(m_);
            idle = held_.empty();
        }
        // a relay thread held back on a loaded machine leaves datagrams in its socket: not quiet yet
        int unread = 0;
        if (idle && fd_ >= 0 && ioctl(fd_, FIONREAD, &unread) == 0 && unread > 0)
            idle = false;
        if (idle && now - lastDatagramUs_.load() >= uint64_t(quietMs) * 1000)
            return true;
        if (now > end)
            return false;
        usleep(2000);
    }
}

// splitmix64, as a number in [0, 1)
double CLossRelay::Next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Only the top 53 bits are used, which a double holds exactly, so the result cannot round up
    // to 1.
    return double(z >> 11) / double(1ull << 53);
}

bool CLossRelay::Lose(uint16_t seq)
{
    // Both numbers are drawn before any decision, so protection, bursts and the group limit do not
    // change how many this method takes from the sequence.
    const double loss = Next();
    const double burst = Next();
    // count_ already includes this datagram, so with protectFirst 10 the first ten pass and the
    // eleventh may be lost.
    if (count_ <= uint64_t(opt_.protectFirst))
        return false;
    bool lose = false;
    if (burstLeft_ > 0) {
        lose = true;
        burstLeft_--;
    } else if (opt_.burstLength > 0 && burst < opt_.burstRate) {
        lose = true;
        // This datagram is the first of the burst: with burstLength 3, two more follow. The burst
        // counts down even when the group limit below spares a datagram.
        burstLeft_ = opt_.burstLength - 1;
    } else {
        lose = loss < opt_.lossRate;
    }
    if (lose && opt_.groupSize > 0) {
        // The 16-bit difference keeps groups whole across the wrap: with firstSeq 65530 and groups
        // of 10, sequence number 4 is at offset 10 and so in group 1. Counts are not reset when
        // the numbers come round again.
        int& n = groupLosses_[uint16_t(seq - opt_.firstSeq) / unsigned(opt_.groupSize)];
        if (n >= opt_.maxLossPerGroup)
            return false;
        n++;
    }
    return lose;
}

void CLossRelay::Forward(const uint8_t* data, size_t length)
{
    sockaddr_in to = Loopback(opt_.targetPort);
    sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    stats_.forwarded++;
}

void CLossRelay::ReleaseDue(bool all)
{
    // The index stays put after an erase because the next entry has moved into its place. Entries
    // due together leave in the order they arrived.
    for (size_t i = 0; i < held_.size();) {
        if (all || --held_[i].after <= 0) {
            Forward(held_[i].data.data(), held_[i].data.size());
            held_.erase(held_.begin() + long(i));
        } else {
            i++;
        }
    }
}

void CLossRelay::Handle(const uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> lock(m_);
    count_++;
    stats_.received++;
    // The first two bytes are the sequence number, low byte first: 0x34 0x12 reads as 0x1234. A
    // datagram shorter than that counts as 0.
    uint16_t seq = length >= 2 ? uint16_t(data[0] | data[1] << 8) : 0;
    if (Lose(seq)) {
        stats_.lost++;
        lost_.push_back(seq);
        return;
    }
    const double hold = Next();
    if (count_ > uint64_t(opt_.protectFirst) && opt_.reorderDepth > 0 && hold < opt_.reorderRate) {
        held_.push_back({std::vector<uint8_t>(data, data + length), opt_.reorderDepth});
        stats_.delayed++;
        return;
    }
    Forward(data, length);
    // Only forwarded datagrams count down the held ones, and the release comes after the forward.
    // With reorderDepth 3 a held datagram goes out right behind the third one forwarded after it.
    ReleaseDue(false);
}

void CLossRelay::Run()
{
    std::vector<uint8_t> buf(kMaxDatagram);
    pollfd p{fd_, POLLIN, 0};
    while (!stop_) {
        if (poll(&p, 1, kPollMs) > 0 && (p.revents & POLLIN)) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            // Replies are told apart by the target's port alone. They go back to the latest sender
            // without loss, delay or counting, and do not touch the quiet time. Until a sender is
            // known its port is 0 and replies are dropped.
            if (n > 0 && opt_.returnPath && ntohs(from.sin_port) == opt_.targetPort) {
                if (peer_.sin_port)
                    sendto(fd_, buf.data(), size_t(n), 0, reinterpret_cast<sockaddr*>(&peer_), sizeof peer_);
                continue;
            }
            if (n > 0) {
                peer_ = from;
                lastDatagramUs_ = NowUs();
                Handle(buf.data(), size_t(n));
            }
            continue;
        }
        // Reached only when the poll brought no input. Without this flush the last datagrams of a
        // stream could stay held, as nothing would follow to count them down.
        if (NowUs() - lastDatagramUs_.load() > kFlushQuietUs) {
            std::lock_guard<std::mutex> lock(m_);
            ReleaseDue(true);
        }
    }
}

}  // namespace lossrelay
