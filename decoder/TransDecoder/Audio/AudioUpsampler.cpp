#include "TransDecoder/Audio/AudioUpsampler.h"

namespace {
// Phase p of output 4n + p takes h[p] x[n] + h[4 + p] x[n - 1] + h[8 + p] x[n - 2]; each phase sums to 256.
constexpr int32_t kTaps[12] = {1, 2, 18, 82, 174, 237, 237, 174, 81, 17, 1, 0};
constexpr int32_t kClamp = 32760;
}  // namespace

void CUpsampler4::Process(const int32_t* in, int count, int16_t* out)
{
    for (int n = 0; n < count; ++n) {
        const int64_t x0 = in[n];
        for (int p = 0; p < kFactor; ++p) {
            int64_t y = (kTaps[p] * x0 + kTaps[4 + p] * int64_t(x1_) + kTaps[8 + p] * int64_t(x2_)) >> 8;
            y = y > kClamp ? kClamp : y < -kClamp ? -kClamp : y;
            *out++ = int16_t(y);
        }
        x2_ = x1_;
        x1_ = int32_t(x0);
    }
}
