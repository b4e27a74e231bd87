// The reconstruction kernels and tables of intra decoding: the scaled inverse transforms against a
// double-precision model, the DC forms, clipping and residual arithmetic, the step tables against
// their closed form, and the scan order against the JPEG zig-zag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include "Video/Zolt51/Coefficients.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/Quant.h"
#include "Video/Zolt51/ZoltLib5.h"

using namespace zolt5;

namespace {

// 1-D basis of the scaled transform: frequency n at sample m, gain 1 / cos(n pi / 16).
double Basis(int n, int m)
{
    return n == 0 ? 1.0 : std::cos((2 * m + 1) * n * M_PI / 16) / std::cos(n * M_PI / 16);
}

// Input element 8 v + u (vertical frequency v, horizontal u) lands transposed: output row j takes
// the horizontal frequency, output column k the vertical one.
double Model(const int16_t* in, int j, int k, int extent)
{
    double s = 0;
    for (int v = 0; v < extent; ++v)
        for (int u = 0; u < extent; ++u)
            s += in[8 * v + u] * Basis(u, j) * Basis(v, k);
    return s / 4;
}

// A strong DC and AC of either sign within the top-left extent x extent frequencies, decaying.
void RandomBlock(std::mt19937& rng, int16_t* block, int extent)
{
    std::fill_n(block, 64, int16_t(0));
    block[0] = int16_t(std::uniform_int_distribution<int>(0, 16000)(rng));
    for (int v = 0; v < extent; ++v)
        for (int u = 0; u < extent; ++u)
            if (u + v) {
                const int limit = 3000 / (u + v);
                block[8 * v + u] = int16_t(std::uniform_int_distribution<int>(-limit, limit)(rng));
            }
}

// The transform keeps no fraction after its first pass and doubles rounded products along its odd
// half, so its distance from the exact scaled transform grows with the highest frequency used:
// within 2 for the low frequencies that most blocks carry, a few codes for the highest ones. The
// bounds are the measured ones; a wrong constant, sign or orientation is off by far more.
TEST(Zolt5Idct, FullAndShortFormsFollowTheScaledModel)
{
    std::mt19937 rng(5);
    struct Case {
        void (*transform)(const int16_t*, int16_t*);
        int extent;
        int bound;
        double meanBound;
    } cases[] = {
        {C_AAN_IDCT_NTQ_X8, 2, 2, 0.4}, {C_AAN_IDCT_NTQ_X8, 3, 2, 0.45}, {C_AAN_IDCT_NTQ_X8, 4, 3, 0.5},
        {C_AAN_IDCT_NTQ_X8, 8, 8, 1.0}, {C_AAN_IDCT_NTQ_X4, 3, 2, 0.45}, {C_AAN_IDCT_NTQ_X4, 4, 3, 0.5},
    };
    for (const Case& c : cases) {
        int worst = 0;
        double sum = 0;
        constexpr int kTrials = 4000;
        for (int trial = 0; trial < kTrials; ++trial) {
            int16_t in[64], out[64];
            RandomBlock(rng, in, c.extent);
            c.transform(in, out);
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 8; ++k) {
                    const double exact = Model(in, j, k, c.extent);
                    worst = std::max(worst, int(std::abs(out[8 * j + k] - std::lround(exact))));
                    sum += std::fabs(out[8 * j + k] - exact);
                }
        }
        EXPECT_LE(worst, c.bound) << "extent " << c.extent;
        EXPECT_LT(sum / (64 * kTrials), c.meanBound) << "extent " << c.extent;
    }
}

// The orientation on its own: one horizontal frequency varies the output along its columns.
TEST(Zolt5Idct, OutputIsTransposed)
{
    int16_t in[64] = {}, out[64];
    in[0] = 4000;
    in[1] = 800;  // first row: horizontal frequency 1
    C_AAN_IDCT_NTQ_X8(in, out);
    for (int j = 0; j < 8; ++j)
        for (int k = 1; k < 8; ++k)
            EXPECT_EQ(out[8 * j + k], out[8 * j]) << j << "," << k;
    EXPECT_GT(out[0], out[56]);
}

TEST(Zolt5Idct, DcOnlyBlocksGiveTheSameValueFromEveryForm)
{
    for (int v = -32768; v <= 32765; v += 7) {
        int16_t in[64] = {}, full[64], shortForm[64], dc[64];
        in[0] = int16_t(v);
        C_AAN_IDCT_NTQ_X8(in, full);
        C_AAN_IDCT_NTQ_X4(in, shortForm);
        C_AAN_IDCT_DC(int16_t(v), dc);
        const int16_t want = int16_t((v + 2) >> 2);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(full[i], want) << v;
            ASSERT_EQ(shortForm[i], want) << v;
            ASSERT_EQ(dc[i], want) << v;
        }
    }
    int16_t in[64] = {32767}, full[64];
    C_AAN_IDCT_NTQ_X8(in, full);
    EXPECT_EQ(full[0], 8192);  // the 32-bit sum before the shift
}

TEST(Zolt5Kernels, ClipAndResidualArithmetic)
{
    struct Case {
        int sample, value, clipped, added;
    } cases[] = {
        {0, -1, 0, 0},          {0, 4096, 4095, 4095},   {0, -32768, 0, 0},  {0, 4095, 4095, 4095},
        {4000, 200, 200, 4095}, {100, -200, 0, 0},       {4000, 30000, 4095, 0},  // 34000 wraps negative
        {2048, 1, 1, 2049},     {17, -17, 0, 0},
    };
    for (const Case& c : cases) {
        int16_t block[64];
        uint16_t plane[8 * 12];
        std::fill_n(block, 64, int16_t(c.value));
        std::fill_n(plane, 8 * 12, uint16_t(7));
        C_ClipPixels<12>(block, plane, 12);
        EXPECT_EQ(plane[0], c.clipped) << c.value;
        EXPECT_EQ(plane[7 * 12 + 7], c.clipped) << c.value;
        EXPECT_EQ(plane[8], 7) << "outside the block";
        std::fill_n(plane, 8 * 12, uint16_t(c.sample));
        C_Add8x8Residual<12>(plane, block, 12);
        EXPECT_EQ(plane[3 * 12 + 5], c.added) << c.sample << " + " << c.value;
        EXPECT_EQ(plane[8], c.sample) << "outside the block";
    }
}

TEST(Zolt5Kernels, DequantisationWrapsAndTheShortFormKeepsTheRest)
{
    int16_t coefficients[64], table[64], out[64];
    for (int i = 0; i < 64; ++i) {
        coefficients[i] = int16_t(i - 30);
        table[i] = int16_t(i + 1);
    }
    coefficients[9] = 300;
    table[9] = 200;
    C_DequantBlock<8, 8>(coefficients, table, out);
    EXPECT_EQ(out[9], -5536);
    EXPECT_EQ(out[63], 33 * 64);
    std::fill_n(out, 64, int16_t(-7));
    C_DequantBlock<4, 4>(coefficients, table, out);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int i = 8 * r + c;
            if (r < 4 && c < 4)
                EXPECT_EQ(out[i], int16_t(coefficients[i] * table[i])) << i;
            else
                EXPECT_EQ(out[i], -7) << i;
        }
}

// Every entry of the 48 tables for every pair of scales, against the closed form in integers:
// DCT_QS[k] a w / 16 to the nearest, halves up.
TEST(Zolt5Quant, StepsFollowTheClosedForm)
{
    auto slice = std::make_unique<CSlice>();
    auto tables = std::make_unique<int16_t[]>(48 * 64);
    slice->quantTables = tables.get();
    const int qs[16] = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 63};
    auto window = [](int set, int k, int i) {
        const int r = i / 8, c = i % 8, d = r + c;
        const bool best = set == 0 ? k >= 1 : set == 1 ? k >= 14 : k >= 4;
        if (!best)
            return 8;
        return d <= 6 ? 7 + d : d <= 11 ? 16 : d == 12 ? 32 : 48;
    };
    for (int type : {int(kFrameI), int(kFrameP), int(kFrameR)})
        for (int a = 0; a < 256; ++a)
            for (int b : {0, 1, 2, a, 183, 184, 185, 255}) {
                slice->frameType = type;
                BuildDcQuantization(slice.get(), a, b, nullptr);
                BuildAcQuantization(slice.get(), a, b, nullptr);
                const bool predicted = type != kFrameI;
                const int dcSteps[3] = {std::clamp(predicted ? 2 * b : b, 1, 368),
                                        std::clamp(int(std::lround(a * 2.2)), 1, 368), std::clamp(b, 1, 368)};
                for (int set = 0; set < 3; ++set)
                    for (int k = 0; k < 16; ++k) {
                        const int16_t* t = QuantTableOf(slice.get(), set, k);
                        ASSERT_EQ(t[0], dcSteps[set]) << "a " << a << " b " << b << " set " << set;
                        for (int i = 1; i < 64; ++i) {
                            const long v = (long(qs[k]) * a * window(set, k, i) + 8) / 16;
                            const int want = v >= 32768 ? 0 : v <= 1 ? 1 : int(v);
                            ASSERT_EQ(t[i], want) << "a " << a << " set " << set << " k " << k << " i " << i;
                        }
                    }
            }
    // The inter DC step rounds a x 2.2: 72088 / 32768 is 2.2 to within 2^-15.
    slice->frameType = kFrameP;
    BuildDcQuantization(slice.get(), 10, 200, nullptr);
    EXPECT_EQ(QuantTableOf(slice.get(), kQuantInter, 0)[0], 22);
    EXPECT_EQ(QuantTableOf(slice.get(), kQuantIntraChroma, 5)[0], 368);
    EXPECT_EQ(QuantTableOf(slice.get(), kQuantIntraLuma, 5)[0], 200);
}

TEST(Zolt5Scan, ZigZagIsTheJpegOrder)
{
    CodecLibInit(0);
    int position = 0;
    for (int s = 0; s < 15; ++s) {
        const int lo = std::max(0, s - 7), hi = std::min(s, 7);
        for (int i = 0; i <= hi - lo; ++i) {
            const int row = s % 2 ? lo + i : hi - i;
            const int raster = 8 * row + (s - row);
            EXPECT_EQ(AC3_ZigZag[raster], position) << raster;
            EXPECT_EQ(AC3_iZigZag[position], raster) << position;
            ++position;
        }
    }
}

}  // namespace
