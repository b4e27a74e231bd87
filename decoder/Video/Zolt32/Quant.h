// Quantisation: the 48 step matrices (16 intra chroma, 16 inter, 16 intra luma, by quantiser
// index), the per-frame quantisation section that sets their DC steps and the entry map of the AC
// decoding, and dequantisation of sign-magnitude coefficients.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Kernels.h"

namespace zolt3 {

struct CSlice;

extern const int16_t DCT_QS[16];  // step by quantiser index
extern const int16_t quant_worst[64];
extern const int16_t quant_best[64];
extern const int16_t quant_flat[64];

constexpr int kQuantMatrices = 48;
constexpr int kQuantSetIntraChroma = 0;
constexpr int kQuantSetInter = 16;
constexpr int kQuantSetIntraLuma = 32;
constexpr int kMaxEntries = 64;

extern uint16_t DequantCoeff[kQuantMatrices][64];
// Encoder-side tables built with the matrices; decoding never reads them.
extern int16_t QuantCoeffTab[kQuantMatrices][64];
extern uint16_t QuantBorderTab[kQuantMatrices][64];
extern uint16_t FdctScaleTable[64];
extern uint32_t FdctScaleBack[64];
extern uint16_t OptimalDcOffset;  // DC the chosen forward transform gives a flat block of 128
extern ForwardFunc OptimalFDCT;
extern ForwardPairFunc OptimalFDCTX2;

// Once at library start, after the kernel dispatch: self-test of the forward transform, its scale
// tables, then the matrices.
void QuantStaticInit();
void MakeSingleQuantMatrix(uint16_t* dequant, int16_t* quantCoeff, uint16_t* border, int step, const int16_t* shape);
// The slice's own copy of the matrices; quantisation sections change their DC steps.
void QuantInitCommon(CSlice* slice);

// Reads a quantisation section into the slice (entry count, quantiser bytes, DC steps) and the
// entry map: the bytes it occupies, or 0 when it is malformed. The section must end by end.
int QuantDataExtract(const uint8_t* section, const uint8_t* end, CSlice* slice, uint16_t* entryMap,
                     int16_t* entryCount);

// b = ((a & 0x7FFF) * step + 3) >> 3 with a's sign. The 4x4 form writes only the first four values
// of the first four rows.
template <int W, int H> void C_DequantBlock(const int16_t* coefficients, const uint16_t* matrix, int16_t* out);
extern template void C_DequantBlock<8, 8>(const int16_t*, const uint16_t*, int16_t*);
extern template void C_DequantBlock<4, 4>(const int16_t*, const uint16_t*, int16_t*);

}  // namespace zolt3
