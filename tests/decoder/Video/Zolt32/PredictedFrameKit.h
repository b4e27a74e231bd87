// Hand-made predicted frames: the five motion streams coded decision by decision with the
// contexts a test names, and P and R slice frames put together from their sections.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "ArithEncoder.h"
#include "BitWriter.h"
#include "CoefficientWriter.h"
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

// Motion that moves the whole slice by one vector, in 64x64 units: the first unit's vector coded
// from zero, every later one predicted exactly by its neighbours.
inline void GlobalMotion(MotionCoder& m, int width, int height, int vx, int vy)
{
    for (int c = 0; c < width / 8; c += 8)
        for (int r = 0; r < height / 8; r += 8) {
            if (c == 0 && r == 0) {
                m.Plain(vx, vy, 196, 3);
                continue;
            }
            m.structure.EncodeBit(0, 0);
            m.structure.EncodeBit(8, 0);
            m.Vector(vx, vy, false, 0, 0);
            m.Unit(64, 3);
        }
}

// A predicted frame of random content that a decoder must take whole: every 8x8 block its own
// vectors (one, field or bi-predicted, each coded from zero), macroblocks with random present
// flags, quantisers, scan and intra bits, and DC-only residuals. Nothing of its picture is
// predicted here; decoders are compared with each other on it.
struct RandomPredicted {
    int width = 64, height = 32, sampling = 0;
    uint32_t seed = 1;
    int reach = 16;                                // largest displacement, half samples
    bool coefficients = true;                      // else entry count 0: prediction only
    const std::vector<uint8_t>* refresh = nullptr;  // an R frame with this refresh section
};

inline std::vector<uint8_t> RandomPredictedFrame(const RandomPredicted& o)
{
    std::mt19937 rng(o.seed);
    auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
    const int B = o.width / 8, R = o.height / 8;
    MotionCoder m;
    std::vector<int> dual(size_t(B * R)), older(size_t(B * R));
    for (int c = 0; c < B; ++c)
        for (int r = 0; r < R; ++r) {
            const int at = r * B + c;
            const int above = r > 0 ? at - B : c > 0 ? at - 1 : -1;
            const int left = c > 0 ? at - 1 : above;
            auto flag = [](const std::vector<int>& f, int i) { return i < 0 ? 0 : f[size_t(i)]; };
            dual[size_t(at)] = rnd(4) == 0;
            older[size_t(at)] = rnd(3) == 0;
            m.structure.EncodeBit(flag(dual, above) + flag(dual, left), dual[size_t(at)]);
            m.structure.EncodeBit(8 + 4 * (flag(older, above) + flag(older, left)), older[size_t(at)]);
            auto change = [&] { return rnd(2 * o.reach + 1) - o.reach; };
            m.Vector(4096, 4096, true, change(), change());
            if (dual[size_t(at)])
                m.Vector(4096, 4096, true, change(), change());
            m.Unit(at == 0 ? 196 : 64, 0);
        }

    zolt3w::QuantHeader quant;
    quant.entryCount = o.coefficients ? 1 : 0;
    quant.dcLuma = uint8_t(1 + rnd(4));
    quant.dcChroma = uint8_t(1 + rnd(4));
    quant.dcInter = uint8_t(1 + rnd(4));
    if (!o.coefficients)
        return PredictedFrame(o.width, o.height, o.refresh, m, quant);

    PredictedBase base;
    zolt3w::BitWriter present, quantMap, scanMap;
    const int slots = o.sampling == 0 ? 2 : o.sampling == 1 ? 4 : 8;
    const int across = o.sampling == 2 ? 2 : 1, down = o.sampling == 0 ? 1 : 2;
    const int Bc = o.width / 8 / (o.sampling == 2 ? 1 : 2), Rc = o.height / 8 / (o.sampling == 0 ? 2 : 1);
    // Chroma records coded (1 + intra) per plane, for the DC pass after all macroblocks.
    std::vector<int> chroma[2] = {std::vector<int>(size_t(Bc * Rc)), std::vector<int>(size_t(Bc * Rc))};
    static const int kSlot[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}};
    static const uint16_t kSlotBit[8] = {0x002, 0x001, 0x040, 0x080, 0x100, 0x200, 0x400, 0x800};
    auto dc = [&] { return long(rnd(401) - 200); };
    for (int my = 0; my < o.height / 16; ++my)
        for (int mx = 0; mx < o.width / 16; ++mx) {
            uint32_t flags = rnd(4) == 0 ? 0 : uint32_t(rng());
            flags &= o.sampling == 2 ? 0xFFFu : o.sampling == 1 ? 0xFFu : 0x3Fu;
            present.PutBits(flags, o.sampling == 2 ? 12 : 8);
            if (!flags)
                continue;
            if (flags & 0x3C)
                scanMap.PutBits(uint32_t(rnd(4)), 2);
            const int q = rnd(16);
            quantMap.PutBits(uint32_t(q), 4);
            int intra[4] = {};
            for (int b = 0; b < 4; ++b)
                if (flags >> (5 - b) & 1)
                    base.intra.EncodeBit(q, intra[b] = rnd(3) == 0);
            for (int b : {0, 2, 1, 3})
                if (flags >> (5 - b) & 1)
                    zolt3w::EncodeDcDelta(base.dc, 0, intra[b], true, dc());
            for (int i = 0; i < slots; ++i)
                if (flags & kSlotBit[i]) {
                    const int plane = kSlot[i][0];
                    const int bit = rnd(3) == 0;
                    base.intra.EncodeBit(q + (plane ? 256 : 128), bit);
                    chroma[plane][size_t((my * down + kSlot[i][2]) * Bc + mx * across + kSlot[i][1])] = 1 + bit;
                }
        }
    for (const std::vector<int>& plane : chroma)
        for (int coded : plane)
            if (coded)
                zolt3w::EncodeDcDelta(base.dc, 0, coded - 1, true, dc());
    base.present = present.bytes();
    base.quantMap = quantMap.bytes();
    base.scanMap = scanMap.bytes();
    return PredictedFrame(o.width, o.height, o.refresh, m, quant, &base);
}

}  // namespace zolt3test
