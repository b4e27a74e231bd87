// The portable scaled UYVY converters: the cubic spline's tables and rounding, the nearest sample above
// 720, line choice by height ratio, and the 720-wide path with its black lines.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "Convert/ScaledUyvy.h"

namespace {

// A UYVY picture whose every byte of line i is v(i, byte).
template <class F>
std::vector<uint8_t> Picture(int width, int height, F v)
{
    std::vector<uint8_t> p(size_t(2 * width) * size_t(height));
    for (int i = 0; i < height; ++i)
        for (int b = 0; b < 2 * width; ++b)
            p[size_t(i) * size_t(2 * width) + size_t(b)] = uint8_t(v(i, b));
    return p;
}

TEST(ScaledUyvy, SplineTablesAndRounding)
{
    // Halving: every output on an even sample at phase 1/2.
    const SplineTables& t = CubicSplineTables(1440, 720);
    for (int i : {0, 1, 359, 719}) {
        EXPECT_EQ(t.index[size_t(i)], 2 * i);
        EXPECT_EQ(t.k1[size_t(i)], 1092);
        EXPECT_EQ(t.k2[size_t(i)], 1638);
        EXPECT_EQ(t.k3[size_t(i)], 1365);
    }
    // Its chroma call reuses the luma tables (the pair stays the luma one).
    EXPECT_EQ(&CubicSplineTables(720, 360), &t);
    EXPECT_EQ(t.srcWidth, 1440);
    CubicSplineTables(1000, 700);
    EXPECT_EQ(t.srcWidth, 1000);

    // Destinations wider than the old fixed tables (4096 samples) get tables of their own size.
    EXPECT_EQ(CubicSplineTables(9000, 5000).index.size(), 5000u);
    std::vector<uint8_t> wide(9000, 3), wideOut(5000);
    Super_Scale_Down_Line_XX_CubicSpline(wideOut.data(), wide.data(), 5000, 9000);
    EXPECT_EQ(wideOut, std::vector<uint8_t>(5000, 3));

    struct Round {
        int v, want;
    };
    for (const Round& r : {Round{-16384, -1}, {16383, 0}, {16384, 1}, {-16383, 0}, {0, 0}, {49152, 2}})
        EXPECT_EQ(SplineRound(r.v), r.want) << r.v;
}

TEST(ScaledUyvy, CubicUpTo720NearestAbove)
{
    // A line with a sharp step: the spline rings around it, the nearest sample does not.
    std::vector<uint8_t> src(1442);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = i % 7 < 3 ? 10 : 240;
    std::vector<uint8_t> at720(720), at721(721);
    Super_Scale_Down_Line_XX_CubicSpline(at720.data(), src.data(), 720, 1442);
    Super_Scale_Down_Line_XX_CubicSpline(at721.data(), src.data(), 721, 1442);
    const SplineTables& t = CubicSplineTables(1442, 721);
    int interpolated = 0;
    for (int i = 0; i < 721; ++i)
        EXPECT_EQ(at721[size_t(i)], src[size_t(t.index[size_t(i)])]) << i;
    for (uint8_t v : at720)
        interpolated += v != 10 && v != 240;
    EXPECT_GT(interpolated, 100);
    // A constant line stays constant.
    std::vector<uint8_t> flat(999, 77), out(500);
    Super_Scale_Down_Line_XX_CubicSpline(out.data(), flat.data(), 500, 999);
    EXPECT_EQ(out, std::vector<uint8_t>(500, 77));
}

TEST(ScaledUyvy, LinesByHeightRatio)
{
    // Every byte of source line i is i: equal widths copy it, so each destination line names its source.
    struct Case {
        int srcHeight, dstHeight;
    };
    for (const Case c : {Case{1080, 720}, {720, 720}, {1000, 500}, {300, 700}}) {
        const int w = 64;
        const auto src = Picture(w, c.srcHeight, [](int i, int) { return i % 251; });
        std::vector<uint8_t> y(size_t(w * c.dstHeight)), cb(size_t(w / 2 * c.dstHeight)), cr(cb.size());
        C_UYVY_S_YUV422(src.data(), w, c.srcHeight, 2 * w, y.data(), cb.data(), cr.data(), w, c.dstHeight);
        for (int i = 0; i < c.dstHeight; ++i) {
            const int line = c.srcHeight == c.dstHeight ? i : c.srcHeight == 2 * c.dstHeight ? 2 * i
                                                                                             : i * c.srcHeight / c.dstHeight;
            ASSERT_EQ(y[size_t(i * w + 5)], line % 251) << c.srcHeight << " to " << c.dstHeight << " line " << i;
            ASSERT_EQ(cb[size_t(i * w / 2 + 3)], line % 251);
        }
        // 4:2:0: the pair's chroma is the rounded mean of its two source lines.
        std::vector<uint8_t> y2(y.size()), cb2(size_t(w / 2 * (c.dstHeight / 2))), cr2(cb2.size());
        C_UYVY_S_YUV420(src.data(), w, c.srcHeight, 2 * w, y2.data(), cb2.data(), cr2.data(), w, c.dstHeight);
        for (int j = 0; j < c.dstHeight / 2; ++j) {
            const int t = c.srcHeight == c.dstHeight ? 2 * j : c.srcHeight == 2 * c.dstHeight ? 4 * j
                                                                                             : 2 * j * c.srcHeight / c.dstHeight;
            const int next = std::min(t + (c.srcHeight == 2 * c.dstHeight ? 2 : 1), c.srcHeight - 1);
            ASSERT_EQ(y2[size_t(2 * j * w)], t % 251) << j;
            ASSERT_EQ(y2[size_t((2 * j + 1) * w)], next % 251) << j;
            ASSERT_EQ(cr2[size_t(j * w / 2)], (t % 251 + next % 251 + 1) / 2) << j;
        }
    }
}

TEST(ScaledUyvy, WideSourcePathAndBlackLines)
{
    // 720x480 into 720x576 (4:2:0): 480 converted lines, then 96 black ones (chroma lines 240 on at 128).
    const auto src = Picture(720, 480, [](int i, int b) { return b % 2 ? 50 + i % 100 : 90; });
    std::vector<uint8_t> y(720 * 576, 1), cb(360 * 288, 1), cr(360 * 288, 1);
    C_UYVY_S_YUV420(src.data(), 720, 480, 1440, y.data(), cb.data(), cr.data(), 720, 576);
    EXPECT_EQ(y[size_t(479 * 720 + 9)], 50 + 479 % 100);
    EXPECT_EQ(cb[size_t(239 * 360)], 90);
    for (size_t i = 480 * 720; i < y.size(); ++i)
        ASSERT_EQ(y[i], 0) << i;
    for (size_t i = 240 * 360; i < cb.size(); ++i)
        ASSERT_TRUE(cb[i] == 128 && cr[i] == 128) << i;
    // Scaled to 480 wide: a flat picture stays flat through both line scalers; 4:2:2 likewise.
    const auto flat = Picture(720, 576, [](int, int b) { return b % 2 ? 100 : 60; });
    for (bool half : {true, false}) {
        std::vector<uint8_t> fy(480 * 576), fcb(240 * 576), fcr(240 * 576);
        (half ? C_UYVY_S_YUV420 : C_UYVY_S_YUV422)(flat.data(), 720, 576, 1440, fy.data(), fcb.data(), fcr.data(), 480,
                                                   576);
        EXPECT_EQ(fy, std::vector<uint8_t>(fy.size(), 100));
        const size_t chroma = half ? 240 * 288 : fcb.size();
        EXPECT_EQ(std::vector<uint8_t>(fcb.begin(), fcb.begin() + long(chroma)), std::vector<uint8_t>(chroma, 60));
    }
    // Empty pictures are refused and write nothing.
    std::vector<uint8_t> untouched(16, 7);
    C_UYVY_S_YUV420(src.data(), 0, 480, 1440, untouched.data(), untouched.data(), untouched.data(), 4, 2);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 7));
}

// Threads scaling lines of different width pairs at once each keep their own tables: every line comes
// out as it does alone.
TEST(ScaledUyvy, ThreadsWithDifferentWidths)
{
    std::mt19937 rng(8);
    std::vector<uint8_t> src(2000);
    for (uint8_t& v : src)
        v = uint8_t(rng());
    const int pairs[2][2] = {{1999, 700}, {1500, 333}};
    std::vector<uint8_t> alone[2];
    for (int t = 0; t < 2; ++t) {
        alone[t].resize(size_t(pairs[t][1]));
        Super_Scale_Down_Line_XX_CubicSpline(alone[t].data(), src.data(), pairs[t][1], pairs[t][0]);
    }
    int wrong[2] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint8_t> out(size_t(pairs[t][1]));
            for (int n = 0; n < 300; ++n) {
                Super_Scale_Down_Line_XX_CubicSpline(out.data(), src.data(), pairs[t][1], pairs[t][0]);
                wrong[t] += out != alone[t];
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
