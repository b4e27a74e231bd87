// Block filters with SSE2. The ringing filter takes each output line of the block as one vector,
// 8 samples in 16-bit lanes; the edge filters take the 8 lines (or columns) across an edge as the
// 8 lanes, one vector per position from p5 to q5, evaluate every decision of the portable form
// for all of them with masks and merge the outcomes.
#include <emmintrin.h>

#include "Video/Zolt32/Arch/X86/Transpose.h"
#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/BlockFilter.h"

namespace zolt3 {

namespace {

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One row of the neighbourhood seen from the 8 block columns: the samples at the left of, at and at
// the right of each column, their marks (all ones where the sample is >= g) and their [1 2 1] sum.
struct NeighbourRow {
    __m128i centre;    // 8 samples, 16-bit
    __m128i allMarks;  // the three marks ANDed, bytes
    __m128i anyMarks;  // ORed
    __m128i sum;       // left + 2 centre + right, 16-bit

    NeighbourRow(const uint8_t* row, __m128i g)
    {
        const __m128i l = Load8(row), c = Load8(row + 1), r = Load8(row + 2);
        const __m128i ml = _mm_cmpeq_epi8(_mm_max_epu8(l, g), l);
        const __m128i mc = _mm_cmpeq_epi8(_mm_max_epu8(c, g), c);
        const __m128i mr = _mm_cmpeq_epi8(_mm_max_epu8(r, g), r);
        allMarks = _mm_and_si128(_mm_and_si128(ml, mc), mr);
        anyMarks = _mm_or_si128(_mm_or_si128(ml, mc), mr);
        const __m128i zero = _mm_setzero_si128();
        centre = _mm_unpacklo_epi8(c, zero);
        sum = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero)),
                            _mm_add_epi16(centre, centre));
    }
};

// The 8 lines across one edge: p[k] = p_k and q[k] = q_k, 16-bit lanes.
struct EdgeLines {
    __m128i p[6], q[6];
};

inline __m128i AbsDiff(__m128i x, __m128i y) { return _mm_or_si128(_mm_subs_epu16(x, y), _mm_subs_epu16(y, x)); }
inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i Clamp(__m128i v, __m128i lo, __m128i hi) { return _mm_min_epi16(_mm_max_epi16(v, lo), hi); }

// How far one side stays flat: the first k from 2 on with |x0 - x_k| > beta, or reach.
inline __m128i Reach(const __m128i* x, __m128i beta, int reach)
{
    __m128i flat = _mm_set1_epi16(-1), k = _mm_set1_epi16(2);
    for (int j = 2; j < reach; ++j) {
        flat = _mm_andnot_si128(_mm_cmpgt_epi16(AbsDiff(x[0], x[j]), beta), flat);
        k = _mm_sub_epi16(k, flat);
    }
    return k;
}

// (26 (a) + 25 (b) + 64) >> 7; every sum stays below 32768.
inline __m128i Smooth(__m128i a26, __m128i b25)
{
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(a26, _mm_set1_epi16(26)), _mm_mullo_epi16(b25, _mm_set1_epi16(25)));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(64)), 7);
}

// Filters the lines in place; false when every line is skipped and nothing changes.
bool FilterEdgeLines(EdgeLines& e, int a, int outer)
{
    const __m128i beta = _mm_set1_epi16(int16_t(BETA_TABLE[2 * a]));
    const __m128i clip = _mm_set1_epi16(CLIP_TBL[64 + 2 * a]);
    __m128i* p = e.p;
    __m128i* q = e.q;
    const __m128i skip = _mm_or_si128(_mm_cmpgt_epi16(AbsDiff(q[0], q[1]), beta), _mm_cmpgt_epi16(AbsDiff(p[0], p[1]), beta));
    if (_mm_movemask_epi8(skip) == 0xFFFF)
        return false;
    __m128i delta = _mm_sub_epi16(_mm_slli_epi16(_mm_sub_epi16(q[0], p[0]), 2), _mm_sub_epi16(q[1], p[1]));
    delta = _mm_srai_epi16(_mm_add_epi16(delta, _mm_set1_epi16(4)), 3);
    const int reach = a >= 12 ? 11 - (a >> 1) : 6;
    const __m128i l = Reach(q, beta, reach), m = Reach(p, beta, reach);
    const __m128i limit = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(clip, clip), _mm_add_epi16(l, m)), 1);
    delta = Clamp(delta, _mm_sub_epi16(_mm_setzero_si128(), limit), limit);
    // Packing clamps p0 + delta and q0 - delta to 0..255.
    __m128i p0 = _mm_add_epi16(p[0], delta), q0 = _mm_sub_epi16(q[0], delta);
    if (a < 12) {
        // Beside the edge, p1 and q1 follow their neighbours on a side that is flat to the end.
        const __m128i six = _mm_set1_epi16(6), lowClip = _mm_sub_epi16(_mm_setzero_si128(), clip);
        const __m128i pFlat = _mm_cmpeq_epi16(m, six), qFlat = _mm_cmpeq_epi16(l, six);
        const __m128i pBend = _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p[0], p[2]), _mm_add_epi16(p[1], p[1])), 1);
        const __m128i qBend = _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q[0], q[2]), _mm_add_epi16(q[1], q[1])), 1);
        __m128i p1 = Select(pFlat, _mm_add_epi16(p[1], Clamp(pBend, lowClip, clip)), p[1]);
        __m128i q1 = Select(qFlat, _mm_add_epi16(q[1], Clamp(qBend, lowClip, clip)), q[1]);
        // Both sides flat and a moderate step: the strong low-pass.
        const __m128i step = AbsDiff(p[0], q[0]);
        const __m128i strong = _mm_and_si128(
            _mm_and_si128(pFlat, qFlat),
            _mm_and_si128(_mm_cmpgt_epi16(step, _mm_set1_epi16(1)), _mm_cmpgt_epi16(_mm_set1_epi16(int16_t(3 * a)), step)));
        if (_mm_movemask_epi8(strong)) {
            const __m128i sp0 = Smooth(_mm_add_epi16(_mm_add_epi16(p[0], q[0]), p[1]), _mm_add_epi16(p[2], q[1]));
            const __m128i sp1 = Smooth(_mm_add_epi16(_mm_add_epi16(sp0, p[1]), p[2]), _mm_add_epi16(q[0], p[3]));
            const __m128i sq0 = Smooth(_mm_add_epi16(_mm_add_epi16(p[0], q[0]), q[1]), _mm_add_epi16(p[1], q[2]));
            const __m128i sq1 = Smooth(_mm_add_epi16(_mm_add_epi16(sq0, q[1]), q[2]), _mm_add_epi16(p[0], q[3]));
            if (outer) {
                const __m128i sp2 = Smooth(_mm_add_epi16(_mm_add_epi16(sp1, p[2]), p[3]), _mm_add_epi16(sp0, p[2]));
                const __m128i sq2 = Smooth(_mm_add_epi16(_mm_add_epi16(sq1, q[2]), q[3]), _mm_add_epi16(sq0, q[2]));
                const __m128i s = _mm_andnot_si128(skip, strong);
                p[2] = Select(s, sp2, p[2]);
                q[2] = Select(s, sq2, q[2]);
            }
            p0 = Select(strong, sp0, p0);
            q0 = Select(strong, sq0, q0);
            p1 = Select(strong, sp1, p1);
            q1 = Select(strong, sq1, q1);
        }
        p[1] = Select(skip, p[1], p1);
        q[1] = Select(skip, q[1], q1);
    }
    p[0] = Select(skip, p[0], p0);
    q[0] = Select(skip, q[0], q0);
    return true;
}

inline __m128i Widen(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i WidenHigh(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

}  // namespace

void SSE2_FilterHoriz(uint8_t* pixels, int stride, int a, int, int, int outer)
{
    EdgeLines e;
    for (int k = 0; k < 6; ++k) {
        e.p[k] = Widen(Load8(pixels - (k + 1) * stride));
        e.q[k] = Widen(Load8(pixels + k * stride));
    }
    if (!FilterEdgeLines(e, a, outer))
        return;
    // Lines the filter left alone are written back unchanged.
    const int rows = a >= 12 ? 1 : outer ? 3 : 2;
    for (int k = 0; k < rows; ++k) {
        Store8(pixels - (k + 1) * stride, _mm_packus_epi16(e.p[k], e.p[k]));
        Store8(pixels + k * stride, _mm_packus_epi16(e.q[k], e.q[k]));
    }
}

void SSE2_FilterVert(uint8_t* pixels, int stride, int a, int, int, int outer)
{
    // Samples x[-8..7] of the 8 lines; positions p5..q5 are columns 2..13.
    __m128i rows[8], cols[8];
    for (int y = 0; y < 8; ++y)
        rows[y] = Load16(pixels + y * stride - 8);
    Transpose8x16(rows, cols);
    EdgeLines e;
    for (int k = 0; k < 6; ++k) {
        const int left = 7 - k, right = 8 + k;  // column of p_k and of q_k
        e.p[k] = left & 1 ? WidenHigh(cols[left >> 1]) : Widen(cols[left >> 1]);
        e.q[k] = right & 1 ? WidenHigh(cols[right >> 1]) : Widen(cols[right >> 1]);
    }
    if (!FilterEdgeLines(e, a, outer))
        return;
    // Columns 4..11 (p3..q3) back into the 8 lines, the unchanged ones as they were.
    const __m128i pairs[4] = {_mm_packus_epi16(e.p[3], e.p[2]), _mm_packus_epi16(e.p[1], e.p[0]),
                              _mm_packus_epi16(e.q[0], e.q[1]), _mm_packus_epi16(e.q[2], e.q[3])};
    __m128i in[8], out[4];
    for (int i = 0; i < 4; ++i) {
        in[2 * i] = pairs[i];
        in[2 * i + 1] = _mm_srli_si128(pairs[i], 8);
    }
    Transpose8x8(in, out);
    for (int i = 0; i < 4; ++i) {
        Store8(pixels + 2 * i * stride - 4, out[i]);
        Store8(pixels + (2 * i + 1) * stride - 4, _mm_srli_si128(out[i], 8));
    }
}

void SSE2_FilterDemosquito(const uint8_t* nb, int threshold, uint8_t* pixels, int stride)
{
    // Extremes of the 100 samples: six full vectors and one that overlaps the last of them.
    __m128i mx = Load16(nb + 84), mn = mx;
    for (int i = 0; i < 96; i += 16) {
        const __m128i v = Load16(nb + i);
        mx = _mm_max_epu8(mx, v);
        mn = _mm_min_epu8(mn, v);
    }
    mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 8));
    mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 8));
    mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 4));
    mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 4));
    mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 2));
    mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 2));
    mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 1));
    mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 1));
    const int hi = _mm_cvtsi128_si32(mx) & 255, lo = _mm_cvtsi128_si32(mn) & 255;
    if (hi - lo < threshold)
        return;

    const __m128i g = _mm_set1_epi8(char((hi + lo + 1) >> 1));
    const __m128i reach = _mm_set1_epi16(int16_t(threshold >> 2));
    const __m128i seven = _mm_set1_epi16(7);
    NeighbourRow up(nb, g), mid(nb + 10, g);
    for (int i = 0; i < 8; ++i) {
        const NeighbourRow down(nb + 10 * (i + 2), g);
        // Windows with nine equal marks are smoothed, the others keep their sample.
        const __m128i all = _mm_and_si128(_mm_and_si128(up.allMarks, mid.allMarks), down.allMarks);
        const __m128i any = _mm_or_si128(_mm_or_si128(up.anyMarks, mid.anyMarks), down.anyMarks);
        const __m128i none = _mm_cmpeq_epi8(any, _mm_setzero_si128());
        const __m128i smooth = _mm_unpacklo_epi8(_mm_or_si128(all, none), _mm_or_si128(all, none));
        if (_mm_movemask_epi8(smooth)) {
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(up.sum, down.sum), _mm_add_epi16(mid.sum, mid.sum));
            __m128i s = _mm_srai_epi16(_mm_add_epi16(sum, seven), 4);
            s = _mm_max_epi16(s, _mm_sub_epi16(mid.centre, reach));
            s = _mm_min_epi16(s, _mm_add_epi16(mid.centre, reach));
            uint8_t* out = pixels + i * stride;
            const __m128i kept = _mm_unpacklo_epi8(Load8(out), _mm_setzero_si128());
            const __m128i merged = _mm_or_si128(_mm_and_si128(smooth, s), _mm_andnot_si128(smooth, kept));
            Store8(out, _mm_packus_epi16(merged, merged));
        }
        up = mid;
        mid = down;
    }
}

}  // namespace zolt3
