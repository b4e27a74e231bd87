// The quantisation section of a ZOLT5 frame and the 48 step tables a slice builds from it.
//
// Section body: byte 0 the scan length n (0: the frame carries no coefficients and nothing else
// follows); then byte 1 the intra DC parameter b, byte 2 the scale a, byte 3 the count e of map
// entries that are not "any", then for positions 1..n-1 the map bits (least significant first):
// 0 -> no coefficient there; 1, 1 -> magnitude 1 only; 1, 0 -> any magnitude. e = 0: no bits,
// every position any magnitude.
//
// Tables: 16 x set + q for quant index q of set 0 (intra chroma), 1 (inter) and 2 (intra luma);
// element 0 the DC step, elements 1..63 the AC steps, raster order like a coefficient block.
#pragma once
#include <cstdint>
#include <vector>

namespace zolt5w {

constexpr uint16_t kMapAny = 0xFFFF;
constexpr int kMaxScanLength = 64;

// AC windows: flat (8 everywhere) and the best-case one (7 + row + column near the top left,
// rising to 48 at the bottom right); elements 1..63 are read.
extern const int16_t kFlatWin[64];
extern const int16_t kDctQs[16];

enum QuantSet { kSetIntraChroma = 0, kSetInter = 1, kSetIntraLuma = 2 };

struct QuantParams {
    int scanLength = kMaxScanLength; // n as written, 0..255 (above 64 only for refusal tests)
    uint8_t dcParam = 1;             // b
    uint8_t scale = 0;               // a
    uint16_t map[kMaxScanLength];    // positions 1..n-1: 0, 1 or kMapAny; entry 0 not read

    QuantParams();
    // The map as a decoder holds it after the section: entry 0 kMapAny, 1..n-1 as given, the
    // rest 0.
    void Normalise();
    // The steps every AC and DC step is 1 with: a = 0, b = 1.
    static QuantParams AllStepsOne(int scanLength = kMaxScanLength);
};

// The section body. Entries 1..n-1 that are all kMapAny give e = 0 and no map bits; positions
// from 64 on count as kMapAny. kWriterBadArgument for n outside 0..255 or a map value other
// than 0, 1 and kMapAny.
int QuantSectionBytes(const QuantParams& q, std::vector<uint8_t>& out);

struct QuantTables {
    int16_t steps[48][64] = {};
    const int16_t* Table(int set, int q) const { return steps[16 * set + (q & 15)]; }
};

// The DC step of a set, clamped to 1..368 (intra chroma doubled in P and R frames).
int DcStep(int set, int a, int b, int frameType);
// lround(scale / 4 x window[i]) for i = 1..63: 0 from 32768 on, at least 1.
void MakeSingleQuantMatrix(int16_t* table, double scale, const int16_t* window);
// All 48 tables from a section's a and b, for a frame of this type.
void BuildQuantTables(int a, int b, int frameType, QuantTables& out);

} // namespace zolt5w
