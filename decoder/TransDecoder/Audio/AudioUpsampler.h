// Four-times upsampler of the low-band codecs. The filter runs on across calls: the last input
// samples of one frame enter the first outputs of the next.
#pragma once
#include <cstdint>

class CUpsampler4 {
public:
    static constexpr int kFactor = 4;

    void Reset() { x1_ = x2_ = 0; }
    // count input samples give 4 x count output samples, each clamped to +-32760.
    void Process(const int32_t* in, int count, int16_t* out);

private:
    int32_t x1_ = 0;  // x[n - 1]
    int32_t x2_ = 0;  // x[n - 2]
};
