/*
 * Parses the quantisation section and derives the slice's step tables from its two scale bytes.
 * The DC builder writes element 0 of each table and the AC builder elements 1 to 63, so neither
 * disturbs the other. After the scales come the bits that say, position by position, how large a
 * coefficient may be. An empty scan ends the parse early and leaves the tables as they were.
 */
#include "Video/Zolt51/Quant.h"

#include <algorithm>
#include <cmath>

#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Sections.h"

namespace zolt5 {

// Element 0 of either window is not used, because the DC step is set separately.
const int16_t FlatWin[64] = {0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                             8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                             8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

const int16_t BestWin[64] = {
    0,  8,  9,  10, 11, 12, 13, 16,  //
    8,  9,  10, 11, 12, 13, 16, 16,  //
    9,  10, 11, 12, 13, 16, 16, 16,  //
    10, 11, 12, 13, 16, 16, 16, 16,  //
    11, 12, 13, 16, 16, 16, 16, 16,  //
    12, 13, 16, 16, 16, 16, 16, 32,  //
    13, 16, 16, 16, 16, 16, 32, 48,  //
    16, 16, 16, 16, 16, 32, 48, 48,  //
};

const int16_t DCT_QS[16] = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 63};

namespace {

int16_t DcStep(long v) { return int16_t(std::clamp<long>(v, kMinDcStep, kMaxDcStep)); }

void SetDcSteps(CSlice* slice, int set, int16_t step)
{
    for (int q = 0; q < kQuantIndexes; ++q)
        QuantTableOf(slice, set, q)[0] = step;
}

}  // namespace

void BuildDcQuantization(CSlice* slice, int a, int b, QuantTable (*)[16])
{
    const bool predicted = slice->frameType == kFrameP || slice->frameType == kFrameR;
    // Predicted frames double the intra chroma step before clamping: b = 100 gives 200, but b =
    // 200 gives 368 rather than 400.
    SetDcSteps(slice, kQuantIntraChroma, DcStep(predicted ? 2L * b : b));
    // Fixed-point multiplication by about 2.2, rounded to nearest: a = 10 gives 22.
    SetDcSteps(slice, kQuantInter, DcStep((long(a) * 72088 + 16384) >> 15));
    SetDcSteps(slice, kQuantIntraLuma, DcStep(b));
    slice->quality[0] = a;
    slice->quality[2] = b;
}

void MakeSingleQuantMatrix(int16_t* table, QuantTable*, double scale, const int16_t* window, const double*)
{
    for (int i = 1; i < 64; ++i) {
        const long v = std::lround(scale * 0.25 * window[i]);
        // The upper test keeps the value within int16_t. With a = 255 and index 15 the scale is
        // 4016.25, so a window entry of 48 gives 48195 and is stored as 0.
        table[i] = v >= 32768 ? 0 : v <= 1 ? 1 : int16_t(v);
    }
}

void BuildAcQuantization(CSlice* slice, int a, int b, QuantTable (*)[16])
{
    for (int k = 0; k < kQuantIndexes; ++k) {
        // For a = 10 and index 0 the scale is 10, and the flat window's 8 then gives a step of 20.
        const double scale = DCT_QS[k] * a * 0.25;
        MakeSingleQuantMatrix(QuantTableOf(slice, kQuantIntraChroma, k), nullptr, scale, k == 0 ? FlatWin : BestWin,
                              nullptr);
        MakeSingleQuantMatrix(QuantTableOf(slice, kQuantInter, k), nullptr, scale, k < 14 ? FlatWin : BestWin,
                              nullptr);
        MakeSingleQuantMatrix(QuantTableOf(slice, kQuantIntraLuma, k), nullptr, scale, k < 4 ? FlatWin : BestWin,
                              nullptr);
    }
    slice->quality[1] = a;
    slice->quality[3] = b;
}

int QuantDataExtract(const uint8_t* section, const uint8_t* end, CSlice* slice, uint16_t* map, int16_t* scanLength)
{
    uint8_t own[kQuantReaderBytes];
    BitIO io(own, kQuantReaderBytes);
    const int bytes = DS::StreamSection(section, end, io);
    if (!bytes)
        return 0;
    const int n = int(io.GetByte());
    // The map has 64 positions: a longer scan has nowhere to go.
    if (n > kScanPositions)
        return 0;
    *scanLength = int16_t(n);
    // Positions from n onwards stay 0.
    std::fill_n(map, kScanPositions, 0);
    if (n == 0)
        return bytes;
    map[0] = kMapFull;
    // The DC scale b precedes a in the stream, so the order of these two reads matters.
    const int b = int(io.GetByte()), a = int(io.GetByte());
    BuildDcQuantization(slice, a, b, nullptr);
    BuildAcQuantization(slice, a, b, nullptr);
    // e announces how many positions are not full; at 0 no position bits are read. With n = 4 and
    // e = 2, the bits 0, 11, 10 give 0, kMapOne and kMapFull, and counted reaches 2.
    const int e = int(io.GetByte());
    int counted = 0;
    for (int p = 1; p < n; ++p) {
        if (!e) {
            map[p] = kMapFull;
        } else if (!io.GetBits(1)) {
            map[p] = 0;
            ++counted;
        } else if (io.GetBits(1)) {
            map[p] = kMapOne;
            ++counted;
        } else {
            map[p] = kMapFull;
        }
    }
    // By this point the map, scan length and tables have been overwritten, even when the result is
    // 0.
    return counted == e ? bytes : 0;
}

}  // namespace zolt5
