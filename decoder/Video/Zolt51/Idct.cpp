#include "Video/Zolt32/Dct.h"
#include "Video/Zolt51/Kernels.h"

namespace zolt5 {

using zolt3::Wrap16;

namespace {

// cos(pi/8), sin(pi/8), cos(pi/4) and tan(pi/8) in units of 2^-15.
constexpr int32_t kC2 = 30274, kS2 = 12540, kC4 = 23170, kT2 = 13573;

// (v k + 16384) >> 15 of a 16-bit value: the rounding high multiply.
inline int32_t R(int32_t v, int32_t k) { return (v * k + 16384) >> 15; }

// The butterfly's last step: outputs i and 7 - i from the even and odd halves. Each output sums in
// 32 bits before its rounding shift, then keeps 16 bits.
inline void Outputs(const int32_t e[4], const int32_t p[4], int rounding, int shift, int16_t* out, int step)
{
    for (int i = 0; i < 4; ++i) {
        out[i * step] = Wrap16((rounding + e[i] + p[i]) >> shift);
        out[(7 - i) * step] = Wrap16((rounding + e[i] - p[i]) >> shift);
    }
}

// Every intermediate is cut to 16 bits before it is used again, as the vector forms do.
void Stage8(const int16_t* x, int inStep, int16_t* out, int outStep, int rounding, int shift)
{
    const int32_t x0 = x[0], x1 = x[inStep], x2 = x[2 * inStep], x3 = x[3 * inStep], x4 = x[4 * inStep],
                  x5 = x[5 * inStep], x6 = x[6 * inStep], x7 = x[7 * inStep];
    const int32_t b = Wrap16(x1 + x3 + x5 + x7);
    const int32_t a = Wrap16((x1 + x7) - (x3 + x5));
    const int32_t d17 = Wrap16(x1 - x7), d53 = Wrap16(x5 - x3);
    const int32_t p1 = Wrap16(2 * (R(d17, kC2) - R(d53, kS2)) - b);
    const int32_t p2 = Wrap16(2 * R(a, kC4) - p1);
    const int32_t p3 = Wrap16(2 * (R(d17, kS2) + R(d53, kC2)) - p2);
    const int32_t s04 = Wrap16(x0 + x4), d04 = Wrap16(x0 - x4), s26 = Wrap16(x2 + x6);
    const int32_t t = Wrap16(2 * R(Wrap16(x2 - x6), kC4) - s26);
    const int32_t e[4] = {Wrap16(s04 + s26), Wrap16(d04 + t), Wrap16(d04 - t), Wrap16(s04 - s26)};
    const int32_t p[4] = {b, p1, p2, p3};
    Outputs(e, p, rounding, shift, out, outStep);
}

void Stage4(const int16_t* x, int inStep, int16_t* out, int outStep, int rounding, int shift)
{
    const int32_t x0 = x[0], x1 = x[inStep], x2 = x[2 * inStep], x3 = x[3 * inStep];
    const int32_t b = Wrap16(x1 + x3), a = Wrap16(x1 - x3);
    const int32_t p1 = Wrap16(2 * (R(x1, kC2) + R(x3, kS2)) - b);
    const int32_t p2 = Wrap16(2 * R(a, kC4) - p1);
    const int32_t p3 = Wrap16(2 * (R(x1, kS2) - R(x3, kC2)) - p2);
    const int32_t t = Wrap16(R(x2, kT2));
    const int32_t e[4] = {Wrap16(x0 + x2), Wrap16(x0 + t), Wrap16(x0 - t), Wrap16(x0 - x2)};
    const int32_t p[4] = {b, p1, p2, p3};
    Outputs(e, p, rounding, shift, out, outStep);
}

// First pass down each input column into the rows of T, second pass down each column of T into
// the output columns. The second pass of the short form reads only rows 0..3 of T, so only input
// columns 0..3 need their first pass.
template <void (*Stage)(const int16_t*, int, int16_t*, int, int, int), int Columns>
void TwoPasses(const int16_t* in, int16_t* out)
{
    int16_t T[64];
    for (int k = 0; k < Columns; ++k)
        Stage(in + k, 8, T + 8 * k, 1, 0, 0);
    for (int k = 0; k < 8; ++k)
        Stage(T + k, 8, out + k, 8, 2, 2);
}

}  // namespace

void C_AAN_IDCT_NTQ_X8(const int16_t* in, int16_t* out) { TwoPasses<Stage8, 8>(in, out); }

void C_AAN_IDCT_NTQ_X4(const int16_t* in, int16_t* out) { TwoPasses<Stage4, 4>(in, out); }

void C_AAN_IDCT_DC(int16_t dc, int16_t* out)
{
    const int16_t v = Wrap16((int32_t(dc) + 2) >> 2);
    for (int i = 0; i < 64; ++i)
        out[i] = v;
}

}  // namespace zolt5
