// The scaled forward DCT with SSSE3: the portable butterfly in 16-bit lanes, down the columns and
// then along the rows (between two transposes), every constant product rounded to nearest by the
// rounding high multiply. Within 2 of the portable unscaled transform, and with the scale step
// within 1 of the scaled one, for samples in -256..255. The unscaled form streams its output past
// the cache.
#include <tmmintrin.h>

#include "Video/Zolt32/Arch/X86/Transpose.h"
#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/Dct.h"

namespace zolt3 {

const uint16_t (&SSSE3_FDCTScaleAAN)[64] = AAN_FDCT_ScaleTab;

namespace {

inline __m128i Half(__m128i v) { return _mm_srai_epi16(v, 1); }
inline __m128i MulRound(__m128i x, int16_t c) { return _mm_mulhrs_epi16(x, _mm_set1_epi16(c)); }

// One 8-point pass over v[0..7] (each a vector of eight independent lanes), in place.
template <bool RowPass>
inline void Butterfly(__m128i* v)
{
    const __m128i one = _mm_set1_epi16(1);
    const __m128i s07 = Half(_mm_add_epi16(v[0], v[7])), d07 = Half(_mm_sub_epi16(v[0], v[7]));
    const __m128i s16 = Half(_mm_add_epi16(v[1], v[6])), d16 = Half(_mm_sub_epi16(v[1], v[6]));
    const __m128i s25 = Half(_mm_add_epi16(v[2], v[5])), d25 = Half(_mm_sub_epi16(v[2], v[5]));
    const __m128i s34 = Half(_mm_add_epi16(v[3], v[4])), d34 = Half(_mm_sub_epi16(v[3], v[4]));
    const __m128i e0 = Half(_mm_add_epi16(s07, s34)), e1 = Half(_mm_sub_epi16(s07, s34));
    const __m128i f0 = Half(_mm_add_epi16(s16, s25)), f1 = Half(_mm_sub_epi16(s16, s25));
    const __m128i p = _mm_add_epi16(d34, d25), r = _mm_add_epi16(d25, d16), q = _mm_add_epi16(d16, d07);
    const __m128i sum0 = _mm_add_epi16(e0, f0);
    v[0] = Half(RowPass ? _mm_add_epi16(sum0, one) : sum0);
    v[4] = Half(_mm_sub_epi16(e0, f0));
    const __m128i z1 = MulRound(_mm_add_epi16(f1, e1), 23170);
    v[2] = Half(_mm_add_epi16(_mm_add_epi16(z1, e1), one));
    v[6] = Half(_mm_sub_epi16(e1, z1));
    const __m128i z3 = MulRound(r, 23170);
    const __m128i z5 = Half(_mm_sub_epi16(MulRound(p, 30274), MulRound(q, 12540)));
    const __m128i z4 = Half(_mm_add_epi16(MulRound(p, 12540), MulRound(q, 30274)));
    const __m128i k = Half(_mm_add_epi16(d07, z3)), g = Half(_mm_sub_epi16(d07, z3));
    v[1] = Half(_mm_add_epi16(_mm_add_epi16(k, z4), one));
    v[7] = _mm_sub_epi16(k, z4);
    v[5] = Half(_mm_add_epi16(_mm_add_epi16(g, z5), one));
    v[3] = Half(_mm_sub_epi16(g, z5));
}

inline void Base(const int16_t* source, int stride, __m128i* v)
{
    for (int r = 0; r < 8; ++r)
        v[r] = _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + r * stride)), 5);
    Butterfly<false>(v);
    Transpose8x8Words(v);
    Butterfly<true>(v);
    Transpose8x8Words(v);
}

}  // namespace

void SSSE3_AAN_FDCT_BASE_STREAM(const int16_t* source, int stride, int16_t* out)
{
    __m128i v[8];
    Base(source, stride, v);
    if ((reinterpret_cast<uintptr_t>(out) & 15) == 0) {
        for (int r = 0; r < 8; ++r)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 8 * r), v[r]);
        _mm_sfence();
    } else {
        for (int r = 0; r < 8; ++r)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), v[r]);
    }
}

void SSSE3_AAN_FDCT(const int16_t* source, int stride, int16_t* out)
{
    __m128i v[8];
    Base(source, stride, v);
    for (int r = 0; r < 8; ++r) {
        const __m128i scale = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AAN_FDCT_ScaleTab + 8 * r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), _mm_mulhrs_epi16(v[r], scale));
    }
}

}  // namespace zolt3
