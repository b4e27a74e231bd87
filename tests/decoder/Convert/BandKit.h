// Pictures of the band and converter tests: a planar source of random samples and an output frame
// pre-filled with stale bytes that must not survive packing.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Common/VideoFrame.h"

namespace bandkit {

// Random samples of the frame's bits in every plane.
inline void FillRandom(VideoFrame& f, unsigned seed)
{
    std::mt19937 rng(seed);
    const int w = f.width, h = f.height, bits = f.bits;
    const int cw = f.sampling == SAMPLING_444 ? w : (w + 1) / 2, ch = f.sampling == SAMPLING_420 ? h / 2 : h;
    auto fill = [&](uint8_t* plane, int pitch, int cols, int rows) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                const unsigned v = rng() % (1u << bits);
                if (bits > 8)
                    reinterpret_cast<uint16_t*>(plane + size_t(y) * size_t(pitch))[x] = uint16_t(v);
                else
                    plane[size_t(y) * size_t(pitch) + size_t(x)] = uint8_t(v);
            }
    };
    fill(f.Y, f.pitch, w, h);
    fill(f.U, f.pitchC, cw, ch);
    fill(f.V, f.pitchC, cw, ch);
}

inline VideoFmt Format(EColorSampling s, EColorEncoding e, int bits, int w, int h)
{
    VideoFmt fmt;
    fmt.width = w, fmt.height = h, fmt.sampling = s, fmt.bits = bits, fmt.encoding = e;
    fmt.range = RANGE_NARROW, fmt.space = SPACE_REC709;
    return fmt;
}

struct Planar {
    VideoPacked f;
    Planar(EColorSampling s, EColorEncoding e, int bits, int w, int h, unsigned seed)
    {
        EXPECT_TRUE(f.AllocPlanar(Format(s, e, bits, w, h), true));
        FillRandom(f, seed);
    }
    ~Planar() { f.Free(); }
};

struct Output {
    VideoPacked f;
    Output(VideoPack pack, EColorSampling s, EColorEncoding e, int bits, int w, int h, uint8_t stale = 0xA5)
    {
        const VideoFmt fmt = Format(s, e, bits, w, h);
        EXPECT_TRUE(pack == VP_PLAN ? f.AllocPlanar(fmt, false) : f.AllocPacked(fmt, pack)) << TextVideoPack(pack);
        std::memset(f.owned, stale, f.ownedSize);  // stale bytes that must not survive
    }
    ~Output() { f.Free(); }
    std::vector<uint8_t> Bytes() const
    {
        const auto* p = static_cast<const uint8_t*>(f.owned);
        return std::vector<uint8_t>(p, p + f.ownedSize);
    }
};

}  // namespace bandkit
