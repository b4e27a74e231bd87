#include "Common/SysClock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

static uint64_t ClockNs(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t GetTicks() { return ClockNs(CLOCK_MONOTONIC) / 1000000ull; }
uint32_t timeGetTime() { return uint32_t(GetTicks()); }
uint32_t CoarseMsec() { return uint32_t(ClockNs(CLOCK_MONOTONIC_COARSE) / 1000000ull); }
uint64_t UTicks() { return ClockNs(CLOCK_MONOTONIC) / 1000ull; }
uint64_t NTicks() { return ClockNs(CLOCK_MONOTONIC); }
uint64_t EpochTimeMsec() { return ClockNs(CLOCK_REALTIME) / 1000000ull; }

double GetExactTimeSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec / 1000) * 1e-6;
}

void Sleep(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec req{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}
