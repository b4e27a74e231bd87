// Dequantisation and the encoder's quantisation with SSSE3: the products of magnitude and step in
// 32 bits, as the portable forms take them, so the two agree for every input; signs go with one
// sign copy or absolute value.
#include <tmmintrin.h>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/QuantMaps.h"

namespace zolt3 {

namespace {

// Eight 32-bit lanes (two vectors) to their low 16 bits.
inline __m128i Low16(__m128i a, __m128i b)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

// Eight coefficients in sign-magnitude form and their steps: ((m s + 3) >> 3) with the sign, cut
// to 16 bits.
inline __m128i Dequant8(__m128i a, __m128i step)
{
    const __m128i magnitude = _mm_and_si128(a, _mm_set1_epi16(0x7FFF));
    const __m128i lo = _mm_mullo_epi16(magnitude, step), hi = _mm_mulhi_epu16(magnitude, step);
    const __m128i three = _mm_set1_epi32(3);
    __m128i p0 = _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), three), 3);
    __m128i p1 = _mm_srli_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), three), 3);
    // A set bit 15 negates; a zero coefficient gives zero either way.
    return _mm_sign_epi16(Low16(p0, p1), a);
}

// Eight outputs of the quantiser: 0 below the threshold or while 2 m |x| fits 16 bits, else
// (2 m |x| + 0x8000) >> 16 with the sign of x in bit 15.
inline __m128i Quantise8(__m128i x, __m128i multiplier, __m128i threshold)
{
    const __m128i magnitude = _mm_abs_epi16(x);
    const __m128i lo = _mm_mullo_epi16(magnitude, multiplier), hi = _mm_mulhi_epu16(magnitude, multiplier);
    const __m128i round = _mm_set1_epi32(0x8000), zero = _mm_setzero_si128();
    const __m128i c0 = _mm_slli_epi32(_mm_unpacklo_epi16(lo, hi), 1), c1 = _mm_slli_epi32(_mm_unpackhi_epi16(lo, hi), 1);
    const __m128i q0 = _mm_srli_epi32(_mm_add_epi32(c0, round), 16), q1 = _mm_srli_epi32(_mm_add_epi32(c1, round), 16);
    // c fits 16 bits: its upper half is 0.
    const __m128i small = Low16(_mm_cmpeq_epi32(_mm_srli_epi32(c0, 16), zero), _mm_cmpeq_epi32(_mm_srli_epi32(c1, 16), zero));
    const __m128i below = _mm_cmpeq_epi16(_mm_subs_epu16(threshold, magnitude), zero);  // threshold <= magnitude
    __m128i q = _mm_andnot_si128(small, _mm_and_si128(below, Low16(q0, q1)));
    const __m128i sign = _mm_and_si128(_mm_srai_epi16(x, 15), _mm_set1_epi16(int16_t(0x8000)));
    return _mm_or_si128(q, _mm_andnot_si128(_mm_cmpeq_epi16(q, zero), sign));
}

// The extent class of a block by which of its values are not zero.
inline int ExtentClass(const int16_t* block)
{
    const __m128i zero = _mm_setzero_si128();
    uint64_t nonZero = 0;
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        nonZero |= uint64_t(~_mm_movemask_epi8(zeros) & 0xFFFF) << i;
    }
    const uint64_t corner = 0x0F0F0F0F;
    return nonZero & ~corner ? 8 : nonZero & corner & ~uint64_t(1) ? 4 : nonZero ? 1 : 0;
}

}  // namespace

int SSSE3_QuantFilter(const int16_t* in, int16_t* out, const int16_t* multiplier, const uint16_t* threshold)
{
    for (int i = 0; i < 64; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multiplier + i));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Quantise8(x, m, t));
    }
    return ExtentClass(out);
}

int SSSE3_QuantFltMap(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap)
{
    const int r = SSSE3_QuantFilter(in, out, table->multiplier, table->threshold[1]);
    if (r)
        SSE2_UpdateZMap(out, zmap);
    return r;
}

int SSSE3_QuantClnMap(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap)
{
    const int r = SSSE3_QuantFilter(in, out, table->multiplier, table->threshold[0]);
    if (r)
        SSE2_UpdateZMap(out, zmap);
    return r;
}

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
