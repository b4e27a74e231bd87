// Block operations of the reconstruction with SSE2: 16 bytes at a time, rows of 8 samples as
// one 64-bit half. Each gives its portable form's results for every input: sums of prediction and
// residual saturate in 16 bits, which keeps them beyond 0..255 where the portable clamp puts them.
#include <emmintrin.h>

#include <cstring>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"

namespace zolt3 {

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void SSE2_Add8x8Residual(uint8_t* picture, const int16_t* values, int stride)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; y += 2, picture += 2 * stride, values += 16) {
        const __m128i a = _mm_adds_epi16(_mm_unpacklo_epi8(Load8(picture), zero), Load(values));
        const __m128i b = _mm_adds_epi16(_mm_unpacklo_epi8(Load8(picture + stride), zero), Load(values + 8));
        const __m128i both = _mm_packus_epi16(a, b);
        Store8(picture, both);
        Store8(picture + stride, _mm_srli_si128(both, 8));
    }
}

void SSE2_SHORT2BYTE(const int16_t* values, uint8_t* picture, int stride)
{
    for (int y = 0; y < 8; y += 2, picture += 2 * stride, values += 16) {
        const __m128i both = _mm_packus_epi16(Load(values), Load(values + 8));
        Store8(picture, both);
        Store8(picture + stride, _mm_srli_si128(both, 8));
    }
}

void SSE2_Clear64Short(int16_t* block)
{
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8)
        Store(block + i, zero);
}

void SSE2_Copy64Short(int16_t* dst, const int16_t* src)
{
    for (int i = 0; i < 64; i += 8)
        Store(dst + i, Load(src + i));
}

void SSE2_Or64Short(const int16_t* src, int16_t* dst)
{
    for (int i = 0; i < 64; i += 8)
        Store(dst + i, _mm_or_si128(Load(dst + i), Load(src + i)));
}

void SSE2_Get10x10Block(uint8_t* dst, const uint8_t* src, int stride)
{
    // Samples 0..7 and 2..9 of each line: exactly the ten, read and written twice in the middle.
    src -= stride + 1;
    for (int y = 0; y < 10; ++y, src += stride, dst += 10) {
        const __m128i head = Load8(src), tail = Load8(src + 2);
        Store8(dst, head);
        Store8(dst + 2, tail);
    }
}

void SSE2_Get16x16BlockA(const uint8_t* src, uint8_t* dst, int stride)
{
    for (int y = 0; y < 16; ++y, src += stride, dst += 16)
        Store(dst, Load(src));
}

void SSE2_Get16x8BlockA(const uint8_t* src, uint8_t* dst, int stride)
{
    for (int y = 0; y < 8; ++y, src += stride, dst += 16)
        Store(dst, Load(src));
}

}  // namespace zolt3
