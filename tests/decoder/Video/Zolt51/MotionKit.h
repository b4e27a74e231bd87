// Predicted frames built by hand for the tests: a motion block coded from chosen regions, vectors
// and flags (the coder walks the slice as the format describes, independently of the library), and
// whole zero-residual P and R frames around it.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "Common/LeBytes.h"
#include "decoder/Video/Zolt51/SectionKit.h"

namespace zolt5test {

constexpr int kZero = 16384;

// One block's motion as the test chooses and expects it; vectors biased by kZero.
struct Motion {
    int x1 = kZero, y1 = kZero, x2 = kZero, y2 = kZero;
    int two = 0, ref = 0, mode = 0, level = 0;
};

// A region as the coder writes it: size 8, 16, 32 or 64, and the motion of its top-left block.
struct Region {
    int size = 16;
    Motion m;
    bool reset = false;  // code the vectors against zero instead of the prediction
};

// The five decision streams of a motion block, in section order.
struct MotionStreams {
    Decisions sign, reset, x, y, structure;
    bool empty = false;  // no regions: the fifth section stays empty
    Bytes Block() const
    {
        return Cat({Coded(sign), Coded(reset), Coded(x), Coded(y), empty ? Raw({}) : Coded(structure)});
    }
};

inline int PredictComponent(int a, int b)
{
    const int s = (a - kZero) + (b - kZero);
    return kZero + (s >= 0 ? (s + 1) / 2 : -((1 - s) / 2));
}

// One component's residual r in class c: zero flag, unary length, mantissa, sign.
inline void PutResidual(Decisions& d, Decisions& sign, int c, int r)
{
    if (r == 0) {
        d.push_back({16 * c, 1});
        return;
    }
    const int m = (r < 0 ? -r : r) + 1;
    int k = 0;
    while ((2 << k) <= m)
        ++k;
    d.push_back({16 * c, 0});
    for (int i = 1; i < k; ++i)
        d.push_back({16 * c + i, 0});
    d.push_back({16 * c + k, 1});
    for (int i = 0; i < k; ++i)
        d.push_back({512 + i, m >> i & 1});
    sign.push_back({c, r < 0});
}

inline void PutVector(MotionStreams& s, int x, int y, int px, int py, bool reset)
{
    s.reset.push_back({0, reset});
    const int bx = reset ? kZero : px, by = reset ? kZero : py;
    const int c = reset ? 1 : 4 * (px < kZero) + 2 * (py < kZero);
    PutResidual(s.x, s.sign, c, x - bx);
    PutResidual(s.y, s.sign, c, y - by);
}

// Codes the regions a chooser picks while the walk visits the slice row by row; records gets the
// motion every block must end with. mbModes: the macroblock map (column by column).
template <class Chooser>
MotionStreams CodeMotion(int B, int R, const std::vector<uint8_t>& mbModes, Chooser choose, std::vector<Motion>& records)
{
    MotionStreams s;
    records.assign(size_t(B * R), Motion{});
    std::vector<bool> covered(size_t(B * R), false);
    const int Hm = R / 2;
    auto modeOf = [&](int n, int u) { return int(mbModes[size_t((n / 2) * Hm + u / 2)]); };
    auto put2x2 = [&](const Motion& m, int u, int n, int level) {
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                if (u + a < R && n + b < B) {
                    Motion& r = records[size_t((u + a) * B + n + b)];
                    r = m;
                    r.level = a == 0 && b == 0 ? level : 0;
                }
    };
    int t = 196;
    for (int u = 0; u < R; ++u)
        for (int n = 0; n < B; ++n) {
            if (covered[size_t(u * B + n)])
                continue;
            const Motion none;
            const Motion& A = u == 0 && n == 0 ? none : u == 0 ? records[size_t(n - 1)] : n == 0 ? records[size_t((u - 1) * B)] : records[size_t(u * B + n - 1)];
            const Motion& Bv = u == 0 && n == 0 ? none : u == 0 ? A : n == 0 ? A : records[size_t((u - 1) * B + n)];
            Region g = choose(u, n);
            Motion m = g.m;
            if (!m.two)
                m.x2 = m.x1, m.y2 = m.y1;
            m.mode = modeOf(n, u);
            s.structure.push_back({A.two + Bv.two, m.two});
            s.structure.push_back({4 * (A.ref + Bv.ref) + 8, m.ref});
            PutVector(s, m.x1, m.y1, PredictComponent(A.x1, Bv.x1), PredictComponent(A.y1, Bv.y1), g.reset);
            if (m.two)
                PutVector(s, m.x2, m.y2, PredictComponent(A.x2, Bv.x2), PredictComponent(A.y2, Bv.y2), g.reset);
            switch (g.size) {
            case 16: s.structure.push_back({t, 0}); break;
            case 8: s.structure.push_back({t, 1}), s.structure.push_back({t + 1, 0}); break;
            default:
                s.structure.push_back({t, 1}), s.structure.push_back({t + 1, 1});
                s.structure.push_back({t + 2, g.size == 64});
            }
            t = 64;
            const int span = g.size / 8;
            if (span == 1) {
                m.level = 0;
                records[size_t(u * B + n)] = m;
            } else {
                put2x2(m, u, n, span == 2 ? 1 : span == 4 ? 2 : 3);
                for (int i = 0; i < span; i += 2)
                    for (int j = 0; j < span; j += 2)
                        if ((i || j) && u + i < R && n + j < B) {
                            Motion part = m;
                            part.mode = modeOf(n + j, u + i);
                            put2x2(part, u + i, n + j, 0);
                        }
            }
            for (int i = 0; i < span && u + i < R; ++i)
                for (int j = 0; j < span && n + j < B; ++j)
                    covered[size_t((u + i) * B + n + j)] = true;
        }
    return s;
}

// Header of a long form: type, width and height (multiples of 16).
inline Bytes LongHeader(int type, int width, int height)
{
    Bytes h(11, 0);
    h[4] = 0xD8;
    WrLe16(h.data() + 5, uint16_t(type << 14 | (width / 16 - 1) << 2 | 1));
    WrLe16(h.data() + 7, uint16_t(height / 16 - 1));
    return h;
}

inline Bytes RecycleSection(int e, int f) { return Raw({uint8_t(e), uint8_t(e >> 8), uint8_t(f), uint8_t(f >> 8)}); }

// A frame without coefficients: the quantisation section's scan length 0 ends it.
inline Bytes ZeroResidualFrame(int type, int width, int height, const Bytes& motionBlock, const Bytes& recycle = {})
{
    Bytes f = LongHeader(type, width, height);
    const Bytes body = Cat({recycle, motionBlock, Raw({0, 9, 10, 0})});
    f.insert(f.end(), body.begin(), body.end());
    WrLe32(f.data(), uint32_t(f.size() - 4));
    return f;
}

// The map a recycle section with end e and count f sets over M macroblocks.
inline std::vector<uint8_t> RecycleModes(int M, int e, int f)
{
    std::vector<uint8_t> map(size_t(M), 0);
    const int end = e ? e : M;
    for (int i = 0; i < end; ++i)
        map[size_t(i)] = i < end - f ? 1 : 3;
    return map;
}

}  // namespace zolt5test
