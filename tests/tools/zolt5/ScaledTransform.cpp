#include "ScaledTransform.h"

#include <cmath>

namespace zolt5w {

namespace {

// basis[n][u]: the inverse's sample n for a unit coefficient u.
struct Basis {
    double inv[8][8];  // samples from coefficients
    double fwd[8][8];  // fwd[u][n]: coefficients from samples, the exact inverse of inv
    Basis()
    {
        const double pi = std::acos(-1.0);
        for (int n = 0; n < 8; ++n)
            for (int u = 0; u < 8; ++u) {
                const double c = std::cos((2 * n + 1) * u * pi / 16);
                inv[n][u] = c / std::cos(u * pi / 16);
                fwd[u][n] = u == 0 ? 1.0 / 8 : std::cos(u * pi / 16) * c / 4;
            }
    }
};

const Basis& TheBasis()
{
    static const Basis b;
    return b;
}

inline int16_t W(int32_t v)
{
    return int16_t(uint16_t(uint32_t(v)));
}

// (v + 16384) >> 15 of a 32-bit product.
inline int16_t R(int32_t x, int32_t k)
{
    return W((x * k + 16384) >> 15);
}

// One dimension of the full transform on x[0], x[step], ... x[7 step].
void Stage8(const int16_t* x, int step, int16_t* y, int ystep, int rounding, int shift)
{
    const int16_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step], x4 = x[4 * step],
                  x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    const int16_t b = W(x1 + x3 + x5 + x7);
    const int16_t a = W((x1 + x7) - (x3 + x5));
    const int16_t d17 = W(x1 - x7), d53 = W(x5 - x3);
    const int16_t p1 = W(2 * (R(d17, 30274) - R(d53, 12540)) - b);
    const int16_t p2 = W(2 * R(a, 23170) - p1);
    const int16_t p3 = W(2 * (R(d17, 12540) + R(d53, 30274)) - p2);
    const int16_t s04 = W(x0 + x4), d04 = W(x0 - x4), s26 = W(x2 + x6);
    const int16_t t = W(2 * R(W(x2 - x6), 23170) - s26);
    const int16_t e0 = W(s04 + s26), e3 = W(s04 - s26), e1 = W(d04 + t), e2 = W(d04 - t);
    const int32_t sums[8] = {e0 + b, e1 + p1, e2 + p2, e3 + p3, e3 - p3, e2 - p2, e1 - p1, e0 - b};
    for (int i = 0; i < 8; ++i)
        y[i * ystep] = W((rounding + sums[i]) >> shift);
}

// The 4x4 form: only x[0..3 step] are read.
void Stage4(const int16_t* x, int step, int16_t* y, int ystep, int rounding, int shift)
{
    const int16_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    const int16_t b = W(x1 + x3), a = W(x1 - x3);
    const int16_t p1 = W(2 * (R(x1, 30274) + R(x3, 12540)) - b);
    const int16_t p2 = W(2 * R(a, 23170) - p1);
    const int16_t p3 = W(2 * (R(x1, 12540) - R(x3, 30274)) - p2);
    const int16_t t = R(x2, 13573);
    const int16_t e0 = W(x0 + x2), e3 = W(x0 - x2), e1 = W(x0 + t), e2 = W(x0 - t);
    const int32_t sums[8] = {e0 + b, e1 + p1, e2 + p2, e3 + p3, e3 - p3, e2 - p2, e1 - p1, e0 - b};
    for (int i = 0; i < 8; ++i)
        y[i * ystep] = W((rounding + sums[i]) >> shift);
}

template <void (*Stage)(const int16_t*, int, int16_t*, int, int, int)>
void TwoPasses(const int16_t in[64], int16_t out[64])
{
    int16_t t[64];
    for (int k = 0; k < 8; ++k) // down column k of the input into row k of t
        Stage(in + k, 8, t + 8 * k, 1, 0, 0);
    for (int k = 0; k < 8; ++k) // down column k of t into column k of the output
        Stage(t + k, 8, out + k, 8, 2, 2);
}

} // namespace

namespace {

template <typename T>
void Forward(const T* src, ptrdiff_t stride, double out[64])
{
    const Basis& B = TheBasis();
    // out[8r + c] = 4 sum_y sum_x fwd[c][y] fwd[r][x] s[y][x]: r horizontal, c vertical.
    double rows[8][8]; // rows[y][r]: line y transformed horizontally
    for (int y = 0; y < 8; ++y)
        for (int r = 0; r < 8; ++r) {
            double s = 0;
            for (int x = 0; x < 8; ++x)
                s += B.fwd[r][x] * src[y * stride + x];
            rows[y][r] = s;
        }
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            double s = 0;
            for (int y = 0; y < 8; ++y)
                s += B.fwd[c][y] * rows[y][r];
            out[8 * r + c] = 4 * s;
        }
}

} // namespace

void ForwardScaled(const uint16_t* src, ptrdiff_t stride, double out[64])
{
    Forward(src, stride, out);
}

void ForwardScaled(const double src[64], double out[64])
{
    Forward(src, 8, out);
}

void InverseScaledModel(const double in[64], double out[64])
{
    const Basis& B = TheBasis();
    // out[y][x] = 1/4 sum_r sum_c inv[y][c] inv[x][r] in[8r + c]
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    s += B.inv[y][c] * B.inv[x][r] * in[8 * r + c];
            out[8 * y + x] = s / 4;
        }
}

void IdctX8(const int16_t in[64], int16_t out[64])
{
    TwoPasses<Stage8>(in, out);
}

void IdctX4(const int16_t in[64], int16_t out[64])
{
    TwoPasses<Stage4>(in, out);
}

void IdctDc(int16_t dc, int16_t out[64])
{
    for (int i = 0; i < 64; ++i)
        out[i] = W((dc + 2) >> 2);
}

} // namespace zolt5w
