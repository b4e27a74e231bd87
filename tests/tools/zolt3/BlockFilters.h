// The in-loop block filters of a decoder, modelled so that the test encoder can predict the
// decoded picture sample for sample: ringing suppression inside coded blocks and smoothing of
// each block's top and left edges, with the strength of the coarser quantiser at the edge.
#pragma once
#include <cstddef>
#include <cstdint>

#include "IFrameWriter.h"
#include "RefreshMap.h"

namespace zolt3w {

// beta(a) and clip(a) of the edge filters: entries 2a of the decoder's tables.
extern const int32_t kBetaTable[32];
extern const uint8_t kClipTable[96];
inline int EdgeBeta(int a) { return kBetaTable[2 * a]; }
inline int EdgeClip(int a) { return kClipTable[64 + 2 * a]; }

// Rewrites the 8x8 block at `pixels` from its 10x10 neighbourhood `nb` (row-major, one-sample
// ring) when the neighbourhood spans at least `threshold`.
void FilterDemosquito(const uint8_t nb[100], int threshold, uint8_t* pixels, ptrdiff_t stride);
// Edge above `pixels` across 8 columns / left of `pixels` across 8 lines; outer: luma (may
// change p2 and q2).
void FilterHoriz(uint8_t* pixels, ptrdiff_t stride, int a, bool outer);
void FilterVert(uint8_t* pixels, ptrdiff_t stride, int a, bool outer);
// Strong pre-smoothing of the same edges (p0 and q0 only).
void FilterHorizA(uint8_t* pixels, ptrdiff_t stride);
void FilterVertA(uint8_t* pixels, ptrdiff_t stride);

// The I-frame block filter of block (bx, by) of one component, with `plane` its line 0 and
// `width` the plane's width (line stride); the plane must have at least 13 lines of margin
// above. Luma blocks that are coded and use the field DCT take the field rules.
void FilterBlockI(uint8_t* plane, int width, const BlockRecord* records, int blocksPerRow,
                  int blockRows, int bx, int by, bool luma);

// The R-frame filter called after block (bx, by) of a component: from the fourth block row on, at
// odd rows, it filters the column before bx two block rows further behind (and, at the last
// row, the rest of that column), each block only where the refresh window lets it (by its
// refresh class and its macroblock's position). Luma never filters block columns 0 and 1 nor the
// last macroblock column.
void FilterBlockR(uint8_t* plane, int width, const BlockRecord* records, int blocksPerRow,
                  int blockRows, int bx, int by, bool luma, int sampling, const RefreshWindow& window);

} // namespace zolt3w
