// The LUT engine's parameter blocks: their byte layout, and what the numbers in them do to codes
// (read back as the kernels read them) against the YCbCr and range formulas of the standards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Common/LeBytes.h"
#include "Convert/LutBlocks.h"

namespace {

template <size_t N>
int32_t Int(const std::array<uint8_t, N>& b, size_t at)
{
    return int32_t(RdLe32(b.data() + at));
}

template <size_t N>
float Float(const std::array<uint8_t, N>& b, size_t at)
{
    const uint32_t u = RdLe32(b.data() + at);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// Normalised R, G, B of three codes (Y/G, Cb/B, Cr/R) as the source block says.
std::array<double, 3> ToRgb(const LutSource& s, double p0, double p1, double p2)
{
    if (!s.ycc)
        return {(p2 - s.rgbOffset) * s.rgbScale, (p0 - s.rgbOffset) * s.rgbScale, (p1 - s.rgbOffset) * s.rgbScale};
    const double y = (p0 - s.lumaOffset) * s.lumaScale, cb = p1 - s.cbMiddle, cr = p2 - s.crMiddle;
    return {y + s.crToR * cr, y + s.cbToG * cb + s.crToG * cr, y + s.cbToB * cb};
}

// Codes R, G, B (or Cr, Y, Cb) of normalised R, G, B as the pack block says (not clamped).
std::array<double, 3> ToCodes(const LutPack& p, std::array<double, 3> rgb)
{
    std::array<double, 3> c = rgb;
    if (p.ycc)
        for (int k = 0; k < 3; ++k)
            c[k] = p.matrix[3 * k] * rgb[0] + p.matrix[3 * k + 1] * rgb[1] + p.matrix[3 * k + 2] * rgb[2];
    for (int k = 0; k < 3; ++k)
        c[k] = c[k] * p.scale[k] + p.offset[k];
    return c;
}

LutSource Source(EColorEncoding enc, int bits, EPixelRange range, EColorSpace space)
{
    LutSource s;
    const LutSourceBytes b = LutSourceBlock(8, 2, bits, 16, 8, enc == ENCODING_YCC, LutInputBlock(enc, bits, range, space));
    EXPECT_TRUE(LutReadSource(b.data(), b.size(), &s));
    return s;
}

LutPack Pack(EColorEncoding enc, int bits, EPixelRange range, EColorSpace space)
{
    LutPack p;
    const LutPackBytes b = LutPackBlock(0, VP_PLAN, LutQuantBlock(enc, bits, range, space));
    EXPECT_TRUE(LutReadPack(b.data(), b.size(), &p));
    return p;
}

TEST(LutBlocks, ByteLayout)
{
    const LutSourceBytes src =
        LutSourceBlock(1920, 1080, 10, 3840, 1920, true, LutInputBlock(ENCODING_YCC, 10, RANGE_NARROW, SPACE_REC709));
    EXPECT_EQ(src.size(), 56u);
    EXPECT_EQ(Int(src, 0), 1920);
    EXPECT_EQ(Int(src, 4), 1080);
    EXPECT_EQ(Int(src, 8), 10);
    EXPECT_EQ(Int(src, 12), 3840);
    EXPECT_EQ(Int(src, 16), 1920);
    EXPECT_EQ(Int(src, 20), 1);  // the YCbCr flag byte and its padding
    EXPECT_EQ(Int(src, 24), 512);  // chroma middle, luma offset, chroma middle
    EXPECT_EQ(Int(src, 28), 64);
    EXPECT_EQ(Int(src, 32), 512);
    EXPECT_FLOAT_EQ(Float(src, 36), 1.0f / 876);
    EXPECT_FLOAT_EQ(Float(src, 40), float(2 * (1 - 0.2126) / 896));  // Cr to R

    const LutInputBytes rgb = LutInputBlock(ENCODING_RGB, 12, RANGE_NARROW, SPACE_REC709);
    EXPECT_EQ(Int(rgb, 0), 256);
    EXPECT_FLOAT_EQ(Float(rgb, 4), 1.0f / (219 * 16));
    for (size_t at = 8; at < rgb.size(); ++at)
        EXPECT_EQ(rgb[at], 0) << at;  // nothing else for RGB

    const LutPackBytes pack = LutPackBlock(7680, VP_R210, LutQuantBlock(ENCODING_RGB, 10, RANGE_NARROW, SPACE_REC709));
    EXPECT_EQ(pack.size(), 92u);
    EXPECT_EQ(Int(pack, 0), 7680);
    EXPECT_EQ(memcmp(pack.data() + 4, "R210", 4), 0);
    EXPECT_EQ(Float(pack, 8), 876.0f);    // scales
    EXPECT_EQ(Float(pack, 20), 64.5f);    // offsets
    EXPECT_EQ(Int(pack, 32), 4);          // minimums
    EXPECT_EQ(Int(pack, 44), 1019);       // maximums
    for (size_t at = 56; at < pack.size(); ++at)
        EXPECT_EQ(pack[at], 0) << at;  // no matrix for RGB

    const LutTableBytes both = LutTableBlock(17, 33, 1024, true, 0.0f, 2.0f);
    EXPECT_EQ(Int(both, 0), 17);
    EXPECT_EQ(Float(both, 4), float(16 / 1.000001));
    EXPECT_EQ(Int(both, 8), 33);
    EXPECT_EQ(Float(both, 12), float(32 / 1.000001));
    EXPECT_EQ(Int(both, 16), 1024);
    EXPECT_EQ(Float(both, 20), 511.5f);
    const LutTableBytes shared = LutTableBlock(0, 0, 256, false, 0.0f, 1.0f);
    EXPECT_EQ(Int(shared, 0), 0);
    EXPECT_EQ(Float(shared, 4), 0.0f);
    EXPECT_EQ(Int(shared, 16), 0);  // a shared curve
    EXPECT_EQ(Float(shared, 20), 255.0f);

    const LutBlankBytes blank = LutBlankBlock(3840, 540);
    EXPECT_EQ(Int(blank, 0), 3840);
    EXPECT_EQ(Int(blank, 4), 540);
}

TEST(LutBlocks, SourceCodesBecomeNormalisedRgb)
{
    const double kr = 0.2126, kb = 0.0722;  // Rec.709
    struct Case {
        EColorEncoding enc;
        int bits;
        EPixelRange range;
        double p0, p1, p2;
        std::array<double, 3> rgb;
    } const cases[] = {
        {ENCODING_RGB, 10, RANGE_NARROW, 64, 64, 64, {0, 0, 0}},
        {ENCODING_RGB, 10, RANGE_NARROW, 940, 502, 64, {0, 1, 0.5}},  // G, B, R planes
        {ENCODING_RGB, 8, RANGE_FULL, 255, 0, 51, {0.2, 1, 0}},
        {ENCODING_RGB, 6, RANGE_FULL, 255, 0, 0, {0, 1, 0}},  // depths below 8 count as 8
        {ENCODING_YCC, 10, RANGE_NARROW, 940, 512, 512, {1, 1, 1}},
        {ENCODING_YCC, 10, RANGE_NARROW, 64, 512, 512, {0, 0, 0}},
        // Rec.709 red: Y = Kr, Pb = -Kr / (2 (1 - Kb)), Pr = 0.5
        {ENCODING_YCC, 10, RANGE_NARROW, 64 + 876 * kr, 512 - 896 * kr / (2 * (1 - kb)), 960, {1, 0, 0}},
        {ENCODING_YCC, 12, RANGE_FULL, 4095, 2048, 2048, {1, 1, 1}},
        {ENCODING_YCC, 8, RANGE_FULL, 0, 128, 128 + 127, {2 * (1 - kr) * 127 / 254, -2 * kr * (1 - kr) / (1 - kr - kb) * 0.5, 0}},
    };
    for (const Case& c : cases) {
        const LutSource s = Source(c.enc, c.bits, c.range, SPACE_REC709);
        const auto rgb = ToRgb(s, c.p0, c.p1, c.p2);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[size_t(k)], c.rgb[size_t(k)], 2e-6) << TextEEncoding(c.enc) << c.bits << " " << c.p0;
    }
}

TEST(LutBlocks, QuantisationRoundsAndKeepsReservedCodesOut)
{
    struct Case {
        EColorEncoding enc;
        int bits;
        EPixelRange range;
        std::array<double, 3> rgb;
        std::array<int, 3> codes;  // R, G, B or Cr, Y, Cb, before clamping
        int low, high;
    } const cases[] = {
        {ENCODING_RGB, 10, RANGE_NARROW, {0, 1, 0.5}, {64, 940, 502}, 4, 1019},
        // 501.9 rounds to 502: the narrow offset carries its half code like every other offset
        {ENCODING_RGB, 10, RANGE_NARROW, {(501.9 - 64) / 876, 0, 0}, {502, 64, 64}, 4, 1019},
        {ENCODING_RGB, 8, RANGE_NARROW, {0, 1, 0}, {16, 235, 16}, 1, 254},
        {ENCODING_RGB, 10, RANGE_FULL, {0, 1, 0.4996}, {0, 1023, 511}, 0, 1023},
        {ENCODING_YCC, 10, RANGE_NARROW, {1, 1, 1}, {512, 940, 512}, 4, 1019},
        {ENCODING_YCC, 10, RANGE_NARROW, {1, 0, 0}, {960, 250, 409}, 4, 1019},  // Rec.709 red
        {ENCODING_YCC, 8, RANGE_FULL, {0, 0, 0}, {128, 0, 128}, 0, 255},
    };
    for (const Case& c : cases) {
        const LutPack p = Pack(c.enc, c.bits, c.range, SPACE_REC709);
        EXPECT_EQ(p.ycc, c.enc == ENCODING_YCC);
        const auto codes = ToCodes(p, c.rgb);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(int(codes[size_t(k)]), c.codes[size_t(k)]) << TextEEncoding(c.enc) << c.bits << " component " << k;
            EXPECT_EQ(p.low[k], c.low);
            EXPECT_EQ(p.high[k], c.high);
        }
    }
}

TEST(LutBlocks, YccThroughRgbAndBackKeepsItsCodes)
{
    // The pack matrix inverts the source block's terms for each family; Rec.2100 and both DCI P3
    // take BT.2020's coefficients, spaces without a YCbCr form Rec.709's.
    const EColorSpace spaces[] = {SPACE_REC709, SPACE_REC601, SPACE_REC2020, SPACE_REC2100, SPACE_P3D65, SPACE_XYZ};
    std::mt19937 rng(11);
    for (EColorSpace space : spaces)
        for (EPixelRange range : {RANGE_NARROW, RANGE_FULL})
            for (int bits : {8, 10, 12}) {
                const LutSource s = Source(ENCODING_YCC, bits, range, space);
                const LutPack p = Pack(ENCODING_YCC, bits, range, space);
                const int s8 = 1 << (bits - 8);
                for (int i = 0; i < 200; ++i) {
                    // Luma and chroma well inside, so that the colour is inside the RGB cube.
                    const int y = int(120 * s8 + rng() % (40 * s8));
                    const int cb = int(128 * s8 - 20 * s8 + rng() % (40 * s8));
                    const int cr = int(128 * s8 - 20 * s8 + rng() % (40 * s8));
                    const auto codes = ToCodes(p, ToRgb(s, y, cb, cr));
                    EXPECT_EQ(int(codes[1]), y) << TextEColorSpace(space) << bits;
                    EXPECT_EQ(int(codes[2]), cb) << TextEColorSpace(space) << bits;
                    EXPECT_EQ(int(codes[0]), cr) << TextEColorSpace(space) << bits;
                }
            }
    auto same = [](EColorSpace a, EColorSpace b) {
        return LutQuantBlock(ENCODING_YCC, 10, RANGE_NARROW, a) == LutQuantBlock(ENCODING_YCC, 10, RANGE_NARROW, b) &&
               LutInputBlock(ENCODING_YCC, 10, RANGE_NARROW, a) == LutInputBlock(ENCODING_YCC, 10, RANGE_NARROW, b);
    };
    EXPECT_TRUE(same(SPACE_REC2100, SPACE_REC2020));
    EXPECT_TRUE(same(SPACE_P3D63, SPACE_REC2020));
    EXPECT_TRUE(same(SPACE_UNKNOWN, SPACE_REC709));
    EXPECT_TRUE(same(SPACE_IPT, SPACE_REC709));
    EXPECT_FALSE(same(SPACE_REC601, SPACE_REC709));
}

}  // namespace
