// The luma and chroma approximation filters with SSE's integer extensions on the 64-bit registers:
// four lines (vertical edge) or four columns (horizontal edge) in 16-bit lanes run the recursive
// [1 2 1] chain of the portable forms. Kept for processors with SSE alone; the SSE2 forms replace
// them. The register file is cleared for floating point before returning.
#include <xmmintrin.h>

#include <cstring>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"

namespace zolt3 {

namespace {

// (previous + 2 q + next + 1) >> 2 in 16-bit lanes.
inline __m64 Step(__m64 previous, __m64 q, __m64 next)
{
    const __m64 sum = _mm_add_pi16(_mm_add_pi16(previous, next), _mm_add_pi16(q, q));
    return _mm_srli_pi16(_mm_add_pi16(sum, _mm_set1_pi16(1)), 2);
}

inline __m64 Widen4(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_pi8(_mm_cvtsi32_si64(v), _mm_setzero_si64());
}

inline void Narrow4(uint8_t* p, __m64 v)
{
    const int32_t x = _mm_cvtsi64_si32(_mm_packs_pu16(v, v));
    std::memcpy(p, &x, 4);
}

// Sample k of four lines, one lane each.
inline __m64 Column(const uint8_t* p, int stride, int k)
{
    return _mm_set_pi16(p[3 * stride + k], p[2 * stride + k], p[stride + k], p[k]);
}

inline void PutColumn(uint8_t* p, int stride, int k, __m64 v)
{
    int16_t lanes[4];
    std::memcpy(lanes, &v, 8);
    for (int line = 0; line < 4; ++line)
        p[line * stride + k] = uint8_t(lanes[line]);
}

}  // namespace

// Four lines of the luma chain across a vertical edge: samples -5..4 in, -4..3 out.
void SSE_FilterVerL(uint8_t* pixels, int stride)
{
    __m64 n = Column(pixels, stride, -5);
    for (int k = -4; k < 4; ++k) {
        n = Step(n, Column(pixels, stride, k), Column(pixels, stride, k + 1));
        PutColumn(pixels, stride, k, n);
    }
}

void SSE_mFilterVerL(uint8_t* pixels, int stride)
{
    SSE_FilterVerL(pixels, stride);
    SSE_FilterVerL(pixels + 4 * stride, stride);
    _mm_empty();
}

void SSE_mFilterHorC(uint8_t* pixels, int stride)
{
    __m64 q[8];
    for (int k = 0; k < 8; ++k)
        q[k] = Widen4(pixels + (k - 4) * stride);
    __m64 n = q[0];
    for (int k = 1; k < 7; ++k) {
        n = Step(n, q[k], q[k + 1]);
        Narrow4(pixels + (k - 4) * stride, n);
    }
    _mm_empty();
}

}  // namespace zolt3
