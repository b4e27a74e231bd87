/*
 * Portable block arithmetic: clearing, dequantizing, and turning a transformed block into 12-bit
 * samples in a plane. The C_Idct entry points run a transform, or its DC-only form, into a local
 * block and hand it to Place, which overwrites the plane for intra blocks and adds to the
 * prediction already there for inter ones. These inner steps go through the kernel pointers, so a
 * portable entry point may well run vector kernels.
 */
#include <algorithm>
#include <cstring>

#include "Video/Zolt32/Dct.h"
#include "Video/Zolt51/Kernels.h"

namespace zolt5 {

using zolt3::Wrap16;

void C_Clear64Short(void* block) { std::memset(block, 0, 64 * sizeof(int16_t)); }

template <int Rows, int Columns>
void C_DequantBlock(const int16_t* coefficients, const int16_t* table, int16_t* out)
{
    // Indices step by 8 a row for both sizes, so the 4x4 form writes only the top left corner of
    // out and the rest keeps its old values.
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            out[8 * r + c] = Wrap16(int32_t(coefficients[8 * r + c]) * table[8 * r + c]);
}
template void C_DequantBlock<8, 8>(const int16_t*, const int16_t*, int16_t*);
template void C_DequantBlock<4, 4>(const int16_t*, const int16_t*, int16_t*);

template <int Bits>
void C_ClipPixels(const int16_t* in, uint16_t* dst, int dstStride)
{
    for (int r = 0; r < 8; ++r, dst += dstStride)
        for (int c = 0; c < 8; ++c)
            dst[c] = uint16_t(std::clamp<int>(in[8 * r + c], 0, (1 << Bits) - 1));
}
template void C_ClipPixels<12>(const int16_t*, uint16_t*, int);

template <int Bits>
void C_Add8x8Residual(uint16_t* dst, const int16_t* residual, int dstStride)
{
    // The sum is wrapped to 16 bits before the clamp: 4000 + 200 gives 4095 and 10 - 30 gives 0.
    for (int r = 0; r < 8; ++r, dst += dstStride)
        for (int c = 0; c < 8; ++c)
            dst[c] = uint16_t(std::clamp<int>(Wrap16(dst[c] + residual[8 * r + c]), 0, (1 << Bits) - 1));
}
template void C_Add8x8Residual<12>(uint16_t*, const int16_t*, int);

namespace {

// The transform into a local block, then written clipped (intra) or added to the plane (inter).
void Place(const int16_t* block, uint16_t* dst, int stride, bool intra)
{
    if (intra)
        ClipPixels(block, dst, stride);
    else
        Add8x8Residual(dst, block, stride);
}

// Transform is the address of a kernel pointer, read at each call, so a kernel installed later is
// picked up.
template <TransformFunc* Transform, bool Intra>
void TransformBlock(const int16_t* coefficients, uint16_t* dst, int stride)
{
    alignas(16) int16_t block[64];
    (*Transform)(coefficients, block);
    Place(block, dst, stride, Intra);
}

template <bool Intra>
void TransformDc(int16_t dc, uint16_t* dst, int stride)
{
    alignas(16) int16_t block[64];
    IDCT_NT_DC(dc, block);
    Place(block, dst, stride, Intra);
}

}  // namespace

void C_IdctIntraX8(const int16_t* c, uint16_t* dst, int stride) { TransformBlock<&IDCT_NT_X8, true>(c, dst, stride); }
void C_IdctIntraX4(const int16_t* c, uint16_t* dst, int stride) { TransformBlock<&IDCT_NT_X4, true>(c, dst, stride); }
void C_IdctInterX8(const int16_t* c, uint16_t* dst, int stride) { TransformBlock<&IDCT_NT_X8, false>(c, dst, stride); }
void C_IdctInterX4(const int16_t* c, uint16_t* dst, int stride) { TransformBlock<&IDCT_NT_X4, false>(c, dst, stride); }
void C_IdctIntraDC(int16_t dc, uint16_t* dst, int stride) { TransformDc<true>(dc, dst, stride); }
void C_IdctInterDC(int16_t dc, uint16_t* dst, int stride) { TransformDc<false>(dc, dst, stride); }

}  // namespace zolt5
