// Colour-space, range and 1D-curve line converters (portable forms) and the selectors that pick a
// member of their groups in the pointer table.
//
// A matrix or range converter answers three kinds of call, told apart by its arguments:
//   size query: in0 null, out0 a 32-bit integer, count 4, coeffs null -> the block size in out0;
//   build:      in0 null, out0 a buffer of count bytes, coeffs the matrix (or the two ranges) ->
//               the coefficient block in out0 and out0 returned; null when the buffer is too small
//               or the matrix has no usable code ranges;
//   line:       in0 and out0 set, coeffs the block built by the same entry -> count pixels converted.
// Anything else does nothing and returns null. YCbCr planes are Y, Cb, Cr; RGB planes G, B, R.
// 4:2:2 chroma lines hold (count + 1) / 2 samples: an odd last pixel has a chroma sample of its own.
#pragma once
#include <cstdint>

#include "Convert/ColorLut1D.h"
#include "Convert/ConvertPointers.h"

struct ColorEncodingMatrix;
struct ColorComponentRange;

// Coefficient blocks of the portable forms. Results are truncated toward zero, then clamped.
struct C_ConvertYuvToRgb {
    float lumaScale, crToR, cbToG, crToG, cbToB, offset;
    int32_t centre, clampLow, clampHigh;
};
struct C_ConvertRgbToYuv {
    float yG, yB, yR, cbG, cbB, cbR, crG, crB, crR, yOffset;
    int32_t centre, cClampLow, cClampHigh, yClampLow, yClampHigh;
};
struct C_ConvertRangeSolo {
    int32_t clampHigh, clampLow;
    float offset, scale;
};
static_assert(sizeof(C_ConvertYuvToRgb) == 36 && sizeof(C_ConvertRgbToYuv) == 60 && sizeof(C_ConvertRangeSolo) == 16,
              "block sizes are what the size queries answer");

// The builds behind the build calls; false (block untouched) for spans that are empty or reversed.
bool C_CreateOptYuvToRgb(const ColorEncodingMatrix& matrix, C_ConvertYuvToRgb* block);
bool C_CreateOptRgbToYuv(const ColorEncodingMatrix& matrix, C_ConvertRgbToYuv* block);
// ranges[0] is the input's, ranges[1] the output's. The nudge added to the offset keeps exact results
// from falling one code short: 0.01 where results are truncated, 0.001 where they are rounded.
bool C_CreateRangeSolo(const ColorComponentRange* ranges, C_ConvertRangeSolo* block, double nudge = 0.01);

// In and Out: uint8_t for byte samples, uint16_t for words.
template <class In, class Out>
void* C_YUV444_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                      const void* coeffs);
template <class In, class Out>
void* C_YUV422_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                      const void* coeffs);
template <class In, class Out>
void* C_GBR444_YUV444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                      const void* coeffs);
// Chroma from the even pixel of each pair; with out1 or out2 null only luma, for every pixel.
template <class In, class Out>
void* C_GBR444_YUV422(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                      const void* coeffs);
template <class In, class Out>
void* C_RNG_CNV(const void* in, int count, void* out, const void* coeffs);

// One plane through one curve. The curve's entries must be of the output's sample size, else nothing
// is converted; samples beyond the last entry take the last entry (min(count, 2^inBits) - 1).
template <class In, class Out>
void C_Lut1D1(const void* in, int count, void* out, const ColorLut1D* lut);
// Three planes through three curves, each by the Lut1D1 entry of the same width pair (Member:
// 0 (8, 8), 1 (8, W), 2 (W, 8), 3 (W, W)). Its "block" is the curves: the size query answers 0 and a
// build returns lut itself.
template <int Member>
const ColorLut1D3* C_Lut1D3(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                            void* out2, const ColorLut1D3* lut);

// Explicit instances of a matrix form (F) or range form (R) for the four width pairs of their groups.
#define ORVEL_MATRIX_INSTANCE(F, In, Out) \
    template void* F<In, Out>(const void*, const void*, const void*, int, void*, void*, void*, const void*);
#define ORVEL_RANGE_INSTANCE(R, In, Out) template void* R<In, Out>(const void*, int, void*, const void*);
#define ORVEL_WIDTH_PAIRS(INSTANCE, F)     \
    INSTANCE(F, uint16_t, uint16_t)        \
    INSTANCE(F, uint16_t, uint8_t)         \
    INSTANCE(F, uint8_t, uint16_t)         \
    INSTANCE(F, uint8_t, uint8_t)

// The current entry of a group: words from 9 bits on, bytes below.
ColorCnvFunc SelectYuv444GBR(int inBits, int outBits);
ColorCnvFunc SelectYuv422GBR(int inBits, int outBits);
ColorCnvFunc SelectGbrYuv444(int inBits, int outBits);
ColorCnvFunc SelectGbrYuv422(int inBits, int outBits);
RangeCnvFunc SelectRangeCnv(int inBits, int outBits);
Lut1D1Func SelectLut1D1(int inBits, int outBits);
Lut1D3Func SelectLut1D3(int inBits, int outBits);
