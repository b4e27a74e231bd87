// Quantiser steps, matrix shapes, the 48 dequantisation matrices and the dequantisation rules
// of a decoder, with the quantisation section that sets each frame's DC steps and entry map.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "BitWriter.h"

namespace zolt3w {

extern const int16_t kQuantSteps[16]; // step by quantiser index
extern const int16_t kQuantWorst[64];
extern const int16_t kQuantBest[64];
extern const int16_t kQuantFlat[64];

// The three sets of 16 matrices, in the order a decoder keeps them.
enum MatrixSet { kSetIntraChroma = 0, kSetInter = 1, kSetIntraLuma = 2 };

constexpr uint16_t kEntryAny = 0xFFFF; // an entry-map value: any magnitude may stand there

// One slice's copy of the matrices. Entry 0 of every matrix is 0 until a quantisation section
// sets it to 8 x the section's byte for its set.
struct QuantTables {
    uint16_t m[48][64];

    QuantTables(); // the start-up matrices
    const uint16_t* Matrix(int set, int index) const { return m[16 * set + (index & 15)]; }
    void SetDcSteps(uint8_t luma, uint8_t chroma, uint8_t inter);
};

// Contents of a quantisation section.
struct QuantHeader {
    int entryCount = 1; // n, 0..64; 0: the frame carries no coefficient data at all
    uint8_t dcLuma = 1, dcChroma = 1, dcInter = 1; // DC step / 8 of intra luma, intra chroma, inter
    uint16_t entryMap[64]; // 1..n-1: 0, 1 or kEntryAny; entry 0 and >= n ignored

    QuantHeader() { std::fill(entryMap, entryMap + 64, kEntryAny); }

    // The map as a decoder holds it after reading the section: entry 0 kEntryAny, 1..n-1 as
    // given, the rest 0.
    void Normalise();
};

// The section's bytes (before stored or packed form). Entries 1..n-1 that are all kEntryAny
// give m = 0 and no map bits; otherwise every entry is coded. kWriterBadArgument for n outside
// 0..64 or a map value other than 0, 1 and kEntryAny.
int QuantSectionBytes(const QuantHeader& q, std::vector<uint8_t>& out);

// The map bits of entries 1..n-1 (0 -> bit 0; 1 -> bits 1, 1; kEntryAny -> bits 1, 0), appended
// to `bits` when any entry is not kEntryAny. Returns the count of entries that are not
// kEntryAny, or -1 (nothing written) for a value other than 0, 1 and kEntryAny. ZOLT5 codes its
// map the same way.
int PutEntryMap(int n, const uint16_t* map, BitWriter& bits);

// Dequantisation of one sign-magnitude coefficient with step s (rounded, +3 before the shift;
// kept to 16 bits).
inline int16_t DequantCoefficient(uint16_t a, uint16_t s)
{
    int32_t b = int32_t((uint32_t(a & 0x7FFF) * s + 3) >> 3);
    return int16_t(uint16_t(a & 0x8000 ? -b : b));
}

// The DC-only path: (entry 0 x DC) >> 3 on the two's-complement DC, no rounding term.
inline int16_t DequantDcOnly(int16_t dc, uint16_t step0)
{
    return int16_t(uint16_t(uint32_t((int32_t(step0) * dc) >> 3)));
}

} // namespace zolt3w
