// Block filters with SSE2: each output line of the block is one vector, 8 samples in 16-bit lanes.
#include <emmintrin.h>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"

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

}  // namespace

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
