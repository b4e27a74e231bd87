/*
 * Runs the TCP text port on a single thread: it accepts a connection, decides by the peer's
 * address what it may do, reads one request, lets MessageReceived answer it and closes.
 * ModuleCreate must run before ModuleStart, which starts nothing while the port number is 0. The
 * thread owns both sockets and closes them itself; a stop only raises stop_ and shuts the listener
 * down to wake it, then waits for running_ to fall. access_ may change while the thread runs and
 * counts from the next connection.
 */
#include "Modules/PhpSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Common/CmdLine.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/Profile.h"
#include "TransDecoder/Receive/PathStats.h"

#define PHPLOG(level, ...) LogPrint((level), LogTimer(), "PHPP", __VA_ARGS__)

CPHPSender php_server;

namespace {

constexpr uint32_t kRetryMs = 1000;
constexpr int kAcceptSliceMs = 500;
// A client that does not read its answer must not hold the port.
constexpr int kSendTimeoutMs = 3000;

void SetTimeout(int fd, int option, int ms)
{
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

// The loopback test comes first, so a local client keeps full access in each mode, 0 included.
// Then with mode 1 only stream sources get in, with 2 the others may read, and with 3 everyone has
// full access.
PhpAccess PhpPeerAccess(int mode, uint32_t address)
{
    if (address == htonl(INADDR_LOOPBACK))
        return kAccessFull;
    if (mode < 1 || mode > 3)
        return kAccessRefused;
    if (IsStreamSource(address, kSourceMinPackets))
        return kAccessFull;
    return mode == 1 ? kAccessRefused : mode == 2 ? kAccessReadOnly : kAccessFull;
}

CPHPSender::CPHPSender() : CModule(false, Modules::kOrderPhpLcd) {}

CPHPSender::~CPHPSender() { ModuleStopWait(); }

int CPHPSender::ModuleCreate(CProfSect* section, CCmdLine* line)
{
    if (!section)
        section = DefSection;
    // Leaves before port_ is read: it stays 0 and ModuleStart then starts no thread.
    if (line && (line->HasArg("nophp") || line->HasArg("recv") || line->HasArg("test"))) {
        PHPLOG(4, "PHP Module disabled");
        return 0;
    }
    debug_ = section->GetInt("EnableDebugPHP", 0) != 0 || (line && line->HasArg("phplog"));
    access_.store(section->GetInt("RemoteModePHP", 2));
    port_ = section->GetInt("PHPDECODER", 1801);
    char bind[64];
    section->GetStr("PHPBindAddress", bind, "");
    in_addr a{};
    if (bind[0] && inet_pton(AF_INET, bind, &a) != 1) {
        // An installation that meant to keep the port local must not get it on every address.
        PHPLOG(5, "PHPBindAddress \"%s\" is not an IPv4 address: the port stays on 127.0.0.1", bind);
        a.s_addr = htonl(INADDR_LOOPBACK);
    }
    bindAddress_ = a.s_addr;
    PHPLOG(3, "PHP subsystem Initialized, port # %d Access=%i Debug=%i", port_, access_.load(), int(debug_));
    return 0;
}

int CPHPSender::ModuleStart()
{
    if (port_ <= 0 || thread_)
        return 0;
    stop_.store(false);
    // Set before the thread exists: set afterwards, it could overwrite the false of a thread that
    // has already ended, and ModuleStopWait would wait for ever.
    running_.store(true);
    uint32_t id = 0;
    thread_ = CreateThreadD(nullptr, 0, ThreadFunc, this, 0, &id, "PHP Sender");
    if (!thread_)
        running_.store(false);
    return 0;
}

void CPHPSender::ModuleStopEvent() { stop_.store(true); }

void CPHPSender::ModuleStopWait()
{
    if (!thread_)
        return;
    // Repeated, because the thread may be between two listeners, with listenFd_ at -1, when the
    // first shutdown is tried.
    while (running_.load()) {
        stop_.store(true);
        // Wakes a waiting accept at once; the thread closes the socket itself.
        const int fd = listenFd_.load();
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR);
        Sleep(10);
    }
    CloseHandle(thread_);
    thread_ = nullptr;
}

uint32_t CPHPSender::ThreadFunc(void* self)
{
    static_cast<CPHPSender*>(self)->Serve();
    return 0;
}

void CPHPSender::Serve()
{
    threadId_.store(GetCurrentThreadId());
    PHPLOG(3, "CPHPSender::ThreadFunc() started TID=%u", threadId_.load());
    int listener = BuildListener();
    char text[kRecvMax + 1];
    while (!stop_.load()) {
        bool readOnly = false;
        const int fd = WaitConnection(listener, readOnly);
        if (fd < 0)
            continue;
        const int length = ReadRequest(fd, text);
        // Length 0 is a request whose first byte is zero; it still gets an answer, "unsupported".
        if (length >= 0) {
            answer_.Clear();
            if (MessageReceived(text, length, fd, readOnly)) {
                if (debug_)
                    PHPLOG(3, "answer: %s", answer_.Text());
                // MSG_NOSIGNAL turns a client that has already closed into an error return;
                // without it SIGPIPE could end the process.
                send(fd, answer_.Text(), size_t(answer_.Length()), MSG_NOSIGNAL);
            }
        }
        close(fd);
    }
    // Withdrawn before the close, so that a later pass of ModuleStopWait does not shut down a
    // descriptor number that has been given out again.
    listenFd_.store(-1);
    if (listener >= 0)
        close(listener);
    threadId_.store(0);
    PHPLOG(3, "CPHPSender::ThreadFunc END");
    // Last, because ModuleStopWait returns once this is false and the object may then be
    // destroyed.
    running_.store(false);
}

int CPHPSender::BuildListener()
{
    for (int fd = -1; !stop_.load(); Sleep(kRetryMs)) {
        if (fd < 0 && (fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) < 0)
            continue;
        const int one = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
            PHPLOG(5, "setsockopt SO_REUSEADDR failed, retry...");
            close(fd);
            fd = -1;
            continue;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port_));
        a.sin_addr.s_addr = bindAddress_;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            PHPLOG(5, "bind to port %d failed (%s), retry...", port_, strerror(errno));
            continue;
        }
        if (listen(fd, 128) != 0) {
            PHPLOG(5, "listen failed, retry...");
            continue;
        }
        timeval tv{0, kAcceptSliceMs * 1000};
        // On Linux this timeout also bounds accept, so an idle thread looks at stop_ about twice a
        // second.
        if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
            PHPLOG(5, "set recv timeout failed (%s), retry...", strerror(errno));
            continue;
        }
        PHPLOG(3, "socket prepared on port %d", port_);
        listenFd_.store(fd);
        return fd;
    }
    return -1;
}

int CPHPSender::WaitConnection(int& listener, bool& readOnly)
{
    if (listener < 0) {
        listener = BuildListener();
        return -1;
    }
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    // Tested before the error: the shutdown of a stop makes accept fail too, and that would be
    // taken for a broken listener and logged.
    if (stop_.load()) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return -1;
        const int error = errno;
        PHPLOG(5, "Accept error #%i(%s). Listen socket %d was broken", error, strerror(error), listener);
        listenFd_.store(-1);
        close(listener);
        listener = BuildListener();
        return -1;
    }
    const PhpAccess access = PhpPeerAccess(access_.load(), peer.sin_addr.s_addr);
    if (access == kAccessRefused) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        LOG_LIMITED(4, "PHPP", "control connection from %s refused (access mode %d)", text, access_.load());
        close(fd);
        return -1;
    }
    readOnly = access == kAccessReadOnly;
    SetTimeout(fd, SO_SNDTIMEO, kSendTimeoutMs);
    return fd;
}

int CPHPSender::ReadRequest(int fd, char* text)
{
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, int(kReadWaitMs));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return -1;
    ssize_t n;
    do {
        // One receive is the whole request; text arriving later is not read. Asking for 2048 bytes
        // lets 2047 or 2048 show up as too long, where a limit of 2046 would pass a cut request as
        // complete.
        n = recv(fd, text, kRecvMax, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || n > kRequestMax)
        return -1;
    text[n] = 0;
    // A trailing zero byte ends the text; otherwise the terminator is added.
    return int(strlen(text));
}
