/*
 * Downloads a file over HTTP and hands it out through fread-like calls. When the name has a
 * directory, fopen first gets the server's time over a separate short connection and posts an
 * encrypted play command; without a directory or a time it sends a plain GET. Request checks the
 * reply header and keeps the body bytes that came with it, then freadRaw empties buf_ and calls
 * Fill for more. Between calls pos_ to len_ is the unread part of buf_ and left_ is what the
 * socket still owes; status_ at kEnd blocks further reads until the next successful fopen.
 */
#include "TransDecoder/Receive/HttpSource.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "Common/SysNet.h"
#include "TransDecoder/Receive/FileSource.h"
#include "TransDecoder/Receive/HttpFile.h"

#define FSRCLOG(level, ...) LogPrint(level, LogTimer(), "FSRC", __VA_ARGS__)

namespace {

constexpr size_t kReplyMax = 2045;  // bytes of a reply header (or a whole time reply) read at most
constexpr long long kMinDownload = 11;  // a download must be longer than this
constexpr int kTimeBuffer = 8192;    // receive buffer asked for the time request
constexpr int kTimeBufferLeast = 4370;
constexpr uint32_t kWaitSliceMs = 100;  // a cancel flag is seen within this
constexpr uint32_t kConnectMaxMs = 5000;

enum EWait { kReady, kTimedOut, kStopped, kError };

// Waits for events on fd until the deadline (ms of GetTicks), looking at the cancel flag between
// short slices.
EWait WaitFd(int fd, short events, uint64_t deadline, const std::atomic<bool>* cancel)
{
    // With 250 ms left the slices are 100, 100 and 50 ms. The cancel flag is looked at first, so
    // it wins over a deadline that has passed. Ready may also mean an error or a hang-up on the
    // socket, which the caller's next call on it reports.
    for (;;) {
        if (cancel && cancel->load())
            return kStopped;
        const uint64_t now = GetTicks();
        if (now >= deadline)
            return kTimedOut;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, int(std::min<uint64_t>(deadline - now, kWaitSliceMs)));
        if (r > 0)
            return kReady;
        if (r < 0 && errno != EINTR)
            return kError;
    }
}

bool SendAll(int fd, const std::string& text, uint64_t deadline)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The sockets here are non-blocking, so a full send buffer gives EAGAIN and is waited out.
        // The deadline matters just in that case; data that is taken at once does not look at it.
        if (n < 0 && errno == EAGAIN && WaitFd(fd, POLLOUT, deadline, nullptr) == kReady)
            continue;
        return false;
    }
    return true;
}

// Reads into buffer (at most max bytes in all) until done says the text is whole, the peer
// closes, an error happens or the deadline passes. Returns the bytes read.
template <class Done>
size_t ReadUntil(int fd, char* buffer, size_t max, uint64_t deadline, Done done)
{
    size_t n = 0;
    // The check sees everything read so far, so a header split over several pieces is still
    // recognised. The last piece may reach beyond the header, and a text that needs more than max
    // bytes ends the loop unfinished; callers therefore test the result again.
    while (n < max && WaitFd(fd, POLLIN, deadline, nullptr) == kReady) {
        const ssize_t r = recv(fd, buffer + n, max - n, 0);
        if (r > 0) {
            n += size_t(r);
            if (done(buffer, n))
                break;
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }
    return n;
}

int ReceiveBuffer(int fd)
{
    int size = 0;
    socklen_t len = sizeof size;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len);
    return size;
}

}  // namespace

int HTTSRC::Connect(const std::string& host, uint64_t deadline)
{
    char ip[64] = {};
    in_addr a{};
    if ((!GetHostIP4(host.c_str(), ip, sizeof ip) || inet_pton(AF_INET, ip, &a) != 1) &&
        inet_pton(AF_INET, host.c_str(), &a) != 1) {
        FSRCLOG(5, "Unknown server %s", host.c_str());
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FSRCLOG(5, "socket: %s", strerror(errno));
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port_));
    to.sin_addr = a;
    int err = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        err = errno;
        // A non-blocking connect goes on in the background. The socket turns writable when it has
        // ended either way, so SO_ERROR has to be read: it replaces EINPROGRESS by 0 or by the
        // real error.
        if (err == EINPROGRESS) {
            // The connection gets at most 5 seconds of the caller's time: with a 10000 ms deadline
            // it gives up after 5000, with a 3000 ms one after 3000.
            const uint64_t limit = std::min(deadline, GetTicks() + kConnectMaxMs);
            if (WaitFd(fd, POLLOUT, limit, nullptr) == kReady) {
                socklen_t len = sizeof err;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            } else {
                err = ETIMEDOUT;
            }
        }
    }
    if (err) {
        FSRCLOG(5, "Cannot connect to %s:%d - %s", ip[0] ? ip : host.c_str(), port_, strerror(err));
        close(fd);
        return -1;
    }
    return fd;
}

bool HTTSRC::ServerTime(const HttpFileName& n, uint32_t* time)
{
    const uint64_t deadline = GetTicks() + timeoutMs_;
    const int fd = Connect(n.host, deadline);
    if (fd >= 0) {
        int want = kTimeBuffer;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
        // Asks for less in steps of one sixteenth while the system grants less than was asked:
        // 8192, 7680, 7200 and so on. The last possible request is 4294, the first value not above
        // 4370, so the loop ends even if no size is granted.
        while (ReceiveBuffer(fd) < want && want > kTimeBufferLeast) {
            want = want * 15 / 16;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
        }
        FSRCLOG(3, "TCP/IP #2 socket buffer size=%d", ReceiveBuffer(fd));
    }
    FSRCLOG(3, "Connecting to server to get timestamp resu=%d", 0);
    char reply[kReplyMax + 1];
    size_t got = 0;
    if (fd >= 0 && SendAll(fd, HttpTimeRequest(n), deadline))
        got = ReadUntil(fd, reply, kReplyMax, deadline, HttpTimeReplyComplete);
    if (fd >= 0)
        close(fd);
    // ReadUntil also returns on a time-out, a closed connection or a full buffer, so completeness
    // is tested again. Without a connection got is 0 and the reply buffer is not read.
    const bool complete = HttpTimeReplyComplete(reply, got);
    status_ = complete ? kReplyComplete : kEnd;
    FSRCLOG(3, "reply = %s", complete ? "SUCCESS" : "FAIL");
    if (!complete || !HttpServerTime(reply, got, time))
        return false;
    status_ = kServerTime;
    return true;
}

bool HTTSRC::Request(const HttpFileName& n, const std::string& request)
{
    const uint64_t deadline = GetTicks() + timeoutMs_;
    // The connection is kept in sock_ even when a later check fails; fopen then closes it through
    // Close.
    sock_ = Connect(n.host, deadline);
    if (sock_ < 0)
        return false;
    FSRCLOG(3, "TCP/IP #1 socket buffer size=%d", ReceiveBuffer(sock_));
    char head[kReplyMax + 1];
    size_t got = 0;
    if (SendAll(sock_, request, deadline))
        got = ReadUntil(sock_, head, kReplyMax, deadline, HttpHeaderEnd);
    const size_t end = HttpHeaderEnd(head, got);
    if (!end) {
        FSRCLOG(5, "Request fails");
        return false;
    }
    FSRCLOG(3, "Reply [%d]", int(end));
    const HttpReplyHead reply = HttpParseReplyHead(head, end);
    // a redirect or an error page is no download, whatever it calls itself
    if (reply.status < 200 || reply.status > 299) {
        FSRCLOG(5, "FAIL: HTTP status %d", reply.status);
        return false;
    }
    // A reply without Content-Length has size 0 and is refused here, because left_ needs a known
    // total. A size of 11 is refused and 12 is accepted.
    if (reply.size <= kMinDownload || !reply.download) {
        FSRCLOG(5, "FAIL: len = %lli %s", reply.size, reply.download ? "" : "NOT octet-stream");
        return false;
    }
    FSRCLOG(3, "File download accepted, size = %lli", reply.size);
    // the body's first bytes came with the header; no more than announced is handed out
    len_ = size_t(std::min<long long>(reply.size, (long long)(got - end)));
    // buf_ must have room for what head can hold behind the header, which is less than kReplyMax.
    // With 1500 bytes read, a 300-byte header and a size of 10000, len_ becomes 1200 and left_
    // 8800.
    memcpy(buf_, head + end, len_);
    pos_ = 0;
    left_ = reply.size - (long long)len_;
    return true;
}

HTTSRC* HTTSRC::fopen(const char* name, const char*, const char* login, const char* password)
{
    // The object can be opened again: an earlier connection and its unread bytes are dropped
    // first.
    Close();
    port_ = std::clamp(DefSection->GetInt(kHttpFilePortKey, 80), 1, 65535);
    // The time request, the main request and every wait for more data each get this time anew, so
    // opening can take longer than one time-out.
    timeoutMs_ = uint32_t(std::clamp(DefSection->GetInt(kHttpFileTimeoutKey, 10000), 100, 60000));
    HttpFileName n;
    const char* reason = "";
    if (!SplitHttpName(name, n, &reason)) {
        FSRCLOG(5, "Cannot open %s: %s", name, reason);
        return nullptr;
    }
    if (n.https) {
        // there is no secure download here: refused rather than opened without data
        FSRCLOG(5, "HTTPS download is not available, %s refused", name);
        return nullptr;
    }
    uint32_t serverTime = 0;
    // A failed time request is not an error of the open: the plain GET follows, which carries
    // neither login nor password.
    const bool post = n.HasDirectory() && ServerTime(n, &serverTime);
    std::string request;
    if (post) {
        request = HttpPlayRequest(n, name, login, password, HttpFileOffset, serverTime);
        FSRCLOG(3, "POST Request prepared");
        FSRCLOG(3, "sending HTTP POST resquest");
    } else {
        request = HttpPlainRequest(n);
        FSRCLOG(3, "sending HTTP GET request");
    }
    if (!Request(n, request)) {
        Close();
        return nullptr;
    }
    // Close and a failed time request leave kEnd behind, and with it freadRaw would return 0 at
    // once.
    status_ = kData;
    return this;
}

HTTSRC::EFill HTTSRC::Fill()
{
    // The regular end of the file comes out as kFailed too, once left_ is 0. Call this just when
    // buf_ is used up, since new data overwrites it from the start.
    if (sock_ < 0 || left_ <= 0)
        return kFailed;
    for (;;) {
        // The deadline starts anew with each wait, so it limits a stall and not the length of the
        // download.
        switch (WaitFd(sock_, POLLIN, GetTicks() + timeoutMs_, cancel_)) {
        case kStopped:
            return kCancelled;
        case kTimedOut:
            FSRCLOG(5, "Download stalled for %u ms, %lli bytes missing", timeoutMs_, left_);
            return kFailed;
        case kError:
            FSRCLOG(5, "Download wait failed: %s", strerror(errno));
            return kFailed;
        case kReady:
            break;
        }
        // Asking for no more than left_ keeps bytes beyond the announced size out of the data.
        const ssize_t r = recv(sock_, buf_, size_t(std::min<long long>(sizeof buf_, left_)), 0);
        if (r > 0) {
            pos_ = 0;
            len_ = size_t(r);
            left_ -= r;
            return kFilled;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (r == 0)
            FSRCLOG(4, "Server closed the download %lli bytes before its announced size", left_);
        else
            FSRCLOG(5, "Download read error: %s", strerror(errno));
        return kFailed;
    }
}

size_t HTTSRC::freadRaw(void* buffer, size_t size, size_t count)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // the end, once reached, stays
    if (count == 0 || sock_ < 0 || status_ == kEnd) {
        status_ = kEnd;
        return 0;
    }
    if (size == 0)
        return 0;
    // Whole items are counted, as fread does. With 1000 bytes left, a size of 188 and a count of
    // 10, the result is 5 and the other 60 bytes are written to the buffer but not reported.
    for (size_t item = 0; item < count; item++) {
        // the bytes of an item that does not come whole are lost
        for (size_t got = 0; got < size;) {
            if (pos_ == len_) {
                const EFill f = Fill();
                // A cancel leaves status_ as it was, so a later call can go on reading from the
                // same connection; a failure sets kEnd and is final.
                if (f == kCancelled)
                    return item;
                if (f == kFailed) {
                    status_ = kEnd;
                    return item;
                }
            }
            const size_t n = std::min(size - got, len_ - pos_);
            memcpy(out, buf_ + pos_, n);
            pos_ += n;
            got += n;
            out += n;
        }
    }
    status_ = kData;
    return count;
}

void HTTSRC::Close()
{
    if (sock_ >= 0)
        close(sock_);
    // With -1 here a second Close does nothing to the socket, and its number, which the system may
    // give out again, is not closed twice.
    sock_ = -1;
    pos_ = len_ = 0;
    left_ = 0;
    status_ = kEnd;
}
