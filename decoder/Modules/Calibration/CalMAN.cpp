/*
 * Serves calibration software over TCP on a thread of its own: one client at a time is accepted,
 * and each framed command it sends goes to CalExecute, which changes the shared state_ and writes
 * the answer. The decoder thread fetches the resulting picture through CalMAN_ExportMedia, with
 * stateMx_ guarding the state between the two. Starting saves six profile settings and forces the
 * measuring format before the thread exists; stopping puts them back after the thread has ended.
 * ModuleStopEvent must run before ModuleStopWait, because it wakes the thread out of accept or
 * recv.
 */
#include "Modules/Calibration/CalMAN.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "Common/CmdLine.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/Profile.h"
#include "Common/SysNet.h"
#include "TransDecoder/Decode/DecoderThreads.h"

#define CALLOG(level, ...) LogPrint((level), LogTimer(), "CMAN", __VA_ARGS__)

CCalMAN CalMAN;

namespace {
struct Forced {
    const char* key;
    const char* def;
    int value;
};
// The output the calibration software measures: 3840x2160 at 24 frames per second, 10-bit RGB.
constexpr Forced kForced[6] = {
    {"DolbyTunneling", "0", 0}, {"ForceResolution", "0", 38402160}, {"ForceFPS", "0", 24000},
    {"forcergb", "0", 1},       {"videooutbits", "10", 10},         {"HDR_HDMI", "0", 0},
};
constexpr int kRetryMs = 1000;
}  // namespace

bool CalMAN_Banner() { return CalMAN.Active(); }

VideoMedia* CalMAN_ExportMedia(const VideoFmt& outputFormat)
{
    return CalMAN.Active() ? CalMAN.ExportMedia(outputFormat) : nullptr;
}

CCalMAN::CCalMAN() : CModule(false, Modules::kOrderCalMAN) { state_.Reset(); }

CCalMAN::~CCalMAN()
{
    TskClose(INFINITE);
    state_.picture.Free();
    media_.MediaFree();
}

int CCalMAN::ModuleCreate(CProfSect* section, CCmdLine* line)
{
    section_ = section ? section : DefSection;
    fromCmdLine_ = line && line->HasArg("calman");
    port_ = section_->GetInt("PortCalMAN", 2100);
    if (fromCmdLine_)
        port_ = line->GetInt("calman", port_);
    return 0;
}

int CCalMAN::ModuleStart()
{
    Restart();
    return 0;
}

void CCalMAN::ModuleRestart() { Restart(); }

// Compares the wanted state with active_ and starts or stops the thread only on a difference, so
// repeated module restarts leave a running session alone. With the command-line argument the
// server starts once and EnableCalMAN is not consulted.
void CCalMAN::Restart()
{
    CALLOG(3, "Restart");
    {
        std::lock_guard<std::mutex> lock(stateMx_);
        // Makes the next ExportMedia redraw even when the pattern is the same.
        state_.restarted = true;
    }
    if (!section_)
        return;
    if (!fromCmdLine_) {
        const bool enabled = section_->GetInt("EnableCalMAN", 0) != 0;
        if (active_ == enabled)
            return;
        if (!enabled) {
            // Cleared before the wait, so the decoder thread stops asking for patterns while the
            // server thread winds down.
            active_ = false;
            CALLOG(3, "Stoping CalMAN thread");
            ModuleStopEvent();
            ModuleStopWait();
            return;
        }
    } else if (active_) {
        return;
    }
    CALLOG(3, "Starting CalMAN thread");
    if (!fromCmdLine_)
        port_ = section_->GetInt("PortCalMAN", port_);
    SaveAndForce();
    {
        std::lock_guard<std::mutex> lock(stateMx_);
        state_.Reset();
    }
    if (CreateTsk(0, 0, 0, 0, "CalMAN") == 1) {
        CALLOG(5, "The CalMAN thread cannot be created");
        // The settings are already forced at this point, so a failed start has to undo them;
        // active_ stays false and the next Restart tries again.
        RestoreSettings();
        return;
    }
    TskRun();
    active_ = true;
}

// Must not run twice without RestoreSettings between, or the forced values would be saved as the
// user's. Whether a key existed is kept apart from its text: with no videooutbits in the profile
// the value reads as the default 10, and present = false later removes the key instead of writing
// 10.
void CCalMAN::SaveAndForce()
{
    for (int i = 0; i < 6; ++i) {
        Saved& s = saved_[i];
        s.present = section_->IsExist(kForced[i].key);
        char value[256];
        s.value = section_->GetStr(kForced[i].key, value, kForced[i].def);
        section_->SetInt(kForced[i].key, kForced[i].value);
    }
    savedValid_ = true;
}

void CCalMAN::RestoreSettings()
{
    if (!savedValid_ || !section_)
        return;
    // Cleared first, so a second call, such as ModuleStopWait after an exit that already restored,
    // writes nothing.
    savedValid_ = false;
    // a key the profile did not hold is removed again, so the file comes back as it was
    for (int i = 0; i < 6; ++i)
        section_->SetStr(kForced[i].key, saved_[i].present ? saved_[i].value.c_str() : nullptr);
}

void CCalMAN::ModuleStopEvent()
{
    if (!IsCreated())
        return;
    // The stop is requested before the sockets are shut down, so the woken thread finds the flag
    // set and ends instead of reopening the port. The descriptors are only shut down here; the
    // thread closes them itself.
    TskStop();
    for (const auto* fd : {&clientFd_, &listenFd_}) {
        const int s = fd->load();
        if (s >= 0)
            shutdown(s, SHUT_RDWR);
    }
}

void CCalMAN::ModuleStopWait()
{
    if (TskThread)
        TskClose(INFINITE);
    RestoreSettings();
}

void CCalMAN::ModuleDestroy()
{
    std::lock_guard<std::mutex> lock(stateMx_);
    state_.picture.Free();
    media_.MediaFree();
}

void CCalMAN::Status(const char* a, const char* b)
{
    {
        std::lock_guard<std::mutex> lock(stateMx_);
        state_.SetLines(a, b);
        state_.kind = kCalText;
        state_.patternChanged = true;
    }
    UpdateBanner = 1;
}

int CCalMAN::OpenListen(int ms)
{
    while (!TskStopFlag) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            const int one = 1;
            // Lets bind succeed while connections of an earlier session still linger in TIME_WAIT.
            if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
                CALLOG(4, "setsockopt SO_REUSEADDR failed. Ignoring !!!");
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port_));
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                CALLOG(5, "can't bind to port %i", port_);
            } else if (listen(fd, 128) == 0) {
                CALLOG(3, "communication socket opened on port  on port %d", port_);
                return fd;
            } else {
                CALLOG(5, "Failed to create socket on port %d", port_);
            }
            close(fd);
        } else {
            CALLOG(5, "Failed to create socket on port %d", port_);
        }
        // Waits in slices of 50 ms, so a stop is noticed long before the full second is over.
        for (int waited = 0; waited < ms && !TskStopFlag; waited += 50)
            Sleep(50);
    }
    return -1;
}

int CCalMAN::TskPrev()
{
    listenFd_ = OpenListen(kRetryMs);
    return listenFd_ < 0 ? 1 : 0;
}

int CCalMAN::TskFoo()
{
    if (TskStopFlag)
        return 1;
    char ip[16] = "", name[16] = "", addr[32];
    if (!GetStdIntIPbyNo(0, ip, name))
        GetIntNameIP(ip, sizeof ip);
    slprintf(addr, "IP %s:%hu", ip, uint16_t(port_));
    Status("Waiting connection", addr);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    CALLOG(3, "After accept %i", fd);
    if (fd < 0) {
        CALLOG(6, "INVALID ACCEPT Fin %s", TskStopFlag ? "Y" : "N");
        if (TskStopFlag)
            return 1;
        // The number is taken out of listenFd_ before the close, so a later ModuleStopEvent does
        // not pick up a closed descriptor.
        close(listenFd_.exchange(-1));
        listenFd_ = OpenListen(kRetryMs);
        return listenFd_ < 0 ? 1 : 0;
    }
    char from[64], text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    slprintf(from, "from %s", text);
    Status("Connected", from);
    clientFd_ = fd;
    Serve(fd);
    clientFd_ = -1;
    shutdown(fd, SHUT_RDWR);
    close(fd);
    return TskStopFlag ? 1 : 0;
}

int CCalMAN::TskPost(int result)
{
    const int fd = listenFd_.exchange(-1);
    if (fd >= 0)
        close(fd);
    return result;
}

void CCalMAN::Serve(int fd)
{
    CCalFramer framer;
    bool shutdownAsked = false;
    while (!TskStopFlag && !shutdownAsked) {
        const ssize_t n = recv(fd, framer.Space(), framer.Room(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the client closed its side or ModuleStopEvent shut the socket down.
        if (n <= 0)
            return;
        framer.Added(size_t(n));
        char* command = nullptr;
        const CCalFramer::Result r = framer.Take(command);
        if (r == CCalFramer::kBroken) {
            LOG_LIMITED(4, "CMAN", "Calibration connection ended: no command framed by STX and ETX");
            return;
        }
        if (r == CCalFramer::kMore)
            continue;
        uint8_t answer[64];
        size_t length;
        bool changed;
        {
            // The lock covers the command only, not the send, so a slow client does not hold up
            // ExportMedia.
            std::lock_guard<std::mutex> lock(stateMx_);
            length = CalExecute(state_, command, answer, shutdownAsked);
            changed = state_.patternChanged || state_.settingsChanged;
        }
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
        // would end the process.
        send(fd, answer, length, MSG_NOSIGNAL);
        framer.Clear();
        if (changed)
            UpdateBanner = 1;
    }
}
