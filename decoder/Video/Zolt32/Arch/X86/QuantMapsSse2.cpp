// Encoder-side quantisation maps with SSE2; the same results as the portable forms for every input.
#include <emmintrin.h>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/QuantMaps.h"

namespace zolt3 {

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Unsigned 16-bit minimum from the signed one.
inline __m128i MinU16(__m128i a, __m128i b)
{
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    return _mm_xor_si128(_mm_min_epi16(_mm_xor_si128(a, flip), _mm_xor_si128(b, flip)), flip);
}

}  // namespace

void SSE2_UpdateZMap(const int16_t* block, uint16_t* zmap)
{
    for (int i = 0; i < 64; i += 8)
        Store(zmap + i, _mm_or_si128(Load(zmap + i), Load(block + i)));
}

int SSE2_UpdateZMapBS(const int16_t* block, uint16_t* zmap)
{
    // One bit per coefficient: set where it is not zero.
    const __m128i zero = _mm_setzero_si128();
    uint64_t nonZero = 0;
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = Load(block + i), b = Load(block + i + 8);
        Store(zmap + i, _mm_or_si128(Load(zmap + i), a));
        Store(zmap + i + 8, _mm_or_si128(Load(zmap + i + 8), b));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        nonZero |= uint64_t(~_mm_movemask_epi8(zeros) & 0xFFFF) << i;
    }
    if (!nonZero)
        return 0;
    const int last = 63 - __builtin_clzll(nonZero);
    return last == 0 ? 1 : (last / 8 >= 4 || last % 8 >= 4) ? 8 : 4;
}

void SSE2_PrepareMinVar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, uint16_t* out, int count,
                        int sampling)
{
    const int across = sampling == 2 ? 2 : 1, down = sampling == 0 ? 1 : 2, row = across * count;
    int m = 0;
    // Four macroblocks at a time: their 8 luma values of each row are one vector.
    const __m128i pairs = _mm_set1_epi32(0xFFFF);
    for (; m + 4 <= count; m += 4) {
        const __m128i l = MinU16(Load(luma + 2 * m), Load(luma + 2 * count + 2 * m));
        // Per pair of neighbours the lesser, as 32-bit lanes (the upper half of each lane is 0).
        __m128i v = MinU16(_mm_and_si128(l, pairs), _mm_srli_epi32(l, 16));
        for (int y = 0; y < down; ++y) {
            const uint16_t* b = cb + y * row + across * m;
            const uint16_t* r = cr + y * row + across * m;
            if (across == 2) {
                const __m128i c = MinU16(Load(b), Load(r));
                v = MinU16(v, MinU16(_mm_and_si128(c, pairs), _mm_srli_epi32(c, 16)));
            } else {
                const __m128i c = MinU16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r)));
                v = MinU16(v, _mm_unpacklo_epi16(c, _mm_setzero_si128()));
            }
        }
        // The four results, one per 32-bit lane, down to 16 bits.
        v = _mm_shufflelo_epi16(_mm_shufflehi_epi16(v, 0x08), 0x08);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + m), _mm_unpacklo_epi32(v, _mm_unpackhi_epi64(v, v)));
    }
    for (; m < count; ++m)
        out[m] = MacroblockMinVar(luma, cb, cr, count, sampling, m);
}

void SSE2_FindQIndexLine(const uint16_t* in, uint8_t* out, int count, int low, int high)
{
    const __m128i lo = _mm_set1_epi16(int16_t(low)), hi = _mm_set1_epi16(int16_t(high));
    const __m128i over14 = _mm_set1_epi16(14), upTo22 = _mm_set1_epi16(23), fourteen = _mm_set1_epi16(14);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // (v - 64) >> 7 in 32 bits is the same as in 17-bit arithmetic: shift the difference
        // of the 16-bit halves.
        const __m128i v = Load(in + i);
        const __m128i below = _mm_srai_epi16(_mm_sub_epi16(_mm_srli_epi16(v, 1), _mm_set1_epi16(32)), 6);
        const __m128i middle = _mm_and_si128(_mm_cmpgt_epi16(below, over14), _mm_cmpgt_epi16(upTo22, below));
        __m128i q = _mm_or_si128(_mm_and_si128(middle, fourteen), _mm_andnot_si128(middle, below));
        q = _mm_min_epi16(_mm_max_epi16(q, lo), hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(q, q));
    }
    if (i < count)
        C_FindQIndexLine(in + i, out + i, count - i, low, high);
}

}  // namespace zolt3
