// The motion block's region walk, shared by both codec generations: one record per 8x8 luma block
// from the five context-coded streams, in regions of 8x8 up to 64x64 samples. The generations
// differ in the bias and range of the stored vectors and in the order in which they visit blocks.
#pragma once
#include <cstdint>
#include <cstring>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/Slice.h"

namespace zolt3 {

// How a generation stores vectors: components biased by Zero, 0..Max (2 Zero - 1); MaxRun is the
// longest unary run of a residual from which a component can still be stored.
template <int Zero, int Max, int MaxRun>
struct VectorCoding {
    static constexpr int kZero = Zero;
    static constexpr int kMantissaContext = 512;

    // Half the sum of two neighbours' displacements, rounded away from zero, biased again.
    static uint16_t Predict(uint16_t a, uint16_t b)
    {
        const int s = int(a) + int(b) - 2 * Zero;
        return uint16_t(s >= 0 ? Zero + (s + 1) / 2 : Zero - (1 - s) / 2);
    }

    // One component around its base (the prediction, or zero after a reset); false for a run
    // beyond MaxRun. A result outside 0..Max is stored as no motion.
    static bool Component(uint16_t* out, int base, int k, ArithmRun& D, ArithmRun& S)
    {
        if (D.Bit(16 * k)) {
            *out = uint16_t(base);
            return true;
        }
        int m = 0;
        do {
            if (++m > MaxRun)
                return false;
        } while (!D.Bit(16 * k + m));
        int v = 1 << m;
        for (int j = 0; j < m; ++j)
            if (D.Bit(kMantissaContext + j))
                v |= 1 << j;
        const int value = base + (S.Bit(k) ? 1 - v : v - 1);
        *out = value < 0 || value > Max ? uint16_t(Zero) : uint16_t(value);
        return true;
    }

    // One vector against its prediction: streams of signs, resets, horizontal and vertical residuals.
    static bool Vector(uint16_t* x, uint16_t* y, uint16_t predX, uint16_t predY, ArithmRun& S, ArithmRun& R,
                       ArithmRun& X, ArithmRun& Y)
    {
        const int z = R.Bit(0);
        const int k = z ? 1 : 4 * (predX < Zero) + 2 * (predY < Zero);
        return Component(x, z ? Zero : predX, k, X, S) && Component(y, z ? Zero : predY, k, Y, S);
    }
};

// Covered flags of the 8x8 blocks, one bit each.
class CoverMap {
public:
    explicit CoverMap(int blocks) { std::memset(bits_, 0, size_t(blocks + 63) / 64 * sizeof bits_[0]); }
    bool Test(int i) const { return bits_[i >> 6] >> (i & 63) & 1; }
    void Set(int i) { bits_[i >> 6] |= uint64_t(1) << (i & 63); }

private:
    uint64_t bits_[(kMaxPixels / 64 + 63) / 64];
};

// Where a generation's motion record keeps each field the walk writes: the two vectors, the
// two-vector and reference flags, the macroblock mode and the region size.
template <class Record>
struct MotionFields;
template <>
struct MotionFields<MvInfo> {
    static constexpr uint16_t MvInfo::*x1 = &MvInfo::vector1X;
    static constexpr uint16_t MvInfo::*y1 = &MvInfo::vector1Y;
    static constexpr uint16_t MvInfo::*x2 = &MvInfo::vector2X;
    static constexpr uint16_t MvInfo::*y2 = &MvInfo::vector2Y;
    static constexpr uint8_t MvInfo::*dual = &MvInfo::dual;
    static constexpr uint8_t MvInfo::*older = &MvInfo::useOlder;
    static constexpr uint8_t MvInfo::*mode = &MvInfo::recycleClass;
    static constexpr uint8_t MvInfo::*level = &MvInfo::unitSize;
};

// Failure of a walk: the block whose vector residual ran too long.
struct WalkFault {
    int column, row;
};

// Decodes the regions of a slice of B x R blocks into records from the five started streams
// (sign, reset, horizontal, vertical, structure); modeMap holds a mode per macroblock, column by
// column. Row-major visits block rows from the top, each left to right; otherwise columns from the
// left, each top to bottom. A region reaching past the slice (it may start at an odd block after an
// 8x8 one) writes and covers only the blocks inside it.
template <class Coding, bool RowMajor, class Record>
bool WalkMotionRegions(ArithmCode* streams, const uint8_t* modeMap, Record* records, int B, int R,
                       void (*exportBlock16)(const Record*, Record*, int, int), WalkFault* fault)
{
    using F = MotionFields<Record>;
    Record still{};
    still.*F::x1 = still.*F::y1 = still.*F::x2 = still.*F::y2 = uint16_t(Coding::kZero);
    constexpr int kFirstRegionContext = 196, kRegionContext = 64;
    const int Hm = R / 2;
    auto modeOf = [&](int c, int r) { return modeMap[(c >> 1) * Hm + (r >> 1)]; };
    auto export16 = [&](const Record& source, int c, int r, int level) {
        Record* t = records + r * B + c;
        const bool right = c + 1 < B, down = r + 1 < R;
        if (right && down) {
            exportBlock16(&source, t, B, level);
            return;
        }
        t[0] = source;
        t[0].*F::level = uint8_t(level);
        if (right)
            t[1] = source, t[1].*F::level = 0;
        if (down)
            t[B] = source, t[B].*F::level = 0;
    };
    CoverMap covered(B * R);
    auto cover = [&](int c, int r, int n) {
        for (int y = r; y < r + n && y < R; ++y)
            for (int x = c; x < c + n && x < B; ++x)
                covered.Set(y * B + x);
    };

    ArithmRun S(streams[0]), Rs(streams[1]), X(streams[2]), Y(streams[3]), T(streams[4]);
    int regionContext = kFirstRegionContext;
    const int outer = RowMajor ? R : B, inner = RowMajor ? B : R;
    for (int o = 0; o < outer; ++o)
        for (int i = 0; i < inner; ++i) {
            const int c = RowMajor ? i : o, r = RowMajor ? o : i;
            const int at = r * B + c;
            if (covered.Test(at))
                continue;
            // In the first row both neighbours are the left record, in the first column the one above.
            const Record& above = r > 0 ? records[at - B] : c > 0 ? records[at - 1] : still;
            const Record& left = c > 0 ? records[at - 1] : above;
            Record m = still;
            m.*F::dual = uint8_t(T.Bit(above.*F::dual + left.*F::dual));
            m.*F::older = uint8_t(T.Bit(8 + 4 * (above.*F::older + left.*F::older)));
            m.*F::mode = modeOf(c, r);
            bool ok = Coding::Vector(&(m.*F::x1), &(m.*F::y1), Coding::Predict(above.*F::x1, left.*F::x1),
                                     Coding::Predict(above.*F::y1, left.*F::y1), S, Rs, X, Y);
            if (!(m.*F::dual))
                m.*F::x2 = m.*F::x1, m.*F::y2 = m.*F::y1;
            else if (ok)
                ok = Coding::Vector(&(m.*F::x2), &(m.*F::y2), Coding::Predict(above.*F::x2, left.*F::x2),
                                    Coding::Predict(above.*F::y2, left.*F::y2), S, Rs, X, Y);
            if (!ok) {
                *fault = {c, r};
                return false;
            }

            int region = 1;  // 0 8x8, 1 16x16, 2 32x32, 3 64x64
            if (T.Bit(regionContext))
                region = T.Bit(regionContext + 1) ? 2 + T.Bit(regionContext + 2) : 0;
            regionContext = kRegionContext;
            if (region == 0) {
                records[at] = m;
                covered.Set(at);
                continue;
            }
            export16(m, c, r, region);
            // The further 16x16 parts of a larger region: its vectors, their own macroblock's mode.
            const int n = 2 << (region - 1);
            for (int y = 0; y < n; y += 2)
                for (int x = 0; x < n; x += 2)
                    if ((x || y) && c + x < B && r + y < R) {
                        Record part = m;
                        part.*F::mode = modeOf(c + x, r + y);
                        export16(part, c + x, r + y, 0);
                    }
            cover(c, r, n);
        }
    return true;
}

// Every record of a motion block without regions: no motion from the last picture, flags 0.
template <class Coding, class Record>
void FillStillMotion(Record* records, int blocks)
{
    using F = MotionFields<Record>;
    Record still{};
    still.*F::x1 = still.*F::y1 = still.*F::x2 = still.*F::y2 = uint16_t(Coding::kZero);
    for (int i = 0; i < blocks; ++i)
        records[i] = still;
}

}  // namespace zolt3
