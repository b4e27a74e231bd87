// The 8-bit Lanczos kernels, 16 samples a vertical step and 8 source samples a horizontal one.
#include <smmintrin.h>

#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/Arch/X86/LanczosLine.h"

namespace {

using namespace lanczos;

// (9 (b + c) - a - d + 7) >> 4 on eight 16-bit lanes.
inline __m128i Half16(__m128i a, __m128i b, __m128i c, __m128i d)
{
    // For byte samples 9 (b + c) - a - d lies between -510 and 4590, so 16-bit lanes cannot
    // overflow. Nine times bc is built as 8 bc + bc.
    const __m128i bc = _mm_add_epi16(b, c);
    const __m128i nine = _mm_add_epi16(_mm_slli_epi16(bc, 3), bc);
    // The shift must be arithmetic: a = d = 255 with b = c = 0 gives -503 >> 4 = -32, which the
    // callers' unsigned pack turns into 0. At the other end a = d = 0 with b = c = 255 gives 287,
    // packed to 255.
    return _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(nine, _mm_add_epi16(a, d)), _mm_set1_epi16(7)), 4);
}

template <bool Kept>
struct VStep {
    static constexpr int kSamples = 16;
    void operator()(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint8_t* o) const
    {
        const __m128i z = _mm_setzero_si128();
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        // Samples 0..7 are widened here and 8..15 below, the order in which the pack joins them
        // again.
        const __m128i lo = Half16(_mm_unpacklo_epi8(va, z), _mm_unpacklo_epi8(vb, z), _mm_unpacklo_epi8(vc, z),
                                  _mm_unpacklo_epi8(vd, z));
        const __m128i hi = Half16(_mm_unpackhi_epi8(va, z), _mm_unpackhi_epi8(vb, z), _mm_unpackhi_epi8(vc, z),
                                  _mm_unpackhi_epi8(vd, z));
        __m128i r = _mm_packus_epi16(lo, hi);
        // The pack has already limited r to 0..255, all the unkept form needs; Kept narrows it to
        // the span of b and c in each sample.
        if (Kept)
            r = _mm_min_epu8(_mm_max_epu8(r, _mm_min_epu8(vb, vc)), _mm_max_epu8(vb, vc));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), r);
    }
};

// Four 8-byte loads, one sample apart, cover s[-1] .. s[9]. Double starts its groups at k = 1 and
// stops them at k + 10 <= n, which keeps both ends of that span inside the line.
template <bool Kept>
struct HStep {
    void operator()(const uint8_t* s, uint8_t* d) const
    {
        auto load = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
        const __m128i b8 = load(s), c8 = load(s + 1);
        const __m128i h = Half16(_mm_cvtepu8_epi16(load(s - 1)), _mm_cvtepu8_epi16(b8), _mm_cvtepu8_epi16(c8),
                                 _mm_cvtepu8_epi16(load(s + 2)));
        __m128i h8 = _mm_packus_epi16(h, h);
        if (Kept)
            h8 = _mm_min_epu8(_mm_max_epu8(h8, _mm_min_epu8(b8, c8)), _mm_max_epu8(b8, c8));
        // Writes b0, h0, b1, h1 and so on: source samples pass through unchanged at even
        // positions, half samples follow at odd ones.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(b8, h8));
    }
};

// Half8 has clamped to 0..255 already, so Limit alters the value only when Kept is set.
template <bool Kept>
int Scalar8(int a, int b, int c, int d)
{
    return Limit<Kept, 255>(Half8(a, b, c, d), b, c);
}

}  // namespace

void SSEx_ScaleLancV2B(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width)
{
    Vertical<uint8_t>(l0, l1, l2, l3, out, width, VStep<false>(), Scalar8<false>);
}

void SSEx_FiltLancV2B(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width)
{
    Vertical<uint8_t>(l0, l1, l2, l3, out, width, VStep<true>(), Scalar8<true>);
}

// Returns the position just past the 2n samples written, or dst itself when n is zero or less.
void* SSEx_ScaleLancH2B(void* dst, int dstWidth, const void* src, int srcWidth)
{
    return Double<uint8_t>(dst, dstWidth, src, srcWidth, HStep<false>(), Scalar8<false>);
}

void* SSEx_FiltLancH2B(void* dst, int dstWidth, const void* src, int srcWidth)
{
    return Double<uint8_t>(dst, dstWidth, src, srcWidth, HStep<true>(), Scalar8<true>);
}
