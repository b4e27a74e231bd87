// Portable forms of the per-block pixel kernels, and the library's clip tables. A fetch kernel's
// source points at the sample that corresponds to the destination's first one; the interpolating
// forms also read the sample to its left and/or the line above.
#pragma once
#include <cstdint>

namespace zolt3 {

extern uint8_t CLIP_BYTE[1152];          // clamp(k - 512, 0, 255)
extern uint8_t SIGN_SHIFT_ROUND1[512];   // clamp(round((k - 256) / 2) + 128), halves away from zero
extern uint8_t SIGN_SHIFT_ROUND2[1024];  // clamp(round((k - 512) / 4) + 128), halves away from zero
void BaseClipTableInit();

// Fetch: copy, or average with the left sample (_x), the upper one (_y) or both (xy). The 8 and 16
// wide forms round every average up; the 4x4 forms round ties up only for large sums.
void C_GetBlock8x8NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetBlock8x4NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetBlock8x16NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetBlock16x16NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetBlock4x4NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter8x8_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter8x4_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter16x16_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter8x8_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter8x4_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter16x16_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter8x8xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter8x4xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter16x16xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter4x4_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter4x4_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void C_GetInter4x4xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);

// (a + b + 1) >> 1 of two contiguous predictions.
void C_Block8x8Inter(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride);
void C_Block4x4Inter(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride);

void C_Add8x8Residual(uint8_t* picture, const int16_t* values, int stride);  // sample + value, clamped
void C_SHORT2BYTE(const int16_t* values, uint8_t* picture, int stride);       // value clamped and stored
void C_Clear64Short(int16_t* block);
void C_Copy64Short(int16_t* dst, const int16_t* src);
void C_Or64Short(const int16_t* src, int16_t* dst);
// The 10x10 area starting one line above and one sample left of src, into a contiguous block.
void C_Get10x10Block(uint8_t* dst, const uint8_t* src, int stride);
void C_Get16x16BlockA(const uint8_t* src, uint8_t* dst, int stride);
void C_Get16x8BlockA(const uint8_t* src, uint8_t* dst, int stride);
void C_Get8x8toShort(const uint8_t* src, int16_t* out, int stride);
void C_Get8x8Residual(const int16_t* values, const uint8_t* picture, int16_t* out, int stride);  // value - sample

// Encoder-side measures. The SAD forms take a strided source and a contiguous reference; the
// interpolating ones interpolate the source as the fetch kernel of the same suffix does.
template <int W, int H> int C_GetSADNA(const uint8_t* src, const uint8_t* ref, int stride);
template <int W, int H> int C_GetSAD_x(const uint8_t* src, const uint8_t* ref, int stride);
template <int W, int H> int C_GetSAD_y(const uint8_t* src, const uint8_t* ref, int stride);
template <int W, int H> int C_GetSADxy(const uint8_t* src, const uint8_t* ref, int stride);
int C_GetDcAdjSAD16x16A(const uint8_t* src, const uint8_t* ref, int stride);
int C_Get8x8in8x8Error(const uint8_t* a, const uint8_t* b);
int64_t C_GetVariance(const int16_t* block);
int64_t C_GetMSE64(const int16_t* block);
int64_t C_GetVariance8x8toShort(const uint8_t* src, int16_t* out, int stride);
int64_t C_Get8x8ResidualMSE64(const int16_t* values, const uint8_t* picture, int16_t* out, int stride);
// Output row k of the difference kernels: block (0 a, 1 b), and the two rows whose difference it is.
struct RowDifference {
    uint8_t block, first, second;
};
// Frame order: a0 - a1, b0 - b1, a2 - a3, ...; field order, lines two apart: a0 - a2, a4 - a6,
// b0 - b2, b4 - b6, then the odd lines.
inline constexpr RowDifference kProgressiveRows[8] = {{0, 0, 1}, {1, 0, 1}, {0, 2, 3}, {1, 2, 3},
                                                      {0, 4, 5}, {1, 4, 5}, {0, 6, 7}, {1, 6, 7}};
inline constexpr RowDifference kInterlacedRows[8] = {{0, 0, 2}, {0, 4, 6}, {1, 0, 2}, {1, 4, 6},
                                                     {0, 1, 3}, {0, 5, 7}, {1, 1, 3}, {1, 5, 7}};
void C_ProgressiveDiff(int16_t* out, const int16_t* a, const int16_t* b);
void C_InterlacedDiff(int16_t* out, const int16_t* a, const int16_t* b);
bool C_CheckBlockInterlaced(const uint8_t* block16x16);

extern template int C_GetSADNA<8, 8>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSADNA<16, 16>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSADNA<16, 8>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSAD_x<8, 8>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSAD_x<16, 16>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSAD_x<16, 8>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSAD_y<8, 8>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSAD_y<16, 16>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSAD_y<16, 8>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSADxy<8, 8>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSADxy<16, 16>(const uint8_t*, const uint8_t*, int);
extern template int C_GetSADxy<16, 8>(const uint8_t*, const uint8_t*, int);

}  // namespace zolt3
