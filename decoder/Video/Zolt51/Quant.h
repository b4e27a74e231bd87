// The quantisation section of a frame: the AC scan length, the position map and the 48 step
// tables built from its two scales.
#pragma once
#include <cstdint>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {

struct QuantTable;  // encoder-side tables; never built when decoding

// Table 16 set + q serves quant index q of intra chroma (set 0), inter (1) and intra luma (2) blocks.
enum { kQuantIntraChroma = 0, kQuantInter = 1, kQuantIntraLuma = 2 };
constexpr int kQuantIndexes = 16;
constexpr int kScanPositions = 64;
constexpr int kQuantReaderBytes = 64;
constexpr uint16_t kMapFull = 0xFFFF;  // a coefficient there has any magnitude
constexpr uint16_t kMapOne = 1;        // a coefficient there has magnitude 1
constexpr int16_t kMinDcStep = 1, kMaxDcStep = 368;

extern const int16_t FlatWin[64];
extern const int16_t BestWin[64];
extern const int16_t DCT_QS[16];

inline int16_t* QuantTableOf(CSlice* slice, int set, int q) { return slice->quantTables + 64 * (16 * set + q); }

// Reads the section into the slice's scan length and position map and builds the tables; the
// bytes of the section, or 0 when it is refused (longer than 64 bytes, a scan length above 64
// positions, or a count that does not match its position bits).
int QuantDataExtract(const uint8_t* section, const uint8_t* end, CSlice* slice, uint16_t* map, int16_t* scanLength);

void BuildDcQuantization(CSlice* slice, int a, int b, QuantTable (*encoderTables)[16]);
void BuildAcQuantization(CSlice* slice, int a, int b, QuantTable (*encoderTables)[16]);
// Elements 1..63 of table: scale / 4 times the window, to the nearest integer (halves away from
// zero); 1 at most becomes 1, 32768 and more becomes 0.
void MakeSingleQuantMatrix(int16_t* table, QuantTable* encoderTable, double scale, const int16_t* window,
                           const double* encoderWeights);

}  // namespace zolt5
