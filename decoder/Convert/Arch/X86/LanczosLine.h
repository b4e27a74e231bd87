// The per-sample forms of the vector Lanczos kernels (their scalar tails and line ends) and the line
// walks the vector files share; each file brings its own vector step for its instruction set.
#pragma once
#include <algorithm>
#include <cstdint>

// Internal to each file that includes it: the files are compiled for different instruction sets.
namespace lanczos {
namespace {

// 8-bit: (9 (b + c) - a - d + 7) >> 4 saturated, as the portable kernels.
inline int Half8(int a, int b, int c, int d) { return std::clamp((9 * (b + c) - a - d + 7) >> 4, 0, 255); }
// 12-bit: averages first; the vertical and horizontal forms correct with opposite signs.
inline int Half12V(int a, int b, int c, int d)
{
    const int f = (b + c + 1) >> 1, g = (a + d + 1) >> 1;
    return f - ((g - f) >> 3);
}
inline int Half12H(int a, int b, int c, int d)
{
    const int f = (b + c + 1) >> 1, g = (a + d + 1) >> 1;
    return f + ((f - g) >> 3);
}
// The half-sample kept between b and c (no overshoot), or clamped to the sample range.
template <bool Kept, int Max>
inline int Limit(int v, int b, int c)
{
    return Kept ? std::clamp(v, std::min(b, c), std::max(b, c)) : std::clamp(v, 0, Max);
}

// A vertical line: Step() per vector step of `Step::kSamples`, the rest per sample.
template <class T, class Step, class Scalar>
void Vertical(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width, Step step,
              Scalar scalar)
{
    const T *a = static_cast<const T*>(l0), *b = static_cast<const T*>(l1), *c = static_cast<const T*>(l2),
            *d = static_cast<const T*>(l3);
    T* o = static_cast<T*>(out);
    int i = 0;
    for (; i + Step::kSamples <= width; i += Step::kSamples)
        step(a + i, b + i, c + i, d + i, o + i);  // loads before stores: out may be an input line
    for (; i < width; ++i)
        o[i] = T(scalar(a[i], b[i], c[i], d[i]));
}

// A doubling: n source samples (the portable kernels' count) give 2n. Interior groups of 8 go through
// Step(s + k, d + 2k), which reads s[k - 1] .. s[k + 9]; the ends repeat their end samples.
template <class T, class Step, class Scalar>
void* Double(void* dst, int dstWidth, const void* src, int srcWidth, Step step, Scalar scalar)
{
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    int n = dstWidth > 0 ? dstWidth / 2 : srcWidth;
    if (srcWidth > 0)
        n = std::min(n, srcWidth);
    if (n <= 0)
        return d;
    auto at = [&](int i) { return int(s[std::clamp(i, 0, n - 1)]); };
    auto one = [&](int k) {
        d[2 * k] = s[k];
        d[2 * k + 1] = T(scalar(at(k - 1), at(k), at(k + 1), at(k + 2)));
    };
    one(0);
    int k = 1;
    for (; k + 10 <= n; k += 8)
        step(s + k, d + 2 * k);
    for (; k < n; ++k)
        one(k);
    return d + 2 * n;
}

}  // namespace
}  // namespace lanczos
