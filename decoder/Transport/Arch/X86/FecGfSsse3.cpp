// dst ^= coef * src over GF(2^8) with SSSE3: each byte's two nibbles look up their products in
// two 16-entry tables (the products of coef with 0..15 and with 0x00..0xF0), 16 bytes at a time.
#include <tmmintrin.h>

#include "Transport/FecKernels.h"

void FEC_GfMulAdd_SSSE3(uint8_t* dst, const uint8_t* src, uint8_t coef, size_t size)
{
    if (coef == 0)
        return;
    const uint8_t* t = FEC_GfNibbles(coef);
    const __m128i tlo = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i thi = _mm_load_si128(reinterpret_cast<const __m128i*>(t + 16));
    const __m128i nib = _mm_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i l = _mm_and_si128(x, nib);
        __m128i h = _mm_and_si128(_mm_srli_epi64(x, 4), nib);
        __m128i p = _mm_xor_si128(_mm_shuffle_epi8(tlo, l), _mm_shuffle_epi8(thi, h));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(d, p));
    }
    FEC_GfMulAdd_C(dst + i, src + i, coef, size - i);
}
