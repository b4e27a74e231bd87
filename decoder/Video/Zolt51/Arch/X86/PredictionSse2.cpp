// Fetches and edge filters on 16-bit samples. The lane average (a + b + 1) >> 1 of 16-bit words is
// the portable avg(); 12-bit pair and quadruple sums fit a 16-bit lane.
#include <emmintrin.h>

#include "Video/Zolt51/Arch/X86/VectorKernels.h"

namespace zolt5 {

namespace {

inline __m128i Load8(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load4(const uint16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint16_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
// Rows p and p + stride, four samples each, in the low and high halves.
inline __m128i Load4x2(const uint16_t* p, int stride) { return _mm_unpacklo_epi64(Load4(p), Load4(p + stride)); }
inline void Store4x2(uint16_t* p, int stride, __m128i v)
{
    Store4(p, v);
    Store4(p + stride, _mm_unpackhi_epi64(v, v));
}

// (t + (t >> 12)) >> 1 of pair sums: ties round up only from 4096.
inline __m128i HalfOfPair(__m128i t) { return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 12)), 1); }

}  // namespace

void SSE2_GetBlock8x8NA_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    for (int r = 0; r < 8; ++r, src += srcStride, dst += dstStride)
        Store8(dst, Load8(src));
}

void SSE2_GetInter8x8_x_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    for (int r = 0; r < 8; ++r, src += srcStride, dst += dstStride)
        Store8(dst, _mm_avg_epu16(Load8(src - 1), Load8(src)));
}

void SSE2_GetInter8x8_y_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    __m128i above = Load8(src - srcStride);
    for (int r = 0; r < 8; ++r, src += srcStride, dst += dstStride) {
        const __m128i row = Load8(src);
        Store8(dst, _mm_avg_epu16(above, row));
        above = row;
    }
}

// Each row's horizontal average serves as the upper one of the next row.
void SSE2_GetInter8x8xy_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    const uint16_t* line = src - srcStride;
    __m128i above = _mm_avg_epu16(Load8(line - 1), Load8(line));
    for (int r = 0; r < 8; ++r, src += srcStride, dst += dstStride) {
        const __m128i row = _mm_avg_epu16(Load8(src - 1), Load8(src));
        Store8(dst, _mm_avg_epu16(row, above));
        above = row;
    }
}

void SSE2_GetBlock4x4NA_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    for (int r = 0; r < 4; r += 2, src += 2 * srcStride, dst += 2 * dstStride)
        Store4x2(dst, dstStride, Load4x2(src, srcStride));
}

void SSE2_GetChroma4x4_x(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    for (int r = 0; r < 4; r += 2, src += 2 * srcStride, dst += 2 * dstStride) {
        const __m128i t = _mm_add_epi16(Load4x2(src - 1, srcStride), Load4x2(src, srcStride));
        Store4x2(dst, dstStride, HalfOfPair(t));
    }
}

void SSE2_GetChroma4x4_y(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    for (int r = 0; r < 4; r += 2, src += 2 * srcStride, dst += 2 * dstStride) {
        const __m128i t = _mm_add_epi16(Load4x2(src - srcStride, srcStride), Load4x2(src, srcStride));
        Store4x2(dst, dstStride, HalfOfPair(t));
    }
}

// (t + (t >> 13) + 1) >> 2 of quadruple sums (at most 16380).
void SSE2_GetChroma4x4xy(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    const __m128i one = _mm_set1_epi16(1);
    for (int r = 0; r < 4; r += 2, src += 2 * srcStride, dst += 2 * dstStride) {
        const uint16_t* above = src - srcStride;
        const __m128i upper = _mm_add_epi16(Load4x2(above - 1, srcStride), Load4x2(above, srcStride));
        const __m128i lower = _mm_add_epi16(Load4x2(src - 1, srcStride), Load4x2(src, srcStride));
        const __m128i t = _mm_add_epi16(upper, lower);
        Store4x2(dst, dstStride, _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 13)), one), 2));
    }
}

// Columns -4..+3 of each row from columns -5..+4; two rows per step.
void SSE2_mFilterVerL_V5(uint16_t* edge, int stride)
{
    for (int r = 0; r < 8; r += 2) {
        uint16_t* a = edge + r * stride - 4;
        uint16_t* b = a + stride;
        const __m128i ma = _mm_avg_epu16(Load8(a), _mm_avg_epu16(Load8(a - 1), Load8(a + 1)));
        const __m128i mb = _mm_avg_epu16(Load8(b), _mm_avg_epu16(Load8(b - 1), Load8(b + 1)));
        Store8(a, ma);
        Store8(b, mb);
    }
}

// Rows -3..+2 of four columns from rows -4..+3, all eight read before any is written.
void SSE2_mFilterHorC_V5(uint16_t* edge, int stride)
{
    uint16_t* top = edge - 4 * stride;
    __m128i v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = Load4(top + k * stride);
    for (int k = 1; k < 7; ++k)
        Store4(top + k * stride, _mm_avg_epu16(v[k], _mm_avg_epu16(v[k - 1], v[k + 1])));
}

}  // namespace zolt5
