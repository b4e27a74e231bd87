// The prefilter's window steps with SSE2: the window sums exact in 32 bits, the gain product as
// the high half of (coefficient x 8) x gain and the overlap-add in saturating 16-bit arithmetic,
// where the portable form widens or wraps. For 8-bit channels nothing there saturates (transform
// coefficients stay below 4096 and only the corner sample, which the channel's source supplies,
// can fill its accumulator), so both forms filter alike.
#include <emmintrin.h>

#include <algorithm>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Prefilter.h"

namespace zolt3 {

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i WeightRow(int r) { return Load(CrossBorder8x8 + 8 * r); }

inline int32_t Total32(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

// The window's coefficients weighed by their gains (the DC stays) and transformed back.
void Filter(int16_t* samples, const int16_t* weights3, int index)
{
    alignas(16) int16_t c[64], gains[64];
    FDCTW(samples, 8, c);
    gains[0] = 0;
    for (int k = 1; k < 64; ++k)
        gains[k] = FilterCrossBorderLDCTChannel_table[weights3[k] + index];
    const int16_t dc = c[0];
    for (int i = 0; i < 64; i += 8) {
        __m128i x = Load(c + i);
        x = _mm_adds_epi16(x, x);
        x = _mm_adds_epi16(x, x);
        x = _mm_adds_epi16(x, x);
        const __m128i t = _mm_mulhi_epi16(x, Load(gains + i));
        // (t + 1) >> 1 without leaving 16 bits.
        Store(c + i, _mm_add_epi16(_mm_srai_epi16(t, 1), _mm_and_si128(t, _mm_set1_epi16(1))));
    }
    c[0] = dc;
    IDCT_NAG(c, samples);
}

}  // namespace

void SSE_FCBLDCT_inner6x6(const uint8_t* source, int stride, int16_t* accumulator, const int16_t* weights3,
                          int accumulatorStride, double s)
{
    alignas(16) int16_t p[64];
    const __m128i zero = _mm_setzero_si128();
    __m128i S = zero, Sw = zero, Sww = zero;
    for (int r = 0; r < 8; ++r) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + r * stride));
        const __m128i v = _mm_unpacklo_epi8(bytes, zero), w = WeightRow(r);
        Store(p + 8 * r, v);
        S = _mm_add_epi32(S, _mm_sad_epu8(bytes, zero));
        Sw = _mm_add_epi32(Sw, _mm_madd_epi16(v, w));
        Sww = _mm_add_epi32(Sww, _mm_madd_epi16(_mm_mullo_epi16(v, w), v));
    }
    const int32_t sum = _mm_cvtsi128_si32(S) + _mm_cvtsi128_si32(_mm_srli_si128(S, 8));
    const int32_t weighted = Total32(Sw), squares = Total32(Sww);
    const int activity = (32 * squares - weighted * sum) / 10368 + int32_t(uint32_t(sum * sum) >> 12);
    const int index = PrefilterIndex(activity, s);
    if (index <= kPrefilterMaxIndex)
        Filter(p, weights3, index);
    for (int r = 0; r < 8; ++r) {
        int16_t* a = accumulator + r * accumulatorStride;
        Store(a, _mm_adds_epi16(Load(a), _mm_mullo_epi16(Load(p + 8 * r), WeightRow(r))));
    }
}

void SSE_FCBLDCT_outer6x6(const uint8_t* source, int stride, int16_t* accumulator, const int16_t* weights3, int width,
                          int height, double s, int x, int y, int /*kind*/)
{
    alignas(16) int16_t p[64];
    int rows[8], columns[8];
    PrefilterGather(source, stride, width, height, x, y, p, rows, columns);
    __m128i S = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r)
        S = _mm_add_epi16(S, Load(p + 8 * r));
    const int32_t sum = Total32(_mm_madd_epi16(S, _mm_set1_epi16(1)));
    const __m128i m = _mm_set1_epi16(int16_t((sum + 32) >> 6));
    __m128i spread = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        const __m128i d = _mm_sub_epi16(m, Load(p + 8 * r));
        spread = _mm_add_epi32(spread, _mm_madd_epi16(_mm_mullo_epi16(d, WeightRow(r)), d));
    }
    const int index = PrefilterIndex((Total32(spread) + 162) / 324, s);
    if (index <= kPrefilterMaxIndex)
        Filter(p, weights3, index);
    // Clamped positions take several samples: one at a time.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            int16_t& a = accumulator[rows[r] * width + columns[c]];
            a = int16_t(std::clamp(a + p[8 * r + c] * CrossBorder8x8[8 * r + c], -32768, 32767));
        }
}

void SSE_FCBLDCT_Convert(const int16_t* accumulator, uint8_t* destination, int n, int multiplier, int addend)
{
    // (addend + 2 acc) multiplier as acc (2 multiplier) + addend multiplier, one multiply-add of
    // the pairs (acc, addend) and (2 multiplier, multiplier).
    const __m128i twice = _mm_set1_epi16(int16_t(2 * multiplier)), plain = _mm_set1_epi16(int16_t(multiplier));
    const __m128i add = _mm_set1_epi16(int16_t(addend));
    int i = 0;
    for (; i + 8 <= n - 1; i += 8) {
        const __m128i a = Load(accumulator + i);
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, add), _mm_unpacklo_epi16(twice, plain));
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, add), _mm_unpackhi_epi16(twice, plain));
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(v, v));
    }
    if (i < n - 1)
        C_FCBLDCT_Convert(accumulator + i, destination + i, n - i, multiplier, addend);
}

int SSE_FilterCrossBorderLDCTChannel(int16_t* accumulator, const uint8_t* source, int sourceStride,
                                     uint8_t* destination, int height, int width, int strength, int chroma)
{
    static constexpr PrefilterParts parts = {SSE_FCBLDCT_inner6x6, SSE_FCBLDCT_outer6x6, SSE_FCBLDCT_Convert};
    return FilterCrossBorderChannel(parts, accumulator, source, sourceStride, destination, height, width, strength,
                                    chroma);
}

}  // namespace zolt3
