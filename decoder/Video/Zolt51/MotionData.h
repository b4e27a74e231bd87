// Motion of predicted frames: the motion block's five context-coded sections turned into one
// record per 8x8 luma block, visited row by row in regions of 8x8 up to 64x64 samples.
#pragma once
#include <cstdint>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {

constexpr uint16_t kVectorZero = 16384;  // stored vector components are biased by this
constexpr uint16_t kVectorMax = 32767;
// Longest unary run of a vector residual: from 16 decisions on no component can be stored.
constexpr int kMaxVectorRun = 15;

// Decodes the motion block at block (the frame ends at end) into the W/8 x H/8 records, each
// taking its macroblock's mode from mbMap: the bytes of the five sections, or 0 when one is not
// raw or a vector residual runs too long.
int MvDataExtract(const uint8_t* block, const uint8_t* end, const uint8_t* mbMap, MvInfo* records, int width,
                  int height);

}  // namespace zolt5
