// The half-sample phases of the SSE2 fetch and SAD kernels, 8 or 16 samples of a line: the byte
// average (a + b + 1) >> 1 is the rounding of every 8- and 16-wide phase, nested for xy.
#pragma once
#include <emmintrin.h>

#include <cstdint>

namespace zolt3::sse2 {

template <int W>
inline __m128i LoadLine(const uint8_t* p)
{
    if constexpr (W == 8)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    else
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <int W>
inline void StoreLine(uint8_t* p, __m128i v)
{
    if constexpr (W == 8)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// p points at the sample of the line's first output, s is the picture's stride.
template <int W>
struct Copy {
    static __m128i At(const uint8_t* p, int) { return LoadLine<W>(p); }
};
template <int W>
struct HalfX {
    static __m128i At(const uint8_t* p, int) { return _mm_avg_epu8(LoadLine<W>(p - 1), LoadLine<W>(p)); }
};
template <int W>
struct HalfY {
    static __m128i At(const uint8_t* p, int s) { return _mm_avg_epu8(LoadLine<W>(p - s), LoadLine<W>(p)); }
};
template <int W>
struct HalfXY {
    static __m128i At(const uint8_t* p, int s)
    {
        return _mm_avg_epu8(_mm_avg_epu8(LoadLine<W>(p - s - 1), LoadLine<W>(p - s)),
                            _mm_avg_epu8(LoadLine<W>(p - 1), LoadLine<W>(p)));
    }
};

// W x H samples at the phase into dst.
template <int W, int H, template <int> class Rule>
inline void Fetch(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride)
{
    for (int y = 0; y < H; ++y, src += srcStride, dst += dstStride)
        StoreLine<W>(dst, Rule<W>::At(src, srcStride));
}

}  // namespace zolt3::sse2
