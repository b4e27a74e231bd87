// The 12-bit vertical Lanczos kernels, eight words a step.
#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/Arch/X86/LanczosWords.h"

namespace {

using namespace lanczos;

// Gives the same samples as ScalarV, since _mm_avg_epu16 rounds up just as (x + y + 1) >> 1 does.
// With 12-bit input g - f stays within 4095 either way, so signed words hold it. For a = d = 200
// and b = c = 1000, g - f is -800, the shift makes it -100 and h is 1100; Kept brings that back to
// 1000.
template <bool Kept>
struct VStep {
    static constexpr int kSamples = 8;
    void operator()(const uint16_t* a, const uint16_t* b, const uint16_t* c, const uint16_t* d, uint16_t* o) const
    {
        const __m128i vb = Load(b), vc = Load(c);
        const __m128i f = _mm_avg_epu16(vb, vc), g = _mm_avg_epu16(Load(a), Load(d));
        const __m128i h = _mm_sub_epi16(f, _mm_srai_epi16(_mm_sub_epi16(g, f), 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Limit16<Kept>(h, vb, vc));
    }
};

}  // namespace

void SSEx_ScaleLancV2W(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width)
{
    Vertical<uint16_t>(l0, l1, l2, l3, out, width, VStep<false>(), ScalarV<false>);
}

// Kept form: a result never leaves the range spanned by the l1 and l2 samples beside it.
void SSEx_FiltLancV2W(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width)
{
    Vertical<uint16_t>(l0, l1, l2, l3, out, width, VStep<true>(), ScalarV<true>);
}

