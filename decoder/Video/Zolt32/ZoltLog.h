// Logging of the codec library. Lines about damaged input can repeat for every frame of every
// slice, so each such site passes a few lines a second and then says how many it held back.
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/Log.h"

namespace zolt3 {

class LogGate {
public:
    static constexpr uint32_t kWindowMs = 1000;
    static constexpr uint32_t kBurst = 5;

    // True when the caller may log its line now.
    bool Pass(unsigned level, const char* tag);

private:
    std::atomic<uint32_t> windowStart_{0};
    std::atomic<uint32_t> used_{0};
    std::atomic<uint32_t> held_{0};
    std::atomic<uint32_t> epoch_{0};
};

}  // namespace zolt3

#define ZOLT_LOG_LIMITED(level, tag, ...)                                  \
    do {                                                                   \
        static ::zolt3::LogGate zoltGate_;                                 \
        if (zoltGate_.Pass(level, tag))                                    \
            LogPrint(level, LogTimer(), tag, __VA_ARGS__);                 \
    } while (0)
