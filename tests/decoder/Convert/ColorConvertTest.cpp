// Matrix, range and curve converters: the call protocol, the truncation edge cases, chroma centres,
// 4:2:2 siting, the curves' index clamp, and what a refused or unset matrix leads to.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "Convert/ColorConvert.h"
#include "Common/ColorMath.h"
#include "decoder/Common/MediaTestUtil.h"

namespace {

std::vector<uint8_t> Block(ColorCnvFunc entry, const void* coeffs)
{
    int32_t size = 0;
    entry(nullptr, nullptr, nullptr, 4, &size, nullptr, nullptr, nullptr);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    if (!entry(nullptr, nullptr, nullptr, size, block.data(), nullptr, nullptr, coeffs))
        block.clear();
    return block;
}

TEST(ColorConvert, SizeQueriesAndBuildsFollowTheProtocol)
{
    ColorEncodingMatrix m;
    ASSERT_TRUE(m.MatrixYuvToRgb(8, 8, RANGE_NARROW, SPACE_REC709, 8, 8, RANGE_FULL, false));
    for (int i = 0; i < 16; ++i) {
        int32_t size = -1;
        EXPECT_EQ(gConvert.matrix[i](nullptr, nullptr, nullptr, 4, &size, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(size, i < 8 ? 36 : 60) << i;
        // A count other than 4 is no size query; a buffer one byte short builds nothing.
        size = -1;
        gConvert.matrix[i](nullptr, nullptr, nullptr, 5, &size, nullptr, nullptr, nullptr);
        EXPECT_EQ(size, -1);
        std::vector<uint8_t> buffer(64, 0xA5);
        EXPECT_EQ(gConvert.matrix[i](nullptr, nullptr, nullptr, (i < 8 ? 36 : 60) - 1, buffer.data(), nullptr, nullptr, &m),
                  nullptr);
        EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xA5));
        EXPECT_EQ(gConvert.matrix[i](nullptr, nullptr, nullptr, 64, buffer.data(), nullptr, nullptr, &m), buffer.data());
    }
    for (RangeCnvFunc range : gConvert.range) {
        int32_t size = -1;
        range(nullptr, 4, &size, nullptr);
        EXPECT_EQ(size, 16);
    }
    for (Lut1D3Func lut : gConvert.lut1D3) {
        int32_t size = -1;
        lut(nullptr, nullptr, nullptr, 4, &size, nullptr, nullptr, nullptr);
        EXPECT_EQ(size, 0);
        ColorLut1D3 curves;
        EXPECT_EQ(lut(nullptr, nullptr, nullptr, 0, &size, nullptr, nullptr, &curves), &curves);
    }
}

// Narrow white lands on 254: 235 x (255/219) - 16 x (255/219) falls just short of 255 in single
// precision and is truncated; narrow black gives 0, whatever the coefficient family.
TEST(ColorConvert, PortableMatrixTruncates)
{
    for (int space : {SPACE_REC709, SPACE_REC601, SPACE_REC2020, SPACE_REC2100, SPACE_P3D65, SPACE_P3D63, SPACE_SRGB}) {
        ColorEncodingMatrix m;
        ASSERT_TRUE(m.MatrixYuvToRgb(8, 8, RANGE_NARROW, space, 8, 8, RANGE_FULL, false)) << space;
        const auto block = Block(FYUV444B_GBR444B, &m);
        const uint8_t y[2] = {235, 16}, c[2] = {128, 128};
        uint8_t g[2], b[2], r[2];
        FYUV444B_GBR444B(y, c, c, 2, g, b, r, block.data());
        EXPECT_EQ(g[0], 254) << TextEColorSpace(space);
        EXPECT_EQ(b[0], 254);
        EXPECT_EQ(r[0], 254);
        EXPECT_EQ(g[1] | b[1] | r[1], 0);
    }
}

// Full-range chroma spans 1..2^b - 1, so its centre is 128 (2048 at 12 bits): neutral chroma
// gives grey.
TEST(ColorConvert, FullRangeChromaCentre)
{
    for (int bits : {8, 12}) {
        ColorEncodingMatrix m;
        ASSERT_TRUE(m.MatrixYuvToRgb(bits, bits, RANGE_FULL, SPACE_REC709, bits, bits, RANGE_FULL, false));
        EXPECT_EQ((m.chroma.low + m.chroma.high) / 2, bits == 8 ? 128 : 2048);
        const ColorCnvFunc f = SelectYuv444GBR(bits, bits);
        const auto block = Block(f, &m);
        const uint16_t yw = 1000, cw = 2048;
        const uint8_t yb = 100, cb = 128;
        uint16_t out16[3];
        uint8_t out8[3];
        if (bits == 8) {
            f(&yb, &cb, &cb, 1, out8, out8 + 1, out8 + 2, block.data());
            EXPECT_EQ(out8[0], 100);
            EXPECT_EQ(out8[2], 100);
        } else {
            f(&yw, &cw, &cw, 1, out16, out16 + 1, out16 + 2, block.data());
            EXPECT_EQ(out16[0], 1000);
            EXPECT_EQ(out16[2], 1000);
        }
    }
}

// 4:2:2: both pixels of a pair take the pair's chroma, and RGB to 4:2:2 takes the even pixel's; with
// no chroma planes it writes luma for every pixel, an odd count too.
TEST(ColorConvert, ChromaSitingOf422)
{
    ColorEncodingMatrix toYcc;
    ASSERT_TRUE(toYcc.MatrixRgbToYuv(8, 8, RANGE_FULL, 8, 8, RANGE_NARROW, SPACE_REC709, false));
    const auto block = Block(FGBR444B_YUV422B, &toYcc);
    // Pixel 0 pure blue, pixel 1 pure red, pixel 2 black.
    const uint8_t g[3] = {0, 0, 0}, b[3] = {255, 0, 0}, r[3] = {0, 255, 0};
    uint8_t y[3], cb[2] = {0, 0}, cr[2] = {0, 0};
    FGBR444B_YUV422B(g, b, r, 3, y, cb, cr, block.data());
    EXPECT_EQ(cb[0], 240);  // blue's Cb: 128 + 112
    EXPECT_GT(cr[0], 100);
    EXPECT_LT(cr[0], 128);  // blue's Cr, not a mix with red's
    EXPECT_EQ(cb[1], 128);  // the odd last pixel's own chroma
    uint8_t lumaOnly[3] = {};
    FGBR444B_YUV422B(g, b, r, 3, lumaOnly, nullptr, nullptr, block.data());
    EXPECT_EQ(std::vector<uint8_t>(lumaOnly, lumaOnly + 3), std::vector<uint8_t>(y, y + 3));

    ColorEncodingMatrix toRgb;
    ASSERT_TRUE(toRgb.MatrixYuvToRgb(8, 8, RANGE_NARROW, SPACE_REC709, 8, 8, RANGE_FULL, false));
    const auto back = Block(FYUV422B_GBR444B, &toRgb);
    uint8_t g2[3], b2[3], r2[3];
    const uint8_t yy[3] = {100, 200, 50};
    FYUV422B_GBR444B(yy, cb, cr, 3, g2, b2, r2, back.data());
    EXPECT_GT(b2[0], g2[0]);  // the pair's blue chroma on both pixels
    EXPECT_GT(b2[1], g2[1]);
    EXPECT_EQ(b2[2], g2[2]);  // the last pixel's neutral chroma
}

TEST(ColorConvert, RangeConverter)
{
    struct Case {
        int inBits, inRange, outBits, outRange;
        int in, want;
    };
    const Case cases[] = {
        {8, RANGE_NARROW, 8, RANGE_FULL, 16, 0},     {8, RANGE_NARROW, 8, RANGE_FULL, 235, 255},
        {8, RANGE_NARROW, 8, RANGE_FULL, 255, 255},  {8, RANGE_NARROW, 8, RANGE_FULL, 0, 0},
        {8, RANGE_FULL, 8, RANGE_NARROW, 255, 235},  {8, RANGE_FULL, 8, RANGE_NARROW, 0, 16},
        {12, RANGE_NARROW, 8, RANGE_FULL, 3760, 255}, {8, RANGE_FULL, 12, RANGE_FULL, 255, 4095},
        {12, RANGE_FULL, 12, RANGE_NARROW, 4095, 3760},
    };
    for (const Case& c : cases) {
        ColorComponentRange pair[2];
        pair[0].SetYRGB(c.inBits, c.inRange, c.inBits, false);
        pair[1].SetYRGB(c.outBits, c.outRange, c.outBits, false);
        const RangeCnvFunc f = SelectRangeCnv(c.inBits, c.outBits);
        uint8_t block[16];
        ASSERT_EQ(f(nullptr, 16, block, pair), block);
        const uint16_t inW = uint16_t(c.in);
        const uint8_t inB = uint8_t(c.in);
        uint16_t outW = 0;
        uint8_t outB = 0;
        f(c.inBits > 8 ? static_cast<const void*>(&inW) : &inB, 1, c.outBits > 8 ? static_cast<void*>(&outW) : &outB,
          block);
        EXPECT_EQ(c.outBits > 8 ? outW : outB, c.want) << c.inBits << "/" << c.inRange << " " << c.in;
    }
    // An empty input span builds nothing.
    ColorComponentRange empty[2];
    uint8_t block[16];
    EXPECT_EQ(FRNG_CNV_BB(nullptr, 16, block, empty), nullptr);
}

TEST(ColorConvert, CurvesClampTheirIndex)
{
    // 200 entries: inputs 199..255 take entry 199.
    ColorLut1D curve;
    ASSERT_EQ(curve.Alloc(200, 8), 200u);
    auto* t = static_cast<uint8_t*>(curve.data);
    std::iota(t, t + 200, uint8_t(0));
    std::vector<uint8_t> in(256), out(256);
    std::iota(in.begin(), in.end(), uint8_t(0));
    Lut1D1_8_8(in.data(), 256, out.data(), &curve);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(out[size_t(v)], std::min(v, 199)) << v;

    // Word input through a 4096-entry curve: the clamp is at 4095, not cut to 16 bits.
    ColorLut1D words;
    ASSERT_EQ(words.Alloc(4096, 12), 8192u);
    auto* w = static_cast<uint16_t*>(words.data);
    for (int i = 0; i < 4096; ++i)
        w[i] = uint16_t(4095 - i);
    const uint16_t samples[3] = {0, 4095, 65535};
    uint16_t mapped[3];
    Lut1D1_W_W(samples, 3, mapped, &words);
    EXPECT_EQ(mapped[0], 4095);
    EXPECT_EQ(mapped[1], 0);
    EXPECT_EQ(mapped[2], 0);

    // A curve of bytes offered to a word output, and an empty curve, convert nothing.
    uint16_t untouched[3] = {7, 7, 7};
    Lut1D1_W_W(samples, 3, untouched, &curve);
    ColorLut1D none;
    Lut1D1_W_W(samples, 3, untouched, &none);
    EXPECT_EQ(untouched[2], 7);

    // Three curves, each on its own plane; a plane without output is skipped.
    ColorLut1D3 three;
    ASSERT_GT(three.Alloc(256, 8, false), 0u);
    for (int k = 0; k < 3; ++k)
        memset(three.curve[k].data, 10 * (k + 1), 256);
    uint8_t o0[4] = {}, o1[4] = {}, o2[4] = {1, 1, 1, 1};
    EXPECT_EQ(SelectLut1D3(8, 8), Lut1D3_8_8);
    Lut1D3_8_8(in.data(), in.data(), in.data(), 4, o0, o1, nullptr, &three);
    EXPECT_EQ(o0[3], 10);
    EXPECT_EQ(o1[3], 20);
    EXPECT_EQ(o2[3], 1);
}

TEST(ColorConvert, SelectorsPickByWidth)
{
    EXPECT_EQ(SelectGbrYuv422(12, 8), FGBR444W_YUV422B);
    EXPECT_EQ(SelectYuv444GBR(8, 10), FYUV444B_GBR444W);
    EXPECT_EQ(SelectYuv422GBR(9, 9), FYUV422W_GBR444W);
    EXPECT_EQ(SelectGbrYuv444(8, 8), FGBR444B_YUV444B);
    EXPECT_EQ(SelectLut1D3(8, 12), Lut1D3_8_W);
    EXPECT_EQ(SelectLut1D1(12, 8), Lut1D1_W_8);
    // The 4:2:2 group follows its 4:4:4 sibling four entries on.
    EXPECT_EQ(&FYUV444W_GBR444W + 4, &FYUV422W_GBR444W);
    EXPECT_EQ(&YUV444W_GBR444W + 4, &YUV422W_GBR444W);
}

// A refused colour space is logged and still leaves a whole (Rec.709) matrix, so a caller that goes on
// converts sensibly; a matrix never built has no code ranges and builds no block.
TEST(ColorConvert, RefusedOrUnsetMatrices)
{
    ColorEncodingMatrix refused;
    const std::string log = mediatest::CaptureOut([&] {
        EXPECT_FALSE(refused.MatrixYuvToRgb(8, 8, RANGE_NARROW, SPACE_XYZ, 8, 8, RANGE_FULL, false));
    });
    EXPECT_NE(log.find("Incorrect input space Native XYZ"), std::string::npos) << log;
    ColorEncodingMatrix rec709;
    ASSERT_TRUE(rec709.MatrixYuvToRgb(8, 8, RANGE_NARROW, SPACE_REC709, 8, 8, RANGE_FULL, false));
    EXPECT_EQ(Block(FYUV444B_GBR444B, &refused), Block(FYUV444B_GBR444B, &rec709));

    const ColorEncodingMatrix unset;
    EXPECT_TRUE(Block(FYUV444B_GBR444B, &unset).empty());
    EXPECT_TRUE(Block(FGBR444B_YUV444B, &unset).empty());
}

}  // namespace
