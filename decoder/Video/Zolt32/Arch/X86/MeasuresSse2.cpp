// Encoder-side measures with SSE2: sums of absolute differences with the packed-SAD instruction
// on 8 or 16 bytes a line (the phases as the fetch kernels form them), the interlace test, and the
// 16-bit residual, energy and variance kernels with 32-bit sums of squares. They give the portable
// forms' results for every input, except GetVariance: it forms 64 x value - sum in 16 bits, as
// the codec's pixel blocks (values 0..255) allow, and larger values wrap.
#include <emmintrin.h>

#include "Video/Zolt32/Arch/X86/HalfSample.h"
#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/BlockOps.h"

namespace zolt3 {

namespace {

using sse2::Copy;
using sse2::HalfX;
using sse2::HalfXY;
using sse2::HalfY;
using sse2::LoadLine;

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline int Total(__m128i sums) { return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)); }

// A strided picture block at the phase against a packed one.
template <int W, int H, template <int> class Rule>
int Sad(const uint8_t* src, const uint8_t* ref, int stride)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < H; ++y, src += stride, ref += W)
        sum = _mm_add_epi32(sum, _mm_sad_epu8(Rule<W>::At(src, stride), LoadLine<W>(ref)));
    return Total(sum);
}

// Sum of squares of 64 values, exact: each pair of squares fits 32 bits unsigned.
inline int64_t Energy(const int16_t* block)
{
    __m128i sum = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        const __m128i v = Load(block + i);
        const __m128i pairs = _mm_madd_epi16(v, v);
        sum = _mm_add_epi64(sum, _mm_add_epi64(_mm_unpacklo_epi32(pairs, zero), _mm_unpackhi_epi32(pairs, zero)));
    }
    return _mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum));
}

inline void RowDifferences(const RowDifference* rows, int16_t* out, const int16_t* a, const int16_t* b)
{
    for (int o = 0; o < 8; ++o) {
        const int16_t* x = rows[o].block ? b : a;
        Store(out + 8 * o, _mm_sub_epi16(Load(x + 8 * rows[o].first), Load(x + 8 * rows[o].second)));
    }
}

}  // namespace

int SSE2_GetSAD8x8NA(const uint8_t* s, const uint8_t* r, int st) { return Sad<8, 8, Copy>(s, r, st); }
int SSE2_GetSAD8x8_x(const uint8_t* s, const uint8_t* r, int st) { return Sad<8, 8, HalfX>(s, r, st); }
int SSE2_GetSAD8x8_y(const uint8_t* s, const uint8_t* r, int st) { return Sad<8, 8, HalfY>(s, r, st); }
int SSE2_GetSAD8x8xy(const uint8_t* s, const uint8_t* r, int st) { return Sad<8, 8, HalfXY>(s, r, st); }
int SSE2_GetSAD16x16NA(const uint8_t* s, const uint8_t* r, int st) { return Sad<16, 16, Copy>(s, r, st); }
int SSE2_GetSAD16x16_x(const uint8_t* s, const uint8_t* r, int st) { return Sad<16, 16, HalfX>(s, r, st); }
int SSE2_GetSAD16x16_y(const uint8_t* s, const uint8_t* r, int st) { return Sad<16, 16, HalfY>(s, r, st); }
int SSE2_GetSAD16x16xy(const uint8_t* s, const uint8_t* r, int st) { return Sad<16, 16, HalfXY>(s, r, st); }
int SSE2_GetSAD16x8NA(const uint8_t* s, const uint8_t* r, int st) { return Sad<16, 8, Copy>(s, r, st); }
int SSE2_GetSAD16x8_x(const uint8_t* s, const uint8_t* r, int st) { return Sad<16, 8, HalfX>(s, r, st); }
int SSE2_GetSAD16x8_y(const uint8_t* s, const uint8_t* r, int st) { return Sad<16, 8, HalfY>(s, r, st); }
int SSE2_GetSAD16x8xy(const uint8_t* s, const uint8_t* r, int st) { return Sad<16, 8, HalfXY>(s, r, st); }

int SSE2_Get8x8in8x8Error(const uint8_t* a, const uint8_t* b)
{
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16)
        sum = _mm_add_epi32(sum, _mm_sad_epu8(Load(a + i), Load(b + i)));
    return Total(sum);
}

bool SSE2_CheckBlockInterlaced16(const uint8_t* block)
{
    auto row = [block](int r) { return Load(block + 16 * r); };
    __m128i frame = _mm_setzero_si128(), field = _mm_setzero_si128();
    for (int k = 0; k < 16; k += 2)
        frame = _mm_add_epi32(frame, _mm_sad_epu8(row(k), row(k + 1)));
    // Rows two apart in each group of four: 0-2, 1-3, 4-6, 5-7, ...
    for (int g = 0; g < 16; g += 4) {
        field = _mm_add_epi32(field, _mm_sad_epu8(row(g), row(g + 2)));
        field = _mm_add_epi32(field, _mm_sad_epu8(row(g + 1), row(g + 3)));
    }
    return Total(frame) > Total(field);
}

void SSE2_ProgressiveDiff(int16_t* out, const int16_t* a, const int16_t* b)
{
    RowDifferences(kProgressiveRows, out, a, b);
}

void SSE2_InterlacedDiff(int16_t* out, const int16_t* a, const int16_t* b) { RowDifferences(kInterlacedRows, out, a, b); }

void SSE2_Get8x8toShort(const uint8_t* src, int16_t* out, int stride)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y, src += stride, out += 8)
        Store(out, _mm_unpacklo_epi8(LoadLine<8>(src), zero));
}

void SSE2_Get8x8Residual(const int16_t* values, const uint8_t* picture, int16_t* out, int stride)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y, picture += stride, values += 8, out += 8)
        Store(out, _mm_sub_epi16(Load(values), _mm_unpacklo_epi8(LoadLine<8>(picture), zero)));
}

int64_t SSE2_GetMSE64(const int16_t* block) { return Energy(block); }

int64_t SSE2_GetVariance(const int16_t* block)
{
    // Sum of the 64 values, spread over all lanes.
    __m128i s = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8)
        s = _mm_add_epi16(s, Load(block + i));
    s = _mm_add_epi16(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi16(s, _mm_shuffle_epi32(s, 0xB1));
    s = _mm_add_epi16(s, _mm_shufflelo_epi16(_mm_shufflehi_epi16(s, 0xB1), 0xB1));
    // e = 64 value - sum; its square in 32 bits, split into its low 6 bits and the rest.
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi32(63);
    for (int i = 0; i < 64; i += 8) {
        const __m128i e = _mm_sub_epi16(_mm_slli_epi16(Load(block + i), 6), s);
        const __m128i lo = _mm_mullo_epi16(e, e), hi = _mm_mulhi_epi16(e, e);
        const __m128i sq0 = _mm_unpacklo_epi16(lo, hi), sq1 = _mm_unpackhi_epi16(lo, hi);
        low = _mm_add_epi32(low, _mm_add_epi32(_mm_and_si128(sq0, mask), _mm_and_si128(sq1, mask)));
        high = _mm_add_epi32(high, _mm_add_epi32(_mm_srli_epi32(sq0, 6), _mm_srli_epi32(sq1, 6)));
    }
    auto total = [](__m128i v) {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
        return int64_t(uint32_t(_mm_cvtsi128_si32(v)));
    };
    return ((((total(low) + 32) >> 6) + total(high) + 2048) >> 12) + 1;
}

int64_t SSE2_GetVariance8x8toShort(const uint8_t* src, int16_t* out, int stride)
{
    SSE2_Get8x8toShort(src, out, stride);
    return SSE2_GetVariance(out);
}

int64_t SSE2_Get8x8ResidualMSE64(const int16_t* values, const uint8_t* picture, int16_t* out, int stride)
{
    SSE2_Get8x8Residual(values, picture, out, stride);
    return Energy(out);
}

}  // namespace zolt3
