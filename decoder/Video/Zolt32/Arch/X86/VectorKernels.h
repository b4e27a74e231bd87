// Vector twins of the portable kernels, installed through the kernel pointers (Kernels.cpp). Each
// gives its portable form's results for every input.
#pragma once
#include <cstdint>

namespace zolt3 {

// SSE2.
void SSE2_FilterDemosquito(const uint8_t* neighbourhood, int threshold, uint8_t* pixels, int stride);
void SSE2_GetBlock8x8NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetBlock8x4NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x4_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x4_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x4xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_Block8x8Inter(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride);
void SSE2_mFilterVerL(uint8_t* pixels, int stride);
void SSE2_mFilterHorC(uint8_t* pixels, int stride);
void SSE2_FilterHoriz(uint8_t* pixels, int stride, int a, int flag, int spare, int outer);
void SSE2_FilterVert(uint8_t* pixels, int stride, int a, int flag, int spare, int outer);
void SSE2_Add8x8Residual(uint8_t* picture, const int16_t* values, int stride);
void SSE2_SHORT2BYTE(const int16_t* values, uint8_t* picture, int stride);
void SSE2_Clear64Short(int16_t* block);
void SSE2_Copy64Short(int16_t* dst, const int16_t* src);
void SSE2_Or64Short(const int16_t* src, int16_t* dst);
void SSE2_Get10x10Block(uint8_t* dst, const uint8_t* src, int stride);
void SSE2_Get16x16BlockA(const uint8_t* src, uint8_t* dst, int stride);
void SSE2_Get16x8BlockA(const uint8_t* src, uint8_t* dst, int stride);
void SSE2_IDCT_AGF(const int16_t* coefficients, int16_t* out);
void SSE2_IDCT_AGF_short(const int16_t* coefficients, int16_t* out);
void SSE2_IDCT_NAG(const int16_t* coefficients, int16_t* out);
void SSE2_IDCT_NAG_short(const int16_t* coefficients, int16_t* out);
void SSE2_ANTI_GIBS(const int16_t* coefficients, int16_t* out);

// SSSE3.
void SSSE3_DequantFull(const int16_t* coefficients, const uint16_t* matrix, int16_t* out);
void SSSE3_DequantShort(const int16_t* coefficients, const uint16_t* matrix, int16_t* out);

}  // namespace zolt3
