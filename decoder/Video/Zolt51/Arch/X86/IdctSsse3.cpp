// The scaled inverse transforms eight columns at a time, step for step as the portable forms
// (Idct.cpp): one block row per register, the first stage down the columns, a transpose, the second
// stage, the results stored as rows. The rounding high multiply is the portable (v k + 16384) >> 15.
// One difference: the second stage adds its rounding and final terms in 16-bit lanes before the
// shift, where the portable form sums in 32 bits, so sums beyond 16 bits (a DC of 32767: 8192
// there, -8192 here) part ways. Decodable blocks stay far inside that range.
#include <tmmintrin.h>

#include "Video/Zolt32/Arch/X86/Transpose.h"
#include "Video/Zolt51/Arch/X86/VectorKernels.h"

namespace zolt5 {

namespace {

inline __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i Twice(__m128i a) { return _mm_add_epi16(a, a); }
inline __m128i R(__m128i v, short k) { return _mm_mulhrs_epi16(v, _mm_set1_epi16(k)); }

constexpr short kC2 = 30274, kS2 = 12540, kC4 = 23170, kT2 = 13573;

// Outputs i and 7 - i from the even and odd halves; the second stage rounds and shifts by 2.
template <bool Second>
inline void Outputs(const __m128i e[4], const __m128i p[4], __m128i* out)
{
    for (int i = 0; i < 4; ++i) {
        if constexpr (Second) {
            const __m128i rounded = Add(e[i], _mm_set1_epi16(2));
            out[i] = _mm_srai_epi16(Add(rounded, p[i]), 2);
            out[7 - i] = _mm_srai_epi16(Sub(rounded, p[i]), 2);
        } else {
            out[i] = Add(e[i], p[i]);
            out[7 - i] = Sub(e[i], p[i]);
        }
    }
}

template <bool Second>
void Stage8(const __m128i* x, __m128i* out)
{
    const __m128i b = Add(Add(x[1], x[3]), Add(x[5], x[7]));
    const __m128i a = Sub(Add(x[1], x[7]), Add(x[3], x[5]));
    const __m128i d17 = Sub(x[1], x[7]), d53 = Sub(x[5], x[3]);
    const __m128i p1 = Sub(Twice(Sub(R(d17, kC2), R(d53, kS2))), b);
    const __m128i p2 = Sub(Twice(R(a, kC4)), p1);
    const __m128i p3 = Sub(Twice(Add(R(d17, kS2), R(d53, kC2))), p2);
    const __m128i s04 = Add(x[0], x[4]), d04 = Sub(x[0], x[4]), s26 = Add(x[2], x[6]);
    const __m128i t = Sub(Twice(R(Sub(x[2], x[6]), kC4)), s26);
    const __m128i e[4] = {Add(s04, s26), Add(d04, t), Sub(d04, t), Sub(s04, s26)};
    const __m128i p[4] = {b, p1, p2, p3};
    Outputs<Second>(e, p, out);
}

template <bool Second>
void Stage4(const __m128i* x, __m128i* out)
{
    const __m128i b = Add(x[1], x[3]), a = Sub(x[1], x[3]);
    const __m128i p1 = Sub(Twice(Add(R(x[1], kC2), R(x[3], kS2))), b);
    const __m128i p2 = Sub(Twice(R(a, kC4)), p1);
    const __m128i p3 = Sub(Twice(Sub(R(x[1], kS2), R(x[3], kC2))), p2);
    const __m128i t = R(x[2], kT2);
    const __m128i e[4] = {Add(x[0], x[2]), Add(x[0], t), Sub(x[0], t), Sub(x[0], x[2])};
    const __m128i p[4] = {b, p1, p2, p3};
    Outputs<Second>(e, p, out);
}

// The short form's transpose: rows 0..3 of the transposed block (lanes 0..3 of every row).
inline void TransposeLeftHalf(__m128i* v)
{
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a2 = _mm_unpacklo_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a6 = _mm_unpacklo_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
}

template <bool Short>
void Transform(const int16_t* in, int16_t* out)
{
    __m128i x[8], v[8];
    for (int r = 0; r < (Short ? 4 : 8); ++r)
        x[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * r));
    if constexpr (Short) {
        Stage4<false>(x, v);
        TransposeLeftHalf(v);
        Stage4<true>(v, x);
    } else {
        Stage8<false>(x, v);
        zolt3::Transpose8x8Words(v);
        Stage8<true>(v, x);
    }
    for (int r = 0; r < 8; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), x[r]);
}

}  // namespace

void SSSE3_AAN_IDCT_NTQ(const int16_t* in, int16_t* out) { Transform<false>(in, out); }

// Only rows 0..3 are read; after the transpose rows 0..3 hold the first stage of columns 0..3,
// all the second stage uses.
void SSSE3_AAN_IDCT_NTQ_x4(const int16_t* in, int16_t* out) { Transform<true>(in, out); }

}  // namespace zolt5
