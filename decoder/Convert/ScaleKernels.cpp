/*
 * Sample arithmetic for scaling one line across or making one line from several, written as
 * templates over the sample type. The doubling kernels share one loop and differ only in the
 * half-sample function they pass in; the 16:15 and 32:15 reductions share another with one weight
 * table. Horizontal kernels settle first how many source samples they may use and repeat the end
 * samples where a filter reaches outside. Intermediate values are wider than a sample, so each
 * kernel either clamps or has a formula that stays in range. The instantiations at the end fix
 * which sample types exist for callers.
 */
#include "Convert/ScaleKernels.h"

#include <algorithm>
#include <cstdint>

#include "Convert/ConvertPointers.h"

namespace {

template <int Bits>
inline int Clamp(int v)
{
    constexpr int kMax = (1 << Bits) - 1;
    return v <= 0 ? 0 : v >= kMax ? kMax : v;
}

// The (-1, 9, 9, -1) / 16 half-sample between b and c, unclamped.
inline int Half(int a, int b, int c, int d) { return (9 * (b + c) - a - d + 7) >> 4; }
// The same kept between b and c.
inline int HalfKept(int a, int b, int c, int d) { return std::clamp(Half(a, b, c, d), std::min(b, c), std::max(b, c)); }

// Source samples a doubling or restore kernel uses: n from the destination width when it is given,
// never more than the source holds.
inline int SamplesInUse(int fromDst, int dstWidth, int srcWidth)
{
    // A width of 0 or less counts as not given. For a doubling to 1920, fromDst is 960, and a
    // source of 900 cuts it to 900; with no dstWidth the source width alone decides. With neither,
    // the result is not positive and the callers write nothing.
    int n = dstWidth > 0 ? fromDst : srcWidth;
    if (srcWidth > 0)
        n = std::min(n, srcWidth);
    return n;
}

// Sample i of the first m, the last one standing in beyond them.
template <class T>
inline int At(const T* s, int i, int m)
{
    return s[i < m ? i : m - 1];
}

// half receives the four samples around the gap, of which the middle two are s[i] and s[i + 1].
// The result is cast to T without a check, so half itself must return a value in range.
template <class T, class F>
void* Double(void* dst, int dstWidth, const void* src, int srcWidth, F half)
{
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    const int m = SamplesInUse(dstWidth / 2, dstWidth, srcWidth);
    if (m <= 0)
        return d;
    // Handles positions whose filter leaves the line: s[0] repeats on the left and s[m - 1] on the
    // right.
    auto edge = [&](int i) {
        d[2 * i] = s[i];
        d[2 * i + 1] = T(half(s[i > 0 ? i - 1 : 0], s[i], At(s, i + 1, m), At(s, i + 2, m)));
    };
    edge(0);
    const int body = m - 2;  // s[i + 2] exists below this
    for (int i = 1; i < body; ++i) {
        d[2 * i] = s[i];
        d[2 * i + 1] = T(half(s[i - 1], s[i], s[i + 1], s[i + 2]));
    }
    // Starting at 1 at the lowest keeps sample 0 from being done twice on short lines. With m = 5
    // the loop above does 1 and 2 and this one 3 and 4; with m = 1 neither runs.
    for (int i = std::max(1, body); i < m; ++i)
        edge(i);
    // The end lies short of dstWidth when the source is too short or dstWidth is odd, since
    // samples are written in pairs.
    return d + 2 * m;
}

// 15-bit weights of the 16:15 and 32:15 reductions: c0[j] + c1[j] = 32768.
struct ReduceWeights {
    int c0[15], c1[15];
    constexpr ReduceWeights() : c0(), c1()
    {
        for (int j = 0; j < 15; ++j) {
            // Output j lies (j + 1) / 16 of the way to its second sample: j = 0 weighs 30720 to
            // 2048, j = 14 the reverse.
            c0[j] = 30720 - 2048 * j;
            c1[j] = 2048 + 2048 * j;
        }
    }
};
constexpr ReduceWeights kReduce;

// Groups of `group` source samples give 15, output j blending samples j * stride and j * stride + stride.
template <class T, int Group, int Stride>
void* Reduce(void* dst, int dstWidth, const void* src, int srcWidth)
{
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    // For 1920 outputs there are 128 groups, so 2048 source samples at Group 16 and 4096 at Group
    // 32. Only whole groups are converted. The furthest read is Stride * 15, sample 15 of 16 or 30
    // of 32, so a group does not read into the next.
    const int n = SamplesInUse(Group * (dstWidth / 15), dstWidth, srcWidth);
    for (int g = 0; g < n / Group; ++g, s += Group, d += 15)
        for (int j = 0; j < 15; ++j)
            d[j] = T((kReduce.c0[j] * s[Stride * j] + kReduce.c1[j] * s[Stride * j + Stride]) >> 15);
    return d;
}

}  // namespace

template <class T>
void* C_HScaleNear(void* dst, int dstWidth, const void* src, int srcWidth)
{
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    if (dstWidth <= 0 || srcWidth <= 0)
        return d;
    // Positions are 16.16 and start half a step in. 6 samples to 4 gives a step of 1.5 and
    // positions 0.75, 2.25, 3.75 and 5.25, which pick samples 0, 2, 3 and 5. As the step is
    // rounded down, the last position stays below srcWidth.
    const int64_t step = (int64_t(srcWidth) << 16) / dstWidth;
    int64_t pos = step / 2;
    for (int i = 0; i < dstWidth; ++i, pos += step)
        d[i] = s[pos >> 16];
    return d + dstWidth;
}

template <class T>
void* C_HScaleCopy(void* dst, int dstWidth, const void* src, int srcWidth)
{
    T* d = static_cast<T*>(dst);
    const int n = dstWidth && srcWidth ? std::min(dstWidth, srcWidth) : dstWidth ? dstWidth : srcWidth;
    if (n <= 0)
        return d;
    // The branch must be decided at compile time, because d has the pointer type of only one of
    // the two copies.
    if constexpr (sizeof(T) == 1)
        CpyBytes(d, static_cast<const uint8_t*>(src), n);
    else
        CpyWords(d, static_cast<const uint16_t*>(src), n);
    return d + n;
}

template <class T, int Bits>
void* lanczos_H2(void* dst, int dstWidth, const void* src, int srcWidth)
{
    // The filter can leave the sample range: 0, 255, 255, 0 gives 287, which becomes 255, and 255,
    // 0, 0, 255 gives -32, which becomes 0.
    return Double<T>(dst, dstWidth, src, srcWidth, [](int a, int b, int c, int e) { return Clamp<Bits>(Half(a, b, c, e)); });
}

template <class T, int Bits>
void* filtLancH2(void* dst, int dstWidth, const void* src, int srcWidth)
{
    // No clamp by Bits is needed, as the result lies between two existing samples: 0, 100, 100, 0
    // would give 112 and is held at 100.
    return Double<T>(dst, dstWidth, src, srcWidth, HalfKept);
}

template <class T>
void* linear_H2(void* dst, int dstWidth, const void* src, int srcWidth)
{
    return Double<T>(dst, dstWidth, src, srcWidth, [](int, int b, int c, int) { return (b + c + 1) >> 1; });
}

template <class T>
void* restore43(void* dst, int dstWidth, const void* src, int srcWidth)
{
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    const int m = SamplesInUse(dstWidth / 4 * 3, dstWidth, srcWidth);
    if (m <= 0)
        return d;
    int k = 0;
    // The last group is left to the lines below, because the fourth output needs s[k + 3]. For m =
    // 6 the loop runs once, and the tail writes s[3], s[4], s[5], s[5].
    for (; k < m - 3; k += 3, d += 4) {
        d[0] = s[k];
        d[1] = s[k + 1];
        d[2] = s[k + 2];
        d[3] = T(HalfKept(s[k + 1], s[k + 2], s[k + 3], At(s, k + 4, m)));
    }
    // If the source ends inside a group, At repeats its last sample, so four outputs are still
    // written. That fits a given dstWidth, since m is at most three quarters of it.
    d[0] = T(At(s, k, m));
    d[1] = T(At(s, k + 1, m));
    d[2] = d[3] = T(At(s, k + 2, m));
    return d + 4;
}

template <class T>
void* restore32(void* dst, int dstWidth, const void* src, int srcWidth)
{
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    const int m = SamplesInUse(dstWidth / 3 * 2, dstWidth, srcWidth);
    if (m <= 0)
        return d;
    int k = 0;
    // Same scheme with groups of two: for m = 4 the loop writes s[0], s[1] and the sample between
    // s[1] and s[2], and the tail writes s[2], s[3], s[3].
    for (; k < m - 2; k += 2, d += 3) {
        d[0] = s[k];
        d[1] = s[k + 1];
        d[2] = T(HalfKept(s[k], s[k + 1], s[k + 2], At(s, k + 3, m)));
    }
    d[0] = T(At(s, k, m));
    d[1] = d[2] = T(At(s, k + 1, m));
    return d + 3;
}

template <class T>
void* scale2KHD(void* dst, int dstWidth, const void* src, int srcWidth)
{
    return Reduce<T, 16, 1>(dst, dstWidth, src, srcWidth);
}

template <class T>
void* scale4KHD(void* dst, int dstWidth, const void* src, int srcWidth)
{
    // With stride 2 the blend uses samples 0, 2, 4 up to 30 of each group; the odd ones do not
    // contribute.
    return Reduce<T, 32, 2>(dst, dstWidth, src, srcWidth);
}

template <class T, int Bits>
void CubicSplineLine(const void* src, int srcWidth, void* dst, int dstWidth, const int* index, const int* weight1,
                     const int* weight2, const int* weight3)
{
    const T* s = static_cast<const T*>(src);
    T* d = static_cast<T*>(dst);
    if (srcWidth <= 0 || !index || !weight1 || !weight2 || !weight3)
        return;
    for (int j = 0; j < dstWidth; ++j) {
        // The clamp makes s[k] a valid read for any table entry. Missing neighbours are replaced
        // below by the nearest sample present, so at the right end q = a and r = q.
        const int k = std::clamp(index[j], 0, srcWidth - 1);
        const int a = s[k];
        const int p = k > 0 ? s[k - 1] : a;
        const int q = k + 1 < srcWidth ? s[k + 1] : a;
        const int r = k + 2 < srcWidth ? s[k + 2] : q;
        // The factors in each bracket add up to 0, so e is 0 on a flat stretch and the output is
        // a, whatever the weights.
        const int e = (12 * q - 7 * p - 2 * r - 3 * a) * weight1[j] + (6 * q + 4 * p - r - 9 * a) * weight2[j] +
                      (r + 3 * a - p - 3 * q) * weight3[j];
        // A plain shift would round negative values downwards. Split by sign, 16384 gives 1 and
        // -16384 gives -1, while -16383 gives 0.
        const int rounded = e >= 0 ? (e + 16384) >> 15 : -((16384 - e) >> 15);  // halves away from zero
        d[j] = T(Clamp<Bits>(a + rounded));
    }
}

// The same half-sample as lanczos_H2, taken down a column: l1 and l2 enclose the new line, l0 and
// l3 lie outside them. Repeating lines at the plane's edges is up to the caller, as all four are
// read.
template <class T, int Bits>
void lanczos_V2(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width)
{
    const T *a = static_cast<const T*>(l0), *b = static_cast<const T*>(l1), *c = static_cast<const T*>(l2),
            *e = static_cast<const T*>(l3);
    T* d = static_cast<T*>(out);
    for (int i = 0; i < width; ++i)
        d[i] = T(Clamp<Bits>(Half(a[i], b[i], c[i], e[i])));
}

template <class T, int Bits>
void filtLancV2(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width)
{
    const T *a = static_cast<const T*>(l0), *b = static_cast<const T*>(l1), *c = static_cast<const T*>(l2),
            *e = static_cast<const T*>(l3);
    T* d = static_cast<T*>(out);
    // Kept between the samples of l1 and l2, so the result fits T without a clamp.
    for (int i = 0; i < width; ++i)
        d[i] = T(HalfKept(a[i], b[i], c[i], e[i]));
}

template <class T>
void linear_V2(const void* l0, const void* l1, void* out, int width)
{
    const T *a = static_cast<const T*>(l0), *b = static_cast<const T*>(l1);
    T* d = static_cast<T*>(out);
    for (int i = 0; i < width; ++i)
        d[i] = T((a[i] + b[i] + 1) >> 1);
}

template <class T, int Bits>
void good_V2(const void* l0, const void* l1, const void* l2, const void* l3, const void* l4, const void* l5,
             void* out, int width)
{
    const T *a = static_cast<const T*>(l0), *b = static_cast<const T*>(l1), *c = static_cast<const T*>(l2),
            *e = static_cast<const T*>(l3), *f = static_cast<const T*>(l4), *g = static_cast<const T*>(l5);
    T* d = static_cast<T*>(out);
    // The weights 1, -4, 19, 19, -4, 1 add up to 32, which the shift by 5 removes: a flat 100
    // stays 100, and a step 0, 0, 0, 100, 100, 100 gives 50. The negative weights can push the sum
    // out of range, hence the clamp.
    for (int i = 0; i < width; ++i)
        d[i] = T(Clamp<Bits>((a[i] + g[i] + 19 * (c[i] + e[i]) - 4 * (b[i] + f[i])) >> 5));
}

template <class T>
void LinearWeight(const void* a, uint16_t weightA, const void* b, uint16_t weightB, void* out, int width)
{
    const T *x = static_cast<const T*>(a), *y = static_cast<const T*>(b);
    T* d = static_cast<T*>(out);
    const uint32_t wa = weightA, wb = weightB;
    // 100 and 200 at weights 24576 and 8192 give 4096000 >> 15 = 125. There is no clamp, so
    // callers must keep the two weights to a sum of at most 32768; then the result cannot exceed
    // the larger sample.
    for (int i = 0; i < width; ++i)
        d[i] = T((wa * x[i] + wb * y[i]) >> 15);
}

// The template bodies are visible only here, so callers can link only to the combinations listed.
// A new sample type or Bits value needs its own line.
#define ORVEL_SCALE_H(name, ...) template void* name<__VA_ARGS__>(void*, int, const void*, int);
ORVEL_SCALE_H(C_HScaleNear, uint8_t)
ORVEL_SCALE_H(C_HScaleNear, uint16_t)
ORVEL_SCALE_H(C_HScaleCopy, uint8_t)
ORVEL_SCALE_H(C_HScaleCopy, uint16_t)
ORVEL_SCALE_H(lanczos_H2, uint8_t, 8)
ORVEL_SCALE_H(lanczos_H2, uint16_t, 12)
ORVEL_SCALE_H(filtLancH2, uint8_t, 8)
ORVEL_SCALE_H(filtLancH2, uint16_t, 12)
ORVEL_SCALE_H(linear_H2, uint8_t)
ORVEL_SCALE_H(linear_H2, uint16_t)
ORVEL_SCALE_H(restore43, uint8_t)
ORVEL_SCALE_H(restore43, uint16_t)
ORVEL_SCALE_H(restore32, uint8_t)
ORVEL_SCALE_H(restore32, uint16_t)
ORVEL_SCALE_H(scale2KHD, uint8_t)
ORVEL_SCALE_H(scale2KHD, uint16_t)
ORVEL_SCALE_H(scale4KHD, uint8_t)
ORVEL_SCALE_H(scale4KHD, uint16_t)
#undef ORVEL_SCALE_H
template void CubicSplineLine<uint8_t, 8>(const void*, int, void*, int, const int*, const int*, const int*,
                                          const int*);
template void CubicSplineLine<uint16_t, 12>(const void*, int, void*, int, const int*, const int*, const int*,
                                            const int*);
// Words are instantiated with Bits = 12, so the clamping kernels limit them to 4095, not to the
// full 16-bit range.
#define ORVEL_SCALE_V4(name, ...) \
    template void name<__VA_ARGS__>(const void*, const void*, const void*, const void*, void*, int);
ORVEL_SCALE_V4(lanczos_V2, uint8_t, 8)
ORVEL_SCALE_V4(lanczos_V2, uint16_t, 12)
ORVEL_SCALE_V4(filtLancV2, uint8_t, 8)
ORVEL_SCALE_V4(filtLancV2, uint16_t, 12)
#undef ORVEL_SCALE_V4
template void linear_V2<uint8_t>(const void*, const void*, void*, int);
template void linear_V2<uint16_t>(const void*, const void*, void*, int);
template void good_V2<uint8_t, 8>(const void*, const void*, const void*, const void*, const void*, const void*, void*,
                                  int);
template void good_V2<uint16_t, 12>(const void*, const void*, const void*, const void*, const void*, const void*,
                                    void*, int);
template void LinearWeight<uint8_t>(const void*, uint16_t, const void*, uint16_t, void*, int);
template void LinearWeight<uint16_t>(const void*, uint16_t, const void*, uint16_t, void*, int);
