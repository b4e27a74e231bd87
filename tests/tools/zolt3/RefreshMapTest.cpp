#include <gtest/gtest.h>

#include <vector>

#include "RefreshMap.h"
#include "WriterResult.h"

namespace zolt3w {
namespace {

// A slice of 2 x 4 macroblocks (32 x 64): M = 8, four macroblock rows.
const Geometry kSmall{32, 64, kSampling420};

TEST(RefreshMap, MapAndWindowOfASection)
{
    struct Case {
        int p, n;
        std::vector<uint8_t> map; // column-major
        RefreshWindow window;     // columnEnd, rowEnd, columnStart
    };
    const Case cases[] = {
        {5, 2, {1, 1, 1, 3, 3, 0, 0, 0}, {32, 16, 16}},
        {0, 8, {3, 3, 3, 3, 3, 3, 3, 3}, {32, 64, 32}}, // p = 0: all M
        {0, 3, {1, 1, 1, 1, 1, 3, 3, 3}, {32, 64, 32}},
        {4, 4, {3, 3, 3, 3, 0, 0, 0, 0}, {16, 64, 16}}, // a whole first column
        {1, 0, {1, 0, 0, 0, 0, 0, 0, 0}, {16, 16, 0}},
        {7, 1, {1, 1, 1, 1, 1, 1, 3, 0}, {32, 48, 16}},
    };
    for (const Case& c : cases) {
        RefreshState r;
        r.Init(kSmall);
        int state = kPictureNone;
        ASSERT_TRUE(r.ApplyR(c.p, c.n, false, state)) << c.p << " " << c.n;
        EXPECT_EQ(r.map, c.map) << c.p << " " << c.n;
        EXPECT_TRUE(r.window == c.window) << c.p << " " << c.n << ": " << r.window.columnEnd << " "
                                          << r.window.rowEnd << " " << r.window.columnStart;
    }
    // Class(column, row) reads the column-major map: entry 3 is column 0, row 3; entry 4 column 1.
    RefreshState r;
    r.Init(kSmall);
    int state = kPictureNone;
    r.ApplyR(5, 2, false, state);
    EXPECT_EQ(r.Class(0, 2), 1);
    EXPECT_EQ(r.Class(0, 3), 3);
    EXPECT_EQ(r.Class(1, 0), 3);
    EXPECT_EQ(r.Class(1, 1), 0);
    r.ApplyP();
    EXPECT_EQ(r.map, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(r.position, 0);
    EXPECT_FALSE(r.present);
}

// Sections a decoder refuses; the position and count are taken before the tests.
TEST(RefreshMap, RefusedSections)
{
    struct Case {
        int p, n;
        bool third;
    };
    const Case cases[] = {{8, 0, false}, {9, 1, false}, {0, 9, false}, {3, 4, false}, {2, 1, true}};
    for (const Case& c : cases) {
        RefreshState r;
        r.Init(kSmall);
        int state = kPictureRefreshing;
        EXPECT_FALSE(r.ApplyR(c.p, c.n, c.third, state)) << c.p << " " << c.n;
        EXPECT_EQ(state, kPictureRefreshing);
        EXPECT_EQ(r.position, c.p);
        EXPECT_EQ(r.count, c.n);
        EXPECT_EQ(r.map, std::vector<uint8_t>(8, 0));
    }
    RefreshState r;
    r.Init(kSmall);
    int state = kPictureNone;
    EXPECT_TRUE(r.ApplyR(3, 3, false, state)); // n = e is the largest count
}

// The picture state over runs of frames: a first R frame after an initialisation (position -1)
// never validates; from state 0 after position 0 a full refresh validates at once and a partial
// one (p != 0) starts refreshing; the refresh completes at the next p = 0.
TEST(RefreshMap, PictureStateTable)
{
    struct Step {
        char kind; // 'R' refresh, 'P' predicted
        int p, n;
        int state, position; // after the step
    };
    const std::vector<std::vector<Step>> runs = {
        {{'R', 0, 8, 0, 0}, {'R', 0, 8, 2, 0}},
        {{'R', 0, 3, 0, 0}, {'R', 3, 3, 1, 3}, {'R', 6, 3, 1, 6}, {'R', 0, 2, 2, 0}},
        {{'P', 0, 0, 0, 0}, {'R', 4, 1, 1, 4}, {'P', 0, 0, 1, 0}, {'R', 0, 0, 2, 0}},
        {{'R', 4, 4, 0, 4}, {'R', 0, 4, 0, 0}, {'R', 0, 8, 2, 0}}, // p' = 4: no start from 0
        {{'P', 0, 0, 0, 0}, {'R', 0, 5, 0, 0}, {'R', 0, 8, 2, 0}}, // p = 0, n < M: stays 0
    };
    for (size_t k = 0; k < runs.size(); ++k) {
        RefreshState r;
        r.Init(kSmall);
        EXPECT_EQ(r.position, -1);
        int state = kPictureNone;
        for (size_t i = 0; i < runs[k].size(); ++i) {
            const Step& s = runs[k][i];
            if (s.kind == 'P')
                r.ApplyP();
            else
                ASSERT_TRUE(r.ApplyR(s.p, s.n, false, state));
            EXPECT_EQ(state, s.state) << "run " << k << " step " << i;
            EXPECT_EQ(r.position, s.position) << "run " << k << " step " << i;
        }
    }
}

// The R-frame filters' window test: refreshed blocks (class 1 or 3) pass strictly inside the
// refreshed area, blocks not refreshed (class 0) everywhere but on the window's boundary column.
TEST(RefreshMap, WindowTest)
{
    const RefreshWindow w = RefreshWindow::Of(9, 4); // columnEnd 48, rowEnd 16, columnStart 32
    ASSERT_TRUE(w == (RefreshWindow{48, 16, 32}));
    struct Case {
        int cls, x, y;
        bool pass;
    };
    const Case cases[] = {
        {3, 0, 0, true},
        {1, 0, 48, true},
        {3, 16, 0, false}, // x + 16 reaches columnStart and y + 16 rowEnd
        {3, 16, 48, false},
        {3, 32, 0, false}, // x + 16 reaches columnEnd
        {0, 48, 0, false}, // on columnEnd above rowEnd
        {0, 48, 16, true},
        {0, 32, 16, false}, // on columnStart from rowEnd down
        {0, 32, 0, true},
        {0, 16, 16, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.Passes(c.cls, c.x, c.y), c.pass) << c.cls << " " << c.x << " " << c.y;
}

TEST(RefreshMap, SectionBytes)
{
    EXPECT_EQ(RefreshSectionBytes(0x1234, 7), (std::vector<uint8_t>{0x34, 0x12, 7, 0}));
    EXPECT_EQ(RefreshSectionBytes(1, 2, true, 0xBEEF), (std::vector<uint8_t>{1, 0, 2, 0, 0xEF, 0xBE}));
}

} // namespace
} // namespace zolt3w
