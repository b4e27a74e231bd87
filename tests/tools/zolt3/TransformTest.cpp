#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Transform.h"

namespace zolt3w {
namespace {

std::vector<int16_t> Idct(std::initializer_list<std::pair<int, int>> coefficients)
{
    int16_t in[64] = {};
    for (auto [i, v] : coefficients)
        in[i] = int16_t(v);
    int16_t out[64];
    InverseDct(in, out);
    return std::vector<int16_t>(out, out + 64);
}

std::vector<int16_t> Row(const std::vector<int16_t>& b, int r)
{
    return std::vector<int16_t>(b.begin() + 8 * r, b.begin() + 8 * r + 8);
}

TEST(InverseDct, DcOnlyBlocks)
{
    struct Case {
        int dc;
        int rows[8]; // every row is flat
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {8, {1, 1, 1, 1, 1, 1, 1, 1}},
        {5, {1, 1, 1, 1, 1, 1, 1, 1}},
        {3, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1024, {128, 128, 128, 128, 128, 128, 128, 128}},
        {2047, {256, 256, 256, 256, 256, 256, 256, 256}},
        {-2048, {-256, -256, -256, -256, -256, -256, -256, -256}},
        {4, {1, 1, 1, 0, 0, 1, 1, 1}},
        {-4, {0, 0, 0, -1, -1, 0, 0, 0}},
        {12, {2, 2, 2, 1, 1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        auto b = Idct({{0, c.dc}});
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(Row(b, r), std::vector<int16_t>(8, int16_t(c.rows[r]))) << c.dc << " row " << r;
    }
    // A DC of 8 a is exactly a everywhere for every sample value: flat frames decode exactly.
    for (int a = 0; a < 256; ++a)
        ASSERT_EQ(Idct({{0, 8 * a}}), std::vector<int16_t>(64, int16_t(a))) << a;
}

TEST(InverseDct, SingleCoefficientsAndWrapping)
{
    auto b = Idct({{1, 100}}); // (0, 1): horizontal frequency 1
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(Row(b, r), (std::vector<int16_t>{17, 15, 10, 3, -3, -10, -15, -17})) << r;
    EXPECT_EQ(Row(Idct({{63, 1000}}), 0), (std::vector<int16_t>{10, -27, 41, -48, 48, -41, 27, -9}));
    int16_t all[64];
    std::fill(all, all + 64, int16_t(32767));
    int16_t out[64];
    InverseDct(all, out);
    EXPECT_EQ(std::vector<int16_t>(out, out + 8),
              (std::vector<int16_t>{652, 523, 865, -157, 369, -2603, -12, 401})); // wrapped sums
}

// Ringing suppression weights every coefficient before the same transform: the DC keeps its
// weight of 1, the highest frequencies lose about half, the shift rounding toward minus infinity.
TEST(InverseDct, WeightedForm)
{
    int16_t in[64] = {}, out[64];
    in[63] = 1000;
    InverseDctWeighted(in, out);
    EXPECT_EQ(std::vector<int16_t>(out, out + 8), (std::vector<int16_t>{5, -14, 21, -24, 24, -21, 14, -5}));
    // The weighting alone, seen through single coefficients: (1, 1) 1000 -> 987, (7, 7) 1000 ->
    // 509 and -1000 -> -510, which the plain transform of the weighted value reproduces.
    const struct {
        int index, value, weighted;
    } cases[] = {{9, 1000, 987}, {63, 1000, 509}, {63, -1000, -510}, {0, 1000, 1000}, {54, 100, 61}};
    for (const auto& c : cases) {
        int16_t a[64] = {}, b[64] = {}, x[64], y[64];
        a[c.index] = int16_t(c.value);
        b[c.index] = int16_t(c.weighted);
        InverseDctWeighted(a, x);
        InverseDct(b, y);
        EXPECT_EQ(std::vector<int16_t>(x, x + 64), std::vector<int16_t>(y, y + 64)) << c.index << " " << c.value;
    }
    // DC-only blocks are the same in both forms.
    for (int dc : {4, -4, 12, 1024, 2047, -2048}) {
        int16_t a[64] = {}, x[64], y[64];
        a[0] = int16_t(dc);
        InverseDct(a, x);
        InverseDctWeighted(a, y);
        EXPECT_EQ(std::vector<int16_t>(x, x + 64), std::vector<int16_t>(y, y + 64)) << dc;
    }
}

// The forward transform is the orthonormal DCT the inverse undoes: same orientation (row index
// vertical frequency), same scale (DC 8 x mean).
TEST(ForwardDct, MatchesTheInverse)
{
    uint8_t flat[64];
    std::fill(flat, flat + 64, uint8_t(128));
    double d[64];
    ForwardDct(flat, 8, d);
    EXPECT_NEAR(d[0], 1024, 1e-9);
    for (int i = 1; i < 64; ++i)
        EXPECT_NEAR(d[i], 0, 1e-9);

    uint8_t cosine[64]; // 100 cos((2x + 1) pi / 16) along each row, offset into sample range
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            cosine[8 * y + x] = uint8_t(128 + std::lround(100 * std::cos((2 * x + 1) * M_PI / 16)));
    ForwardDct(cosine, 8, d);
    EXPECT_EQ(std::lround(d[1]), 566); // (0, 1)
    EXPECT_NEAR(d[8], 0, 1e-9);        // nothing vertical

    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        uint8_t src[8 * 11];
        for (uint8_t& v : src)
            v = uint8_t(rng());
        ForwardDct(src, 11, d); // a stride wider than the block
        int16_t c[64], back[64];
        for (int i = 0; i < 64; ++i)
            c[i] = int16_t(std::lround(d[i]));
        InverseDct(c, back);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_LE(std::abs(back[8 * y + x] - src[11 * y + x]), 2) << round;
    }
}

} // namespace
} // namespace zolt3w
