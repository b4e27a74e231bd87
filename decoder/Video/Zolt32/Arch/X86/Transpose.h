// Byte transposes of the SSE2 kernels that work across vertical edges.
#pragma once
#include <emmintrin.h>

namespace zolt3 {

// The last two steps of a byte transpose: pairs[k], rows 2k and 2k + 1 interleaved byte by byte,
// into four vectors of two columns of 8 each (column 2i low, 2i + 1 high in out[i]).
inline void ColumnsFromRowPairs(const __m128i* pairs, __m128i* out)
{
    const __m128i b0 = _mm_unpacklo_epi16(pairs[0], pairs[1]), b1 = _mm_unpackhi_epi16(pairs[0], pairs[1]);
    const __m128i b2 = _mm_unpacklo_epi16(pairs[2], pairs[3]), b3 = _mm_unpackhi_epi16(pairs[2], pairs[3]);
    out[0] = _mm_unpacklo_epi32(b0, b2);
    out[1] = _mm_unpackhi_epi32(b0, b2);
    out[2] = _mm_unpacklo_epi32(b1, b3);
    out[3] = _mm_unpackhi_epi32(b1, b3);
}

// 8x8 bytes: in[k] holds row k in its low 8 bytes; out[i] gets column 2i in its low 8 bytes and
// column 2i + 1 in its high 8 bytes.
inline void Transpose8x8(const __m128i* in, __m128i* out)
{
    const __m128i pairs[4] = {_mm_unpacklo_epi8(in[0], in[1]), _mm_unpacklo_epi8(in[2], in[3]),
                              _mm_unpacklo_epi8(in[4], in[5]), _mm_unpacklo_epi8(in[6], in[7])};
    ColumnsFromRowPairs(pairs, out);
}

// 8 rows of 16 bytes into 16 columns of 8: out[i] gets column 2i in its low 8 bytes and column
// 2i + 1 in its high 8 bytes.
inline void Transpose8x16(const __m128i* in, __m128i* out)
{
    __m128i lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        lo[k] = _mm_unpacklo_epi8(in[2 * k], in[2 * k + 1]);
        hi[k] = _mm_unpackhi_epi8(in[2 * k], in[2 * k + 1]);
    }
    ColumnsFromRowPairs(lo, out);
    ColumnsFromRowPairs(hi, out + 4);
}

}  // namespace zolt3

namespace zolt3 {

// 8x8 16-bit values in place: row k of the block in v[k] becomes column k.
inline void Transpose8x8Words(__m128i* v)
{
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace zolt3
