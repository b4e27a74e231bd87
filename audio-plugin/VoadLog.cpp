/*
 * Writes tagged, time-stamped lines to one append-mode descriptor that threads share through an
 * atomic. LogOpen publishes the descriptor once and can be called repeatedly; until it succeeds,
 * LogPrint returns 0 before formatting anything. A published descriptor is never closed here, so a
 * writer cannot find it gone between loading and using it.
 */
#include "VoadLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "AudioLinkPaths.h"

static std::atomic<int> logFile{-1};

void LogOpen()
{
    if (logFile.load(std::memory_order_acquire) >= 0)
        return;
    int fd = open(AudioLinkPath(kAudioLinkLogName).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    int closed = -1;
    if (!logFile.compare_exchange_strong(closed, fd))
        close(fd);  // another thread opened it first
}

uint32_t LogTimer()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    // Truncated to 32 bits, the count wraps after about 49.7 days; unsigned differences, as in
    // CVoadLimiter, stay right across the wrap.
    return uint32_t((uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec)) / 1000000u);
}

int LogPrint(unsigned level, uint32_t ms, const char* tag, const char* fmt, ...)
{
    int fd = logFile.load(std::memory_order_acquire);
    if (fd < 0)
        return 0;
    char msg[4097];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    if (n < 0)
        return 0;
    size_t len = strlen(msg);
    if (len && msg[len - 1] == '\n')
        msg[--len] = 0;
    const char* mark = level == 4 ? "!" : level == 5 ? "*" : level == 6 ? ">" : " ";
    char line[4200];
    int total = snprintf(line, sizeof line, "%s%03u.%03u: %s: %s%s\n", mark, ms / 1000, ms % 1000,
                         tag && *tag ? tag : "LOG-", msg, "");
    if (total < 0)
        return 0;
    // snprintf reports the untruncated length, so it is capped at the 4199 characters the buffer
    // can hold.
    size_t size = size_t(total) < sizeof line ? size_t(total) : sizeof line - 1;
    return int(write(fd, line, size));  // one write a line: threads never interleave within a line
}
