// Coefficient decoding: the base part of a frame (block kinds, quantiser indexes, scans and DC
// values) into one record per block, and the AC streams into each component's coefficient plane,
// in sign-magnitude form (bit 15 the sign).
#pragma once
#include <cstdint>

#include "Video/Zolt32/Slice.h"

namespace zolt3 {

struct ArithmCode;

extern const uint8_t AC3_ZigZag[64];  // scan position of each natural index
extern uint8_t AC3_iZigZag[64];       // natural index of each scan position, filled by CompressInit
void CompressInit();

// Largest bytes of the three byte-array maps of the base part.
constexpr int kPresentMapBytes = 13826;
constexpr int kQuantMapBytes = 4610;
constexpr int kScanMapBytes = 3458;

// Any value outside the 16-bit sign-magnitude range: the stream is malformed.
constexpr int kBadDC = INT32_MIN;
constexpr int kMaxDC = 32767;

// Reads the base part of a frame at base (ending by end) into records: the bytes it occupies, or
// 0 on failure (logged). Blocks that carry no DC keep the one they held: in I frames blocks 1-3 of
// a macroblock whose b1 is set, in P and R frames every block not coded in a coded macroblock.
int DecompressBase(CSlice* slice, const uint8_t* base, const uint8_t* end, DCTBlock* records);
// Resets every record of a frame that carries no coefficients.
void DecompressResetBlocks(CSlice* slice, DCTBlock** records);
// AC data of one component for luma block rows [firstRow, endRow): 0, or -1 for a malformed stream.
int DecompressAcCompPart(CSlice* slice, ArithmCode& decoder, int component, int firstRow, int endRow);

// DC around a prediction; kBadDC when the value has no 16-bit sign-magnitude form.
int AC3_DecodeDC(int prediction, ArithmCode& decoder, int intra);
// AC coefficients of one block into coefficients (natural order): the extent class 1 (DC only), 4
// (within the first 10 scan positions) or 8, or 0 for a magnitude beyond 15 bits.
int AC3_DecodeAC(int cls, int n, int16_t* coefficients, ArithmCode& decoder, const uint16_t* map);
// DC predictions of an intra block and of a block of a predicted frame from its neighbours' records.
int PredictDC_I(const DCTBlock* record, int column, int row, int stride);
int PredictDC_P(const DCTBlock* record, int column, int row, int stride);

}  // namespace zolt3
