// Motion of predicted frames: the five context-coded streams of the motion block turned into one
// record per 8x8 luma block, visited column by column in units of 8x8 up to 64x64 samples.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Slice.h"

namespace zolt3 {

class ArithmRun;

constexpr uint16_t kVectorZero = 4096;  // stored vector components are biased by this
constexpr uint16_t kVectorMax = 8191;
// Longest unary run of a vector residual: from 14 decisions on no component can be stored.
constexpr int kMaxVectorRun = 13;

extern const MvInfo kDefaultMotion;  // both vectors zero, one vector, previous picture

// Bytes of the five sections of the motion block at block, or 0 when one of them does not lie
// inside the frame, which ends at end.
int MvDataBlockSize(const uint8_t* block, const uint8_t* end);
// Decodes the motion block into W/8 x H/8 records: the bytes from the block's start to the end
// of its last section, or 0 when a section is not stored or a vector residual runs too long.
int MvDataExtract(const uint8_t* block, const uint8_t* end, const uint8_t* refreshMap, MvInfo* records, int width,
                  int height);

// Half the sum of two neighbours' displacements, rounded away from zero, biased again.
uint16_t PredictVector(uint16_t a, uint16_t b);
// One vector around its prediction: false when a residual's run exceeds kMaxVectorRun.
bool AC3_DecodeVector(uint16_t* x, uint16_t* y, uint16_t predX, uint16_t predY, ArithmRun& S, ArithmRun& R,
                      ArithmRun& X, ArithmRun& Y);

// The source record into target, target + 1, target + stride and target + stride + 1; unitSize on
// the first, 0 on the other three.
void C_ExportBlock16(const MvInfo* source, MvInfo* target, int stride, int unitSize);

}  // namespace zolt3
