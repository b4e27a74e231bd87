// Vector twins of the portable kernels, installed through the kernel pointers (Kernels.cpp). Each
// gives its portable form's results for every input, except where its file says otherwise.
#pragma once
#include <cstdint>

namespace zolt3 {

// The kernels below take QuantRows by pointer only, so this declaration is enough here; code that
// fills or reads a table needs the full definition.
struct QuantRows;

// SSE (integer extensions on the 64-bit registers).
int SSE_GetSAD8x8NA(const uint8_t* src, const uint8_t* ref, int stride);
int SSE_GetSAD8x8_x(const uint8_t* src, const uint8_t* ref, int stride);
int SSE_GetSAD8x8_y(const uint8_t* src, const uint8_t* ref, int stride);
int SSE_GetSAD8x8xy(const uint8_t* src, const uint8_t* ref, int stride);
void SSE_FilterVerL(uint8_t* pixels, int stride);  // four lines of SSE_mFilterVerL
void SSE_mFilterVerL(uint8_t* pixels, int stride);
void SSE_mFilterHorC(uint8_t* pixels, int stride);

// SSE2.
void SSE2_FilterDemosquito(const uint8_t* neighbourhood, int threshold, uint8_t* pixels, int stride);
void SSE2_GetBlock8x8NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetBlock8x4NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetBlock8x16NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetBlock16x16NA(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter16x16_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter16x16_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter16x16xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x4_x(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x4_y(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x8xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
void SSE2_GetInter8x4xy(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
// The two inputs come without a stride, so the spacing of their rows is fixed inside the kernel;
// only dst can be stepped freely.
void SSE2_Block8x8Inter(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride);
void SSE2_mFilterVerL(uint8_t* pixels, int stride);
void SSE2_mFilterHorC(uint8_t* pixels, int stride);
// pixels is the first line below the edge. The portable form ignores flag and spare, reads up to
// six lines on each side, and with outer nonzero its strong smoothing also changes the third line
// on each side. a must be 0..15, since it indexes the tolerance and clip tables: a = 8 gives
// tolerance 6 and clip 1, so with both sides flat for six samples the correction is limited to (2
// * 1 + 6 + 6) >> 1 = 7.
void SSE2_FilterHoriz(uint8_t* pixels, int stride, int a, int flag, int spare, int outer);
// The same filter turned by 90 degrees: pixels is the column right of the edge and stride leads to
// the next of its eight lines. FilterBlockA filters the horizontal edge first, so this pass reads
// samples already changed there, and swapping the two can change the picture.
void SSE2_FilterVert(uint8_t* pixels, int stride, int a, int flag, int spare, int outer);
void SSE2_Add8x8Residual(uint8_t* picture, const int16_t* values, int stride);
void SSE2_SHORT2BYTE(const int16_t* values, uint8_t* picture, int stride);
void SSE2_Clear64Short(int16_t* block);
void SSE2_Copy64Short(int16_t* dst, const int16_t* src);
// Source first, the reverse of SSE2_Copy64Short. Both arguments are int16_t pointers, so swapped
// ones still compile when both blocks are writable.
void SSE2_Or64Short(const int16_t* src, int16_t* dst);
// Fills 100 bytes, rows packed 10 apart: the 8x8 block at src with a border of one sample, so row
// 1, column 1 of dst is src[0]. FilterBlockA then overwrites the border sides that lie outside the
// plane with the nearest samples of the block.
void SSE2_Get10x10Block(uint8_t* dst, const uint8_t* src, int stride);
void SSE2_Get16x16BlockA(const uint8_t* src, uint8_t* dst, int stride);
void SSE2_Get16x8BlockA(const uint8_t* src, uint8_t* dst, int stride);
void SSE2_IDCT_AGF(const int16_t* coefficients, int16_t* out);
void SSE2_IDCT_AGF_short(const int16_t* coefficients, int16_t* out);
void SSE2_IDCT_NAG(const int16_t* coefficients, int16_t* out);
void SSE2_IDCT_NAG_short(const int16_t* coefficients, int16_t* out);
void SSE2_ANTI_GIBS(const int16_t* coefficients, int16_t* out);
void SSE2_IEEE_fdct(const int16_t* source, int stride, int16_t* out);
int SSE2_GetSAD8x8NA(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD8x8_x(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD8x8_y(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD8x8xy(const uint8_t* src, const uint8_t* ref, int stride);
// A 16x16 sum of absolute differences is at most 256 * 255 = 65280, so int cannot overflow.
int SSE2_GetSAD16x16NA(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD16x16_x(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD16x16_y(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD16x16xy(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD16x8NA(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD16x8_x(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD16x8_y(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_GetSAD16x8xy(const uint8_t* src, const uint8_t* ref, int stride);
int SSE2_Get8x8in8x8Error(const uint8_t* a, const uint8_t* b);
bool SSE2_CheckBlockInterlaced16(const uint8_t* block16x16);
void SSE2_ProgressiveDiff(int16_t* out, const int16_t* a, const int16_t* b);
void SSE2_InterlacedDiff(int16_t* out, const int16_t* a, const int16_t* b);
void SSE2_Get8x8toShort(const uint8_t* src, int16_t* out, int stride);
void SSE2_Get8x8Residual(const int16_t* values, const uint8_t* picture, int16_t* out, int stride);
// Sixty-four squares of 16-bit values can add up to 64 * 32768 * 32768 = 2^36, which a 32-bit
// result could not hold.
int64_t SSE2_GetMSE64(const int16_t* block);
int64_t SSE2_GetVariance(const int16_t* block);  // exact for values 0..255
int64_t SSE2_GetVariance8x8toShort(const uint8_t* src, int16_t* out, int stride);
int64_t SSE2_Get8x8ResidualMSE64(const int16_t* values, const uint8_t* picture, int16_t* out, int stride);
void SSE2_UpdateZMap(const int16_t* block, uint16_t* zmap);
int SSE2_UpdateZMapBS(const int16_t* block, uint16_t* zmap);
void SSE2_PrepareMinVar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, uint16_t* out, int count,
                        int sampling);
void SSE2_FindQIndexLine(const uint16_t* in, uint8_t* out, int count, int low, int high);
// The prefilter and its window steps (installed with SSE2).
int SSE_FilterCrossBorderLDCTChannel(int16_t* accumulator, const uint8_t* source, int sourceStride,
                                     uint8_t* destination, int height, int width, int strength, int chroma);
void SSE_FCBLDCT_inner6x6(const uint8_t* source, int stride, int16_t* accumulator, const int16_t* weights3,
                          int accumulatorStride, double s);
void SSE_FCBLDCT_outer6x6(const uint8_t* source, int stride, int16_t* accumulator, const int16_t* weights3, int width,
                          int height, double s, int x, int y, int kind);
// Reads the accumulator and writes bytes, so it belongs after the inner and outer window steps.
void SSE_FCBLDCT_Convert(const int16_t* accumulator, uint8_t* destination, int n, int multiplier, int addend);

// SSSE3.
void SSSE3_DequantFull(const int16_t* coefficients, const uint16_t* matrix, int16_t* out);
void SSSE3_DequantShort(const int16_t* coefficients, const uint16_t* matrix, int16_t* out);
int SSSE3_QuantFilter(const int16_t* in, int16_t* out, const int16_t* multiplier, const uint16_t* threshold);
int SSSE3_QuantFltMap(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap);
// Shares its parameter list with SSSE3_QuantFltMap, so installing one in place of the other
// compiles without complaint.
int SSSE3_QuantClnMap(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap);
// The forward transform, unscaled (its output streamed past the cache) and scaled, and the scale
// table that goes with the unscaled one; within 2 and 1 of the portable forms.
void SSSE3_AAN_FDCT_BASE_STREAM(const int16_t* source, int stride, int16_t* out);
// The output is already scaled; applying SSSE3_FDCTScaleAAN to it would scale twice.
void SSSE3_AAN_FDCT(const int16_t* source, int stride, int16_t* out);
// A reference to the array, unlike a pointer, keeps the length in the type: sizeof gives 64 * 2 =
// 128 bytes.
extern const uint16_t (&SSSE3_FDCTScaleAAN)[64];

// SSE4.1.
int SSE41_GetDcAdjSAD16x16A(const uint8_t* src, const uint8_t* ref, int stride);
void SSE41_GetQuantLine(const uint16_t* in, uint16_t* out, int count, int a, int b);

}  // namespace zolt3
