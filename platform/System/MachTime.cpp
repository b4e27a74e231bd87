/*
 * Derives ticks from the monotonic clock through one process-wide numer/denom pair, read from the
 * environment on first use and replaceable afterwards. An installed tick source bypasses both the
 * clock and the pair, though the pair is still what callers are told.
 */
#include "MachTime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct Timebase {
    std::atomic<uint32_t> numer{1}, denom{1};
    Timebase()
    {
        unsigned n = 0, d = 0;
        char tail;
        const char* text = getenv("ORVEL_MACH_TIMEBASE");
        // The extra %c catches trailing text: "125/3x" converts three items, not two, and leaves
        // the timebase at 1/1.
        if (text && sscanf(text, "%u/%u%c", &n, &d, &tail) == 2 && n && d) {
            numer = n;
            denom = d;
        }
    }
};

Timebase& Base()
{
    static Timebase base;
    return base;
}

std::atomic<uint64_t (*)()> source{nullptr};

}  // namespace

uint64_t mach_absolute_time()
{
    if (uint64_t (*ticks)() = source.load(std::memory_order_acquire))
        return ticks();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // ns × denom / numer without overflow for any 32-bit timebase over centuries of uptime
    using u128 = unsigned __int128;
    // At 125/3, one second is 1000000000 × 3 / 125 = 24000000 ticks.
    u128 ns = u128(uint64_t(ts.tv_sec)) * 1000000000u + uint64_t(ts.tv_nsec);
    Timebase& b = Base();
    return uint64_t(ns * b.denom.load(std::memory_order_relaxed) / b.numer.load(std::memory_order_relaxed));
}

kern_return_t mach_timebase_info(mach_timebase_info_data_t* info)
{
    if (!info)
        return KERN_INVALID_ARGUMENT;
    Timebase& b = Base();
    info->numer = b.numer.load(std::memory_order_relaxed);
    info->denom = b.denom.load(std::memory_order_relaxed);
    return KERN_SUCCESS;
}

bool MachClockSetTimebase(uint32_t numer, uint32_t denom)
{
    if (!numer || !denom)
        return false;
    Timebase& b = Base();
    b.numer = numer;
    b.denom = denom;
    return true;
}

void MachClockSetSource(uint64_t (*ticks)()) { source.store(ticks, std::memory_order_release); }
