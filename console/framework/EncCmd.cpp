/*
 * Carries one command to the service over a fresh TCP connection and brings back the reply. The
 * getEncParam calls add the global address, the forms with two bools turn them into flags, and the
 * work is done in _send_cmd_to_enc3. It connects, sends, receives and closes the socket, and then
 * cuts the reply to the wanted part and stores or prints it. The socket is non-blocking, so
 * waiting goes through poll, and one deadline covers sending and receiving together.
 */
#include "EncCmd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "EncCmdMask.h"

char ENC_HOST[ENC_HOST_SIZE] = "127.0.0.1";
int ENC_PORT = 1802;

namespace {

using Clock = std::chrono::steady_clock;

// Zero means expired, or less than a whole millisecond left, since the cast truncates. The result
// is never negative, because poll would take a negative timeout as a wait without end.
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for events on the socket, at most ms; the poll result (EINTR retried).
int WaitFor(int fd, short events, int ms)
{
    pollfd p = {fd, events, 0};
    for (;;) {
        const auto start = Clock::now();
        const int r = poll(&p, 1, ms);
        if (r >= 0 || errno != EINTR)
            return r;
        // The time already spent is taken off before the retry, so repeated signals cannot stretch
        // the limit: a wait of 800 ms interrupted after 300 goes on with 500.
        ms = std::max(0, ms - int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
    }
}

// A non-blocking IPv4 stream socket connected to host:port within the connect limit, or -1.
int Connect(const char* host, int port, bool raw)
{
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    // The port is checked before the cast to 16 bits, which would turn 65536 into 0. inet_pton
    // gives 1 for dotted IPv4 text, so a name such as "localhost" ends here with -1.
    if (!host || port <= 0 || port > 65535 || inet_pton(AF_INET, host, &addr.sin_addr) != 1)
        return -1;
    addr.sin_port = htons(uint16_t(port));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The buffer size is set before connect because TCP settles its window scaling during the
    // handshake.
    if (raw) {
        const int size = kEncRawReceiveBuffer;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (errno == EINPROGRESS && WaitFor(fd, POLLOUT, kEncConnectTimeoutMs) > 0) {
        int error = 0;
        socklen_t len = sizeof error;
        // Poll also wakes for a refused connection, so SO_ERROR decides whether the socket is
        // really connected.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
            return fd;
    }
    close(fd);
    return -1;
}

// Sends the whole command; a failure is not reported, the reply is what can still be read.
void SendAll(int fd, const char* cmd, size_t len, Clock::time_point deadline)
{
    while (len > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which by
        // default ends the process. A partial send advances cmd, and the loop sends the rest.
        const ssize_t n = send(fd, cmd, len, MSG_NOSIGNAL);
        if (n > 0) {
            cmd += n;
            len -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (WaitFor(fd, POLLOUT, MsLeft(deadline)) <= 0)
                return;
        } else {
            return;
        }
    }
}

// Reads the reply into buf until the service closes, limit - 1 bytes have come, or the reply
// deadline has passed. single_step ends after one receive or one empty wait.
int receive_data(int fd, char* buf, int limit, bool single_step, Clock::time_point deadline)
{
    int total = 0;
    // One byte of the limit stays free for the zero the caller writes after the reply.
    while (total < limit - 1) {
        const int left = MsLeft(deadline);
        if (left == 0) {
            fprintf(stderr, "ERR: no complete reply within %d ms, %d bytes kept\n", kEncReplyDeadlineMs, total);
            break;
        }
        // With 300 ms to the deadline the wait is 300, not 800. An empty wait returns 0 and goes
        // round to the deadline check again unless single_step is set.
        const int r = WaitFor(fd, POLLIN, std::min(kEncWaitStepMs, left));
        if (r < 0) {
            fprintf(stderr, "ERR: select() error: %d\n", errno);
            break;
        }
        if (r > 0) {
            const ssize_t n = recv(fd, buf + total, size_t(limit - 1 - total), 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n < 0) {
                fprintf(stderr, "WSARecv() failed with error %d\n", errno);
                break;
            }
            if (n == 0)
                break;
            total += int(n);
        }
        if (single_step)
            break;
    }
    return total;
}

// The part of a text reply that the flags ask for: after the last "result=" (searched as a
// zero-terminated text) with ENCCMD_STRIP_RESULT, else all of it.
void ReplyPart(const char* buf, int n, int flags, const char*& part, int& len)
{
    part = buf;
    len = n;
    if ((flags & ENCCMD_RAW) || !(flags & ENCCMD_STRIP_RESULT))
        return;
    const char* last = nullptr;
    for (const char* p = strstr(buf, "result="); p; p = strstr(p + 1, "result="))
        last = p;
    if (last) {
        // In "a result=1 result=23" (20 bytes) the last match is at 11, so part starts at 18 and
        // len is 2.
        part = last + 7;
        len = int(buf + n - part);
    }
}

}  // namespace

extern "C" {

int _send_cmd_to_enc3(const char* cmd, const char* host, int port, char* out, int capacity, int flags)
{
    // Emptied ahead of the early returns, so a failed call or a pause leaves an empty text in out.
    if (out && capacity > 0)
        out[0] = 0;
    if (!cmd)
        return -1;
    int pause = 0;
    if (sscanf(cmd, "msleep:%d", &pause) == 1 && pause > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        return 0;
    }
    const bool raw = flags & ENCCMD_RAW;
    const int fd = Connect(host, port, raw);
    if (fd < 0)
        return -1;
    // The clock starts once the connection stands: a send that takes 1200 ms leaves 3800 for the
    // reply.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEncReplyDeadlineMs);
    SendAll(fd, cmd, strlen(cmd), deadline);

    const size_t work = size_t(std::max(capacity, kEncWorkBufferMin));
    char* buf = static_cast<char*>(malloc(work));
    if (!buf) {
        fprintf(stderr, "ERR: reply buffer of %zu bytes: %s\n", work, strerror(errno));
        close(fd);
        return -1;
    }
    const bool single = capacity <= 0;
    // The limit is never above work, and n is at most limit - 1, so the zero written at buf[n]
    // stays inside the buffer.
    const int limit = single ? int(work) : std::min(capacity, kEncWorkBufferMin);
    const int n = receive_data(fd, buf, limit, single, deadline);
    close(fd);

    int stored = 0;
    if (n > 0) {
        buf[n] = 0;
        const char* part;
        int len;
        ReplyPart(buf, n, flags, part, len);
        if (out && capacity > 0) {
            // len is at most n and so at most capacity - 1, which leaves room for the closing
            // zero. A reply cut short by the deadline is stored the same way.
            memcpy(out, part, size_t(len));
            out[len] = 0;
            stored = len;
        } else if (!out && !(flags & ENCCMD_QUIET)) {
            if (raw) {
                fwrite(part, 1, size_t(len), stdout);
            } else {
                const std::string shown = _maskEncReply(cmd, std::string(part, size_t(len)));
                fwrite(shown.data(), 1, shown.size(), stdout);
            }
            fflush(stdout);
        }
    }
    free(buf);
    return stored;
}

int _send_cmd_to_enc2(const char* cmd, const char* host, int port, bool raw, bool strip, char* out, int capacity)
{
    // The two bools cannot express ENCCMD_QUIET, so with a null out a reply is printed.
    return _send_cmd_to_enc3(cmd, host, port, out, capacity, (raw ? ENCCMD_RAW : 0) | (strip ? ENCCMD_STRIP_RESULT : 0));
}

int _send_cmd_to_enc(const char* cmd, const char* host, int port, bool raw, bool strip, char* out)
{
    return _send_cmd_to_enc2(cmd, host, port, raw, strip, out, kEncDefaultCapacity);
}

int _enccmd3_init_winsock()
{
    return 0;
}

int _enccmd3_end_winsock()
{
    return 0;
}

}  // extern "C"

int getEncParam(const std::string& cmd, char* out, bool raw, bool strip)
{
    return _send_cmd_to_enc(cmd.c_str(), ENC_HOST, ENC_PORT, raw, strip, out);
}

int getEncParam2(const std::string& cmd, char* out, int capacity, bool raw, bool strip)
{
    return _send_cmd_to_enc2(cmd.c_str(), ENC_HOST, ENC_PORT, raw, strip, out, capacity);
}

int getEncParam3(const std::string& cmd, char* out, int capacity, int flags)
{
    return _send_cmd_to_enc3(cmd.c_str(), ENC_HOST, ENC_PORT, out, capacity, flags);
}
