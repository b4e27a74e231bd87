// Rate limit for log lines that outside input can repeat (malformed packets and the like): at
// most one line per interval, the lines held back in between counted and reported with the next.
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/Log.h"
#include "Common/SysClock.h"

// Tests that check the limited lines themselves switch limiting off for the whole process.
inline std::atomic<bool> LogLimitOff{false};

class CLogLimiter {
public:
    explicit CLogLimiter(uint32_t intervalMs = 1000) : interval_(intervalMs) {}

    // True when a line may be written now; held receives the number held back since the last one.
    bool Allow(unsigned* held)
    {
        if (LogLimitOff.load(std::memory_order_relaxed)) {
            if (held)
                *held = 0;
            return true;
        }
        uint32_t epoch = LogLimitEpoch.load(std::memory_order_relaxed);
        if (epoch_.load(std::memory_order_relaxed) != epoch) {
            epoch_.store(epoch, std::memory_order_relaxed);
            last_.store(0, std::memory_order_relaxed);
            held_.store(0, std::memory_order_relaxed);
        }
        uint64_t now = GetTicks();
        uint64_t last = last_.load(std::memory_order_relaxed);
        if (last && now - last < interval_) {
            held_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        if (!last_.compare_exchange_strong(last, now ? now : 1)) {
            held_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        unsigned n = held_.exchange(0);
        if (held)
            *held = n;
        return true;
    }

private:
    std::atomic<uint64_t> last_{0};
    std::atomic<unsigned> held_{0};
    std::atomic<uint32_t> epoch_{0};
    uint32_t interval_;
};

// LogPrint of a line that outside input can repeat: at most one a second from each call site.
#define LOG_LIMITED(level, tag, ...)                                 \
    do {                                                             \
        static CLogLimiter limiter_;                                 \
        if (limiter_.Allow(nullptr))                                 \
            LogPrint((level), LogTimer(), (tag), __VA_ARGS__);       \
    } while (0)

// LogPrint of a line that a call site says only once while the process runs (a least form that
// skips its work says so this way).
#define LOG_ONCE(level, tag, ...)                                    \
    do {                                                             \
        static std::atomic<bool> said_{false};                       \
        if (!said_.exchange(true, std::memory_order_relaxed))        \
            LogPrint((level), LogTimer(), (tag), __VA_ARGS__);       \
    } while (0)
