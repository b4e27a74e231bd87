/*
 * Turns a frame's quantisation parameters into the two forms tests need: the coded section bytes
 * and the 48 step tables. QuantSectionBytes writes n, b, a, the entry count and the map bits, and
 * stops after n when n is 0. BuildQuantTables puts DcStep's result in element 0 of each table, and
 * MakeSingleQuantMatrix fills elements 1..63. The two paths share no state.
 */
#include "StepTables.h"

#include <algorithm>
#include <cmath>

#include "QuantTables.h" // the ZOLT3 writer's map bits and window
#include "Zolt3Shared.h"

namespace zolt5w {

const int16_t kFlatWin[64] = {0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                              8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                              8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
const int16_t kDctQs[16] = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 63};

QuantParams::QuantParams()
{
    std::fill(map, map + kMaxScanLength, kMapAny);
}

void QuantParams::Normalise()
{
    map[0] = kMapAny;
    // Starting at 1 or later keeps entry 0 at kMapAny even when scanLength is 0.
    for (int i = std::max(scanLength, 1); i < kMaxScanLength; ++i)
        map[i] = 0;
}

QuantParams QuantParams::AllStepsOne(int scanLength)
{
    QuantParams q;
    q.scanLength = scanLength;
    q.dcParam = 1;
    q.scale = 0;
    return q;
}

int QuantSectionBytes(const QuantParams& q, std::vector<uint8_t>& out)
{
    const int n = q.scanLength;
    if (n < 0 || n > 255)
        return kWriterBadArgument;
    out.assign(1, uint8_t(n));
    if (n == 0)
        return kWriterOk;
    // Wider than q.map because n may reach 255; the padding keeps PutEntryMap from reading past
    // the 64 given entries.
    uint16_t map[256];
    std::fill(map, map + 256, kMapAny);
    std::copy(q.map, q.map + kMaxScanLength, map);
    BitWriter bits;
    const int e = zolt3w::PutEntryMap(n, map, bits);
    if (e < 0 || e > 255)
        return kWriterBadArgument;
    out.push_back(q.dcParam);
    out.push_back(q.scale);
    out.push_back(uint8_t(e));
    out.insert(out.end(), bits.bytes().begin(), bits.bytes().end());
    return kWriterOk;
}

int DcStep(int set, int a, int b, int frameType)
{
    int step = b;
    // Fixed point with 15 fraction bits, rounded: a = 10 gives 737264 >> 15 = 22.
    if (set == kSetInter)
        step = (a * 72088 + 16384) >> 15;
    else if (set == kSetIntraChroma && (frameType == kFrameP || frameType == kFrameR))
        step = 2 * b;
    return std::clamp(step, 1, 368);
}

void MakeSingleQuantMatrix(int16_t* table, double scale, const int16_t* window)
{
    for (int i = 1; i < 64; ++i) {
        const long v = std::lround(scale * 0.25 * window[i]);
        // The range test must precede the narrowing: 63 x 255 x 48 / 16 = 48195 does not fit
        // int16_t and becomes 0.
        table[i] = int16_t(v >= 32768 ? 0 : v <= 1 ? 1 : v);
    }
}

void BuildQuantTables(int a, int b, int frameType, QuantTables& out)
{
    for (int set = 0; set < 3; ++set)
        for (int k = 0; k < 16; ++k) {
            // This 0.25 and the one in MakeSingleQuantMatrix together divide by 16: k = 0, a = 10,
            // window 8 gives 20.
            int16_t* t = out.steps[16 * set + k];
            t[0] = int16_t(DcStep(set, a, b, frameType));
            const bool best = set == kSetIntraChroma ? k >= 1 : set == kSetInter ? k >= 14 : k >= 4;
            // ZOLT3's best-case window is this one from element 1 on (element 0 is never read).
            MakeSingleQuantMatrix(t, kDctQs[k] * a * 0.25, best ? zolt3w::kQuantBest : kFlatWin);
        }
}

} // namespace zolt5w
