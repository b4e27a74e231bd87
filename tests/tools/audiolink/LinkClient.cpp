#include "LinkClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "MachTime.h"

namespace linktest {

// The socket address of a path; false when the path does not fit.
static bool Address(const std::string& path, sockaddr_un* addr)
{
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    strcpy(addr->sun_path, path.c_str());
    return true;
}

int Connect(const std::string& path)
{
    sockaddr_un addr;
    if (!Address(path, &addr))
        return -1;
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock >= 0 && connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(sock);
        sock = -1;
    }
    return sock;
}

int Listen(const std::string& path)
{
    sockaddr_un addr;
    if (!Address(path, &addr))
        return -1;
    unlink(path.c_str());
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock >= 0 && (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(sock, 4) != 0)) {
        close(sock);
        sock = -1;
    }
    return sock;
}

static bool ReadAll(int sock, uint8_t* data, size_t size, std::chrono::steady_clock::time_point end)
{
    size_t got = 0;
    while (got < size) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        ssize_t n = recv(sock, data + got, size - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

bool ReadRecord(int sock, AudioLinkHeader* h, std::vector<uint8_t>* payload, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t head[kAudioLinkHeaderSize];
    if (!ReadAll(sock, head, sizeof head, end))
        return false;
    *h = AudioLinkUnpack(head);
    size_t size = 0;
    if (AudioLinkCheck(*h, &size) != EAudioLinkCheck::Ok)
        return false;
    payload->resize(size);
    return ReadAll(sock, payload->data(), size, end);
}

bool SendRecord(int sock, const AudioLinkHeader& h, const void* payload, size_t size)
{
    std::vector<uint8_t> record(kAudioLinkHeaderSize + size);
    AudioLinkPack(h, record.data());
    if (size)
        memcpy(record.data() + kAudioLinkHeaderSize, payload, size);
    size_t sent = 0;
    while (sent < record.size()) {
        ssize_t n = send(sock, record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

uint64_t HostNowNs()
{
    mach_timebase_info_data_t tb;
    mach_timebase_info(&tb);
    return uint64_t((unsigned __int128)mach_absolute_time() * tb.numer / tb.denom);
}

}  // namespace linktest
