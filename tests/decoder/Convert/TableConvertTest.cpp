// The table-driven converters: the Part's edge values, the colour-space rows, and rows past the table.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "Convert/ConvertPointers.h"
#include "Convert/TableConvert.h"
#include "Common/VideoFmt.h"

namespace {

struct Rgb {
    int r, g, b;
};

// One 8-bit pixel through GBR444_YUV444 with a row; Y, Cb, Cr.
std::array<int, 3> ToYcc(Rgb p, unsigned row)
{
    const uint8_t g = uint8_t(p.g), b = uint8_t(p.b), r = uint8_t(p.r);
    uint8_t y = 0, cb = 0, cr = 0;
    GBR444_YUV444(&g, &b, &r, 1, &y, &cb, &cr, row);
    return {y, cb, cr};
}

TEST(TableConvert, EdgeValues)
{
    EXPECT_EQ(ToYcc({255, 255, 255}, 0), (std::array<int, 3>{255, 128, 128}));
    EXPECT_EQ(ToYcc({0, 0, 0}, 0), (std::array<int, 3>{0, 128, 128}));
    EXPECT_EQ(ToYcc({255, 255, 255}, 1)[0], 235);  // full RGB to narrow YCbCr
    EXPECT_EQ(ToYcc({0, 0, 0}, 1)[0], 16);
    EXPECT_EQ(ToYcc({16, 16, 16}, 2)[0], 0);  // narrow RGB to full YCbCr
    EXPECT_EQ(ToYcc({235, 235, 235}, 2)[0], 255);
    // Chroma of -128 or below gives 1, never 0: narrow blue-less yellow through row 2 saturates.
    EXPECT_EQ(ToYcc({255, 255, 0}, 2)[1], 1);

    // Row 2 with 12-bit input at 4095 saturates luma at 4095 (the sum passes 32 bits without wrapping).
    const uint16_t top = 4095;
    uint16_t y = 0, cb = 0, cr = 0;
    GBR444W_YUV444W(&top, &top, &top, 1, &y, &cb, &cr, 2);
    EXPECT_EQ(y, 4095);
    EXPECT_EQ(cb, 2048);

    // YCbCr to RGB with row 12 gives 0 everywhere.
    const uint8_t yy = 200, c = 60;
    uint8_t g = 1, b = 1, r = 1;
    YUV444B_GBR444B(&yy, &c, &c, 1, &g, &b, &r, 12);
    EXPECT_EQ(g | b | r, 0);
}

// 8-bit and 12-bit outputs of one picture agree: 12-bit is 16 times the 8-bit scale within rounding,
// except where the 8-bit result saturates (255 stands for 4080..4095, 1 for 1..16).
bool Agree(int v12, int v8)
{
    return std::abs(v12 - 16 * v8) <= 8 || (v8 == 255 && v12 >= 4080) || (v8 <= 1 && v12 <= 24);
}

TEST(TableConvert, WidthPairsAgree)
{
    for (unsigned row = 0; row < 12; ++row) {
        for (int v = 0; v < 256; v += 5) {
            const uint8_t g8 = uint8_t(v), b8 = uint8_t(255 - v), r8 = uint8_t(v / 2);
            const uint16_t g12 = uint16_t(g8 << 4), b12 = uint16_t(b8 << 4), r12 = uint16_t(r8 << 4);
            uint8_t y8[2], cb8[2], cr8[2];
            uint16_t y12[2], cb12[2], cr12[2];
            GBR444_YUV444(&g8, &b8, &r8, 1, y8, cb8, cr8, row);
            GBR444_YUV444W(&g8, &b8, &r8, 1, y12, cb12, cr12, row);
            GBR444W_YUV444W(&g12, &b12, &r12, 1, y12 + 1, cb12 + 1, cr12 + 1, row);
            GBR444W_YUV444(&g12, &b12, &r12, 1, y8 + 1, cb8 + 1, cr8 + 1, row);
            EXPECT_TRUE(Agree(y12[0], y8[0])) << row << " " << v << ": " << y12[0] << " " << int(y8[0]);
            EXPECT_TRUE(Agree(cb12[0], cb8[0])) << row << " " << v << ": " << cb12[0] << " " << int(cb8[0]);
            EXPECT_TRUE(Agree(cr12[0], cr8[0])) << row << " " << v << ": " << cr12[0] << " " << int(cr8[0]);
            // The same picture given at 12 bits gives the same results.
            EXPECT_NEAR(y12[1], y12[0], 1);
            EXPECT_NEAR(cr12[1], cr12[0], 1);
            EXPECT_NEAR(y8[1], y8[0], 1);
        }
    }
}

TEST(TableConvert, RowBasesShareOneFamilyMapping)
{
    EXPECT_EQ(TabRowBase(SPACE_REC709), 0u);
    EXPECT_EQ(TabRowBase(SPACE_UNKNOWN), 0u);
    EXPECT_EQ(TabRowBase(SPACE_SRGB), 0u);
    EXPECT_EQ(TabRowBase(SPACE_REC601), 4u);
    for (int space : {SPACE_REC2020, SPACE_REC2100, SPACE_P3D65, SPACE_P3D63})
        EXPECT_EQ(TabRowBase(space), 8u) << space;
    EXPECT_EQ(TabRow(SPACE_REC2020, true, false), 10u);
    EXPECT_EQ(TabRow(SPACE_REC601, false, true), 5u);
}

// 4:2:2 chroma comes from the even pixel and is shared by the pair; an odd last pixel is converted
// with its own chroma sample; a row past the table converts nothing.
TEST(TableConvert, Chroma422AndBadRows)
{
    const uint8_t g[3] = {0, 255, 0}, b[3] = {255, 0, 0}, r[3] = {0, 0, 255};
    uint8_t y[3], cb[2], cr[2];
    GBR444_YUV422(g, b, r, 3, y, cb, cr, 0);
    EXPECT_EQ(cb[0], 255);  // blue
    EXPECT_EQ(cr[1], 255);  // the odd last pixel, red, has its own chroma
    uint8_t g2[3] = {}, b2[3] = {}, r2[3] = {};
    YUV422B_GBR444B(y, cb, cr, 3, g2, b2, r2, 0);
    EXPECT_GT(b2[0], 200);
    EXPECT_GT(b2[1], b2[2]);
    uint8_t untouched[3] = {9, 9, 9};
    YUV422B_GBR444B(y, cb, cr, 3, untouched, untouched, untouched, kTabRows);
    GBR444_Y(g, b, r, 3, untouched, nullptr, nullptr, 200);
    EXPECT_EQ(untouched[0], 9);
}

}  // namespace
