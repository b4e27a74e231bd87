/*
 * Runs a small one-client-at-a-time HTTP server on a stage thread and turns a browser's request
 * into new playback settings. ModuleCreate reads the settings, ModuleStart starts the stage,
 * TskPrev opens the listening socket, TskFoo takes at most one client per call and TskPost closes
 * the socket. For a client, ReadRequest collects the text and Serve checks it, stores the values,
 * asks for the restart and sends the redirect. The stopping thread and the stage share the socket
 * through the atomic listenFd_, which is -1 while there is no socket to use.
 */
#include "TransDecoder/Receive/HttpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Common/CmdLine.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Common/SysClock.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FileSource.h"
#include "TransDecoder/Receive/HandOffRequest.h"

#define HTTPLOG(level, ...) LogPrint(level, LogTimer(), "HTTP", __VA_ARGS__)

CHttpListener HttpListener;

namespace {

constexpr int kRequestMax = 4095;
constexpr int kRequestTimeoutMs = 3000;
constexpr int kPollSliceMs = 100;  // how soon a stop is noticed
constexpr uint32_t kStopWaitMs = 5000;

const char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const char kForbidden[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Closes after the peer has had the answer: what it still sends (the rest of an over-long
// request) is read and dropped first, so that the close does not reset the connection.
void CloseAfterAnswer(int fd)
{
    // Ending the sending side tells the peer that the answer is complete while its remaining bytes
    // can still be read. The limits of 64 KiB and about half a second keep a peer that goes on
    // sending from holding up the clients behind it.
    shutdown(fd, SHUT_WR);
    char sink[4096];
    uint64_t start = GetTicks();
    size_t drained = 0;
    while (drained < 65536 && GetTicks() - start < 500) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        ssize_t n = recv(fd, sink, sizeof sink, 0);
        if (n <= 0)
            break;
        drained += size_t(n);
    }
    close(fd);
}

void SendAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        // send may take just a part, so the rest is offered again. MSG_NOSIGNAL turns a closed
        // peer into an error result instead of a SIGPIPE that could end the process.
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        length -= size_t(n);
    }
}

}  // namespace

CHttpListener::CHttpListener() : CModule(false, Modules::kOrderHttpListener) {}

// The stage thread uses the members of this object, so it is waited for here as well, before they
// go away.
CHttpListener::~CHttpListener() { TskClose(kStopWaitMs); }

int CHttpListener::ModuleCreate(CProfSect* section, CCmdLine* line)
{
    section_ = section ? section : DefSection;
    port_ = line && line->ParNum("httpport") >= 1 ? line->GetInt("httpport", 3696)
                                                   : section_->GetInt("httpport", 3696);
    // TskPrev narrows the port to 16 bits: without this check 70000 would silently become 4464,
    // and 0 would let the system pick a port that the portal does not know.
    if (port_ < 1 || port_ > 65535) {
        HTTPLOG(4, "httpport %d is not a port number; 3696 is used", port_);
        port_ = 3696;
    }
    bool disable = (line && line->HasArg("nohttp")) || section_->GetInt("nohttp", 0) != 0 || RecvOnlyMode;
    enabled_ = !disable;
    external_ = (line && line->HasArg("exthttp")) || section_->GetInt("exthttp", 0) != 0;
    return 0;
}

int CHttpListener::ModuleStart()
{
    // A disabled listener counts as a successful start; no thread and no socket exist then.
    if (!enabled_)
        return 0;
    if (CreateTsk(0, 0, 0, 0, "HttpListener") == 1)
        return -1;
    TskRun();
    return 0;
}

void CHttpListener::ModuleStopEvent()
{
    if (!IsBusy())
        return;
    // The stop request comes before the shutdown, so that the thread finds it set when the socket
    // wakes its poll. The socket is only shut down here and closed in TskPost, because a number
    // closed now could be reused while the thread still polls it.
    TskStop();
    int fd = listenFd_.load();
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

void CHttpListener::ModuleStopWait()
{
    if (TskClose(kStopWaitMs) != 0)
        HTTPLOG(5, "HttpListener did not stop within %u ms", kStopWaitMs);
}

int CHttpListener::TskPrev()
{
    HTTPLOG(3, "Starting ListenToHTTP...");
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    // Lets a restarted decoder bind the port while old connections on it are still in TIME_WAIT. A
    // failure is logged and bind is tried all the same.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        HTTPLOG(5, "can't REUSEADDR");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(external_ ? INADDR_ANY : INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        HTTPLOG(5, "ListenToHTTP failed(1), bind errno = %d\n", errno);
        close(fd);
        return -1;
    }
    // Clients that arrive while another is being served wait in this queue of 20.
    if (listen(fd, 20) != 0) {
        HTTPLOG(5, "ListenToHTTP listen failed(2)");
        close(fd);
        return -1;
    }
    // Published after listen has succeeded; the error paths above close the socket themselves and
    // leave listenFd_ at -1 for TskPost.
    listenFd_.store(fd);
    return 0;
}

int CHttpListener::TskFoo()
{
    const int fd = listenFd_.load();
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, kPollSliceMs);
    if (TskStopFlag.load() || (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
        HTTPLOG(3, "ListenToHttp Thread shutdown called");
        return -1;
    }
    if (ready <= 0)
        return 0;
    int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        // These errors concern one connection or an interrupted call, for example a client that
        // left between poll and accept, so listening goes on.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
            return 0;
        HTTPLOG(5, "ListenToHTTP accept failed(3)");
        return -1;
    }
    char request[kRequestMax + 1];
    if (ReadRequest(client, request, sizeof request) > 0) {
        Serve(client, request);
        CloseAfterAnswer(client);
    } else {
        close(client);
    }
    return 0;
}

int CHttpListener::TskPost(int result)
{
    // The exchange hands the socket over exactly once and lets a later ModuleStopEvent see -1
    // rather than a closed number.
    int fd = listenFd_.exchange(-1);
    if (fd >= 0)
        close(fd);
    return result;
}

int CHttpListener::ReadRequest(int fd, char* buf, int size)
{
    int length = 0;
    uint64_t start = GetTicks();
    while (length < size - 1 && !TskStopFlag.load()) {
        uint64_t spent = GetTicks() - start;
        // The time-out covers the whole request, not each piece, so a client sending byte by byte
        // is cut off too. Leaving here also keeps the subtraction below from wrapping: after 2950
        // ms the next wait is 50 ms.
        if (spent >= uint64_t(kRequestTimeoutMs))
            break;
        pollfd p{fd, POLLIN, 0};
        int wait = int(std::min<uint64_t>(kPollSliceMs, uint64_t(kRequestTimeoutMs) - spent));
        int ready = poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        ssize_t n = recv(fd, buf + length, size_t(size - 1 - length), 0);
        if (n <= 0)
            break;
        length += int(n);
        // strstr needs the terminator after every piece; one byte of the buffer is kept back for
        // it. Reading ends at the blank line, so a body is not waited for.
        buf[length] = 0;
        if (strstr(buf, "\r\n\r\n"))
            break;
    }
    buf[length] = 0;
    if (length > 0 && !strstr(buf, "\r\n\r\n") && length < size - 1)
        LOG_LIMITED(4, "HTTP", "Hand-off request of %d bytes ended without its blank line; taken as it is", length);
    return length;
}

void CHttpListener::Serve(int fd, const char* request)
{
    HTTPLOG(6, "-------------------------------");
    HTTPLOG(6, "HTTP request");
    HTTPLOG(6, "%s", HandOffLogText(request).c_str());
    HandOffRequest r = ParseHandOff(request);
    if (!r.handled) {
        Sleep(4);
        SendAll(fd, kHandOffSkipAnswer, strlen(kHandOffSkipAnswer));
        HTTPLOG(6, "Skip request");
        return;
    }
    char allow[1024];
    section_->GetStr("HandOffAllow", allow, "");
    if (const char* why = HandOffRefusal(r, allow)) {
        // The wording of the reason picks the status: a text with "not allowed" gives 403, any
        // other gives 400. Rewording the reasons in HandOffRefusal can therefore change the
        // answer.
        bool listed = strstr(why, "not allowed") != nullptr;
        SendAll(fd, listed ? kForbidden : kBadRequest, strlen(listed ? kForbidden : kBadRequest));
        LOG_LIMITED(5, "HTTP", "Hand-off refused: %s", why);
        return;
    }
    // The password is left out of this line on purpose of the log; HandOffLogText has cut it from
    // the request text above as well.
    HTTPLOG(3,
            "HttpRequest: login=%s; srv=%s; web=%s; fpath=%s; fname=%s; size=%s; port=%s; r=%s; n1=%s; n2=%s; n3=%s; "
            "drm=%s; isurl=%s; fid=%s; proto=%s; ack_to=%s; snd_to=%s; cwnd=%s; cwnd_min=%s; cwnd_max=%s; psize=%s; "
            "ts=%s",
            r.l.c_str(), r.sip.c_str(), r.sip_web.c_str(), r.fpath.c_str(), r.fname.c_str(), r.fsize.c_str(),
            r.sp.c_str(), r.rep.c_str(), r.net1.c_str(), r.net2.c_str(), r.net3.c_str(), r.drm.c_str(), r.url.c_str(),
            r.fid.c_str(), r.proto.c_str(), r.ack_to.c_str(), r.snd_to.c_str(), r.cwnd.c_str(), r.cwnd_min.c_str(),
            r.cwnd_max.c_str(), r.psize.c_str(), r.timeshift.c_str());
    if (r.IsFile()) {
        {
            // The name, login, password and offset change under one lock, so that a reader holding
            // ParamsMux does not get a mix of two requests. The restart is asked for after the
            // lock is released, when all four are in place.
            PosixLock lock(ParamsMux);
            sstrcpy(TransportFile, r.fpath.c_str());
            sstrcpy(HttpFileLogin, r.l.c_str());
            sstrcpy(HttpFilePass, r.p.c_str());
            sstrcpy(HttpFileOffset, r.timeshift.c_str());
        }
        AppNeedRestart("HTTP request - playback file from server");
    } else {
        IpLiveSrv live;
        live.CleanUp();
        live.SetConnStr(r.sip.c_str(), r.sp.c_str(), r.l.c_str(), r.p.c_str(), r.rep.c_str(), r.net1.c_str(),
                        r.net2.c_str(), r.net3.c_str());
        live.SetProtoStr(r.proto.c_str(), r.ack_to.c_str(), r.snd_to.c_str(), r.cwnd.c_str(), r.cwnd_min.c_str(),
                         r.cwnd_max.c_str(), r.psize.c_str());
        live.SaveSettings(section_);
        IpModuleParams::StoreMode(IpModeLiveSrv, section_);
        {
            // Clears the name that an earlier file hand-off may have left, since TransportFile is
            // what tells the file case from the live one.
            PosixLock lock(ParamsMux);
            TransportFile[0] = 0;
        }
        AppNeedRestart("HTTP request - connect to server");
    }
    std::string answer = HandOffRedirect(r);
    SendAll(fd, answer.c_str(), answer.size());
}
