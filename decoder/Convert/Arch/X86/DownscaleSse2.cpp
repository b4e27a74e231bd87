// Cubic-spline line down-scalers on SSE2 and the scaled UYVY converters built on them. Every output
// is s[b] + R(w0 D[b] + w1 D[b + 1] + w2 D[b + 2]) with D[j] = s[j] - s[j - 1], the line's end samples
// repeating past it, and R rounding halves away from zero at 15 bits; eight outputs a step, the last
// step covering only what is left of the destination.
#include <emmintrin.h>

#include <algorithm>

#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/ScaleScratch.h"
#include "Convert/ScaledUyvy.h"

namespace {

// One fixed ratio: per cycle of `in` source samples, `out` outputs at base offsets with constant weights.
struct Ratio {
    int in, out;
    int base[5];
    int16_t w[5][3];
};
constexpr Ratio k34 = {4, 3, {0, 1, 2}, {{1870, 4449, -860}, {2457, 16384, -2457}, {859, 28318, -1871}}};
constexpr Ratio k23 = {3, 2, {0, 1}, {{2354, 7168, -1331}, {1331, 25600, -2354}}};
constexpr Ratio k58 = {8,
                       5,
                       {0, 1, 3, 5, 6},
                       {{2522, 8913, -1605}, {491, 30277, -1278}, {2457, 16384, -2457}, {1277, 2490, -491},
                        {1605, 23855, -2523}}};
constexpr Ratio k12 = {2, 1, {0}, {{2457, 16384, -2457}}};

// Up to eight outputs from their base samples, differences and weights (lanes past n are zero).
inline void Step8(uint8_t* dst, int n, const int16_t* base, const int16_t* d0, const int16_t* d1, const int16_t* d2,
                  const int16_t* w0, const int16_t* w1, const int16_t* w2)
{
    auto load = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i D0 = load(d0), D1 = load(d1), D2 = load(d2), W0 = load(w0), W1 = load(w1), W2 = load(w2);
    const __m128i z = _mm_setzero_si128();
    auto sum = [&](bool high) {
        const __m128i d01 = high ? _mm_unpackhi_epi16(D0, D1) : _mm_unpacklo_epi16(D0, D1);
        const __m128i w01 = high ? _mm_unpackhi_epi16(W0, W1) : _mm_unpacklo_epi16(W0, W1);
        const __m128i d2z = high ? _mm_unpackhi_epi16(D2, z) : _mm_unpacklo_epi16(D2, z);
        const __m128i w2z = high ? _mm_unpackhi_epi16(W2, z) : _mm_unpacklo_epi16(W2, z);
        const __m128i v = _mm_add_epi32(_mm_madd_epi16(d01, w01), _mm_madd_epi16(d2z, w2z));
        // sign * ((|v| + 16384) >> 15)
        const __m128i sign = _mm_srai_epi32(v, 31);
        const __m128i mag = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
        const __m128i r = _mm_srli_epi32(_mm_add_epi32(mag, _mm_set1_epi32(16384)), 15);
        return _mm_sub_epi32(_mm_xor_si128(r, sign), sign);
    };
    const __m128i out = _mm_adds_epi16(load(base), _mm_packs_epi32(sum(false), sum(true)));
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(out, out));
    std::copy_n(bytes, n, dst);
}

// dstWidth outputs; at(k, w) gives output k's base sample and puts its three weights in w.
template <class Pattern>
void Spline(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth, Pattern at)
{
    if (dstWidth <= 0 || srcWidth <= 0)
        return;
    auto s = [&](int j) { return int16_t(src[std::clamp(j, 0, srcWidth - 1)]); };
    for (int k = 0; k < dstWidth; k += 8) {
        alignas(16) int16_t base[8] = {}, d0[8] = {}, d1[8] = {}, d2[8] = {}, w0[8] = {}, w1[8] = {}, w2[8] = {};
        const int n = std::min(8, dstWidth - k);
        for (int l = 0; l < n; ++l) {
            int16_t w[3];
            const int b = std::clamp(at(k + l, w), 0, srcWidth - 1);
            base[l] = s(b);
            d0[l] = int16_t(s(b) - s(b - 1));
            d1[l] = int16_t(s(b + 1) - s(b));
            d2[l] = int16_t(s(b + 2) - s(b + 1));
            w0[l] = w[0];
            w1[l] = w[1];
            w2[l] = w[2];
        }
        Step8(dst + k, n, base, d0, d1, d2, w0, w1, w2);
    }
}

void FixedRatio(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth, const Ratio& r)
{
    Spline(dst, src, dstWidth, srcWidth, [&r](int k, int16_t* w) {
        const int cycle = k / r.out, j = k % r.out;
        std::copy_n(r.w[j], 3, w);
        return cycle * r.in + r.base[j];
    });
}

typedef void (*LineScaler)(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth);

// The kernel for a width pair; 720-wide sources always take the cubic spline.
LineScaler ChooseScaler(int sw, int dw)
{
    if (sw == 720)
        return Super_Scale_Down_Line_XX_CubicSpline_INTEL;
    if (sw == 2 * dw)
        return SSE2_Super_Scale_Down_Line_12;
    if (5 * sw == 8 * dw)
        return SSE2_Super_Scale_Down_Line_58;
    if (2 * sw == 3 * dw)
        return SSE2_Super_Scale_Down_Line_23;
    if (3 * sw == 4 * dw)
        return SSE2_Super_Scale_Down_Line_34;
    return Super_Scale_Down_Line_XX_CubicSpline_INTEL;
}

}  // namespace

void SSE2_Super_Scale_Down_Line_34(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth)
{
    FixedRatio(dst, src, dstWidth, srcWidth, k34);
}

void SSE2_Super_Scale_Down_Line_23(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth)
{
    FixedRatio(dst, src, dstWidth, srcWidth, k23);
}

void SSE2_Super_Scale_Down_Line_58(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth)
{
    FixedRatio(dst, src, dstWidth, srcWidth, k58);
}

void SSE2_Super_Scale_Down_Line_12(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth)
{
    FixedRatio(dst, src, dstWidth, srcWidth, k12);
}

void Super_Scale_Down_Line_XX_CubicSpline_INTEL(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth)
{
    if (dstWidth <= 0 || srcWidth <= 0)
        return;
    const SplineTables& t = CubicSplineTables(srcWidth, dstWidth);
    Spline(dst, src, dstWidth, srcWidth, [&t](int k, int16_t* w) {
        w[0] = t.w0[size_t(k)];
        w[1] = t.w1[size_t(k)];
        w[2] = t.w2[size_t(k)];
        return t.index[size_t(k)];
    });
}

void SSE2_UYVYToYUV420S_2Lines_XX(const uint8_t* src, int srcWidth, int lineStep, uint8_t* y, uint8_t* cb,
                                  uint8_t* cr, int dstWidth)
{
    const int c = (srcWidth + 1) / 2;
    uint8_t* s = static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Unpacked, size_t(2 * srcWidth + 2 * c)));
    if (!s)
        return;
    SSE2_UYVY_YUV420_line(src, srcWidth, lineStep, s, s + 2 * srcWidth, s + 2 * srcWidth + c);
    const LineScaler scale = ChooseScaler(srcWidth, dstWidth);
    scale(y, s, dstWidth, srcWidth);
    scale(y + dstWidth, s + srcWidth, dstWidth, srcWidth);
    scale(cb, s + 2 * srcWidth, dstWidth / 2, srcWidth / 2);
    scale(cr, s + 2 * srcWidth + c, dstWidth / 2, srcWidth / 2);
}

void SSE2_UYVYToYUV422S_Line_XX(const uint8_t* src, int srcWidth, uint8_t* y, uint8_t* cb, uint8_t* cr,
                                int dstWidth)
{
    const int c = (srcWidth + 1) / 2;
    uint8_t* s = static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Unpacked, size_t(srcWidth + 2 * c)));
    if (!s)
        return;
    SSE2_UYVY_UNB(src, s, s + srcWidth, s + srcWidth + c, srcWidth);
    const LineScaler scale = ChooseScaler(srcWidth, dstWidth);
    scale(y, s, dstWidth, srcWidth);
    scale(cb, s + srcWidth, dstWidth / 2, srcWidth / 2);
    scale(cr, s + srcWidth + c, dstWidth / 2, srcWidth / 2);
}

void SSE2_UYVYToYUV420S(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                        uint8_t* cr, int dstWidth, int dstHeight)
{
    ScaledUyvyPairs(src, srcWidth, srcHeight, srcPitch, y, cb, cr, dstWidth, dstHeight, SSE2_UYVYToYUV420S_2Lines_XX);
}

void SSE2_UYVYToYUV422S(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                        uint8_t* cr, int dstWidth, int dstHeight)
{
    ScaledUyvyLines(src, srcWidth, srcHeight, srcPitch, y, cb, cr, dstWidth, dstHeight, SSE2_UYVYToYUV422S_Line_XX);
}
