// Text and bars in frames: the grid boxes text lands in (never the glyph bitmaps), centring and
// alignment, the rows that draw nothing, bars on 4:2:2 and 16-bit planes, opacity, colour order.
#include <gtest/gtest.h>

#include <algorithm>

#include "Modules/FrameText/FrameText.h"

namespace {

VideoFrame Black(int w, int h, EColorSampling s = SAMPLING_444, int bits = 8)
{
    VideoFmt f;
    f.width = w, f.height = h, f.sampling = s, f.bits = bits, f.encoding = ENCODING_RGB, f.range = RANGE_FULL;
    VideoFrame frame(f);
    EXPECT_TRUE(frame.Realloc(true));
    return frame;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
    int CentreX() const { return (left + right) / 2; }
};

// The box of non-zero samples of plane 0, optionally only within lines [from, to).
Box Ink(const VideoFrame& f, int from = 0, int to = -1)
{
    Box b;
    to = to < 0 ? f.height : to;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int v = f.IsWide() ? reinterpret_cast<const uint16_t*>(f.Y + int64_t(y) * f.pitch)[x]
                                     : f.Y[int64_t(y) * f.pitch + x];
            if (v) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
        }
    return b;
}

TEST(FrameText, GridsOnFortyRows)
{
    const struct {
        int w, h, height, gap, advance, columns, rest, margin;
    } cases[] = {
        {1920, 1080, 27, 1, 22, 87, 6, 3},
        {3840, 2160, 54, 1, 44, 87, 12, 6},
        {1280, 720, 18, 1, 15, 85, 5, 2},
    };
    for (const auto& c : cases) {
        const TextGrid g = FrameTextGrid(c.w, c.h, 40);
        EXPECT_EQ(g.height, c.height) << c.w;
        EXPECT_EQ(g.gap, c.gap);
        EXPECT_EQ(g.advance, c.advance);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rest, c.rest);
        EXPECT_EQ(g.Margin(), c.margin);
    }
    // the gap grows with the row height
    EXPECT_EQ(FrameTextGrid(1920, 1080, 10).gap, 2);   // 108 lines
    EXPECT_EQ(FrameTextGrid(3840, 2160, 10).gap, 3);   // 216 lines
    EXPECT_EQ(FrameTextGrid(1920, 1080, 0).height, 0);
}

TEST(FrameText, TextLandsInItsGridBox)
{
    const ColorRGB white{255, 255, 255};
    const struct {
        int x, row;
        const char* text;
    } cases[] = {{0, 0, "Col0"}, {10, 12, "Column ten"}, {kTextCentre, 20, "CENTRED"}, {kTextRight, 39, "RIGHT"}};
    for (const auto& c : cases) {
        VideoFrame f = Black(1920, 1080);
        FramePrintLine(f, c.x, c.row, 40, c.text, white, nullptr, 1.0);
        const TextGrid g = FrameTextGrid(1920, 1080, 40);
        const Box b = Ink(f);
        ASSERT_FALSE(b.Empty()) << c.text;
        EXPECT_GE(b.top, c.row * g.height) << c.text;
        EXPECT_LT(b.bottom, (c.row + 1) * g.height + g.height / 2) << c.text;  // glyph descent may reach below
        const int len = int(strlen(c.text));
        if (c.x >= 0) {
            EXPECT_GE(b.left, c.x * g.advance + g.Margin()) << c.text;
            EXPECT_LT(b.left, c.x * g.advance + g.Margin() + g.advance) << c.text;
        } else if (c.x == kTextCentre) {
            EXPECT_NEAR(b.CentreX(), 960, g.advance) << c.text;
        } else {
            EXPECT_LE(b.right, 1920 - g.Margin()) << c.text;
            EXPECT_GT(b.right, 1920 - g.Margin() - len * g.advance / 2) << c.text;
        }
        f.Free();
    }
}

TEST(FrameText, RowsAndFramesThatDrawNothing)
{
    const ColorRGB white{255, 255, 255};
    VideoFrame f = Black(1280, 720);
    FramePrintLine(f, 0, 40, 40, "row 40", white, nullptr, 1.0);  // below the grid
    FramePrintLine(f, 0, -1, 40, "row -1", white, nullptr, 1.0);
    FramePrintLine(f, 0, 3, 40, "", white, nullptr, 1.0);
    FramePrintLine(f, 0, 3, 40, nullptr, white, nullptr, 1.0);
    EXPECT_TRUE(Ink(f).Empty());
    VideoFrame s = Black(1280, 720, SAMPLING_422);
    FramePrintLine(s, kTextCentre, 3, 40, "not on 4:2:2", white, nullptr, 1.0);
    EXPECT_TRUE(Ink(s).Empty());
    f.Free();
    s.Free();
}

// Three lines, centred, at the bottom of ten rows: rows 7, 8 and 9, each centred on its own length.
TEST(FrameText, MultiLineBlockAtTheBottom)
{
    VideoFrame f = Black(1920, 1080);
    FramePrintLine(f, kTextCentre, kTextBottom, 10, "A\nLONGER MIDDLE LINE\nBB", ColorRGB{255, 255, 255}, nullptr, 1.0);
    const TextGrid g = FrameTextGrid(1920, 1080, 10);
    EXPECT_TRUE(Ink(f, 0, 7 * g.height).Empty());
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        const Box b = Ink(f, (7 + i) * g.height, (8 + i) * g.height);
        ASSERT_FALSE(b.Empty()) << "row " << 7 + i;
        EXPECT_NEAR(b.CentreX(), 960, g.advance) << "row " << 7 + i;
        widths[i] = b.right - b.left;
    }
    EXPECT_GT(widths[1], 5 * widths[0]);
    EXPECT_GT(widths[1], 4 * widths[2]);
    f.Free();
}

// Outside text is drawn as text: format directives in it are never interpreted.
TEST(FrameText, TextIsNeverAFormat)
{
    VideoFrame f = Black(640, 360);
    FramePrintLine(f, 0, 0, 10, "%s%s%n%x", ColorRGB{255, 255, 255}, nullptr, 1.0);
    const Box b = Ink(f);
    ASSERT_FALSE(b.Empty());
    EXPECT_GT(b.right - b.left, 3 * FrameTextGrid(640, 360, 10).advance / 2);
    f.Free();
}

TEST(FrameText, BarsColourOrderOpacityAndSampling)
{
    // R, G, B land on planes G, B, R; both corners included
    VideoFrame f = Black(64, 32);
    FrameDrawBar(f, 10, 4, 19, 7, ColorRGB{200, 100, 50}, 1.0);
    EXPECT_EQ(f.Y[5 * f.pitch + 10], 100);
    EXPECT_EQ(f.U[5 * f.pitchC + 19], 50);
    EXPECT_EQ(f.V[7 * f.pitchC + 15], 200);
    EXPECT_EQ(f.Y[8 * f.pitch + 15], 0);
    EXPECT_EQ(f.Y[5 * f.pitch + 20], 0);
    // half opacity blends with what is there
    FrameDrawBar(f, 10, 4, 19, 7, ColorRGB{0, 200, 0}, 0.5);
    EXPECT_NEAR(f.Y[5 * f.pitch + 12], 150, 1);
    // clipped at the edges
    FrameDrawBar(f, -10, -10, 1000, 1000, ColorRGB{1, 2, 3}, 1.0);
    EXPECT_EQ(f.Y[31 * f.pitch + 63], 2);
    f.Free();

    // 4:2:2: luma over the bar, chroma over half the columns
    VideoFrame s = Black(64, 16, SAMPLING_422);
    FrameDrawBar(s, 8, 2, 23, 5, ColorRGB{30, 20, 10}, 1.0);
    EXPECT_EQ(s.Y[3 * s.pitch + 8], 20);
    EXPECT_EQ(s.Y[3 * s.pitch + 22], 20);  // corners fall on even columns
    EXPECT_EQ(s.Y[3 * s.pitch + 24], 0);
    EXPECT_EQ(s.U[3 * s.pitchC + 4], 10);
    EXPECT_EQ(s.V[3 * s.pitchC + 11], 30);
    EXPECT_EQ(s.U[3 * s.pitchC + 12], 0);
    EXPECT_EQ(s.U[6 * s.pitchC + 6], 0);
    s.Free();

    // 16-bit planes take 12-bit components whole
    VideoFrame w = Black(32, 8, SAMPLING_444, 12);
    FrameDrawBar(w, 0, 0, 31, 7, ColorRGB{4000, 1024, 7}, 1.0);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(w.Y)[5], 1024);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(w.V + w.pitchC)[5], 4000);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(w.U + 7 * w.pitchC)[31], 7);
    w.Free();
}

TEST(FrameText, WideTextOnTwelveBitPlanes)
{
    VideoFrame w = Black(1280, 720, SAMPLING_444, 12);
    FramePrintLine(w, kTextCentre, 7, 10, "Connected", ColorRGB{1024, 1024, 1024}, nullptr, 1.0);
    const TextGrid g = FrameTextGrid(1280, 720, 10);
    const Box b = Ink(w);
    ASSERT_FALSE(b.Empty());
    EXPECT_GE(b.top, 7 * g.height);
    EXPECT_NEAR(b.CentreX(), 640, g.advance);
    uint16_t peak = 0;
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x)
            peak = std::max(peak, reinterpret_cast<uint16_t*>(w.Y + int64_t(y) * w.pitch)[x]);
    EXPECT_EQ(peak, 1024);  // full glyph samples take the colour itself
    w.Free();
}
}  // namespace
