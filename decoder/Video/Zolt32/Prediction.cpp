#include "Video/Zolt32/Prediction.h"

#include <cstdlib>

#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/RefreshMap.h"

namespace zolt3 {

namespace {

// Whole-sample offset of a stored luma component (its displacement halved, rounded up), and of a
// chroma value: the luma component halved, biased by 2048 in chroma half-samples.
inline int LumaWhole(int v) { return (v >> 1) + (v & 1) - 2048; }
inline int ChromaWhole(int c) { return ((c + 2048) >> 1) + (c & 1) - 2048; }

inline int Diff(int a, int b) { return std::abs(a - b); }

// One fetch of w x h samples whose first sample lies `at` bytes from the plane start. Planes are
// addressed linearly, so a fetch past the left or right edge reads the neighbouring line; only a
// fetch that would leave the plane's share of the picture block, interpolation taps included, is
// refused.
inline bool Fetch(const FetchFunc* table, const uint8_t* plane, long at, int hx, int hy, int srcStride, int w, int h,
                  uint8_t* dst, int dstStride)
{
    const long first = at - hx - long(hy) * srcStride;
    const long last = at + long(h - 1) * srcStride + (w - 1);
    if (first < -long(kPlaneMargin) || last >= long(kPlaneShare - kPlaneMargin))
        return false;
    table[(hx | hy << 1) ^ 3](plane + at, dst, srcStride, dstStride);
    return true;
}

// An 8x8 block at (x, y) of a plane with the luma vectors: luma, and chroma in 4:4:4.
bool PredictFull(const uint8_t* previous, const uint8_t* older, int pitch, int x, int y, const MvInfo& m,
                 uint8_t* dst)
{
    auto at = [&](int vx, int vy) { return long(y + LumaWhole(vy)) * pitch + x + LumaWhole(vx); };
    const int h1x = m.vector1X & 1, h1y = m.vector1Y & 1, h2x = m.vector2X & 1, h2y = m.vector2Y & 1;
    if (!m.dual)
        return Fetch(CopyBlock8x8, m.useOlder ? older : previous, at(m.vector1X, m.vector1Y), h1x, h1y, pitch, 8, 8,
                     dst, pitch);
    if (!m.useOlder)  // field: the even lines with vector 1, the odd ones with vector 2
        return Fetch(CopyBlock8x4, previous, at(m.vector1X, m.vector1Y), h1x, h1y, 2 * pitch, 8, 4, dst, 2 * pitch) &&
               Fetch(CopyBlock8x4, previous, at(m.vector2X, m.vector2Y), h2x, h2y, 2 * pitch, 8, 4, dst + pitch,
                     2 * pitch);
    alignas(16) uint8_t a[64], b[64];
    if (!Fetch(CopyBlock8x8, previous, at(m.vector1X, m.vector1Y), h1x, h1y, pitch, 8, 8, a, 8) ||
        !Fetch(CopyBlock8x8, older, at(m.vector2X, m.vector2Y), h2x, h2y, pitch, 8, 8, b, 8))
        return false;
    Block8x8Inter(dst, a, b, pitch);
    return true;
}

// A 4x4 block of half-width chroma at column cx, read around source line srcY.
bool PredictQuarter(const uint8_t* previous, const uint8_t* older, int pitch, int cx, int srcY, const MvInfo& m,
                    uint8_t* dst)
{
    auto at = [&](int cX, int cY) { return long(srcY + ChromaWhole(cY)) * pitch + cx + ChromaWhole(cX); };
    const int c1x = m.vector1X >> 1, c1y = m.vector1Y >> 1;
    if (!m.dual)
        return Fetch(CopyBlock4x4, m.useOlder ? older : previous, at(c1x, c1y), c1x & 1, c1y & 1, pitch, 4, 4, dst,
                     pitch);
    if (!m.useOlder) {  // field: across from vector 2, down from the mean of both
        const int cX = m.vector2X >> 1, cY = (m.vector1Y + m.vector2Y) >> 2;
        return Fetch(CopyBlock4x4, previous, at(cX, cY), cX & 1, cY & 1, pitch, 4, 4, dst, pitch);
    }
    const int c2x = m.vector2X >> 1, c2y = m.vector2Y >> 1;
    alignas(16) uint8_t a[16], b[16];
    if (!Fetch(CopyBlock4x4, previous, at(c1x, c1y), c1x & 1, c1y & 1, pitch, 4, 4, a, 4) ||
        !Fetch(CopyBlock4x4, older, at(c2x, c2y), c2x & 1, c2y & 1, pitch, 4, 4, b, 4))
        return false;
    Block4x4Inter(dst, a, b, pitch);
    return true;
}

int PredictComponent(const CSlice* s, const MvInfo* mv, int firstRow, int endRow, const CodecFrame& target,
                     int component)
{
    const int B = s->width / 8;
    const int pitch = PlaneWidth(s, component);
    const bool full = component == 0 || s->sampling == SAMPLING_444;
    const bool tall = s->sampling == SAMPLING_422;  // two 4x4 chroma blocks under every luma block
    const uint8_t* previous = PlaneOf(s->previous, component);
    const uint8_t* older = PlaneOf(s->older, component);
    uint8_t* plane = PlaneOf(target, component);
    for (int by = firstRow; by < endRow; ++by) {
        const MvInfo* row = mv + by * B;
        for (int bx = 0; bx < B; ++bx) {
            const MvInfo& m = row[bx];
            // No filter on an edge between a block refreshed earlier and one that was not.
            const bool refreshed = m.recycleClass == kRefreshEarlier;
            const bool left = bx > 0 && (row[bx - 1].recycleClass == kRefreshEarlier) == refreshed;
            const bool top = by > 0 && (row[bx - B].recycleClass == kRefreshEarlier) == refreshed;
            const bool bi = m.dual && m.useOlder, field = m.dual && !m.useOlder;
            if (full) {
                uint8_t* dst = plane + 8 * by * pitch + 8 * bx;
                if (!PredictFull(previous, older, pitch, 8 * bx, 8 * by, m, dst))
                    return -1;
                if (s->sampling == SAMPLING_444) {
                    // Both edges are decided on the record before this one in memory, the last
                    // of the row above for column 0.
                    const MvInfo* before = left || top ? &mv[by * B + bx - 1] : nullptr;
                    if (before &&
                        (Diff(before->vector1X, m.vector1X) >= 2 || Diff(before->vector2X, m.vector2X) >= 2)) {
                        if (component == 0) {
                            if (left)
                                ApprFilterVerL(dst, pitch);
                        } else {
                            if (left)
                                ApprFilterVerC2(dst, pitch);
                            if (top)
                                ApprFilterHorC2(dst, pitch);
                        }
                    }
                } else if (left && (Diff(row[bx - 1].vector1X, m.vector1X) >= 2 ||
                                    (bi && Diff(row[bx - 1].vector2X, m.vector2X) >= 2))) {
                    ApprFilterVerL(dst, pitch);
                }
                continue;
            }
            const int cx = 4 * bx, cy = tall ? 8 * by : 4 * by;
            uint8_t* dst = plane + cy * pitch + cx;
            // The upper block of a bi-predicted 4:2:2 block reads around chroma line 4 by.
            if (!PredictQuarter(previous, older, pitch, cx, tall && bi ? 4 * by : cy, m, dst) ||
                (tall && !PredictQuarter(previous, older, pitch, cx, cy + 4, m, dst + 4 * pitch)))
                return -1;
            const int mx = field ? m.vector2X : m.vector1X;
            const int my = field ? (m.vector1Y + m.vector2Y) >> 1 : m.vector1Y;
            const bool vertical = left && Diff(row[bx - 1].vector1X, mx) >= 3;
            const bool horizontal = top && Diff(row[bx - B].vector1Y, my) >= 3;
            // In 4:2:2 the lower block's top edge is the one between the two halves.
            for (int half = 0; half < (tall ? 2 : 1); ++half) {
                uint8_t* p = dst + 4 * half * pitch;
                if (vertical)
                    ApprFilterVerC(p, pitch);
                if (horizontal)
                    ApprFilterHorC(p, pitch);
            }
        }
    }
    return 0;
}

// n samples across an edge, n / 2 on each side, each from the one just filtered, itself and the
// next unfiltered one.
template <int N>
inline void Chain(uint8_t* p, int step)
{
    int q[N + 2];
    for (int k = 0; k < N + 2; ++k)
        q[k] = p[(k - N / 2 - 1) * step];
    int n = q[0];
    for (int k = 1; k <= N; ++k) {
        n = (n + 2 * q[k] + q[k + 1] + 1) >> 2;
        p[(k - N / 2 - 1) * step] = uint8_t(n);
    }
}

}  // namespace

int ApprConstructPartComp(const CSlice* slice, const MvInfo* mvInfo, int firstRow, int endRow,
                          const CodecFrame& target, int mask)
{
    for (int component = 0; component < 3; ++component)
        if (mask >> component & 1 && PredictComponent(slice, mvInfo, firstRow, endRow, target, component))
            return -1;
    return 0;
}

void C_mFilterVerL(uint8_t* pixels, int stride)
{
    for (int line = 0; line < 8; ++line)
        Chain<8>(pixels + line * stride, 1);
}

void C_mFilterVerC(uint8_t* pixels, int stride)
{
    for (int line = 0; line < 4; ++line)
        Chain<6>(pixels + line * stride, 1);
}

void C_mFilterHorC(uint8_t* pixels, int stride)
{
    for (int column = 0; column < 4; ++column)
        Chain<6>(pixels + column, stride);
}

void C_mFilterVerC2(uint8_t* pixels, int stride)
{
    ApprFilterVerC(pixels, stride);
    ApprFilterVerC(pixels + 4 * stride, stride);
}

void C_mFilterHorC2(uint8_t* pixels, int stride)
{
    ApprFilterHorC(pixels, stride);
    ApprFilterHorC(pixels + 4, stride);
}

}  // namespace zolt3
