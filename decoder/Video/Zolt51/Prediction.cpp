#include "Video/Zolt51/Prediction.h"

#include <cstdlib>

#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/MotionData.h"

namespace zolt5 {

namespace {

// A vector component in half samples, and its whole-sample offset (rounded up) and phase.
inline int Signed(uint16_t v) { return int(v) - kVectorZero; }
inline int Whole(int v) { return (v + 1) >> 1; }

inline int Diff(int a, int b) { return std::abs(a - b); }

// One w x h fetch with vector (vx, vy) in half samples of the plane (of the given pitch), for the
// block at `at` samples from the plane start. Rows step by stride, which is twice the pitch for one
// field of a block; the destination's rows by dstStride. The interpolation also reads the column
// left of and the row above the block; a fetch that would leave the plane's storage (vectors reach
// 8192 lines) is moved back inside it.
inline void Fetch(const FetchFunc* table, const uint16_t* plane, long at, int vx, int vy, int pitch, int stride, int w,
                  int h, uint16_t* dst, int dstStride)
{
    const int hx = vx & 1, hy = vy & 1;
    at += long(Whole(vy)) * pitch + Whole(vx);
    const long lo = hx + long(hy) * stride - kPlaneMargin;
    const long hi = long(kPlaneArea - kPlaneMargin) - long(h - 1) * stride - w;
    at = at < lo ? lo : at > hi ? hi : at;
    table[FetchIndex(hx, hy)](plane + at, dst, stride, dstStride);
}

struct Sources {
    const uint16_t* last;       // B
    const uint16_t* reference;  // R
    int pitch;
};

// An 8x8 block at `at` predicted with the luma vectors: luma, and chroma in 4:4:4.
void PredictFull(const Sources& s, long at, const MvInfo& m, uint16_t* dst)
{
    const int x1 = Signed(m.x1), y1 = Signed(m.y1), x2 = Signed(m.x2), y2 = Signed(m.y2);
    const int p = s.pitch;
    if (!m.twoVectors) {
        Fetch(CopyBlock8x8, m.reference ? s.reference : s.last, at, x1, y1, p, p, 8, 8, dst, p);
    } else if (!m.reference) {
        // Field prediction: the even lines with the first vector, the odd ones with the second,
        // both offset from the block's own position and stepping a field line at a time.
        Fetch(CopyBlock8x4, s.last, at, x1, y1, p, 2 * p, 8, 4, dst, 2 * p);
        Fetch(CopyBlock8x4, s.last, at, x2, y2, p, 2 * p, 8, 4, dst + p, 2 * p);
    } else {
        alignas(16) uint16_t a[64], b[64];
        Fetch(CopyBlock8x8, s.last, at, x1, y1, p, p, 8, 8, a, 8);
        Fetch(CopyBlock8x8, s.reference, at, x2, y2, p, p, 8, 8, b, 8);
        Block8x8Inter(dst, a, b, p);
    }
}

// A 4x4 block of subsampled chroma at `at`: the luma vectors halved (rounded down).
void PredictQuarter(const Sources& s, long at, const MvInfo& m, uint16_t* dst)
{
    const int x1 = Signed(m.x1), y1 = Signed(m.y1), x2 = Signed(m.x2), y2 = Signed(m.y2);
    const int p = s.pitch;
    if (!m.twoVectors) {
        Fetch(CopyBlock4x4, m.reference ? s.reference : s.last, at, x1 >> 1, y1 >> 1, p, p, 4, 4, dst, p);
    } else if (!m.reference) {
        // Field prediction: one fetch with the mean of both vectors.
        Fetch(CopyBlock4x4, s.last, at, (x1 + x2) >> 2, (y1 + y2) >> 2, p, p, 4, 4, dst, p);
    } else {
        alignas(16) uint16_t a[16], b[16];
        Fetch(CopyBlock4x4, s.last, at, x1 >> 1, y1 >> 1, p, p, 4, 4, a, 4);
        Fetch(CopyBlock4x4, s.reference, at, x2 >> 1, y2 >> 1, p, p, 4, 4, b, 4);
        Block4x4Inter(dst, a, b, p);
    }
}

void PredictComponent(const CSlice* slice, const MvInfo* mv, int first, int end, const CodecFrame& output,
                      int component)
{
    const int B = slice->width / 8;
    const bool full = component == 0 || slice->sampling == SAMPLING_444;
    const bool tall = slice->sampling == SAMPLING_422;  // two 4x4 chroma blocks under every luma block
    const Sources s{PlaneOf(slice->last, component), PlaneOf(slice->reference, component),
                    component == 0 ? slice->width : slice->chromaWidth};
    const int p = s.pitch;
    uint16_t* plane = PlaneOf(output, component);
    for (int by = first; by < end; ++by) {
        const MvInfo* row = mv + by * B;
        for (int bx = 0; bx < B; ++bx) {
            const MvInfo& m = row[bx];
            // Edges between a block of mode 1 and one of another mode are not smoothed.
            const bool one = m.mbMode == 1;
            const bool left = bx > 0 && (row[bx - 1].mbMode == 1) == one;
            const bool top = by > 0 && (row[bx - B].mbMode == 1) == one;
            const bool bi = m.twoVectors && m.reference, field = m.twoVectors && !m.reference;
            if (full) {
                const long at = long(8 * by) * p + 8 * bx;
                uint16_t* dst = plane + at;
                PredictFull(s, at, m, dst);
                if (slice->sampling == SAMPLING_444) {
                    // Both edges are decided on the record before this one, the last of the row
                    // above for column 0.
                    if (!(left || top))
                        continue;
                    const MvInfo& before = mv[by * B + bx - 1];
                    if (Diff(before.x1, m.x1) < 2 && Diff(before.x2, m.x2) < 2)
                        continue;
                    if (component == 0) {
                        if (left)
                            ApprFilterVerL(dst, p);
                        continue;
                    }
                    if (left) {
                        ApprFilterVerC(dst, p);
                        ApprFilterVerC(dst + 4 * p, p);
                    }
                    if (top) {
                        ApprFilterHorC(dst, p);
                        ApprFilterHorC(dst + 4, p);
                    }
                } else if (left && (Diff(row[bx - 1].x1, m.x1) >= 2 || (bi && Diff(row[bx - 1].x2, m.x2) >= 2))) {
                    ApprFilterVerL(dst, p);
                }
                continue;
            }
            const int cy = tall ? 8 * by : 4 * by;
            const long at = long(cy) * p + 4 * bx;
            uint16_t* dst = plane + at;
            PredictQuarter(s, at, m, dst);
            if (tall)
                PredictQuarter(s, at + 4 * p, m, dst + 4 * p);
            const int X = field ? (m.x1 + m.x2) / 2 : m.x1;
            const int Y = field ? (m.y1 + m.y2) / 2 : m.y1;
            const bool vertical = left && Diff(row[bx - 1].x1, X) >= 3;
            const bool horizontal = top && Diff(row[bx - B].y1, Y) >= 3;
            // In 4:2:2 the lower block's top edge is the one between the two halves.
            for (int half = 0; half < (tall ? 2 : 1); ++half) {
                uint16_t* q = dst + 4 * half * p;
                if (vertical)
                    ApprFilterVerC(q, p);
                if (horizontal)
                    ApprFilterHorC(q, p);
            }
        }
    }
}

}  // namespace

void ApprConstructPartComp(const CSlice* slice, const MvInfo* records, int first, int end, const CodecFrame* output,
                           int mask)
{
    for (int component = 0; component < 3; ++component)
        if (mask >> component & 1)
            PredictComponent(slice, records, first, end, *output, component);
}

}  // namespace zolt5
