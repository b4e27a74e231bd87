#include "Common/Log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Common/Emergency.h"
#include "Common/LineBuffer.h"
#include "Common/SysClock.h"
#include "Common/SysFiles.h"

int LogLevel = 0;
std::atomic<uint32_t> LogLimitEpoch{0};

namespace {
constexpr size_t kLineSize = 4096;
constexpr uint32_t kNetIdleMs = 5000;

using NetBuffer = CLineBuffer<char, true, 16384>;

// Built on first use and never destroyed, so late loggers on other threads never see a dead buffer.
NetBuffer& NetBuff()
{
    alignas(NetBuffer) static unsigned char storage[sizeof(NetBuffer)];
    static NetBuffer* buf = new (storage) NetBuffer();
    return *buf;
}
const bool netBuffBuilt = (NetBuff(), true);

std::atomic<int> LogFileE{-1};
std::atomic<uint8_t> NetActive{0};
std::atomic<uint32_t> NetAccess{0};
std::atomic<uint64_t (*)()> tickSource{GetTicks};

char Marker(unsigned level)
{
    switch (level) {
    case 4: return '!';
    case 5: return '*';
    case 6: return '>';
    default: return ' ';
    }
}
}  // namespace

void LogSetTickSource(uint64_t (*ticks)()) { tickSource.store(ticks ? ticks : GetTicks); }

uint32_t LogTimer()
{
    static const uint32_t origin = uint32_t(tickSource.load()());
    uint32_t elapsed = uint32_t(tickSource.load()()) - origin;
    if (NetActive.load(std::memory_order_relaxed) == 1 &&
        elapsed - NetAccess.load(std::memory_order_relaxed) > kNetIdleMs) {
        NetActive.store(0);
        NetBuff().Clear();
    }
    return elapsed;
}

// Kept out of line so that a dropped level never sets up the two line buffers.
__attribute__((noinline)) static int LogPrintV(unsigned level, uint32_t ms, const char* tag, const char* fmt,
                                               va_list ap) ORVEL_PRINTF(4, 0);

int LogPrint(unsigned level, uint32_t ms, const char* tag, const char* fmt, ...)
{
    if (level < 3)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    int n = LogPrintV(level, ms, tag, fmt, ap);
    va_end(ap);
    return n;
}

static int LogPrintV(unsigned level, uint32_t ms, const char* tag, const char* fmt, va_list ap)
{
    if (!tag)
        tag = "LOG-";
    char msg[kLineSize];
    msg[0] = 0;
    if (fmt) {
        int n = vsnprintf(msg, sizeof msg, fmt, ap);
        if (n < 0)
            msg[0] = 0;
        else if (size_t(n) < sizeof msg && n > 0 && msg[n - 1] == '\n')
            msg[n - 1] = 0;
    }
    char mark = Marker(level);
    int fd = LogFileE.load(std::memory_order_relaxed);
    bool net = NetActive.load(std::memory_order_relaxed) == 1;
    if (net || fd != -1) {
        char line[kLineSize];
        time_t now = time(nullptr);
        struct tm t;
        localtime_r(&now, &t);
        int len = slprintf(line, sizeof line, "%c[%d.%02d.%02d %02d:%02d:%02d] %03u.%03u %s: %s\r\n", mark,
                           t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms / 1000,
                           ms % 1000, tag, msg);
        if (len > 0) {
            if (net)
                NetBuff().InsertBlock(line, size_t(len));  // a line that does not fit whole is left out
            if (fd != -1) {
                ssize_t w = write(fd, line, size_t(len));
                (void)w;
            }
        }
    }
    char markStr[2] = {mark, 0};
    return printf("%s%03u.%03u: %s: %s%s\n", markStr, ms / 1000, ms % 1000, tag, msg, "");
}

int closeLogFile()
{
    int fd = LogFileE.exchange(-1);
    if (fd == -1)
        return 0;
    ssize_t w = write(fd, "Log file closed", 15);
    (void)w;
    return close(fd);
}

int LogToFile(const char* path, int append)
{
    closeLogFile();
    char expanded[320];
    if (!ExpandEnvironmentStringsA(path, expanded, sizeof expanded) || !expanded[0])
        return -1;
    // The log is never world-writable: the process umask applies.
    int fd = _open(expanded, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0)
        return -1;
    LogFileE.store(fd);
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true))
        SystemEmergencyCallRegister([] { closeLogFile(); });
    return fd;
}

int LogSendTo(int socket)
{
    NetAccess.store(LogTimer());
    NetActive.store(1);
    NetBuffer& buf = NetBuff();
    size_t held;
    {
        PosixLock lock(buf.Mutex());
        held = buf.Used();
    }
    if (held == 0)
        return 0;
    // Only this call removes text, so the front stays put while it is sent without the lock.
    ssize_t sent = send(socket, buf.Data(), held, MSG_NOSIGNAL);
    if (sent <= 0)
        return 0;
    buf.Remove(size_t(sent));
    return int(sent);
}

const char* ModelProduct() { return "macOSOrvel64b"; }
