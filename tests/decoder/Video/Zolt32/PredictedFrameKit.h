// Hand-made predicted frames: the five motion streams coded decision by decision with the
// contexts a test names, and P and R slice frames put together from their sections.
#pragma once
#include <cstdint>
#include <vector>

#include "ArithEncoder.h"
#include "FrameWriter.h"
#include "QuantTables.h"

namespace zolt3test {

// The motion block's streams, in section order 16 to 20.
struct MotionCoder {
    zolt3w::ArithEncoder sign, reset, x, y, structure;
    bool empty = false;  // section 20 empty: zero motion everywhere

    // One component's change from its base: "no change", or a unary exponent m (decisions at
    // 16k + 1 .. 16k + m), m mantissa bits and the sign.
    static void Component(zolt3w::ArithEncoder& d, zolt3w::ArithEncoder& s, int k, int change)
    {
        d.EncodeBit(16 * k, change == 0);
        if (change == 0)
            return;
        const int v = change > 0 ? change + 1 : 1 - change;
        int m = 0;
        while ((2 << m) <= v)
            ++m;
        for (int j = 1; j <= m; ++j)
            d.EncodeBit(16 * k + j, j == m);
        for (int j = 0; j < m; ++j)
            d.EncodeBit(512 + j, v >> j & 1);
        s.EncodeBit(k, change < 0);
    }
    // A vector around predictions (fromZero: around 4096, class 1), changes given.
    void Vector(int predX, int predY, bool fromZero, int changeX, int changeY)
    {
        reset.EncodeBit(0, fromZero);
        const int k = fromZero ? 1 : 4 * (predX < 4096) + 2 * (predY < 4096);
        Component(x, sign, k, changeX);
        Component(y, sign, k, changeY);
    }
    // The unit decisions at a context base: 0 8x8, 1 16x16, 2 32x32, 3 64x64.
    void Unit(int base, int unit)
    {
        structure.EncodeBit(base, unit != 1);
        if (unit == 1)
            return;
        structure.EncodeBit(base + 1, unit != 0);
        if (unit)
            structure.EncodeBit(base + 2, unit == 3);
    }
    // One block that neither has two vectors nor uses the older picture, whose neighbours do
    // neither: its vector from zero, then its unit.
    void Plain(int vx, int vy, int unitBase, int unit)
    {
        structure.EncodeBit(0, 0);
        structure.EncodeBit(8, 0);
        Vector(4096, 4096, true, vx - 4096, vy - 4096);
        Unit(unitBase, unit);
    }

    void AddTo(zolt3w::SliceFrameBuilder& b)
    {
        b.AddArith(16, sign);
        b.AddArith(17, reset);
        b.AddArith(18, x);
        b.AddArith(19, y);
        if (empty)
            b.AddStored(20, {});
        else
            b.AddArith(20, structure);
    }
};

// The sections a predicted frame carries after its quantisation section, when it has entries.
struct PredictedBase {
    std::vector<uint8_t> present, quantMap, scanMap;
    zolt3w::ArithEncoder intra, dc, ac[3];  // ac by component
};

// A P frame (refresh null) or an R frame of the given size.
inline std::vector<uint8_t> PredictedFrame(int width, int height, const std::vector<uint8_t>* refresh,
                                           MotionCoder& motion, const zolt3w::QuantHeader& quant,
                                           PredictedBase* base = nullptr)
{
    zolt3w::SliceFrameBuilder b;
    b.Start(refresh ? zolt3w::kFrameR : zolt3w::kFrameP, uint32_t(width), uint32_t(height));
    if (refresh)
        b.AddByteArray(62, *refresh);
    motion.AddTo(b);
    std::vector<uint8_t> q;
    zolt3w::QuantSectionBytes(quant, q);
    b.AddByteArray(1, q);
    if (base) {
        b.AddByteArray(2, base->present);
        b.AddArith(3, base->intra);
        b.AddByteArray(4, base->quantMap);
        b.AddArith(5, base->dc);
        b.AddByteArray(58, base->scanMap);
        b.AddArith(7, base->ac[2]);
        b.AddArith(8, base->ac[1]);
        b.AddArith(9, base->ac[0]);
    }
    zolt3w::SliceFrame f;
    b.Build(f);
    return f.bytes;
}

// A refresh section: position, count, and optionally the third word.
inline std::vector<uint8_t> RefreshSection(int p, int n, int third = -1)
{
    std::vector<uint8_t> s = {uint8_t(p), uint8_t(p >> 8), uint8_t(n), uint8_t(n >> 8)};
    if (third >= 0)
        s.insert(s.end(), {uint8_t(third), uint8_t(third >> 8)});
    return s;
}

// A frame with no coefficients: prediction only.
inline zolt3w::QuantHeader NoCoefficients()
{
    zolt3w::QuantHeader q;
    q.entryCount = 0;
    return q;
}

}  // namespace zolt3test
