#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "ScaledTransform.h"

namespace zolt5w {
namespace {

enum BlockKind { kSmooth, kEdged, kNoisy, kRandom };

// Coefficients of transformed 12-bit blocks (gradients, gradients with an edge, gradients with
// strong noise, or uniform random samples), quantised with steps 1..40 (1 for kRandom).
void MakeBlock(std::mt19937& rng, BlockKind kind, int16_t out[64])
{
    uint16_t s[64];
    const double gx = double(rng() % 400) - 200, gy = double(rng() % 400) - 200;
    const int base = int(rng() % 3000) + 500, edge = int(rng() % 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double v = base + gx * x / 8 + gy * y / 8;
            if (kind == kEdged && x >= edge)
                v += 900;
            if (kind == kNoisy)
                v += double(rng() % 1200) - 600;
            if (kind == kRandom)
                v = double(rng() % 4096);
            s[8 * y + x] = uint16_t(std::clamp(v, 0.0, 4095.0));
        }
    double c[64];
    ForwardScaled(s, 8, c);
    const int step = kind == kRandom ? 1 : 1 + int(rng() % 40);
    for (int i = 0; i < 64; ++i)
        out[i] = int16_t(std::lround(c[i] / step) * step);
}

void Model(const int16_t in[64], double out[64])
{
    double d[64];
    std::copy(in, in + 64, d);
    InverseScaledModel(d, out);
}

// The integer transforms against the double-precision scaled model. The first pass keeps no
// fraction bits, so its rounding (up to about 2.5 in coefficient units per output) is amplified
// by the second pass's gains of up to 5 at the highest frequencies: smooth and edged blocks stay
// within 2 for all but about 2 samples in 100000 (none beyond 3), blocks full of strong detail
// reach 8. Samples outside the bounds mean a wrong stage, constant or layout.
TEST(ScaledTransform, IntegerFormsFollowTheScaledModel)
{
    struct Case {
        BlockKind kind;
        double bound;      // largest |integer - model|
        double beyondTwo;  // largest share of samples further than 2 from the model
    };
    const Case cases[] = {{kSmooth, 3, 1e-4}, {kEdged, 3, 1e-4}, {kNoisy, 8.5, 0.15}, {kRandom, 8.5, 0.15}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        double worst8 = 0, worst4 = 0;
        long beyond = 0, samples = 0;
        for (int trial = 0; trial < 5000; ++trial) {
            int16_t in[64], out[64];
            double want[64];
            MakeBlock(rng, c.kind, in);
            Model(in, want);
            IdctX8(in, out);
            for (int i = 0; i < 64; ++i) {
                const double e = std::fabs(out[i] - want[i]);
                worst8 = std::max(worst8, e);
                beyond += e > 2;
                ++samples;
            }
            for (int i = 0; i < 64; ++i)
                if (i / 8 >= 4 || i % 8 >= 4)
                    in[i] = 0;
            Model(in, want);
            IdctX4(in, out);
            for (int i = 0; i < 64; ++i)
                worst4 = std::max(worst4, std::fabs(out[i] - want[i]));
        }
        std::printf("kind %d: full form within %.2f, 4x4 form within %.2f, %.5f%% beyond 2\n", c.kind,
                    worst8, worst4, 100.0 * double(beyond) / double(samples));
        EXPECT_LE(worst8, c.bound) << c.kind;
        EXPECT_LE(worst4, c.bound) << c.kind;
        EXPECT_LE(double(beyond) / double(samples), c.beyondTwo) << c.kind;
    }
}

// Element 8r + c is horizontal frequency r, vertical frequency c: a single coefficient at element
// 8 (r = 1) varies along each line and repeats down the block, one at element 1 the other way.
TEST(ScaledTransform, LayoutIsTransposed)
{
    int16_t in[64] = {}, out[64];
    in[8] = 400;
    IdctX8(in, out);
    for (int y = 1; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out[8 * y + x], out[x]);
    EXPECT_GT(out[0], out[7]);
    in[8] = 0;
    in[1] = 400;
    IdctX8(in, out);
    for (int y = 0; y < 8; ++y)
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(out[8 * y + x], out[8 * y]);
    EXPECT_GT(out[0], out[56]);
    // The 1-D gain of coefficient u is 1 / cos(u pi / 16) at the first sample: 400 -> 100 x 1.
    EXPECT_EQ(out[0], 100);
}

// A block with only element 0 = v gives (v + 2) >> 2 everywhere from all three forms (while
// v + 2 fits 16 bits); 32767 gives 8192 from the portable full form.
TEST(ScaledTransform, DcOnlyBlocksAgreeAcrossForms)
{
    for (int v : {-32768, -4095, -3, -2, -1, 0, 1, 2, 3, 5, 400 * 3, 16380, 32765, 32767}) {
        int16_t in[64] = {}, x8[64], x4[64], dc[64];
        in[0] = int16_t(v);
        IdctX8(in, x8);
        IdctX4(in, x4);
        IdctDc(int16_t(v), dc);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(dc[i], (v + 2) >> 2) << v;
            EXPECT_EQ(x8[i], (v + 2) >> 2) << v;
            EXPECT_EQ(x4[i], (v + 2) >> 2) << v;
        }
    }
}

// The 4x4 form is its own arithmetic: on blocks limited to the quarter it differs from the full
// form somewhere, so each class must use its own.
TEST(ScaledTransform, ShortFormIsNotTheFullForm)
{
    std::mt19937 rng(9);
    int differing = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        int16_t in[64] = {}, a[64], b[64];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                in[8 * r + c] = int16_t(int(rng() % 801) - 400);
        IdctX8(in, a);
        IdctX4(in, b);
        differing += !std::equal(a, a + 64, b);
    }
    EXPECT_GT(differing, 0);
}

// The forward transform is the exact inverse of the model (a flat block of s is the single
// coefficient 4s); through the integer inverse, the rounded forward transform gives back flat
// blocks exactly and natural ones within a few codes.
TEST(ScaledTransform, ForwardInvertsTheInverse)
{
    std::mt19937 rng(3);
    for (BlockKind kind : {kSmooth, kEdged, kRandom}) {
        int worst = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            uint16_t s[64];
            const bool flat = trial % 5 == 0;
            const uint16_t level = uint16_t(rng() % 4096);
            const int gx = int(rng() % 200), edge = int(rng() % 8);
            for (int i = 0; i < 64; ++i)
                s[i] = flat ? level
                       : kind == kRandom ? uint16_t(rng() % 4096)
                                         : uint16_t(std::clamp(level + gx * (i % 8) / 8 +
                                                                   (kind == kEdged && i % 8 >= edge ? 700 : 0),
                                                               0, 4095));
            double c[64], back[64];
            ForwardScaled(s, 8, c);
            InverseScaledModel(c, back);
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR(back[i], s[i], 1e-6);
            if (flat) {
                EXPECT_NEAR(c[0], 4.0 * level, 1e-9);
                for (int i = 1; i < 64; ++i)
                    EXPECT_NEAR(c[i], 0, 1e-9);
            }
            int16_t q[64], out[64];
            for (int i = 0; i < 64; ++i)
                q[i] = int16_t(std::lround(c[i]));
            IdctX8(q, out);
            for (int i = 0; i < 64; ++i) {
                if (flat) {
                    ASSERT_EQ(out[i], s[i]);
                }
                worst = std::max(worst, std::abs(out[i] - int(s[i])));
            }
        }
        std::printf("kind %d: forward, rounding, integer inverse within %d codes\n", kind, worst);
        EXPECT_LE(worst, kind == kRandom ? 12 : 3) << kind;
    }
}

// Intermediates are 16 bits: with x1 = x3 = 20000 in the first column, b = x1 + x3 wraps to
// -25536, which the first output of that pass is; the second pass then gives (2 - 25536) >> 2
// down column 0 where the unbounded sum would give 10000.
TEST(ScaledTransform, IntermediatesWrapAtSixteenBits)
{
    int16_t in[64] = {}, out[64];
    in[8] = 20000;
    in[24] = 20000;
    IdctX8(in, out);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(out[8 * y], (2 - 25536) >> 2) << y;
}

} // namespace
} // namespace zolt5w
