// The lines above and below a slice in its reference pictures, which prediction may reach: taken
// from the neighbouring slices' pictures where they are tall enough (the upper one's last lines by
// its own height), else mirrored (reflected again where a slice is shorter than its margins).
#pragma once
#include <cstdint>

#include "Video/Zolt32/Slice.h"

namespace zolt3 {

constexpr int kLumaMarginLines = 31;
constexpr int kHalfChromaMarginLines = 15;  // chroma of half the luma height
constexpr int kMinNeighbourLines = 64;      // a shorter neighbour is mirrored instead

// Luma margins of the previous and the older picture.
void MvPrepareSearchArea(CSlice* slice);
// Chroma margins of the previous picture (its Cb and Cr planes given) and of the older one.
void MvPrepareReconstructArea(CSlice* slice, uint8_t* previousCb, uint8_t* previousCr);
// Both, as one task of a predicted frame; 0.
int ApproxPrepare(CSlice* slice);

}  // namespace zolt3
