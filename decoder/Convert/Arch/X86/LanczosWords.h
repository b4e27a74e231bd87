// The 12-bit Lanczos kernels' shared vector pieces (the SSE3 and SSSE3 files).
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "Convert/Arch/X86/LanczosLine.h"

// Internal to each file that includes it: the files are compiled for different instruction sets.
namespace lanczos {
namespace {

inline __m128i Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <bool Kept>
inline __m128i Limit16(__m128i v, __m128i b, __m128i c)
{
    if (Kept)
        return _mm_min_epi16(_mm_max_epi16(v, _mm_min_epi16(b, c)), _mm_max_epi16(b, c));
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(4095));
}

template <bool Kept>
int ScalarV(int a, int b, int c, int d)
{
    return Limit<Kept, 4095>(Half12V(a, b, c, d), b, c);
}

template <bool Kept>
int ScalarH(int a, int b, int c, int d)
{
    return Limit<Kept, 4095>(Half12H(a, b, c, d), b, c);
}

}  // namespace
}  // namespace lanczos
