#include "BlockFilters.h"

#include <algorithm>
#include <cstdlib>

#include "QuantTables.h"

namespace zolt3w {

const int32_t kBetaTable[32] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 4, 4, 4, 6, 6,
                                6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

const uint8_t kClipTable[96] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 5, 5, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 7, 8, 9, //
};

namespace {

int Clamp255(int v)
{
    return std::clamp(v, 0, 255);
}

// First k in 2..last with |x0 - x[k]| > beta, else last + 1; x[k] steps `dir` from x0.
int FlatRun(const uint8_t* x0, ptrdiff_t dir, int beta, int last)
{
    for (int k = 2; k <= last; ++k)
        if (std::abs(int(x0[0]) - int(x0[k * dir])) > beta)
            return k;
    return last + 1;
}

// One line across an edge: q0 at `q`, the samples `step` apart, p side before it.
void EdgeLine(uint8_t* q, ptrdiff_t step, int a, bool outer)
{
    auto P = [&](int k) -> uint8_t& { return q[-(k + 1) * step]; };
    auto Q = [&](int k) -> uint8_t& { return q[k * step]; };
    const int beta = EdgeBeta(a), clip = EdgeClip(a);
    const int p0 = P(0), p1 = P(1), q0 = Q(0), q1 = Q(1);
    if (std::abs(q0 - q1) > beta || std::abs(p0 - p1) > beta)
        return;
    int delta = (4 * (q0 - p0) + (p1 - q1) + 4) >> 3;
    if (a >= 12) {
        int n = 11 - (a >> 1);
        int l = FlatRun(&Q(0), step, beta, n - 1), m = FlatRun(&P(0), -step, beta, n - 1);
        int limit = (2 * clip + l + m) >> 1;
        delta = std::clamp(delta, -limit, limit);
        P(0) = uint8_t(Clamp255(p0 + delta));
        Q(0) = uint8_t(Clamp255(q0 - delta));
        return;
    }
    int l = FlatRun(&Q(0), step, beta, 5), m = FlatRun(&P(0), -step, beta, 5);
    int limit = (2 * clip + l + m) >> 1;
    delta = std::clamp(delta, -limit, limit);
    int d = std::abs(p0 - q0);
    if (l + m == 12 && d >= 2 && d < 3 * a) {
        const int p2 = P(2), p3 = P(3), q2 = Q(2), q3 = Q(3);
        int np0 = (26 * (p0 + q0 + p1) + 25 * (p2 + q1) + 64) >> 7;
        int np1 = (26 * (np0 + p1 + p2) + 25 * (q0 + p3) + 64) >> 7;
        int nq0 = (26 * (p0 + q0 + q1) + 25 * (p1 + q2) + 64) >> 7;
        int nq1 = (26 * (nq0 + q1 + q2) + 25 * (p0 + q3) + 64) >> 7;
        P(0) = uint8_t(np0);
        P(1) = uint8_t(np1);
        Q(0) = uint8_t(nq0);
        Q(1) = uint8_t(nq1);
        if (outer) {
            P(2) = uint8_t((25 * (np0 + p2) + 26 * (np1 + p2 + p3) + 64) >> 7);
            Q(2) = uint8_t((25 * (nq0 + q2) + 26 * (nq1 + q2 + q3) + 64) >> 7);
        }
        return;
    }
    P(0) = uint8_t(Clamp255(p0 + delta));
    Q(0) = uint8_t(Clamp255(q0 - delta));
    if (m == 6)
        P(1) = uint8_t(p1 + std::clamp((p0 + P(2) - 2 * p1) >> 1, -clip, clip));
    if (l == 6)
        Q(1) = uint8_t(q1 + std::clamp((q0 + Q(2) - 2 * q1) >> 1, -clip, clip));
}

void EdgeLineA(uint8_t* q, ptrdiff_t step)
{
    const int p0 = q[-step], p1 = q[-2 * step], q0 = q[0], q1 = q[step];
    q[-step] = uint8_t((14 * p0 + q0 + p1 + 7) >> 4);
    q[0] = uint8_t((14 * q0 + p0 + q1 + 7) >> 4);
}

} // namespace

void FilterDemosquito(const uint8_t nb[100], int threshold, uint8_t* pixels, ptrdiff_t stride)
{
    int mx = *std::max_element(nb, nb + 100), mn = *std::min_element(nb, nb + 100);
    if (mx - mn < threshold)
        return;
    const int g = (mx + mn + 1) >> 1, reach = threshold >> 2;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            int marks = 0;
            for (int di = 0; di < 3; ++di)
                for (int dj = 0; dj < 3; ++dj)
                    marks += nb[(i + di) * 10 + j + dj] >= g;
            if (marks != 0 && marks != 9)
                continue;
            auto at = [&](int di, int dj) { return int(nb[(i + 1 + di) * 10 + j + 1 + dj]); };
            const int c = at(0, 0);
            int s = (4 * c + 2 * (at(-1, 0) + at(1, 0) + at(0, 1) + at(0, -1)) +
                     (at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1)) + 7) >>
                    4;
            s = Clamp255(std::clamp(s, c - reach, c + reach));
            pixels[i * stride + j] = uint8_t(s);
        }
}

void FilterHoriz(uint8_t* pixels, ptrdiff_t stride, int a, bool outer)
{
    for (int x = 0; x < 8; ++x)
        EdgeLine(pixels + x, stride, a, outer);
}

void FilterVert(uint8_t* pixels, ptrdiff_t stride, int a, bool outer)
{
    for (int y = 0; y < 8; ++y)
        EdgeLine(pixels + y * stride, 1, a, outer);
}

void FilterHorizA(uint8_t* pixels, ptrdiff_t stride)
{
    for (int x = 0; x < 8; ++x)
        EdgeLineA(pixels + x, stride);
}

void FilterVertA(uint8_t* pixels, ptrdiff_t stride)
{
    for (int y = 0; y < 8; ++y)
        EdgeLineA(pixels + y * stride, 1);
}

void FilterBlockI(uint8_t* plane, int width, const BlockRecord* records, int blocksPerRow,
                  int blockRows, int bx, int by, bool luma)
{
    const int B = blocksPerRow, R = blockRows;
    const BlockRecord& rec = records[by * B + bx];
    const int q = (rec.flags >> 8) & 15;
    const bool coded = rec.flags & kFlagCoded;
    ptrdiff_t stride = width;
    int line = 8 * by, vy = by, vq = by;
    // Field rules for coded field blocks only: an uncoded block of a field pair (luma blocks 1-3
    // of a macroblock that keeps its DCs) is placed as a field block but filtered as a frame one.
    if (luma && coded && !(rec.flags & kFlagFrameDct)) {
        stride = 2 * ptrdiff_t(width);
        if (by % 2) {
            line = 8 * by - 7;
            vy = by == R - 1 ? by : by - 1;
        } else {
            vy = R - 1;
        }
        vq = by - 1;
    }
    // The record above is the one a row before; the first row has none (its top edge is only
    // reached by a coded field block, which needs nothing from it).
    const BlockRecord none;
    const BlockRecord& above = by > 0 ? records[(by - 1) * B + bx] : none;
    const BlockRecord& left = bx > 0 ? records[by * B + bx - 1] : none;
    const int qv = vq > 0 ? std::max(q, (above.flags >> 8) & 15) : q;
    const int qh = bx > 0 ? std::max(q, (left.flags >> 8) & 15) : q;
    if (qv == 0 && qh == 0)
        return;
    uint8_t* pixels = plane + ptrdiff_t(line) * width + 8 * bx;

    if (coded) {
        uint8_t nb[100];
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                nb[r * 10 + c] = pixels[(r - 1) * stride + (c - 1)];
        for (int r = 0; r < 10; ++r) {
            if (bx == 0)
                nb[r * 10] = nb[r * 10 + 1];
            if (bx == B - 1)
                nb[r * 10 + 9] = nb[r * 10 + 8];
        }
        for (int c = 0; c < 10; ++c) {
            if (vy == 0)
                nb[c] = nb[10 + c];
            if (vy == R - 1)
                nb[90 + c] = nb[80 + c];
        }
        FilterDemosquito(nb, kQuantSteps[std::max(qh, qv)] >> 1, pixels, stride);
    }
    const bool intra = rec.flags & kFlagIntra;
    if (vy > 0 && qv >= 4 && (coded || (above.flags & kFlagCoded))) {
        if (qv > 10 || intra || (above.flags & kFlagIntra))
            FilterHorizA(pixels, stride);
        FilterHoriz(pixels, stride, qv, luma);
    }
    if (bx > 0 && qh >= 4 && (coded || (left.flags & kFlagCoded))) {
        if (qh > 10 || intra || (left.flags & kFlagIntra))
            FilterVertA(pixels, stride);
        FilterVert(pixels, stride, qh, luma);
    }
}

void FilterBlockR(uint8_t* plane, int width, const BlockRecord* records, int blocksPerRow,
                  int blockRows, int bx, int by, bool luma, int sampling, const RefreshWindow& window)
{
    const int B = blocksPerRow, R = blockRows;
    if (by < 3 || by % 2 == 0 || bx < (luma ? 3 : 2))
        return;
    const int x = bx - 1;
    auto passes = [&](int y) {
        const int cls = (records[y * B + x].flags >> 4) & 3;
        int X, Y;
        if (luma) {
            X = (x >> 1) * 16;
            Y = 8 * y;
        } else {
            X = sampling == kSampling444 ? (x >> 1) * 16 : x * 16;
            Y = sampling == kSampling420 ? y * 16 : (y >> 1) * 16;
        }
        return window.Passes(cls, X, Y);
    };
    auto filter = [&](int y) { FilterBlockI(plane, width, records, B, R, x, y, luma); };
    if (luma) {
        if ((x >> 1) == B / 2 - 1)
            return;
        // One test, on the upper block, for both blocks of a pair of rows.
        if (passes(by - 3)) {
            filter(by - 3);
            filter(by - 2);
        }
        if (by == R - 1 && passes(by - 1)) {
            filter(by - 1);
            filter(by);
        }
        return;
    }
    const int ys[4] = {by - 3, by - 2, by - 1, by};
    for (int k = 0; k < (by == R - 1 ? 4 : 2); ++k)
        if (passes(ys[k]))
            filter(ys[k]);
}

} // namespace zolt3w
