// The device's own log: lines go to "voltdrv.txt" in the link folder, and only when that file
// already exists and is writable (the device never creates it).
#pragma once
#include <atomic>
#include <cstdint>

#define VOAD_PRINTF(f, a) __attribute__((format(printf, f, a)))

constexpr const char* kVoadTag = "VOAD";

// Opens the log file when it exists and is not open yet; called at creation and every capture cycle.
void LogOpen();
// Milliseconds of the host's raw monotonic clock.
uint32_t LogTimer();
// Level markers: 4 "!", 5 "*", 6 ">", others " ". Nothing is written while the file is closed.
int LogPrint(unsigned level, uint32_t ms, const char* tag, const char* fmt, ...) VOAD_PRINTF(4, 5);

#define VLOG(level, ...) LogPrint((level), LogTimer(), kVoadTag, __VA_ARGS__)

// One line a second at most for what a peer can repeat at will; the lines held back in between
// are counted and reported with the next one.
class CVoadLimiter {
public:
    bool Allow(unsigned* held)
    {
        uint32_t now = LogTimer() | 1;  // 0 means "never"
        uint32_t last = last_.load(std::memory_order_relaxed);
        if (last && now - last < 1000) {
            held_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        if (!last_.compare_exchange_strong(last, now)) {
            held_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        *held = held_.exchange(0, std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<uint32_t> last_{0};
    std::atomic<unsigned> held_{0};
};
