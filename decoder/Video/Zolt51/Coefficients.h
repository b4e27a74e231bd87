// The block records of a frame: the base part (coded pattern, intra decisions, quant indexes,
// field or frame arrangement, DC values) and the AC sections decoded band by band into each
// component's coefficient plane.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Coefficients.h"
#include "Video/Zolt51/Slice.h"

namespace zolt5 {

struct ArithmCode;

// The scan order and the DC predictions are the first generation's.
using zolt3::AC3_iZigZag;
using zolt3::AC3_ZigZag;
using zolt3::CompressInit;
using zolt3::PredictDC_I;
using zolt3::PredictDC_P;

// Reader capacities of the base part's byte sections.
constexpr int kPresentReaderBytes = 13826;
constexpr int kQuantMapReaderBytes = 4610;
constexpr int kScanReaderBytes = 3458;

// Longest unary run of a DC length or an AC magnitude; a longer one is a damaged stream.
constexpr int kMaxUnaryRun = 15;
constexpr int kBadValue = INT32_MIN;

// Block flags.
enum : uint16_t {
    kBlockCoded = 1,
    kBlockIntra = 2,
    kBlockProgressive = 4,
};
inline int QuantIndexOf(uint16_t flags) { return flags >> 8 & 15; }
inline int TransformClassOf(uint16_t flags) { return flags >> 12; }

// The bytes of the base part starting at base (the frame ends at end), or 0 after its message.
int DecompressBase(CSlice* slice, const uint8_t* base, const uint8_t* end, DCTBlock* records);
// Every record of a frame without coefficients: not coded, predicted, progressive, DC 0.
void DecompressResetBlocks(CSlice* slice, DCTBlock** records);
// One DC value around a prediction (class: the block's intra bit), or kBadValue for a length run
// beyond kMaxUnaryRun.
int AC3_DecodeDC(int prediction, ArithmCode& decoder, int cls);
// The AC coefficients of one block into coefficients (raster order): its transform class 1, 4 or
// 8, or 0 for a magnitude run beyond kMaxUnaryRun. n is at most 64.
int AC3_DecodeAC(int a, int n, int16_t* coefficients, ArithmCode& decoder, const uint16_t* map);
// AC data of one component for the luma block rows first..end - 1 (two rows): 0, or -1 for a
// damaged stream.
int DecompressAcCompPart(CSlice* slice, ArithmCode& decoder, int component, int first, int end);

}  // namespace zolt5
