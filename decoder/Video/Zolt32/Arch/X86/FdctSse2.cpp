// The accurate forward DCT with SSE2, directly in orthonormal scale: a column pass on all eight
// columns at once in 16-bit lanes with tangent multipliers, then per row four pairwise
// multiply-adds on the inverse's constant sets. A different algorithm from the portable scaled
// butterfly: each coefficient within 1 of it for samples in -256..255.
#include <emmintrin.h>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/Dct.h"

namespace zolt3 {

namespace {

// Per constant set, the pairs for (s07 s16), (s25 s34) giving Y0 Y2 Y4 Y6, and for (d07 d16),
// (d25 d34) giving Y1 Y3 Y5 Y7.
struct ForwardRowTable {
    alignas(16) int16_t evenA[8], evenB[8], oddA[8], oddB[8];
};

constexpr ForwardRowTable MakeForwardRowTable(const int32_t (&k)[7])
{
    const int16_t C4 = int16_t(k[0]), C2 = int16_t(k[1]), C6 = int16_t(k[2]), C1 = int16_t(k[3]);
    const int16_t C3 = int16_t(k[4]), C5 = int16_t(k[5]), C7 = int16_t(k[6]);
    auto n = [](int16_t c) { return int16_t(-c); };
    return ForwardRowTable{{C4, C4, C2, C6, C4, n(C4), C6, n(C2)},
                           {C4, C4, n(C6), n(C2), n(C4), C4, C2, n(C6)},
                           {C1, C3, C3, n(C7), C5, n(C1), C7, n(C5)},
                           {C5, C7, n(C1), n(C5), C7, C3, C3, n(C1)}};
}

constexpr ForwardRowTable kForwardRows[4] = {
    MakeForwardRowTable(IDCT_RowConstants[0]), MakeForwardRowTable(IDCT_RowConstants[1]),
    MakeForwardRowTable(IDCT_RowConstants[2]), MakeForwardRowTable(IDCT_RowConstants[3])};

inline __m128i MulHigh(__m128i x, int16_t c) { return _mm_mulhi_epi16(x, _mm_set1_epi16(c)); }

}  // namespace

void SSE2_IEEE_fdct(const int16_t* source, int stride, int16_t* out)
{
    __m128i x[8];
    for (int r = 0; r < 8; ++r)
        x[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + r * stride));
    const __m128i one = _mm_set1_epi16(1);
    const __m128i ta = _mm_slli_epi16(_mm_sub_epi16(x[1], x[6]), 4), tb = _mm_slli_epi16(_mm_add_epi16(x[1], x[6]), 3);
    const __m128i tc = _mm_slli_epi16(_mm_add_epi16(x[2], x[5]), 3), td = _mm_slli_epi16(_mm_sub_epi16(x[2], x[5]), 4);
    const __m128i tg = _mm_slli_epi16(_mm_add_epi16(x[0], x[7]), 3), th = _mm_slli_epi16(_mm_sub_epi16(x[0], x[7]), 3);
    const __m128i ti = _mm_slli_epi16(_mm_add_epi16(x[3], x[4]), 3), tj = _mm_slli_epi16(_mm_sub_epi16(x[3], x[4]), 3);
    const __m128i te = _mm_or_si128(MulHigh(_mm_add_epi16(td, ta), 23170), one);
    const __m128i tf = MulHigh(_mm_sub_epi16(ta, td), 23170);
    const __m128i tk = _mm_add_epi16(tg, ti), tl = _mm_sub_epi16(tg, ti);
    const __m128i tm = _mm_add_epi16(th, te), tn = _mm_sub_epi16(th, te);
    const __m128i tu = _mm_add_epi16(tb, tc), tp = _mm_sub_epi16(tb, tc);
    const __m128i tq = _mm_add_epi16(tj, tf), ts = _mm_sub_epi16(tj, tf);
    __m128i c[8];
    c[0] = _mm_add_epi16(tk, tu);
    c[4] = _mm_sub_epi16(tk, tu);
    c[1] = _mm_or_si128(_mm_add_epi16(MulHigh(tq, 13036), tm), one);
    c[7] = _mm_sub_epi16(MulHigh(tm, 13036), tq);
    c[2] = _mm_or_si128(_mm_add_epi16(MulHigh(tp, 27146), tl), one);
    c[6] = _mm_or_si128(_mm_sub_epi16(MulHigh(tl, 27146), tp), one);
    c[3] = _mm_sub_epi16(tn, _mm_add_epi16(MulHigh(ts, -21746), ts));
    c[5] = _mm_add_epi16(_mm_add_epi16(ts, tn), MulHigh(tn, -21746));

    const __m128i round = _mm_set1_epi32(524288);
    for (int r = 0; r < 8; ++r) {
        const ForwardRowTable& k = kForwardRows[IDCT_SetOfRow[r]];
        const __m128i* t = reinterpret_cast<const __m128i*>(&k);
        // x7 .. x0, then the sums and differences of mirrored pairs in lanes 0..3.
        const __m128i mirrored = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(c[r], 0x1B), 0xB1), 0xB1);
        const __m128i s = _mm_add_epi16(c[r], mirrored), d = _mm_sub_epi16(c[r], mirrored);
        __m128i even = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(s, 0x00), t[0]), _mm_madd_epi16(_mm_shuffle_epi32(s, 0x55), t[1]));
        __m128i odd = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(d, 0x00), t[2]), _mm_madd_epi16(_mm_shuffle_epi32(d, 0x55), t[3]));
        even = _mm_srai_epi32(_mm_add_epi32(even, round), 20);
        odd = _mm_srai_epi32(_mm_add_epi32(odd, round), 20);
        // Y0 Y2 Y4 Y6 Y1 Y3 Y5 Y7, interleaved back into order.
        const __m128i y = _mm_packs_epi32(even, odd);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), _mm_unpacklo_epi16(y, _mm_unpackhi_epi64(y, y)));
    }
}

}  // namespace zolt3
