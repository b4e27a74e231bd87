// The scaler kernels through the pointer table, against hand-worked lines, and the reductions and
// restores at the edges of their source lines: a source shorter than the destination asks for is
// never read past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Convert/ConvertPointers.h"

namespace {

using Bytes = std::vector<int>;

// Runs a horizontal kernel over a byte line held in a buffer of its own size (ASan builds catch a
// read past it); the samples written up to the kernel's answer.
Bytes RunH(HScaleFunc k, int dstWidth, const Bytes& src, int srcWidth, int* written = nullptr)
{
    std::vector<uint8_t> in(src.begin(), src.end());
    std::vector<uint8_t> out(size_t(dstWidth > 0 ? dstWidth : 4 * src.size() + 8), 0xEE);
    const uint8_t* end = static_cast<uint8_t*>(k(out.data(), dstWidth, in.data(), srcWidth));
    if (written)
        *written = int(end - out.data());
    return Bytes(out.begin(), out.begin() + (end - out.data()));
}

TEST(ScaleKernels, HorizontalByHand)
{
    struct Case {
        const char* what;
        HScaleFunc kernel;
        int dstWidth;
        Bytes src;
        int srcWidth;
        Bytes want;
    } cases[] = {
        {"lanczos doubling extrapolates the last half-sample", ScaleLancH2B, 8, {0, 64, 128, 192}, 4,
         {0, 28, 64, 96, 128, 164, 192, 196}},
        {"lanczos of a constant", ScaleLancH2B, 8, {77, 77, 77, 77}, 4, {77, 77, 77, 77, 77, 77, 77, 77}},
        {"lanczos clamps", ScaleLancH2B, 8, {0, 255, 255, 0}, 4, {0, 127, 255, 255, 255, 127, 0, 0}},
        {"no-overshoot doubling ends on the last sample", ScaleFiltH2B, 8, {0, 64, 128, 192}, 4,
         {0, 28, 64, 96, 128, 164, 192, 192}},
        {"no-overshoot doubling keeps between neighbours", ScaleFiltH2B, 8, {0, 255, 255, 0}, 4,
         {0, 127, 255, 255, 255, 127, 0, 0}},
        {"linear doubling", ScaleLinearH2B, 8, {0, 64, 129, 192}, 4, {0, 32, 64, 97, 129, 161, 192, 192}},
        {"doubling by the source width when no destination width is given", ScaleLancH2B, 0, {10, 10, 10}, 3,
         {10, 10, 10, 10, 10, 10}},
        {"nearest 4 to 8 repeats", HScaleNearB, 8, {1, 2, 3, 4}, 4, {1, 1, 2, 2, 3, 3, 4, 4}},
        {"nearest 8 to 4 takes the odd samples", HScaleNearB, 4, {0, 1, 2, 3, 4, 5, 6, 7}, 8, {1, 3, 5, 7}},
        {"nearest with no width", HScaleNearB, 0, {1, 2}, 2, {}},
        {"copy of the shorter width", HScaleCopyB, 5, {1, 2, 3}, 3, {1, 2, 3}},
        {"copy of the one width given", HScaleCopyB, 0, {4, 5, 6}, 3, {4, 5, 6}},
        {"3 to 4", Restore43B, 8, {0, 30, 60, 90, 120, 150}, 6, {0, 30, 60, 75, 90, 120, 150, 150}},
        {"2 to 3", Restore32B, 6, {0, 40, 80, 120}, 4, {0, 40, 60, 80, 120, 120}},
        {"3 to 4 of a short source repeats its last sample", Restore43B, 8, {0, 30, 60, 90}, 4,
         {0, 30, 60, 77, 90, 90, 90, 90}},
        {"2 to 3 of a short source repeats its last sample", Restore32B, 6, {9, 8, 7}, 3, {9, 8, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunH(c.kernel, c.dstWidth, c.src, c.srcWidth), c.want);
    }
}

// Weighted two-tap reductions: 16 samples give 15 (2K), 32 give 15 (4K, every other sample).
TEST(ScaleKernels, FixedReductions)
{
    Bytes ramp(64);
    for (int i = 0; i < 64; ++i)
        ramp[size_t(i)] = 4 * i;
    Bytes two = RunH(HScale2KHDB, 30, ramp, 32);
    ASSERT_EQ(two.size(), 30u);
    for (int g = 0; g < 2; ++g)
        for (int j = 0; j < 15; ++j)
            EXPECT_EQ(two[size_t(15 * g + j)], ((15 - j) * ramp[size_t(16 * g + j)] + (j + 1) * ramp[size_t(16 * g + j + 1)]) / 16)
                << g << " " << j;
    Bytes four = RunH(HScale4KHDB, 30, ramp, 64);
    ASSERT_EQ(four.size(), 30u);
    for (int g = 0; g < 2; ++g)
        for (int j = 0; j < 15; ++j)
            EXPECT_EQ(four[size_t(15 * g + j)],
                      ((15 - j) * ramp[size_t(32 * g + 2 * j)] + (j + 1) * ramp[size_t(32 * g + 2 * j + 2)]) / 16);

    // Whole groups of the source only: 2000 samples for 1920 give 125 groups, 1875 samples; short
    // sources give nothing rather than reading past their end.
    int written = 0;
    RunH(HScale2KHDB, 1920, Bytes(2000, 5), 2000, &written);
    EXPECT_EQ(written, 1875);
    RunH(HScale2KHDB, 1920, Bytes(15, 5), 15, &written);
    EXPECT_EQ(written, 0);
    RunH(HScale4KHDB, 1920, Bytes(40, 5), 40, &written);
    EXPECT_EQ(written, 15);
    RunH(HScale4KHDB, 15, Bytes(31, 5), 31, &written);
    EXPECT_EQ(written, 0);
}

TEST(ScaleKernels, VerticalByHand)
{
    auto v4 = [](VScale4Func k, int a, int b, int c, int d) {
        const uint8_t l0 = uint8_t(a), l1 = uint8_t(b), l2 = uint8_t(c), l3 = uint8_t(d);
        uint8_t out = 0;
        k(&l0, &l1, &l2, &l3, &out, 1);
        return int(out);
    };
    EXPECT_EQ(v4(ScaleLancV2B, 0, 255, 255, 0), 255);  // 287 clamped
    EXPECT_EQ(v4(ScaleLancV2B, 255, 0, 0, 255), 0);
    EXPECT_EQ(v4(ScaleLancV2B, 0, 64, 128, 192), 96);
    EXPECT_EQ(v4(ScaleFiltV2B, 0, 255, 200, 0), 255);  // 256 kept at the larger neighbour
    EXPECT_EQ(v4(ScaleFiltV2B, 255, 100, 100, 255), 100);

    const uint16_t w0 = 4095, w1 = 0, w2 = 0, w3 = 4095;
    uint16_t wout = 7;
    ScaleLancV2W(&w1, &w0, &w0, &w1, &wout, 1);
    EXPECT_EQ(wout, 4095);
    ScaleLancV2W(&w0, &w1, &w2, &w3, &wout, 1);
    EXPECT_EQ(wout, 0);

    const uint8_t hundred[6] = {100, 100, 100, 100, 100, 100};
    uint8_t g = 0;
    ScaleGoodV2B(hundred, hundred + 1, hundred + 2, hundred + 3, hundred + 4, hundred + 5, &g, 1);
    EXPECT_EQ(g, 100);
    // floor, no rounding term: (0 + 0 + 19 * (1 + 0) - 0) >> 5 = 0; a negative sum clamps to 0
    const uint8_t one = 1, zero = 0, big = 255;
    ScaleGoodV2B(&zero, &zero, &one, &zero, &zero, &zero, &g, 1);
    EXPECT_EQ(g, 0);
    ScaleGoodV2B(&zero, &big, &zero, &zero, &big, &zero, &g, 1);
    EXPECT_EQ(g, 0);

    const uint8_t a = 200, b = 100;
    uint8_t lin = 0;
    ScaleLineV2B(&a, &b, &lin, 1);
    EXPECT_EQ(lin, 150);
    LinearWeightB(&a, 0x6000, &b, 0x2000, &lin, 1);  // (0x6000 * 200 + 0x2000 * 100) >> 15 = 175
    EXPECT_EQ(lin, 175);
    LinearWeightB(&a, 0x8000, &b, 0, &lin, 1);
    EXPECT_EQ(lin, 200);
    const uint16_t wa = 4095, wb = 1;
    uint16_t wl = 0;
    LinearWeightW(&wa, 0x7FFF, &wb, 1, &wl, 1);  // truncated: (0x7FFF * 4095 + 1) >> 15 = 4094
    EXPECT_EQ(wl, 4094);
}

// Vertical kernels may write over the line they do not need afterwards.
TEST(ScaleKernels, VerticalInPlace)
{
    std::mt19937 rng(7);
    for (VScale4Func k : {ScaleLancV2B, ScaleFiltV2B}) {
        std::vector<uint8_t> l[4];
        for (auto& line : l) {
            line.resize(37);
            for (auto& v : line)
                v = uint8_t(rng());
        }
        std::vector<uint8_t> want(37);
        k(l[0].data(), l[1].data(), l[2].data(), l[3].data(), want.data(), 37);
        k(l[0].data(), l[1].data(), l[2].data(), l[3].data(), l[0].data(), 37);
        EXPECT_EQ(l[0], want);
    }
}

// The spline passes through its source samples at phase 0 and keeps a ramp a ramp.
TEST(ScaleKernels, CubicSpline)
{
    const int s = 8, d = 24;
    std::vector<int> index(d), w1(d), w2(d), w3(d);
    for (int j = 0; j < d; ++j) {
        const uint32_t t = uint32_t(j * s);
        index[size_t(j)] = int(t / d);
        const double f = double(t % d) / d;
        w1[size_t(j)] = int(f * 2184);
        w2[size_t(j)] = int(f * f * 6553);
        w3[size_t(j)] = int(f * f * f * 10922);
    }
    std::vector<uint8_t> src(s);
    for (int i = 0; i < s; ++i)
        src[size_t(i)] = uint8_t(20 * i + 10);
    std::vector<uint8_t> out(d);
    CubicSplineLineB(src.data(), s, out.data(), d, index.data(), w1.data(), w2.data(), w3.data());
    for (int j = 0; j < d; j += 3)
        EXPECT_EQ(out[size_t(j)], src[size_t(j / 3)]) << j;
    for (int j = 3; j < 18; ++j)  // inside the ramp, away from its repeated ends
        EXPECT_NEAR(out[size_t(j)], 10 + 20.0 * j / 3, 1.0) << j;
    // an index beyond the line is taken as its last sample
    index[0] = 1000;
    CubicSplineLineB(src.data(), s, out.data(), 1, index.data(), w1.data(), w2.data(), w3.data());
    EXPECT_EQ(out[0], src[s - 1]);
}

}  // namespace
