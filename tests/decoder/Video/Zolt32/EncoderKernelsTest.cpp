// The encoder-side kernels the library carries: the prefilter with its tables, and the
// quantisation maps and searches, in their portable forms (the checker holds their vector forms to
// these).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Video/Zolt32/Prefilter.h"
#include "Video/Zolt32/QuantMaps.h"
#include "decoder/Video/Zolt32/LibraryInit.h"

using namespace zolt3;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Prefilter, TablesFollowTheirFormulas)
{
    const struct {
        int index, gain;
    } gains[] = {{0, 1}, {200, 16}, {700, 8192}, {1000, 16128}, {1599, 16384}};
    for (const auto& g : gains)
        EXPECT_EQ(FilterCrossBorderLDCTChannel_table[g.index], g.gain) << g.index;
    EXPECT_EQ(PerceptualWeight2[0], 9);
    EXPECT_EQ(PerceptualWeight3[0], 541);  // W = 9
    EXPECT_EQ(PerceptualWeight2[6 * 8 + 5], 14641);
    EXPECT_EQ(PerceptualWeight3[6 * 8 + 5], 6);  // the largest W
    EXPECT_EQ(*std::min_element(PerceptualWeight3, PerceptualWeight3 + 64), 6);
    EXPECT_EQ(*std::max_element(PerceptualWeight3, PerceptualWeight3 + 64), 541);
    EXPECT_EQ(*std::min_element(PerceptualWeight_chroma3, PerceptualWeight_chroma3 + 64), 6);
    EXPECT_EQ(*std::max_element(PerceptualWeight_chroma3, PerceptualWeight_chroma3 + 64), 499);
    // Window weights: 324 in all, and windows 6 apart give every interior sample 3 x 3.
    int sum = 0;
    for (uint16_t w : CrossBorder8x8)
        sum += w;
    EXPECT_EQ(sum, 324);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(CrossBorder8x8[c] + (c < 2 ? CrossBorder8x8[c + 6] : 0), 3) << c;
    EXPECT_EQ(CrossBorder8x8[3 * 8 + 3], 9);
    // Idempotent.
    const int16_t keep = FilterCrossBorderLDCTChannel_table[777];
    InitFilterCrossBorderStatic();
    EXPECT_EQ(FilterCrossBorderLDCTChannel_table[777], keep);
}

Bytes Filtered(const Bytes& source, int stride, int height, int width, int strength, int chroma, int* result = nullptr)
{
    std::vector<int16_t> accumulator(size_t(width * height));
    Bytes out(size_t(width * height), 7);
    const int r = C_FilterCrossBorderLDCTChannel(accumulator.data(), source.data(), stride, out.data(), height, width,
                                                 strength, chroma);
    if (result)
        *result = r;
    return out;
}

// A flat channel has no AC energy in any window: every sample comes back, the border lines
// and the normalisation of the last column and line included.
TEST(Prefilter, FlatChannelsComeBackUnchanged)
{
    const struct {
        int width, height;
    } sizes[] = {{7, 7}, {7, 13}, {13, 7}, {12, 12}, {13, 13}, {19, 25}, {36, 20}, {41, 37}};
    for (const auto& size : sizes)
        for (int level : {0, 77, 255})
            for (int chroma : {0, 1})
                for (int strength : {1, 6}) {
                    const Bytes source(size_t(size.width * size.height), uint8_t(level));
                    int r = 1;
                    EXPECT_EQ(Filtered(source, size.width, size.height, size.width, strength, chroma, &r), source)
                        << size.width << "x" << size.height << " level " << level << " chroma " << chroma
                        << " strength " << strength;
                    EXPECT_EQ(r, 0);
                }
}

// Noise on a flat area is reduced, more with more strength (strength 1 leaves this little noise
// alone); a clean edge between two flat areas is
// active enough to be left as it is.
TEST(Prefilter, ReducesNoiseAndKeepsEdges)
{
    const int w = 48, h = 36;
    std::mt19937 rng(3);
    Bytes noisy(size_t(w * h));
    for (uint8_t& s : noisy)
        s = uint8_t(120 + int(rng() % 9) - 4);
    auto spread = [&](const Bytes& b) {
        double sum = 0;
        for (int y = 6; y < h - 6; ++y)
            for (int x = 6; x < w - 6; ++x)
                sum += std::pow(b[size_t(y * w + x)] - 120.0, 2);
        return sum;
    };
    const double before = spread(noisy), mild = spread(Filtered(noisy, w, h, w, 4, 0));
    const double strong = spread(Filtered(noisy, w, h, w, 20, 0));
    EXPECT_LT(mild, before);
    EXPECT_LT(strong, mild);

    Bytes edge(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            edge[size_t(y * w + x)] = x < 24 ? 20 : 230;
    EXPECT_EQ(Filtered(edge, w, h, w, 4, 1), edge);
}

// Strength 0 has no defined activity scale and channels under 7 samples leave their border windows:
// both are refused and the destination stays as it was.
TEST(Prefilter, RefusesStrengthZeroAndTinyChannels)
{
    const struct {
        int width, height, strength;
    } cases[] = {{16, 16, 0}, {16, 16, -3}, {6, 16, 2}, {16, 6, 2}, {3, 3, 2}};
    for (const auto& c : cases) {
        const Bytes source(size_t(c.width * c.height), 99);
        int r = 0;
        EXPECT_EQ(Filtered(source, c.width, c.height, c.width, c.strength, 0, &r), Bytes(source.size(), 7))
            << c.width << "x" << c.height << " strength " << c.strength;
        EXPECT_EQ(r, -1);
    }
}

// With a source stride beyond the width, the channel's own last sample ends the output, not the
// byte the stride reaches.
TEST(Prefilter, LastSampleIsTheChannelsOwn)
{
    const int w = 20, h = 15, stride = 32;
    std::mt19937 rng(4);
    Bytes source(size_t(stride * h));
    for (uint8_t& s : source)
        s = uint8_t(rng());
    const Bytes out = Filtered(source, stride, h, w, 3, 0);
    EXPECT_EQ(out.back(), source[size_t((h - 1) * stride + w - 1)]);
}

TEST(QuantMaps, QuantFilterRoundsAboveThresholdOnly)
{
    std::vector<int16_t> in(64, 0), out(64), multiplier(64, 0);
    std::vector<uint16_t> threshold(64, 0);
    // Magnitude 10, multiplier 4000: c = 80000, (80000 + 0x8000) >> 16 = 1.
    in[1] = 10, multiplier[1] = 4000;
    // Magnitude 10, multiplier 3000: c = 60000 fits 16 bits and gives 0.
    in[2] = 10, multiplier[2] = 3000;
    // Below its threshold.
    in[3] = 500, multiplier[3] = 30000, threshold[3] = 501;
    // Negative: the sign goes to bit 15.
    in[8] = -300, multiplier[8] = 20000;
    EXPECT_EQ(C_QuantFilter(in.data(), out.data(), multiplier.data(), threshold.data()), 4);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(uint16_t(out[8]), 0x8000 | ((2 * 20000 * 300 + 0x8000) >> 16));

    // The class: nothing, the DC alone, the corner, beyond it.
    const struct {
        int index, expected;
    } classes[] = {{-1, 0}, {0, 1}, {27, 4}, {4, 8}, {32, 8}, {63, 8}};
    for (const auto& c : classes) {
        std::fill(in.begin(), in.end(), int16_t(0));
        std::fill(multiplier.begin(), multiplier.end(), int16_t(20000));
        if (c.index >= 0)
            in[size_t(c.index)] = 100;
        EXPECT_EQ(C_QuantFilter(in.data(), out.data(), multiplier.data(), threshold.data()), c.expected) << c.index;
    }
}

TEST(QuantMaps, MapsCollectWhatRemains)
{
    std::vector<int16_t> block(64, 0);
    std::vector<uint16_t> map(64, 0);
    EXPECT_EQ(C_UpdateZMapBS(block.data(), map.data()), 0);
    block[0] = 5;
    EXPECT_EQ(C_UpdateZMapBS(block.data(), map.data()), 1);
    block[3 * 8 + 3] = 2;
    EXPECT_EQ(C_UpdateZMapBS(block.data(), map.data()), 4);
    // The last non-zero coefficient judges: here (4, 0).
    block[4 * 8] = int16_t(0x8001);
    EXPECT_EQ(C_UpdateZMapBS(block.data(), map.data()), 8);
    EXPECT_EQ(map[0], 5);
    EXPECT_EQ(map[27], 2);
    EXPECT_EQ(map[32], 0x8001);
    EXPECT_EQ(map[1], 0);

    // Filter, then map, with the first or the second threshold row.
    QuantRows rows{};
    for (int i = 0; i < 64; ++i) {
        rows.multiplier[i] = 20000;
        rows.threshold[0][i] = 10;
        rows.threshold[1][i] = 50;
    }
    std::vector<int16_t> in(64, 0), out(64);
    in[9] = 30;
    std::vector<uint16_t> zmap(64, 0);
    EXPECT_EQ(C_QuantFltMap(in.data(), out.data(), &rows, zmap.data()), 0);
    EXPECT_EQ(zmap[9], 0);
    EXPECT_EQ(C_QuantClnMap(in.data(), out.data(), &rows, zmap.data()), 4);
    EXPECT_EQ(zmap[9], out[9]);
    EXPECT_NE(out[9], 0);
}

TEST(QuantMaps, MacroblockMinimaInEverySampling)
{
    // Two macroblocks; luma holds two rows of four values.
    const uint16_t luma[8] = {50, 40, 30, 60, 45, 41, 70, 65};
    const struct {
        int sampling;
        std::vector<uint16_t> cb, cr;
        uint16_t first, second;
    } cases[] = {
        {0, {39, 80}, {90, 90}, 39, 30},
        {1, {99, 99, 99, 29}, {99, 12, 99, 99}, 40, 12},
        {2, {99, 99, 99, 99, 35, 99, 99, 99}, {99, 99, 99, 99, 99, 99, 99, 3}, 35, 3},
    };
    for (const auto& c : cases) {
        uint16_t out[2];
        C_PrepareMinVar(luma, c.cb.data(), c.cr.data(), out, 2, c.sampling);
        EXPECT_EQ(out[0], c.first) << c.sampling;
        EXPECT_EQ(out[1], c.second) << c.sampling;
    }
}

TEST(QuantMaps, QuantiserLines)
{
    const uint16_t values[] = {0, 81, 82, 1000};
    uint16_t out[4];
    C_GetQuantLine(values, out, 4, 20, 5);
    EXPECT_EQ(out[0], (10 * 20 + 10) * 32 * 5 / (17 * 20));
    EXPECT_EQ(out[1], (15 * 81 + 210) * 32 * 5 / (340 + 810));
    EXPECT_EQ(out[2], (20 + 164) * 32 * 5 / (340 + 820));
    EXPECT_EQ(out[3], (20 + 2000) * 32 * 5 / (340 + 10000));
    C_GetQuantLine(values, out, 1, 0, 5);
    EXPECT_EQ(out[0], 0);  // no divisor

    const uint16_t q[] = {0, 64, 192, 64 + 128 * 15, 64 + 128 * 22, 64 + 128 * 23, 65535};
    uint8_t index[7];
    C_FindQIndexLine(q, index, 7, 0, 40);
    EXPECT_EQ(std::vector<uint8_t>(index, index + 7), (std::vector<uint8_t>{0, 0, 1, 14, 14, 23, 40}));
    C_FindQIndexLine(q, index, 7, 2, 9);
    EXPECT_EQ(std::vector<uint8_t>(index, index + 7), (std::vector<uint8_t>{2, 2, 2, 9, 9, 9, 9}));
}

}  // namespace
