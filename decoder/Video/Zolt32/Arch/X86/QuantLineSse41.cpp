// The quantiser line with SSE4.1: each quotient in single precision from a refined reciprocal,
// then put right by one integer step either way, so it equals the portable form's integer
// division for the documented ranges (a and b up to 255).
#include <smmintrin.h>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/QuantMaps.h"

namespace zolt3 {

void SSE41_GetQuantLine(const uint16_t* in, uint16_t* out, int count, int a, int b)
{
    const __m128i threshold = _mm_set1_epi32(82), fifteen = _mm_set1_epi32(15);
    const __m128i below = _mm_set1_epi32(10 * a + 10), above = _mm_set1_epi32(a), scale = _mm_set1_epi32(32 * b);
    const __m128i base = _mm_set1_epi32(17 * a), ten = _mm_set1_epi32(10), one = _mm_set1_epi32(1);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
        const __m128i small = _mm_cmplt_epi32(v, threshold);
        const __m128i first = _mm_blendv_epi8(_mm_add_epi32(above, _mm_add_epi32(v, v)),
                                              _mm_add_epi32(_mm_mullo_epi32(v, fifteen), below), small);
        const __m128i num = _mm_mullo_epi32(first, scale);
        const __m128i den = _mm_add_epi32(base, _mm_mullo_epi32(v, ten));
        const __m128 fden = _mm_cvtepi32_ps(den);
        __m128 r = _mm_rcp_ps(fden);
        r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(r, r), fden));  // one Newton step
        __m128i q = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(num), r));
        // q den must not pass num, and (q + 1) den must.
        q = _mm_add_epi32(q, _mm_cmpgt_epi32(_mm_mullo_epi32(q, den), num));
        q = _mm_add_epi32(q, _mm_andnot_si128(_mm_cmpgt_epi32(_mm_mullo_epi32(q, den), _mm_sub_epi32(num, den)), one));
        q = _mm_andnot_si128(_mm_cmpeq_epi32(den, zero), q);
        // The low 16 bits, as the portable form keeps them.
        q = _mm_and_si128(q, _mm_set1_epi32(0xFFFF));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi32(q, q));
    }
    if (i < count)
        C_GetQuantLine(in + i, out + i, count - i, a, b);
}

}  // namespace zolt3
