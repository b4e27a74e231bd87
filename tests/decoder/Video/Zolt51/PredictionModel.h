// An independent model of ZOLT5 motion compensation, written from the format's description and
// sharing no code with the library: half-sample fetches, averages, edge smoothing and the choice
// of sources, vectors and edges per block and sampling. Planes are read linearly from a base
// pointer (a fetch past a line's end continues on the next line); the caller says where reads
// may go and how a fetch outside is brought back.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decoder/Video/Zolt51/MotionKit.h"

namespace zolt5test {

inline int Avg(int a, int b) { return (a + b + 1) >> 1; }

// A plane to read: sample i of the linear storage at base + i, i in [lo, hi).
struct ModelPlane {
    const uint16_t* base;
    int pitch;
    long lo, hi;
    // Reads outside [lo, hi) fail the model; a clamped model moves the fetch inside first.
    bool clamp;
};

struct ModelFault {
    bool outside = false;
};

// A w x h fetch of the block at (bx, by) with vector (vx, vy) in half samples; rows `step` apart
// in the source (pitch, or twice it for a field).
inline void ModelFetch(const ModelPlane& p, int bx, int by, int vx, int vy, int step, int w, int h, bool chromaStyle,
                       int* out, ModelFault& fault)
{
    const int hx = vx & 1, hy = vy & 1;
    long at = long(by + ((vy + 1) >> 1)) * p.pitch + bx + ((vx + 1) >> 1);
    const long first = at - hx - long(hy) * step, last = at + long(h - 1) * step + w - 1;
    if (p.clamp) {
        if (first < p.lo)
            at += p.lo - first;
        else if (last >= p.hi)
            at -= last - (p.hi - 1);
    } else if (first < p.lo || last >= p.hi) {
        fault.outside = true;
        return;
    }
    auto s = [&](int r, int c) { return int(p.base[at + long(r) * step + c]); };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int v;
            if (!hx && !hy) {
                v = s(r, c);
            } else if (chromaStyle) {
                if (hx && hy) {
                    const int t = s(r, c - 1) + s(r, c) + s(r - 1, c - 1) + s(r - 1, c);
                    v = (t + (t >> 13) + 1) >> 2;
                } else {
                    const int t = hx ? s(r, c - 1) + s(r, c) : s(r - 1, c) + s(r, c);
                    v = (t + (t >> 12)) >> 1;
                }
            } else if (hx && hy) {
                v = Avg(Avg(s(r, c - 1), s(r, c)), Avg(s(r - 1, c - 1), s(r - 1, c)));
            } else {
                v = hx ? Avg(s(r, c - 1), s(r, c)) : Avg(s(r - 1, c), s(r, c));
            }
            out[r * w + c] = v;
        }
}

// Edge smoothing along `lines` lines crossing an edge at `edge`: positions lo..hi of each line
// (step along the line, next line `across` further) get avg(x, avg(x - 1, x + 1)) of old values.
inline void ModelSmooth(uint16_t* edge, int lines, int lo, int hi, int along, int across)
{
    for (int l = 0; l < lines; ++l) {
        uint16_t* p = edge + l * across;
        int old[16];
        for (int k = lo - 1; k <= hi + 1; ++k)
            old[k - lo + 1] = p[k * along];
        for (int k = lo; k <= hi; ++k)
            p[k * along] = uint16_t(Avg(old[k - lo + 1], Avg(old[k - lo], old[k - lo + 2])));
    }
}

// What the model predicts into: one plane of the output picture per component.
struct ModelOutput {
    uint16_t* plane[3];
    int pitch[3];
};

// The prediction of a slice of W x H luma samples in the given sampling (0 4:2:0, 1 4:2:2,
// 2 4:4:4): every block in raster order, all its components, then its edges. last and reference
// are the Y, U, V planes of the two sources.
inline void ModelPredict(int W, int H, int sampling, const std::vector<Motion>& mv, const ModelPlane* last,
                         const ModelPlane* reference, const ModelOutput& out, ModelFault& fault)
{
    const int B = W / 8, R = H / 8;
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < B; ++x) {
            const Motion& m = mv[size_t(y * B + x)];
            const int vx1 = m.x1 - kZero, vy1 = m.y1 - kZero, vx2 = m.x2 - kZero, vy2 = m.y2 - kZero;
            const bool single = !m.two, bi = m.two && m.ref, field = m.two && !m.ref;
            // 8x8 blocks: luma, and chroma in 4:4:4.
            for (int comp = 0; comp < (sampling == 2 ? 3 : 1); ++comp) {
                const ModelPlane& Lp = last[comp];
                const ModelPlane& Rp = reference[comp];
                int a[64], b[64];
                uint16_t* dst = out.plane[comp] + (8 * y) * out.pitch[comp] + 8 * x;
                const int P = out.pitch[comp];
                if (single) {
                    ModelFetch(m.ref ? Rp : Lp, 8 * x, 8 * y, vx1, vy1, Lp.pitch, 8, 8, false, a, fault);
                    for (int i = 0; i < 64; ++i)
                        dst[(i / 8) * P + i % 8] = uint16_t(a[i]);
                } else if (bi) {
                    ModelFetch(Lp, 8 * x, 8 * y, vx1, vy1, Lp.pitch, 8, 8, false, a, fault);
                    ModelFetch(Rp, 8 * x, 8 * y, vx2, vy2, Rp.pitch, 8, 8, false, b, fault);
                    for (int i = 0; i < 64; ++i)
                        dst[(i / 8) * P + i % 8] = uint16_t(Avg(a[i], b[i]));
                } else {
                    ModelFetch(Lp, 8 * x, 8 * y, vx1, vy1, 2 * Lp.pitch, 8, 4, false, a, fault);
                    ModelFetch(Lp, 8 * x, 8 * y, vx2, vy2, 2 * Lp.pitch, 8, 4, false, b, fault);
                    for (int i = 0; i < 32; ++i) {
                        dst[(2 * (i / 8)) * P + i % 8] = uint16_t(a[i]);
                        dst[(2 * (i / 8) + 1) * P + i % 8] = uint16_t(b[i]);
                    }
                }
            }
            // 4x4 chroma: one block (4:2:0) or two stacked (4:2:2), vectors halved downwards.
            if (sampling != 2)
                for (int comp = 1; comp < 3; ++comp)
                    for (int half = 0; half < (sampling == 1 ? 2 : 1); ++half) {
                        const ModelPlane& Lp = last[comp];
                        const ModelPlane& Rp = reference[comp];
                        const int cy = (sampling == 1 ? 8 * y : 4 * y) + 4 * half, cx = 4 * x;
                        uint16_t* dst = out.plane[comp] + cy * out.pitch[comp] + cx;
                        const int P = out.pitch[comp];
                        auto half2 = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };  // floor
                        int a[16], b[16];
                        if (single) {
                            ModelFetch(m.ref ? Rp : Lp, cx, cy, half2(vx1), half2(vy1), Lp.pitch, 4, 4, true, a,
                                       fault);
                        } else if (bi) {
                            ModelFetch(Lp, cx, cy, half2(vx1), half2(vy1), Lp.pitch, 4, 4, true, a, fault);
                            ModelFetch(Rp, cx, cy, half2(vx2), half2(vy2), Rp.pitch, 4, 4, true, b, fault);
                            for (int i = 0; i < 16; ++i)
                                a[i] = Avg(a[i], b[i]);
                        } else {
                            auto quarter = [](int v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); };  // floor
                            ModelFetch(Lp, cx, cy, quarter(vx1 + vx2), quarter(vy1 + vy2), Lp.pitch, 4, 4, true, a,
                                       fault);
                        }
                        for (int i = 0; i < 16; ++i)
                            dst[(i / 4) * P + i % 4] = uint16_t(a[i]);
                    }

            // Edges.
            const bool one = m.mode == 1;
            const bool leftOk = x > 0 && (mv[size_t(y * B + x - 1)].mode == 1) == one;
            const bool topOk = y > 0 && (mv[size_t((y - 1) * B + x)].mode == 1) == one;
            auto L = [&](int comp, int cx, int cy) { return out.plane[comp] + cy * out.pitch[comp] + cx; };
            if (sampling == 2) {
                if (!leftOk && !topOk)
                    continue;
                const Motion& before = mv[size_t(y * B + x - 1)];  // the row above's last for x = 0
                if (std::abs(before.x1 - m.x1) < 2 && std::abs(before.x2 - m.x2) < 2)
                    continue;
                if (leftOk)
                    ModelSmooth(L(0, 8 * x, 8 * y), 8, -4, 3, 1, out.pitch[0]);
                for (int comp = 1; comp < 3; ++comp) {
                    if (leftOk)
                        ModelSmooth(L(comp, 8 * x, 8 * y), 8, -3, 2, 1, out.pitch[comp]);
                    if (topOk)
                        ModelSmooth(L(comp, 8 * x, 8 * y), 8, -3, 2, out.pitch[comp], 1);
                }
                continue;
            }
            if (leftOk) {
                const Motion& l = mv[size_t(y * B + x - 1)];
                if (std::abs(l.x1 - m.x1) >= 2 || (bi && std::abs(l.x2 - m.x2) >= 2))
                    ModelSmooth(L(0, 8 * x, 8 * y), 8, -4, 3, 1, out.pitch[0]);
            }
            const int X = field ? (m.x1 + m.x2) / 2 : m.x1;
            const int Y = field ? (m.y1 + m.y2) / 2 : m.y1;
            const bool vertical = leftOk && std::abs(mv[size_t(y * B + x - 1)].x1 - X) >= 3;
            const bool horizontal = topOk && std::abs(mv[size_t((y - 1) * B + x)].y1 - Y) >= 3;
            for (int half = 0; half < (sampling == 1 ? 2 : 1); ++half) {
                const int cy = (sampling == 1 ? 8 * y : 4 * y) + 4 * half;
                for (int comp = 1; comp < 3; ++comp) {
                    if (vertical)
                        ModelSmooth(L(comp, 4 * x, cy), 4, -3, 2, 1, out.pitch[comp]);
                    if (horizontal)
                        ModelSmooth(L(comp, 4 * x, cy), 4, -3, 2, out.pitch[comp], 1);
                }
            }
        }
}

}  // namespace zolt5test
