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

}  // namespace zolt3
