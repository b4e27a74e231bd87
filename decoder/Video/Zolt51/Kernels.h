// The block kernels of prediction and reconstruction, reached only through these pointers. Each
// holds its portable form from program load, so decoding is correct before and without any
// dispatch; X86_InitOptimizedPointers puts vector forms in once, at library initialisation.
#pragma once
#include <cstdint>

namespace zolt5 {

struct MvInfo;

// Coefficient and sample blocks: 64 int16 in raster order, 16-byte aligned. Planes: 12-bit
// samples in uint16 with a stride in samples.
typedef void (*ClearBlockFunc)(void* block);
typedef void (*DequantFunc)(const int16_t* coefficients, const int16_t* table, int16_t* out);
typedef void (*TransformFunc)(const int16_t* in, int16_t* out);
typedef void (*DcTransformFunc)(int16_t dc, int16_t* out);
typedef void (*ClipFunc)(const int16_t* in, uint16_t* dst, int dstStride);
typedef void (*AddResidualFunc)(uint16_t* dst, const int16_t* residual, int dstStride);
typedef void (*BlockTransformFunc)(const int16_t* coefficients, uint16_t* dst, int stride);
typedef void (*DcBlockFunc)(int16_t dc, uint16_t* dst, int stride);
// src is the whole sample at the block's position plus the vector rounded up; the half-sample
// forms interpolate toward its left and upper neighbours.
typedef void (*FetchFunc)(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
// a and b are contiguous blocks (rows 8 or 4 samples apart).
typedef void (*BlockAverageFunc)(uint16_t* dst, const uint16_t* a, const uint16_t* b, int dstStride);
// edge is the top-left sample right of a vertical edge or below a horizontal one.
typedef void (*EdgeFilterFunc)(uint16_t* edge, int stride);
// One record into the 2x2 records of a 16x16 unit; the first keeps the level, the rest get 0.
typedef void (*ExportFunc)(const MvInfo* src, MvInfo* dst, int stride, int level);

extern ClearBlockFunc Clear64Short;
extern DequantFunc DequantFull, DequantShort;
extern TransformFunc IDCT_NT_X8, IDCT_NT_X4;
extern DcTransformFunc IDCT_NT_DC;
extern ClipFunc ClipPixels;
extern AddResidualFunc Add8x8Residual;
// Transform into a local block, then write it clipped (intra) or add it to the plane (inter).
extern BlockTransformFunc IdctIntraX8, IdctIntraX4, IdctInterX8, IdctInterX4;
extern DcBlockFunc IdctIntraDC, IdctInterDC;

extern FetchFunc GetInter8x8xy, GetInter8x8_y, GetInter8x8_x, GetBlock8x8NA;
extern FetchFunc GetInter8x4xy, GetInter8x4_y, GetInter8x4_x, GetBlock8x4NA;
extern FetchFunc GetInter4x4xy, GetInter4x4_y, GetInter4x4_x, GetBlock4x4NA;
extern BlockAverageFunc Block8x8Inter, Block4x4Inter;
extern EdgeFilterFunc ApprFilterVerL, ApprFilterVerC, ApprFilterHorC;
extern ExportFunc MvExportBlock16;

// The fetches by half-sample phase, copied from the pointers at initialisation; prediction calls
// only these. Entries: both halves, vertical half, horizontal half, whole sample.
extern FetchFunc CopyBlock8x8[4], CopyBlock8x4[4], CopyBlock4x4[4];
// Table index of the phase bits h (horizontal) and v (vertical).
inline int FetchIndex(int h, int v) { return 3 - (2 * v + h); }

// Portable forms of reconstruction.
void C_Clear64Short(void* block);
template <int Rows, int Columns>
void C_DequantBlock(const int16_t* coefficients, const int16_t* table, int16_t* out);
template <int Bits>
void C_ClipPixels(const int16_t* in, uint16_t* dst, int dstStride);
template <int Bits>
void C_Add8x8Residual(uint16_t* dst, const int16_t* residual, int dstStride);
void C_IdctIntraX8(const int16_t* coefficients, uint16_t* dst, int stride);
void C_IdctIntraX4(const int16_t* coefficients, uint16_t* dst, int stride);
void C_IdctInterX8(const int16_t* coefficients, uint16_t* dst, int stride);
void C_IdctInterX4(const int16_t* coefficients, uint16_t* dst, int stride);
void C_IdctIntraDC(int16_t dc, uint16_t* dst, int stride);
void C_IdctInterDC(int16_t dc, uint16_t* dst, int stride);

// The scaled inverse transforms (Idct.cpp). Output is transposed against the input: element
// 8 r + c of the input (vertical frequency r, horizontal c) shapes output column r and row c.
// The 1-D gain of frequency n is 1 / cos(n pi / 16), and the 2-D result is divided by 4.
void C_AAN_IDCT_NTQ_X8(const int16_t* in, int16_t* out);
// Reads only rows 0..3, columns 0..3; not bit-exact with the full form on such blocks.
void C_AAN_IDCT_NTQ_X4(const int16_t* in, int16_t* out);
void C_AAN_IDCT_DC(int16_t dc, int16_t* out);

// Portable forms of prediction (BlockPredict.cpp). W x H blocks; avg(a, b) = (a + b + 1) >> 1.
// Luma-style halves: avg of the sample and its left (_X) or upper (_Y) neighbour; XY averages the
// two horizontal averages of this row and the row above.
template <int W, int H, class T>
void C_GetBlockNA(const T* src, T* dst, int srcStride, int dstStride);
template <int W, int H, class T>
void C_GetLuma_X(const T* src, T* dst, int srcStride, int dstStride);
template <int W, int H, class T>
void C_GetLuma_Y(const T* src, T* dst, int srcStride, int dstStride);
template <int W, int H, class T>
void C_GetLumaXY(const T* src, T* dst, int srcStride, int dstStride);
// Chroma-style 4x4 halves: a pair sum t gives (t + (t >> Bits)) >> 1, a quadruple sum
// (t + (t >> (Bits + 1)) + 1) >> 2, so large sums round half up and small ones down.
template <int Bits, class T>
void C_GetChroma4x4_x(const T* src, T* dst, int srcStride, int dstStride);
template <int Bits, class T>
void C_GetChroma4x4_y(const T* src, T* dst, int srcStride, int dstStride);
template <int Bits, class T>
void C_GetChroma4x4xy(const T* src, T* dst, int srcStride, int dstStride);
// The whole-sample 4x4 fetch moving each row as one 64-bit word.
void CPU_GetBlock4x4NA_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
template <int W, int H, class T>
void C_BlockInter(T* dst, const T* a, const T* b, int dstStride);
// Edge smoothing, every new value from old ones: m(x) = avg(x, avg(x - 1, x + 1)) across the
// edge. VerL: 8 rows, columns -4..+3. VerC: 4 rows, columns -3..+2. HorC: 4 columns, rows -3..+2.
template <class T>
void C_mFilterVerL_V5(T* edge, int stride);
template <class T>
void C_mFilterVerC_V5(T* edge, int stride);
void C_mFilterHorC_V5(uint16_t* edge, int stride);
void C_ExportBlock16(const MvInfo* src, MvInfo* dst, int stride, int level);

// Dispatch. The capability word is the CPU service's feature record read as a little-endian
// 64-bit word (bit 0 SSE, 8 SSE2, 24 SSSE3, 40 SSE4.1); each bit is tested on its own.
// Installs the vector forms the word allows over what the pointers hold; returns 0.
int InitOptimizedPointers(uint64_t capabilityWord);
// The same for this processor. Run first by CodecStaticInit.
int X86_InitOptimizedPointers();
// Copies the fetch pointers into the phase tables.
void FillFetchTables();
// Every pointer and table back to its portable form: only for tests that compare dispatches.
void SetPortablePointers();

}  // namespace zolt5
