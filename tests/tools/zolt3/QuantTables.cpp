#include "QuantTables.h"

#include <algorithm>

#include "BitWriter.h"
#include "WriterResult.h"

namespace zolt3w {

const int16_t kQuantSteps[16] = {4, 8, 12, 16, 20, 24, 28, 32, 36, 39, 44, 47, 52, 57, 64, 128};

const int16_t kQuantWorst[64] = {
    16, 14, 11, 11, 12, 16,  24,  41,  //
    14, 12, 11, 11, 12, 14,  20,  34,  //
    11, 11, 11, 12, 13, 16,  24,  40,  //
    11, 11, 12, 13, 16, 21,  31,  53,  //
    12, 12, 13, 16, 20, 29,  45,  78,  //
    16, 14, 16, 21, 29, 44,  71,  121, //
    24, 20, 24, 31, 45, 71,  116, 197, //
    41, 34, 40, 53, 78, 121, 197, 330, //
};

const int16_t kQuantBest[64] = {
    8,  8,  9,  10, 11, 12, 13, 16, //
    8,  9,  10, 11, 12, 13, 16, 16, //
    9,  10, 11, 12, 13, 16, 16, 16, //
    10, 11, 12, 13, 16, 16, 16, 16, //
    11, 12, 13, 16, 16, 16, 16, 16, //
    12, 13, 16, 16, 16, 16, 16, 32, //
    13, 16, 16, 16, 16, 16, 32, 48, //
    16, 16, 16, 16, 16, 32, 48, 48, //
};

const int16_t kQuantFlat[64] = {
    8,  16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, //
};

namespace {

void BuildMatrix(uint16_t* out, int step, const int16_t* shape)
{
    out[0] = 0;
    for (int i = 1; i < 64; ++i) {
        int c = step * shape[i];
        out[i] = uint16_t(c < 3 ? 2 : c);
    }
}

} // namespace

QuantTables::QuantTables()
{
    for (int k = 0; k < 16; ++k) {
        int step = kQuantSteps[k];
        BuildMatrix(m[k], step, kQuantWorst);
        BuildMatrix(m[16 + k], step, k == 0 ? kQuantBest : k <= 13 ? kQuantFlat : kQuantWorst);
        BuildMatrix(m[32 + k], step, k == 0 ? kQuantBest : kQuantWorst);
    }
}

void QuantTables::SetDcSteps(uint8_t luma, uint8_t chroma, uint8_t inter)
{
    for (int k = 0; k < 16; ++k) {
        m[16 * kSetIntraLuma + k][0] = uint16_t(8 * luma);
        m[16 * kSetIntraChroma + k][0] = uint16_t(8 * chroma);
        m[16 * kSetInter + k][0] = uint16_t(8 * inter);
    }
}

void QuantHeader::Normalise()
{
    int n = std::clamp(entryCount, 0, 64);
    entryMap[0] = kEntryAny;
    for (int i = std::max(n, 1); i < 64; ++i)
        entryMap[i] = 0;
}

int PutEntryMap(int n, const uint16_t* map, BitWriter& bits)
{
    int m = 0;
    for (int i = 1; i < n; ++i) {
        uint16_t e = map[i];
        if (e != 0 && e != 1 && e != kEntryAny)
            return -1;
        m += e != kEntryAny;
    }
    if (m == 0)
        return 0;
    for (int i = 1; i < n; ++i) {
        bits.PutBit(map[i] != 0);
        if (map[i] != 0)
            bits.PutBit(map[i] == 1);
    }
    return m;
}

int QuantSectionBytes(const QuantHeader& q, std::vector<uint8_t>& out)
{
    int n = q.entryCount;
    if (n < 0 || n > 64)
        return kWriterBadArgument;
    out.assign(1, uint8_t(n));
    if (n == 0)
        return kWriterOk;
    BitWriter bits;
    int m = PutEntryMap(n, q.entryMap, bits);
    if (m < 0)
        return kWriterBadArgument;
    out.push_back(q.dcLuma);
    out.push_back(q.dcChroma);
    out.push_back(q.dcInter);
    out.push_back(uint8_t(m));
    out.insert(out.end(), bits.bytes().begin(), bits.bytes().end());
    return kWriterOk;
}

} // namespace zolt3w
