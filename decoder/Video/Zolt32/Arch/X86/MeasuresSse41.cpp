// The DC-adjusted SAD with SSE4.1: both sums with the packed-SAD instruction against zero, then
// |p + d - b| in 16-bit lanes (no clipping of p + d); the same result as the portable form.
#include <smmintrin.h>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"

namespace zolt3 {

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline int Total(__m128i sums) { return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)); }

}  // namespace

int SSE41_GetDcAdjSAD16x16A(const uint8_t* src, const uint8_t* ref, int stride)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i srcSum = zero, refSum = zero;
    for (int y = 0; y < 16; ++y) {
        srcSum = _mm_add_epi32(srcSum, _mm_sad_epu8(Load(src + y * stride), zero));
        refSum = _mm_add_epi32(refSum, _mm_sad_epu8(Load(ref + 16 * y), zero));
    }
    const __m128i d = _mm_set1_epi16(int16_t((Total(refSum) - Total(srcSum)) >> 8));
    __m128i sum = zero;
    for (int y = 0; y < 16; ++y) {
        const __m128i p = Load(src + y * stride), b = Load(ref + 16 * y);
        const __m128i lo = _mm_sub_epi16(_mm_add_epi16(_mm_cvtepu8_epi16(p), d), _mm_cvtepu8_epi16(b));
        const __m128i hi = _mm_sub_epi16(_mm_add_epi16(_mm_unpackhi_epi8(p, zero), d), _mm_unpackhi_epi8(b, zero));
        // Each lane adds 32 values of at most 510: 16 bits hold it.
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_abs_epi16(lo), _mm_abs_epi16(hi)));
    }
    sum = _mm_madd_epi16(sum, _mm_set1_epi16(1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

}  // namespace zolt3
