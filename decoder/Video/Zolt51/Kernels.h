// The block kernels of reconstruction, reached only through these pointers. Each holds its
// portable form from program load, so decoding is correct before and without any dispatch.
#pragma once
#include <cstdint>

namespace zolt5 {

// Coefficient and sample blocks: 64 int16 in raster order, 16-byte aligned. Planes: 12-bit
// samples in uint16 with a stride in samples.
typedef void (*ClearBlockFunc)(int16_t* block);
typedef void (*DequantFunc)(const int16_t* coefficients, const int16_t* table, int16_t* out);
typedef void (*TransformFunc)(const int16_t* in, int16_t* out);
typedef void (*DcTransformFunc)(int16_t dc, int16_t* out);
typedef void (*ClipFunc)(const int16_t* in, uint16_t* dst, int dstStride);
typedef void (*AddResidualFunc)(uint16_t* dst, const int16_t* residual, int dstStride);
typedef void (*BlockTransformFunc)(const int16_t* coefficients, uint16_t* dst, int stride);
typedef void (*DcBlockFunc)(int16_t dc, uint16_t* dst, int stride);

extern ClearBlockFunc Clear64Short;
extern DequantFunc DequantFull, DequantShort;
extern TransformFunc IDCT_NT_X8, IDCT_NT_X4;
extern DcTransformFunc IDCT_NT_DC;
extern ClipFunc ClipPixels;
extern AddResidualFunc Add8x8Residual;
// Transform into a local block, then write it clipped (intra) or add it to the plane (inter).
extern BlockTransformFunc IdctIntraX8, IdctIntraX4, IdctInterX8, IdctInterX4;
extern DcBlockFunc IdctIntraDC, IdctInterDC;

// Portable forms.
void C_Clear64Short(int16_t* block);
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

}  // namespace zolt5
