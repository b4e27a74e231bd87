// The 12-bit horizontal Lanczos kernels, eight source words (sixteen written) a step.
#include <tmmintrin.h>

#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/Arch/X86/LanczosWords.h"

namespace {

using namespace lanczos;

// The correction is added as (f - g) >> 3, matching Half12H. The sign matters for rounding: with f
// - g = 1 this form adds 0, while the vertical form, shifting -1, would add 1. Swapping the two
// would make vector groups differ from the scalar ends.
template <bool Kept>
struct HStep {
    void operator()(const uint16_t* s, uint16_t* d) const
    {
        const __m128i prev = Load(s - 1), b = Load(s), c = Load(s + 1), e = Load(s + 2);
        const __m128i f = _mm_avg_epu16(b, c), g = _mm_avg_epu16(prev, e);
        const __m128i h = Limit16<Kept>(_mm_add_epi16(f, _mm_srai_epi16(_mm_sub_epi16(f, g), 3)), b, c);
        // Eight source words and their eight half samples interleave into sixteen, so two stores
        // are needed: d[0] .. d[7], then d[8] .. d[15].
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(b, h));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi16(b, h));
    }
};

}  // namespace

// A positive srcWidth caps the count: dstWidth 100 with srcWidth 40 writes 80 words and returns
// dst + 80 words.
void* SSEx_ScaleLancH2W(void* dst, int dstWidth, const void* src, int srcWidth)
{
    return Double<uint16_t>(dst, dstWidth, src, srcWidth, HStep<false>(), ScalarH<false>);
}

void* SSEx_FiltLancH2W(void* dst, int dstWidth, const void* src, int srcWidth)
{
    return Double<uint16_t>(dst, dstWidth, src, srcWidth, HStep<true>(), ScalarH<true>);
}
