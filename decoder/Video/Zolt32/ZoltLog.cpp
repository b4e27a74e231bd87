/*
 * Limits repeated log lines: about kBurst calls pass in each window, later ones are counted, and
 * the first call after the window ends prints that count, so a site that falls silent leaves its
 * last count unreported.
 */
#include "Video/Zolt32/ZoltLog.h"

#include "Common/SysClock.h"

namespace zolt3 {

bool LogGate::Pass(unsigned level, const char* tag)
{
    uint32_t now = CoarseMsec();
    uint32_t epoch = LogLimitEpoch.load(std::memory_order_relaxed);
    if (epoch_.load(std::memory_order_relaxed) != epoch) {
        epoch_.store(epoch, std::memory_order_relaxed);
        windowStart_.store(now, std::memory_order_relaxed);
        used_.store(0, std::memory_order_relaxed);
        held_.store(0, std::memory_order_relaxed);
    }
    uint32_t start = windowStart_.load(std::memory_order_relaxed);
    // Unsigned subtraction survives the counter's wrap, and the exchange lets just one of several
    // racing threads open the window and print.
    if (now - start >= kWindowMs && windowStart_.compare_exchange_strong(start, now)) {
        uint32_t held = held_.exchange(0);
        used_.store(0, std::memory_order_relaxed);
        if (held)
            LogPrint(level, LogTimer(), tag, "%u similar lines held back", held);
    }
    if (used_.fetch_add(1, std::memory_order_relaxed) < kBurst)
        return true;
    held_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

}  // namespace zolt3
