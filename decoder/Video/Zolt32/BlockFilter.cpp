#include "Video/Zolt32/BlockFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/RefreshMap.h"

namespace zolt3 {

const int32_t BETA_TABLE[32] = {0, 0, 0, 0, 0, 0, 0, 0, 3,  3,  3,  4,  4,  4,  6,  6,
                                6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

const uint8_t CLIP_TBL[96] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 5, 5,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 7, 8, 9,
};

namespace {

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
inline int Quantiser(const DCTBlock* b) { return (b->flags >> 8) & 15; }
inline bool Coded(const DCTBlock* b) { return b->flags & 1; }
inline bool Intra(const DCTBlock* b) { return b->flags & 2; }
inline bool FrameDct(const DCTBlock* b) { return b->flags & 4; }

// One line across an edge: x[0] is q0, x[-step] is p0.
void FilterLine(uint8_t* x, int step, int a, int beta, int clip, bool outer)
{
    auto p = [x, step](int k) { return int(x[-(k + 1) * step]); };
    auto q = [x, step](int k) { return int(x[k * step]); };
    const int p0 = p(0), p1 = p(1), q0 = q(0), q1 = q(1);
    if (std::abs(q0 - q1) > beta || std::abs(p0 - p1) > beta)
        return;
    int delta = (4 * (q0 - p0) + (p1 - q1) + 4) >> 3;
    // How far each side stays flat: the first sample that leaves the step, or the limit.
    auto reach = [beta](auto side, int v0, int last) {
        for (int k = 2; k < last; ++k)
            if (std::abs(v0 - side(k)) > beta)
                return k;
        return last;
    };
    if (a >= 12) {
        const int n = 11 - (a >> 1);
        const int l = reach(q, q0, n), m = reach(p, p0, n);
        const int limit = (2 * clip + l + m) >> 1;
        delta = Clamp(delta, -limit, limit);
        x[-step] = uint8_t(Clamp(p0 + delta, 0, 255));
        x[0] = uint8_t(Clamp(q0 - delta, 0, 255));
        return;
    }
    const int l = reach(q, q0, 6), m = reach(p, p0, 6);
    const int limit = (2 * clip + l + m) >> 1;
    delta = Clamp(delta, -limit, limit);
    const int step0 = std::abs(p0 - q0);
    if (l + m == 12 && step0 >= 2 && step0 < 3 * a) {
        // Both sides flat: a strong low-pass over the inner samples, each from the values at that
        // moment (p0' feeds p1', q0' feeds q1').
        const int p2 = p(2), p3 = p(3), q2 = q(2), q3 = q(3);
        const int np0 = (26 * (p0 + q0 + p1) + 25 * (p2 + q1) + 64) >> 7;
        const int np1 = (26 * (np0 + p1 + p2) + 25 * (q0 + p3) + 64) >> 7;
        const int nq0 = (26 * (p0 + q0 + q1) + 25 * (p1 + q2) + 64) >> 7;
        const int nq1 = (26 * (nq0 + q1 + q2) + 25 * (p0 + q3) + 64) >> 7;
        x[-step] = uint8_t(np0);
        x[-2 * step] = uint8_t(np1);
        x[0] = uint8_t(nq0);
        x[step] = uint8_t(nq1);
        if (outer) {
            x[-3 * step] = uint8_t((25 * (np0 + p2) + 26 * (np1 + p2 + p3) + 64) >> 7);
            x[2 * step] = uint8_t((25 * (nq0 + q2) + 26 * (nq1 + q2 + q3) + 64) >> 7);
        }
        return;
    }
    x[-step] = uint8_t(Clamp(p0 + delta, 0, 255));
    x[0] = uint8_t(Clamp(q0 - delta, 0, 255));
    if (m == 6)
        x[-2 * step] = uint8_t(p1 + Clamp((p0 + p(2) - 2 * p1) >> 1, -clip, clip));
    if (l == 6)
        x[step] = uint8_t(q1 + Clamp((q0 + q(2) - 2 * q1) >> 1, -clip, clip));
}

void FilterEdge(uint8_t* pixels, int across, int along, int a, int outer)
{
    const int beta = BETA_TABLE[2 * a];
    const int clip = CLIP_TBL[64 + 2 * a];
    for (int i = 0; i < 8; ++i)
        FilterLine(pixels + i * along, across, a, beta, clip, outer != 0);
}

void PreSmooth(uint8_t* pixels, int across, int along)
{
    for (int i = 0; i < 8; ++i) {
        uint8_t* x = pixels + i * along;
        const int p0 = x[-across], p1 = x[-2 * across], q0 = x[0], q1 = x[across];
        x[-across] = uint8_t((14 * p0 + q0 + p1 + 7) >> 4);
        x[0] = uint8_t((14 * q0 + p0 + q1 + 7) >> 4);
    }
}

// The block filter of an I frame; luma adds the field rules and lets edges reach further.
void FilterBlockA(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, bool luma)
{
    const int q = Quantiser(block);
    const bool coded = Coded(block);
    int stride = 8 * B;
    int vy = by, vq = by;
    if (luma && coded && !FrameDct(block)) {
        // A field block holds every other line of its 16-line pair.
        stride *= 2;
        if (by & 1) {
            pixels -= 7 * 8 * B;
            vy = by == R - 1 ? by : by - 1;
        } else {
            vy = R - 1;
        }
        vq = by - 1;
    }
    // The record above exists from block row 1; an upper field block of row 0 has none.
    const DCTBlock* above = by > 0 ? block - B : nullptr;
    const DCTBlock* left = bx > 0 ? block - 1 : nullptr;
    const int qv = vq > 0 ? std::max(q, Quantiser(above)) : q;
    const int qh = left ? std::max(q, Quantiser(left)) : q;
    if (qv == 0 && qh == 0)
        return;

    if (coded) {
        uint8_t nb[100];
        Get10x10Block(nb, pixels, stride);
        if (bx == 0)
            for (int r = 0; r < 10; ++r)
                nb[10 * r] = nb[10 * r + 1];
        if (bx == B - 1)
            for (int r = 0; r < 10; ++r)
                nb[10 * r + 9] = nb[10 * r + 8];
        if (vy == 0)
            std::memcpy(nb, nb + 10, 10);
        if (vy == R - 1)
            std::memcpy(nb + 90, nb + 80, 10);
        FilterDemosquito(nb, DCT_QS[std::max(qh, qv)] >> 1, pixels, stride);
    }

    const int outer = luma ? 1 : 0;
    if (vy > 0 && qv >= 4 && (coded || (above && Coded(above)))) {
        if (qv > 10 || Intra(block) || (above && Intra(above)))
            FilterHorizA(pixels, stride);
        FilterHoriz(pixels, stride, qv, 0, 0, outer);
    }
    if (left && qh >= 4 && (coded || Coded(left))) {
        if (qh > 10 || Intra(block) || Intra(left))
            FilterVertA(pixels, stride);
        FilterVert(pixels, stride, qh, 0, 0, outer);
    }
}

// The blocks a P-frame block lets the filter reach: everything the filter of (bx-1, by-1) reads
// has been reconstructed by then.
template <class Filter>
void Behind(Filter filter, const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by)
{
    const int rowBytes = 64 * B;  // one block row of the plane
    if (bx > 0 && by > 0)
        filter(block - B - 1, pixels - rowBytes - 8, B, R, bx - 1, by - 1);
    if (bx == B - 1 && by > 0)
        filter(block - B, pixels - rowBytes, B, R, bx, by - 1);
    if (by == R - 1 && bx > 0)
        filter(block - 1, pixels - 8, B, R, bx - 1, by);
    if (bx == B - 1 && by == R - 1)
        filter(block, pixels, B, R, bx, by);
}

int RefreshClass(const DCTBlock* b) { return b->flags >> 4 & 3; }

}  // namespace

void FilterBlockLumaP(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const FallBorder&)
{
    Behind(FilterBlockLumaA, block, pixels, B, R, bx, by);
}

void FilterBlockChromaP(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const CSlice*)
{
    Behind(FilterBlockChromaA, block, pixels, B, R, bx, by);
}

void FilterBlockR_Luma(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const FallBorder& border)
{
    if (by < 3 || !(by & 1) || bx < 3)
        return;
    const int x = bx - 1;
    if (x >> 1 == B / 2 - 1)
        return;
    const int X = (x >> 1) * 16;
    const int rowBytes = 64 * B;
    // A block pair of column x, when the window lets its upper block through.
    auto pair = [&](int y) {
        const DCTBlock* upper = block + (y - by) * B - 1;
        if (!InRefreshWindow(RefreshClass(upper), X, 8 * y, border))
            return;
        uint8_t* p = pixels + (y - by) * rowBytes - 8;
        FilterBlockLumaA(upper, p, B, R, x, y);
        FilterBlockLumaA(upper + B, p + rowBytes, B, R, x, y + 1);
    };
    pair(by - 3);
    if (by == R - 1)
        pair(by - 1);
}

void FilterBlockR_Chroma(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const CSlice* slice)
{
    if (by < 3 || !(by & 1) || bx < 2)
        return;
    const int rowBytes = 64 * B;
    auto at = [&](int y) {
        FilterBlockA_Chroma(block + (y - by) * B - 1, pixels + (y - by) * rowBytes - 8, B, R, bx - 1, y, slice);
    };
    at(by - 3);
    at(by - 2);
    if (by == R - 1) {
        at(by - 1);
        at(by);
    }
}

void FilterBlockA_Chroma(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const CSlice* slice)
{
    // The block's macroblock column and row in pixels.
    const int X = slice->sampling == SAMPLING_444 ? (bx >> 1) * 16 : bx * 16;
    const int Y = slice->sampling == SAMPLING_420 ? by * 16 : (by >> 1) * 16;
    if (InRefreshWindow(RefreshClass(block), X, Y, slice->refreshWindow))
        FilterBlockChromaA(block, pixels, B, R, bx, by);
}

void C_FilterDemosquito(const uint8_t* nb, int threshold, uint8_t* pixels, int stride)
{
    int mx = nb[0], mn = nb[0];
    for (int i = 1; i < 100; ++i) {
        mx = std::max(mx, int(nb[i]));
        mn = std::min(mn, int(nb[i]));
    }
    if (mx - mn < threshold)
        return;
    const int g = (mx + mn + 1) >> 1;
    // Marks as one 10-bit mask per row.
    unsigned rows[10];
    for (int r = 0; r < 10; ++r) {
        const uint8_t* row = nb + 10 * r;
        unsigned m = 0;
        for (int c = 0; c < 10; ++c)
            m |= unsigned(row[c] >= g) << c;
        rows[r] = m;
    }
    const int reach = threshold >> 2;
    for (int i = 0; i < 8; ++i) {
        // A 3x3 window is uniform when its three rows agree in all three bits, which their AND (all
        // set) or OR (none set) shows; bit j of smooth stands for the window of sample j. Windows
        // an edge runs through keep their sample.
        const unsigned all = rows[i] & rows[i + 1] & rows[i + 2];
        const unsigned any = rows[i] | rows[i + 1] | rows[i + 2];
        unsigned smooth = ((all & all >> 1 & all >> 2) | ~(any | any >> 1 | any >> 2)) & 0xFF;
        const uint8_t* up = nb + 10 * i;
        const uint8_t* mid = up + 10;
        const uint8_t* down = mid + 10;
        for (; smooth; smooth &= smooth - 1) {
            const int j = __builtin_ctz(smooth);
            const int C = mid[j + 1];
            // [1 2 1] across, then [1 2 1] down, rounded with 7.
            const int a = up[j] + 2 * up[j + 1] + up[j + 2];
            const int b = mid[j] + 2 * C + mid[j + 2];
            const int c = down[j] + 2 * down[j + 1] + down[j + 2];
            const int s = (a + 2 * b + c + 7) >> 4;
            pixels[i * stride + j] = uint8_t(Clamp(Clamp(s, C - reach, C + reach), 0, 255));
        }
    }
}

void C_FilterHoriz(uint8_t* pixels, int stride, int a, int, int, int outer) { FilterEdge(pixels, stride, 1, a, outer); }
void C_FilterVert(uint8_t* pixels, int stride, int a, int, int, int outer) { FilterEdge(pixels, 1, stride, a, outer); }
void FilterHorizA(uint8_t* pixels, int stride)
{
    // The eight columns side by side, each output from the values before either line changes; in
    // this form the compiler keeps the eight in vector registers.
    uint8_t* q0 = pixels;
    uint8_t* p0 = pixels - stride;
    const uint8_t* q1 = pixels + stride;
    const uint8_t* p1 = pixels - 2 * stride;
    uint8_t np[8], nq[8];
    for (int i = 0; i < 8; ++i) {
        np[i] = uint8_t((14 * p0[i] + q0[i] + p1[i] + 7) >> 4);
        nq[i] = uint8_t((14 * q0[i] + p0[i] + q1[i] + 7) >> 4);
    }
    std::memcpy(p0, np, sizeof np);
    std::memcpy(q0, nq, sizeof nq);
}
void FilterVertA(uint8_t* pixels, int stride) { PreSmooth(pixels, 1, stride); }

void FilterBlockLumaA(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by)
{
    FilterBlockA(block, pixels, B, R, bx, by, true);
}

void FilterBlockChromaA(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by)
{
    FilterBlockA(block, pixels, B, R, bx, by, false);
}

}  // namespace zolt3
