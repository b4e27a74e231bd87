// Motion records as a decoder keeps them (one per 8x8 luma block, row-major) and the arithmetic
// on their vectors: prediction from the neighbours, whole-sample offsets and half-sample flags of
// luma and chroma fetches.
//
// A vector component is stored biased: 4096 + d, d the displacement in half luma samples, valid
// 0..8191.
#pragma once
#include <cstdint>

namespace zolt3w {

constexpr int kVectorBias = 4096;
constexpr int kVectorLimit = 8191;

struct MotionRecord {
    uint16_t v1x = kVectorBias, v1y = kVectorBias; // first vector
    uint16_t v2x = kVectorBias, v2y = kVectorBias; // second; equal to the first with one vector
    uint8_t dual = 0;         // two vectors
    uint8_t useOlder = 0;     // one vector: older reference; two: bi-prediction (else field)
    uint8_t recycleClass = 0; // refresh-map entry of the unit's macroblock
    uint8_t unitSize = 0;     // on a unit's upper-left record: 0 8x8, 1 16x16, 2 32x32, 3 64x64

    bool operator==(const MotionRecord& o) const
    {
        return v1x == o.v1x && v1y == o.v1y && v2x == o.v2x && v2y == o.v2y && dual == o.dual &&
               useOlder == o.useOlder && recycleClass == o.recycleClass && unitSize == o.unitSize;
    }
    bool Field() const { return dual && !useOlder; }
    bool Bi() const { return dual && useOlder; }
};

// Prediction of one component from the neighbours' values: half the sum of the displacements,
// rounded away from zero.
inline int PredictComponent(int a, int b)
{
    const int s = a + b - 2 * kVectorBias;
    return s >= 0 ? kVectorBias + (s + 1) / 2 : kVectorBias - (1 - s) / 2;
}

// Whole-sample offset of a luma fetch (d / 2 rounded up) and its half-sample flag; the
// interpolating kernels then also read the sample to the left or the line above.
inline int LumaOffset(int v)
{
    return (v >> 1) + (v & 1) - 2048;
}
inline int HalfFlag(int v)
{
    return v & 1;
}

// A luma component halved for 4:2:0 and 4:2:2 chroma (floor(d / 2) chroma half-samples, biased
// by 2048), and the offset of such a chroma value.
inline int ChromaValue(int v)
{
    return v >> 1;
}
inline int ChromaOffset(int c)
{
    return ((c + 2048) >> 1) + (c & 1) - 2048;
}

} // namespace zolt3w
