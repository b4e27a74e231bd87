// The decoder's prediction kernels, portable and written from their rules alone: block fetches at
// whole and half sample phases (luma-style 8x8 and 8x4, chroma 4x4 with its sum-dependent
// rounding), the average of two fetched blocks, and the three edge filters. Strides count
// samples; src points at the whole sample the vector's offset names, and the half phases read
// one column to the left and one line (one stride) above it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zolt5w {

// Half-sample phase of a fetch: bit 0 horizontal, bit 1 vertical.
enum FetchPhase { kPhaseWhole = 0, kPhaseHalfX = 1, kPhaseHalfY = 2, kPhaseHalfXY = 3 };

// (a + b + 1) >> 1.
inline int Avg(int a, int b)
{
    return (a + b + 1) >> 1;
}

// Whole sample offset ceil(v / 2) and phase bit v & 1 of a signed half-sample component.
inline int FetchOffset(int v)
{
    return (v + 1) >> 1;
}
inline int FetchHalf(int v)
{
    return v & 1;
}
inline int Phase(int vx, int vy)
{
    return FetchHalf(vx) | FetchHalf(vy) << 1;
}

// 8 wide, `height` (8 or 4) lines: whole; avg of left/right; avg of upper/lower; two rounded
// averages of the horizontal pairs of both lines.
void FetchLuma(int phase, int height, const uint16_t* src, uint16_t* dst, ptrdiff_t srcStride,
               ptrdiff_t dstStride);
// 4x4: two-sample sums t give (t + (t >> 12)) >> 1, four-sample sums (t + (t >> 13) + 1) >> 2.
void FetchChroma(int phase, const uint16_t* src, uint16_t* dst, ptrdiff_t srcStride,
                 ptrdiff_t dstStride);
// dst = avg(a, b) over a size x size block; a and b without gaps between rows.
void AverageBlocks(int size, const uint16_t* a, const uint16_t* b, uint16_t* dst, ptrdiff_t dstStride);

// Edge filters: edge points at the first sample right of (below) the edge; each sample gets
// avg(old, avg(old left, old right)) from values before the call.
void FilterVerL(uint16_t* edge, ptrdiff_t stride); // 8 lines, columns -4..+3
void FilterVerC(uint16_t* edge, ptrdiff_t stride); // 4 lines, columns -3..+2
void FilterHorC(uint16_t* edge, ptrdiff_t stride); // 4 columns, lines -3..+2

} // namespace zolt5w
