// Motion-compensated prediction of P and R frames as a decoder forms it, for the test encoder's
// model: per 8x8 luma block a fetch from the previous or older picture (one vector, two field
// vectors from the previous picture, or bi-prediction averaging both), chroma following with
// halved vectors (4x4 blocks in 4:2:0, two stacked 4x4 in 4:2:2, 8x8 with the luma vectors in
// 4:4:4), and the approximation filters that smooth block edges where the neighbours' vectors
// differ. Everything is written into the picture being decoded; the filters then read and change
// samples of blocks predicted before.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Geometry.h"
#include "MotionRecord.h"
#include "Reconstruction.h"

namespace zolt3w {

// The fetch kernels (w 8 or 4 samples, h lines): a copy, or half-sample interpolation toward the
// sample on the left (hx) and/or the line above (hy). 8-wide kernels round every average up; the
// 4x4 ones have rounding of their own, (t + (t >> 8)) >> 1 and (t + (t >> 9) + 1) >> 2.
void FetchBlock(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int w,
                int h, int hx, int hy);

// Approximation filters: a recursive [1 2 1] chain left to right (top to bottom) across an edge,
// p the first sample right of (below) it. VerL: 8 lines, samples -4..3; VerC: 4 lines, -3..2;
// HorC: 4 columns, lines -3..2; VerC2 and HorC2 run VerC and HorC twice, 4 lines / columns apart.
void ApprFilterVerL(uint8_t* p, ptrdiff_t stride);
void ApprFilterVerC(uint8_t* p, ptrdiff_t stride);
void ApprFilterHorC(uint8_t* p, ptrdiff_t stride);
void ApprFilterVerC2(uint8_t* p, ptrdiff_t stride);
void ApprFilterHorC2(uint8_t* p, ptrdiff_t stride);

struct References {
    const PictureBuffer* previous;
    const PictureBuffer* older; // after an I frame the same picture as previous
};

// Whether every fetch of every block (interpolation taps included) stays inside its reference
// plane's buffer. A decoder of this project refuses a frame whose fetch would leave its plane's
// share of the picture block; with kLayoutShare buffers this is that test.
bool FetchesInside(const Geometry& g, const std::vector<MotionRecord>& motion, const References& refs);

// Predicts block rows [first, end) of the components in mask (1 luma, 2 Cb, 4 Cr) into target.
// The fetches must be inside (FetchesInside).
void PredictRows(const Geometry& g, const std::vector<MotionRecord>& motion, const References& refs,
                 int first, int end, int mask, PictureBuffer& target);

} // namespace zolt3w
