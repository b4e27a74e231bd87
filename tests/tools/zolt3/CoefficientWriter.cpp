#include "CoefficientWriter.h"

#include <cstdlib>
#include <vector>

#include "ArithEncoder.h"
#include "QuantTables.h"
#include "ScanOrder.h"
#include "WriterResult.h"

namespace zolt3w {

int PredictDcI(const int16_t* dcs, int column, int row, int stride)
{
    int left = 0, up = 0;
    bool hasLeft = column > 0, hasUp = row > 0;
    if (hasLeft)
        left = dcs[row * stride + column - 1];
    if (hasUp)
        up = dcs[(row - 1) * stride + column];
    if (!hasLeft)
        left = up;
    if (!hasUp)
        up = left;
    int s = left + up;
    int p = 4 * (std::abs(s) / 8);
    return s < 0 ? -p : p;
}

void EncodeDcDelta(ArithEncoder& enc, int prediction, int intra, bool fromZero, long delta)
{
    int k = fromZero ? 1 : prediction < 0 ? 2 : 0;
    int d = k + 4 * intra;
    enc.EncodeBit(1023, fromZero ? 1 : 0);
    enc.EncodeBit(16 * d, delta == 0);
    if (delta == 0)
        return;
    // |delta| = v - 1 with v = 2^m plus m low bits: a unary m, then the bits.
    unsigned long v = (unsigned long)std::labs(delta) + 1;
    int m = 0;
    while ((v >> (m + 1)) != 0)
        ++m;
    for (int i = 1; i <= m; ++i)
        enc.EncodeBit(64 * intra + 16 * k + i, i == m);
    for (int j = 0; j < m; ++j)
        enc.EncodeBit(512 + j, int((v >> j) & 1));
    enc.EncodeBit(1022 - d, delta < 0);
}

int EncodeDc(ArithEncoder& enc, int prediction, int intra, int value, DcBase base)
{
    if (value < -kMaxDc || value > kMaxDc)
        return kWriterBadArgument;
    bool fromZero = base == kDcFromZero ||
                    (base == kDcAuto && std::labs(long(value)) < std::labs(long(value) - prediction));
    EncodeDcDelta(enc, prediction, intra, fromZero, fromZero ? long(value) : long(value) - prediction);
    return kWriterOk;
}

namespace {

// First scan position at or after c below n whose map entry is not 0, or -1.
int NextCandidate(int c, int n, const uint16_t* map)
{
    for (int i = c; i < n; ++i)
        if (map[i] != 0)
            return i;
    return -1;
}

struct Coded {
    int pos;
    int value;
};

} // namespace

int EncodeAc(ArithEncoder& enc, int cls, int n, const uint16_t* map, const int16_t* coefficients,
             int* extent, int lengthStride)
{
    std::vector<Coded> list;
    for (int pos = 1; pos < 64; ++pos) {
        int v = coefficients[kInvZigZag[pos]];
        if (v != 0)
            list.push_back({pos, v});
    }
    // Check every coefficient against the walk the decoder makes before coding anything.
    const int last = n - 1;
    int c = 1;
    for (const Coded& k : list) {
        int i = n < 2 ? -1 : NextCandidate(c, n, map);
        if (i < 0 || k.pos < i || k.pos > last)
            return kWriterBadArgument;
        if (map[k.pos] == 0 && k.pos != last)
            return kWriterBadArgument;
        int mag = std::abs(k.value);
        if (mag > kMaxMagnitude || (map[k.pos] == 1 && mag != 1))
            return kWriterBadArgument;
        c = k.pos + 1;
    }

    if (n < 2) {
        *extent = kExtentDcOnly;
        return kWriterOk;
    }
    const int t = n < 37 ? 3 : 2;
    c = 1;
    size_t next = 0;
    for (;;) {
        int i = NextCandidate(c, n, map);
        if (i < 0)
            break;
        bool end = next == list.size();
        enc.EncodeBit(cls + 128 + c, end);
        if (end)
            break;
        const Coded& k = list[next++];
        if (i != last) {
            int zeros = 0;
            for (int j = i; j < last; ++j) {
                if (map[j] == 0)
                    continue;
                int ctx = 2 * (zeros + c) + (zeros < t ? 1 : 0);
                enc.EncodeBit(ctx, j == k.pos);
                if (j == k.pos)
                    break;
                ++zeros;
            }
        }
        int mag = std::abs(k.value);
        if (map[k.pos] != 1) {
            enc.EncodeBit(256 + lengthStride * k.pos, mag == 1);
            if (mag > 1) {
                int bitsJ = 0;
                while ((mag >> (bitsJ + 1)) != 0)
                    ++bitsJ;
                for (int j = 0; j < bitsJ; ++j) {
                    enc.EncodeBit(1000 + j, (mag >> j) & 1);
                    enc.EncodeBit(257 + lengthStride * k.pos + j, j == bitsJ - 1);
                }
            }
        }
        enc.EncodeBit(1023, k.value < 0);
        c = k.pos + 1;
        if (c >= n)
            break;
    }
    *extent = ExtentOfLast(c - 1);
    return kWriterOk;
}

} // namespace zolt3w
