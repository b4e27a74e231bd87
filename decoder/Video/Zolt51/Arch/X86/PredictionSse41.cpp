#include <smmintrin.h>

#include "Video/Zolt51/Arch/X86/VectorKernels.h"

namespace zolt5 {

// One 8-sample row (columns -4..+3) per step, neighbours by lane shifts so nothing outside the row
// is read; the two end lanes, which have only one neighbour in the row, are blended back unchanged.
void SSE4_mFilterVerC_V5(uint16_t* edge, int stride)
{
    for (int r = 0; r < 4; ++r) {
        auto* p = reinterpret_cast<__m128i*>(edge + r * stride - 4);
        const __m128i row = _mm_loadu_si128(p);
        const __m128i m = _mm_avg_epu16(row, _mm_avg_epu16(_mm_slli_si128(row, 2), _mm_srli_si128(row, 2)));
        _mm_storeu_si128(p, _mm_blend_epi16(m, row, 0x81));
    }
}

}  // namespace zolt5
