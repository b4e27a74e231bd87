/*
 * Produces a cosine tone frame by frame from its two previous values, without a cos call per
 * sample. The constructor or Set starts the recursion, and Generate carries y1 and y2 across
 * calls, so consecutive buffers join without a phase jump.
 */
#include "TransDecoder/Audio/WaveGen.h"

#include <cmath>
#include <cstdint>

namespace {
// Clamps before the cast, because converting an out-of-range double to an integer type is
// undefined.
template <class T>
T Clip(double v, double lo, double hi)
{
    return T(v < lo ? lo : v > hi ? hi : v);
}
}  // namespace

CWaveGen::CWaveGen() : cosw(0.99845291878395), amplitude(10196.084008300082), y1(cosw), y2(1) {}

void CWaveGen::Set(double w, double amp)
{
    cosw = std::cos(w);
    amplitude = amp;
    y1 = cosw;
    // This is cos 0 and y1 is cos w, so the first value generated is cos 2w.
    y2 = 1;
}

void CWaveGen::Generate(void* buffer, int frames, int channels, int bytesPerSample, int channel)
{
    if (!buffer || frames <= 0 || channels < 1 || (bytesPerSample != 2 && bytesPerSample != 4) ||
        channel >= channels)
        return;
    const int first = channel < 0 ? 0 : channel;
    const int end = channel < 0 ? channels : channel + 1;
    for (int f = 0; f < frames; ++f) {
        const double y = 2 * cosw * y1 - y2;
        last = y;
        for (int c = first; c < end; ++c) {
            const long i = long(f) * channels + c;
            if (bytesPerSample == 2)
                static_cast<int16_t*>(buffer)[i] = Clip<int16_t>(y * amplitude, -32768, 32767);
            else
                static_cast<int32_t*>(buffer)[i] = Clip<int32_t>(y * amplitude * 65536, -2147483648.0, 2147483647.0);
        }
        y2 = y1;
        y1 = y;
    }
}
