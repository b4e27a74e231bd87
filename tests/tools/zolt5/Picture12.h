// 12-bit planar pictures for the intra encoder (one 16-bit word per sample, 0..4095): a synthetic
// natural-looking one at 8, 10 or 12 bits of content, one of flat 8x8 blocks, and the measures a
// decoding test compares pictures with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Zolt3Shared.h"

namespace zolt5w {

constexpr int kMaxSample = 4095;

struct Picture {
    int width = 0, height = 0;
    int sampling = kSampling420;
    std::vector<uint16_t> planes[3]; // rows of PlaneWidth(c) samples, no padding

    Picture() = default;
    Picture(int w, int h, int s, uint16_t fill = 2048);
    // Copies planes that have their own line strides (in samples), a decoder's for instance.
    static Picture FromPlanes(const uint16_t* const planes[3], const ptrdiff_t strides[3], int w,
                              int h, int s);

    Geometry geometry() const { return Geometry{width, height, sampling}; }
    int PlaneWidth(int c) const { return geometry().PlaneWidth(c); }
    int PlaneHeight(int c) const { return geometry().PlaneHeight(c); }
    uint16_t* Row(int c, int y) { return planes[c].data() + size_t(y) * size_t(PlaneWidth(c)); }
    const uint16_t* Row(int c, int y) const
    {
        return planes[c].data() + size_t(y) * size_t(PlaneWidth(c));
    }
    uint16_t At(int c, int x, int y) const { return Row(c, y)[x]; }

    bool operator==(const Picture& o) const;
};

// Gradients, shading, hard and soft edged shapes, texture and grain; the same seed gives the
// same picture. `bits` 8 or 10 gives content of that depth carried at 12 bits (the low 4 or 2
// bits 0), as a stream tagged with that depth holds it.
Picture MakeTestPicture(int width, int height, int sampling, uint32_t seed, int bits = 12);

// Every 8x8 block of every plane one random level: what a DC-only frame with DC step 1 carries
// exactly.
Picture MakeBlockFlatPicture(int width, int height, int sampling, uint32_t seed);

// Lines [top, top + height) of a picture (a slice of a taller frame); whole chroma lines.
Picture CropRows(const Picture& p, int top, int height);
// The slices one above the other.
Picture StackRows(const std::vector<const Picture*>& slices);

// Peak signal-to-noise ratio in dB (peak 4095) over one component, or over all with c = -1;
// 999 for identical planes.
double Psnr(const Picture& a, const Picture& b, int c = -1);
// Largest absolute sample difference over all components.
int MaxAbsDiff(const Picture& a, const Picture& b);

} // namespace zolt5w
