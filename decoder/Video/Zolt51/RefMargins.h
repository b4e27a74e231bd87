// The spare lines above and below the last frame's planes, which prediction reaches: taken from
// the neighbouring slices' last frames where they are tall enough, else mirrored.
#pragma once
#include <cstdint>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {

constexpr int kLumaSpareLines = 31;
constexpr int kShortChromaSpareLines = 15;  // 4:2:0 and 4:4:4 chroma
constexpr int kMinNeighbourLines = 31;      // a shorter neighbour is mirrored instead

// Luma spare lines of the last frame.
void MvPrepareSearchArea(CSlice* slice);
// Chroma spare lines of the last frame, whose U and V planes are given.
void MvPrepareReconstructArea(CSlice* slice, uint16_t* lastU, uint16_t* lastV);
// Both, as one stage of a predicted frame; 0.
int ApproxPrepare(CSlice* slice);

}  // namespace zolt5
