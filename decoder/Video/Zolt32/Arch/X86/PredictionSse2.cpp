// Prediction kernels with SSE2: an 8-sample line is one 64-bit half (16 samples one vector), and the
// byte average of SSE2, (a + b + 1) >> 1, is the rounding of every 8- and 16-wide fetch. The approximation filters run their
// recursive chain with one 16-bit lane per line (vertical edge, after a transpose) or per column
// (horizontal edge).
#include <emmintrin.h>

#include <cstring>

#include "Video/Zolt32/Arch/X86/HalfSample.h"
#include "Video/Zolt32/Arch/X86/Transpose.h"
#include "Video/Zolt32/Arch/X86/VectorKernels.h"

namespace zolt3 {

namespace {

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load4(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline void Store4(uint8_t* p, __m128i v)
{
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}

// One step of the chain: (previous + 2 q + next + 1) >> 2 in 16-bit lanes.
inline __m128i Step(__m128i previous, __m128i q, __m128i next)
{
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(previous, next), _mm_add_epi16(q, q));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(1)), 2);
}

}  // namespace

using sse2::Copy;
using sse2::Fetch;
using sse2::HalfX;
using sse2::HalfXY;
using sse2::HalfY;

void SSE2_GetBlock8x8NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 8, Copy>(s, d, ss, ds); }
void SSE2_GetBlock8x4NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 4, Copy>(s, d, ss, ds); }
void SSE2_GetBlock8x16NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 16, Copy>(s, d, ss, ds); }
void SSE2_GetInter8x8_x(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 8, HalfX>(s, d, ss, ds); }
void SSE2_GetInter8x4_x(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 4, HalfX>(s, d, ss, ds); }
void SSE2_GetInter8x8_y(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 8, HalfY>(s, d, ss, ds); }
void SSE2_GetInter8x4_y(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 4, HalfY>(s, d, ss, ds); }
void SSE2_GetInter8x8xy(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 8, HalfXY>(s, d, ss, ds); }
void SSE2_GetInter8x4xy(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 4, HalfXY>(s, d, ss, ds); }
void SSE2_GetBlock16x16NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<16, 16, Copy>(s, d, ss, ds); }
void SSE2_GetInter16x16_x(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<16, 16, HalfX>(s, d, ss, ds); }
void SSE2_GetInter16x16_y(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<16, 16, HalfY>(s, d, ss, ds); }
void SSE2_GetInter16x16xy(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<16, 16, HalfXY>(s, d, ss, ds); }

void SSE2_Block8x8Inter(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride)
{
    for (int y = 0; y < 8; ++y, dst += dstStride, a += 8, b += 8)
        Store8(dst, _mm_avg_epu8(Load8(a), Load8(b)));
}

void SSE2_mFilterVerL(uint8_t* pixels, int stride)
{
    // The ten samples q[-5..4] of every line: bytes 0..7 in one vector, 8 and 9 in another.
    __m128i left[8], right[8];
    for (int y = 0; y < 8; ++y) {
        const uint8_t* p = pixels + y * stride;
        left[y] = Load8(p - 5);
        right[y] = _mm_srli_si128(Load8(p - 3), 6);
    }
    // Column k (q[k - 5]) of all eight lines, one 16-bit lane per line.
    const __m128i zero = _mm_setzero_si128();
    __m128i pairs[4], last[4], col[10];
    Transpose8x8(left, pairs);
    Transpose8x8(right, last);
    for (int i = 0; i < 4; ++i) {
        col[2 * i] = _mm_unpacklo_epi8(pairs[i], zero);
        col[2 * i + 1] = _mm_unpackhi_epi8(pairs[i], zero);
    }
    col[8] = _mm_unpacklo_epi8(last[0], zero);
    col[9] = _mm_unpackhi_epi8(last[0], zero);
    // The chain over q[-4..3], each from the one just filtered.
    __m128i n[8];
    n[0] = Step(col[0], col[1], col[2]);
    for (int k = 1; k < 8; ++k)
        n[k] = Step(n[k - 1], col[k + 1], col[k + 2]);
    // Back to lines.
    __m128i out[8], lines[4];
    for (int k = 0; k < 8; k += 2) {
        out[k] = _mm_packus_epi16(n[k], n[k + 1]);
        out[k + 1] = _mm_srli_si128(out[k], 8);
    }
    Transpose8x8(out, lines);
    for (int i = 0; i < 4; ++i) {
        Store8(pixels + 2 * i * stride - 4, lines[i]);
        Store8(pixels + (2 * i + 1) * stride - 4, _mm_srli_si128(lines[i], 8));
    }
}

void SSE2_mFilterHorC(uint8_t* pixels, int stride)
{
    // Lines -4..3 of the four columns, one 16-bit lane per column.
    const __m128i zero = _mm_setzero_si128();
    __m128i q[8];
    for (int k = 0; k < 8; ++k)
        q[k] = _mm_unpacklo_epi8(Load4(pixels + (k - 4) * stride), zero);
    __m128i n = q[0];
    for (int k = 1; k < 7; ++k) {
        n = Step(n, q[k], q[k + 1]);
        Store4(pixels + (k - 4) * stride, _mm_packus_epi16(n, n));
    }
}

}  // namespace zolt3
