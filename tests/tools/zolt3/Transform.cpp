#include "Transform.h"

#include <cmath>

namespace zolt3w {

namespace {

template <typename T>
void Forward(const T* src, ptrdiff_t stride, double out[64])
{
    static const struct Basis {
        double c[8][8]; // c[u][x] = C(u) / 2 * cos((2x + 1) u pi / 16)
        Basis()
        {
            const double pi = 3.14159265358979323846;
            for (int u = 0; u < 8; ++u)
                for (int x = 0; x < 8; ++x)
                    c[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * pi / 16);
        }
    } basis;
    double rows[8][8]; // horizontal transform of each row
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x)
                s += basis.c[u][x] * src[y * stride + x];
            rows[y][u] = s;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y)
                s += basis.c[v][y] * rows[y][u];
            out[8 * v + u] = s;
        }
}

} // namespace

void ForwardDct(const uint8_t* src, ptrdiff_t stride, double out[64])
{
    Forward(src, stride, out);
}

void ForwardDct(const int16_t* src, ptrdiff_t stride, double out[64])
{
    Forward(src, stride, out);
}

namespace {

struct RowSet {
    int32_t c4, c2, c6, c1, c3, c5, c7;
};
constexpr RowSet kSetA = {16384, 21407, 8867, 22725, 19266, 12873, 4520};
constexpr RowSet kSetB = {22725, 29692, 12299, 31521, 26722, 17855, 6270};
constexpr RowSet kSetC = {21407, 27969, 11585, 29692, 25172, 16819, 5906};
constexpr RowSet kSetD = {19266, 25172, 10426, 26722, 22654, 15137, 5315};
constexpr const RowSet* kRowSets[8] = {&kSetA, &kSetB, &kSetC, &kSetD, &kSetA, &kSetD, &kSetC, &kSetB};
constexpr int32_t kRowRound[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

constexpr int32_t kT1 = 13036, kT2 = 27146, kT3m = -21746, kK4 = 23170;

// 32-bit two's-complement arithmetic.
int32_t W32(int64_t v)
{
    return int32_t(uint32_t(uint64_t(v)));
}
int16_t W16(int32_t v)
{
    return int16_t(uint16_t(uint32_t(v)));
}
int32_t Mul(int32_t x, int32_t t)
{
    return W32(int64_t(x) * t) >> 16;
}

} // namespace

void InverseDct(const int16_t in[64], int16_t out[64])
{
    int16_t b[64];
    for (int i = 0; i < 64; ++i)
        b[i] = in[i];
    for (int r = 0; r < 8; ++r) {
        const RowSet& k = *kRowSets[r];
        int16_t* x = b + 8 * r;
        int64_t a[4], o[4];
        a[0] = int64_t(k.c4) * x[0] + int64_t(k.c2) * x[2] + int64_t(k.c4) * x[4] + int64_t(k.c6) * x[6];
        a[1] = int64_t(k.c4) * x[0] + int64_t(k.c6) * x[2] - int64_t(k.c4) * x[4] - int64_t(k.c2) * x[6];
        a[2] = int64_t(k.c4) * x[0] - int64_t(k.c6) * x[2] - int64_t(k.c4) * x[4] + int64_t(k.c2) * x[6];
        a[3] = int64_t(k.c4) * x[0] - int64_t(k.c2) * x[2] + int64_t(k.c4) * x[4] - int64_t(k.c6) * x[6];
        o[0] = int64_t(k.c1) * x[1] + int64_t(k.c3) * x[3] + int64_t(k.c5) * x[5] + int64_t(k.c7) * x[7];
        o[1] = int64_t(k.c3) * x[1] - int64_t(k.c7) * x[3] - int64_t(k.c1) * x[5] - int64_t(k.c5) * x[7];
        o[2] = int64_t(k.c5) * x[1] - int64_t(k.c1) * x[3] + int64_t(k.c7) * x[5] + int64_t(k.c3) * x[7];
        o[3] = int64_t(k.c7) * x[1] - int64_t(k.c5) * x[3] + int64_t(k.c3) * x[5] - int64_t(k.c1) * x[7];
        int16_t y[8];
        for (int i = 0; i < 4; ++i) {
            y[i] = W16(W32(a[i] + o[i] + kRowRound[r]) >> 11);
            y[7 - i] = W16(W32(a[i] - o[i] + kRowRound[r]) >> 11);
        }
        for (int i = 0; i < 8; ++i)
            x[i] = y[i];
    }
    for (int col = 0; col < 8; ++col) {
        int32_t x[8];
        for (int i = 0; i < 8; ++i)
            x[i] = b[8 * i + col];
        int32_t s17 = x[1] + Mul(x[7], kT1), d17 = Mul(x[1], kT1) - x[7];
        int32_t s35 = x[3] + x[5] + Mul(x[5], kT3m), d35 = x[3] + Mul(x[3], kT3m) - x[5];
        int32_t b0 = s17 + s35, b3 = d17 - d35, s12 = s17 - s35, d12 = d17 + d35;
        int32_t b1 = 2 * (W32(int64_t(s12 + d12) * kK4) >> 16);
        int32_t b2 = 2 * (W32(int64_t(s12 - d12) * kK4) >> 16);
        int32_t s26 = x[2] + Mul(x[6], kT2), d26 = Mul(x[2], kT2) - x[6];
        int32_t s04 = x[0] + x[4], d04 = x[0] - x[4];
        int32_t a0 = s04 + s26, a3 = s04 - s26, a1 = d04 + d26, a2 = d04 - d26;
        const int32_t res[8] = {a0 + b0, a1 + b1, a2 + b2, a3 + b3, a3 - b3, a2 - b2, a1 - b1, a0 - b0};
        for (int i = 0; i < 8; ++i)
            b[8 * i + col] = W16(res[i] >> 6);
    }
    for (int i = 0; i < 64; ++i)
        out[i] = b[i];
}

const uint16_t kAntiGibbs[64] = {
    32768, 32557, 31932, 30905, 29501, 27752, 25697, 23382, //
    32557, 32349, 31727, 30707, 29312, 27574, 25532, 23232, //
    31932, 31727, 31117, 30117, 28749, 27044, 25041, 22786, //
    30905, 30707, 30117, 29149, 27824, 26174, 24236, 22053, //
    29501, 29312, 28749, 27824, 26560, 24985, 23135, 21051, //
    27752, 27574, 27044, 26174, 24985, 23504, 21763, 19803, //
    25697, 25532, 25041, 24236, 23135, 21763, 20151, 18337, //
    23382, 23232, 22786, 22053, 21051, 19803, 18337, 16685, //
};

void InverseDctWeighted(const int16_t in[64], int16_t out[64])
{
    int16_t w[64];
    for (int i = 0; i < 64; ++i)
        w[i] = W16((int32_t(in[i]) * int32_t(kAntiGibbs[i])) >> 15);
    InverseDct(w, out);
}

} // namespace zolt3w
