// Vector twins of the portable block kernels, installed through the kernel pointers (Kernels.cpp).
// Each gives its portable form's samples for every input, except the transforms on sums beyond 16
// bits (IdctSsse3.cpp). All of them take any alignment: loads and stores are unaligned ones, which
// cost nothing extra on aligned rows, so a plane of any width may reach them.
#pragma once
#include <cstdint>

namespace zolt5 {

// SSE2.
void SSE2_Clear64Short(void* block);
void SSE2_DequantFull(const int16_t* coefficients, const int16_t* table, int16_t* out);
// Rows 0..3 across all 8 columns; the short transform reads only columns 0..3 of them.
void SSE2_DequantShort(const int16_t* coefficients, const int16_t* table, int16_t* out);
void SSE2_ClipPixelsW(const int16_t* in, uint16_t* dst, int dstStride);
void SSE2_Add8x8ResidualW(uint16_t* dst, const int16_t* residual, int dstStride);
void SSE2_GetBlock8x8NA_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8_x_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8_y_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8xy_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
void SSE2_GetBlock4x4NA_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
void SSE2_GetChroma4x4_x(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
void SSE2_GetChroma4x4_y(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
void SSE2_GetChroma4x4xy(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
void SSE2_mFilterVerL_V5(uint16_t* edge, int stride);
void SSE2_mFilterHorC_V5(uint16_t* edge, int stride);

// SSSE3.
void SSSE3_AAN_IDCT_NTQ(const int16_t* in, int16_t* out);
void SSSE3_AAN_IDCT_NTQ_x4(const int16_t* in, int16_t* out);

// SSE4.1.
void SSE4_mFilterVerC_V5(uint16_t* edge, int stride);

}  // namespace zolt5
