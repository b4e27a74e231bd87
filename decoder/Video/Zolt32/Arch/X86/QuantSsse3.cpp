// Dequantisation with SSSE3: the products of magnitude and step in 32 bits, as the portable
// form takes them, so the two agree for every input; the sign is put back with one sign copy.
#include <tmmintrin.h>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"

namespace zolt3 {

namespace {

// Eight coefficients in sign-magnitude form and their steps: ((m s + 3) >> 3) with the sign, cut
// to 16 bits.
inline __m128i Dequant8(__m128i a, __m128i step)
{
    const __m128i magnitude = _mm_and_si128(a, _mm_set1_epi16(0x7FFF));
    const __m128i lo = _mm_mullo_epi16(magnitude, step), hi = _mm_mulhi_epu16(magnitude, step);
    const __m128i three = _mm_set1_epi32(3);
    __m128i p0 = _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), three), 3);
    __m128i p1 = _mm_srli_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), three), 3);
    // The low 16 bits of each, as the packing keeps values that already fit.
    p0 = _mm_srai_epi32(_mm_slli_epi32(p0, 16), 16);
    p1 = _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16);
    // A set bit 15 negates; a zero coefficient gives zero either way.
    return _mm_sign_epi16(_mm_packs_epi32(p0, p1), a);
}

}  // namespace

void SSSE3_DequantFull(const int16_t* coefficients, const uint16_t* matrix, int16_t* out)
{
    for (int i = 0; i < 64; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(matrix + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Dequant8(a, s));
    }
}

void SSSE3_DequantShort(const int16_t* coefficients, const uint16_t* matrix, int16_t* out)
{
    // Two rows' first four values per vector; only those are written.
    for (int r = 0; r < 4; r += 2) {
        auto pair = [r](const void* base) {
            const int16_t* p = static_cast<const int16_t*>(base) + 8 * r;
            return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)));
        };
        const __m128i v = Dequant8(pair(coefficients), pair(matrix));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * r), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * r + 8), _mm_srli_si128(v, 8));
    }
}

}  // namespace zolt3
