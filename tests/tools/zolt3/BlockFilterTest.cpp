#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "BlockFilters.h"
#include "CoefficientWriter.h"
#include "Reconstruction.h"

namespace zolt3w {
namespace {

TEST(BlockFilters, EdgeTablesGiveTheListedStrengths)
{
    const int beta[16] = {0, 0, 0, 0, 3, 3, 4, 6, 6, 8, 9, 10, 11, 12, 13, 14};
    const int clip[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 4, 5, 5, 8};
    for (int a = 0; a < 16; ++a) {
        EXPECT_EQ(EdgeBeta(a), beta[a]) << a;
        EXPECT_EQ(EdgeClip(a), clip[a]) << a;
    }
}

// One line across a vertical edge: p5..p0 | q0..q5, filtered with FilterVert over 8 equal lines.
std::vector<int> FilterLine(const std::vector<int>& line, int a, bool outer)
{
    uint8_t buf[8][16];
    for (auto& l : buf)
        for (int i = 0; i < 12; ++i)
            l[i + 2] = uint8_t(line[size_t(i)]);
    FilterVert(&buf[0][8], 16, a, outer);
    std::vector<int> out;
    for (int i = 0; i < 12; ++i)
        out.push_back(buf[3][i + 2]);
    return out;
}

TEST(BlockFilters, EdgeLines)
{
    struct Case {
        const char* what;
        int a;
        bool outer;
        std::vector<int> in, out;
    };
    const Case cases[] = {
        // Levels 3 apart, both sides flat, 2 <= 3 < 15: strong smoothing.
        {"strong", 5, true, {50, 50, 50, 50, 50, 50, 53, 53, 53, 53, 53, 53},
         {50, 50, 50, 50, 51, 51, 52, 52, 53, 53, 53, 53}},
        // 8 apart: luma strong smoothing also reaches p2 and q2, chroma never does.
        {"strong luma", 5, true, {50, 50, 50, 50, 50, 50, 58, 58, 58, 58, 58, 58},
         {50, 50, 50, 51, 52, 53, 55, 56, 57, 58, 58, 58}},
        {"strong chroma", 5, false, {50, 50, 50, 50, 50, 50, 58, 58, 58, 58, 58, 58},
         {50, 50, 50, 50, 52, 53, 55, 56, 58, 58, 58, 58}},
        // 1 apart: the normal path (limit 7), whose delta (4 - 1 + 4) >> 3 is 0.
        {"one apart", 5, true, {50, 50, 50, 50, 50, 50, 51, 51, 51, 51, 51, 51},
         {50, 50, 50, 50, 50, 50, 51, 51, 51, 51, 51, 51}},
        // q side not flat (q2 beyond beta: l = 2): normal path, delta (16 - 4 + 4) >> 3 = 2 within
        // limit (2 + 2 + 6) >> 1; p1 smoothed (m = 6) but already even, q1 not touched (l < 6).
        {"normal", 5, true, {50, 50, 50, 50, 50, 50, 54, 54, 58, 58, 58, 58},
         {50, 50, 50, 50, 50, 52, 52, 54, 58, 58, 58, 58}},
        // a = 14: only p0 and q0 move; delta (80 - 20 + 4) >> 3 = 8, limit (10 + 4 + 4) >> 1 = 9.
        {"strong quantiser", 14, true, {40, 40, 40, 40, 40, 40, 60, 60, 60, 60, 60, 60},
         {40, 40, 40, 40, 40, 48, 52, 60, 60, 60, 60, 60}},
        // delta (160 - 40 + 4) >> 3 = 15 against the same limit 9.
        {"limited", 14, true, {30, 30, 30, 30, 30, 30, 70, 70, 70, 70, 70, 70},
         {30, 30, 30, 30, 30, 39, 61, 70, 70, 70, 70, 70}},
        // A step larger than beta on one side: the line is left alone.
        {"busy", 5, true, {50, 50, 50, 50, 40, 50, 53, 53, 53, 53, 53, 53},
         {50, 50, 50, 50, 40, 50, 53, 53, 53, 53, 53, 53}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterLine(c.in, c.a, c.outer), c.out) << c.what;
}

TEST(BlockFilters, StrongPreSmoothing)
{
    uint8_t b[4][8] = {};
    for (int x = 0; x < 8; ++x) {
        b[0][x] = 10; // p1
        b[1][x] = 20; // p0
        b[2][x] = 100; // q0
        b[3][x] = 90;  // q1
    }
    FilterHorizA(&b[2][0], 8);
    EXPECT_EQ(b[1][0], (14 * 20 + 100 + 10 + 7) >> 4);
    EXPECT_EQ(b[2][7], (14 * 100 + 20 + 90 + 7) >> 4);
    EXPECT_EQ(b[0][3], 10);
}

TEST(BlockFilters, RingingSuppression)
{
    // A span below the threshold is left alone.
    uint8_t nb[100], px[64];
    for (int i = 0; i < 100; ++i)
        nb[i] = uint8_t(100 + i % 7);
    for (int i = 0; i < 64; ++i)
        px[i] = nb[(i / 8 + 1) * 10 + i % 8 + 1];
    std::vector<uint8_t> before(px, px + 64);
    FilterDemosquito(nb, 8, px, 8);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 64), before);
    // An isolated spike inside a uniform side moves by at most T >> 2.
    for (int i = 0; i < 100; ++i)
        nb[i] = i % 10 < 5 ? 0 : 200; // two levels: windows inside one level are uniform
    nb[4 * 10 + 7] = 240;
    for (int i = 0; i < 64; ++i)
        px[i] = nb[(i / 8 + 1) * 10 + i % 8 + 1];
    FilterDemosquito(nb, 32, px, 8);
    EXPECT_EQ(px[3 * 8 + 6], 232); // the 240 pulled toward 200, limited to 240 - 8
    EXPECT_EQ(px[0], 0);           // uniform windows of one level keep it
    EXPECT_EQ(px[4], 200);         // a window mixing marks keeps its sample (filtered: 192)
}

// Edges are filtered from quantiser 4 on; below, only ringing suppression runs, which leaves a
// step smaller than its threshold alone.
TEST(BlockFilters, EdgesFromQuantiserFour)
{
    for (int q : {3, 4}) {
        PlaneBuffer p;
        p.Init(16, 8, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                p.Line(y)[x] = uint8_t(x < 8 ? 50 : 53);
        std::vector<BlockRecord> rec(2);
        for (BlockRecord& r : rec)
            r.flags = uint16_t(q << 8 | kFlagDcOffset | kFlagFrameDct | kFlagIntra | kFlagCoded);
        FilterBlockI(p.Line(0), 16, rec.data(), 2, 1, 0, 0, false);
        FilterBlockI(p.Line(0), 16, rec.data(), 2, 1, 1, 0, false);
        EXPECT_EQ(p.Line(4)[7], q == 3 ? 50 : 51) << q;
        EXPECT_EQ(p.Line(4)[8], q == 3 ? 53 : 52) << q;
    }
}

// Field rules are for coded blocks: a lower block of a field pair that is not coded (luma
// blocks 1-3 keeping their DCs) is filtered at its frame position, its top edge at line 8.
TEST(BlockFilters, UncodedFieldBlockIsFilteredAsAFrameBlock)
{
    for (bool coded : {false, true}) {
        PlaneBuffer p;
        p.Init(16, 16, 50);
        for (int y = 8; y < 16; ++y)
            std::fill(p.Line(y), p.Line(y) + 16, uint8_t(56));
        PlaneBuffer frameWay = p;
        FilterHorizA(frameWay.Line(8), 16);
        FilterHoriz(frameWay.Line(8), 16, 8, true);
        std::vector<BlockRecord> rec(4);
        for (BlockRecord& r : rec)
            r.flags = uint16_t(8 << 8 | kFlagIntra | kFlagCoded); // field pairs, quantiser 8
        if (!coded)
            rec[2].flags &= uint16_t(~kFlagCoded);
        FilterBlockI(p.Line(0), 16, rec.data(), 2, 2, 0, 1, true);
        EXPECT_EQ(p.data == frameWay.data, !coded);
    }
}

// A flat plane goes through every block filter unchanged, whatever the quantisers and kinds.
TEST(BlockFilters, FlatPlaneIsUnchanged)
{
    for (int q : {1, 4, 11, 15}) {
        PlaneBuffer p;
        p.Init(64, 32, 77);
        const int B = 8, R = 4;
        std::vector<BlockRecord> rec(size_t(B * R));
        for (size_t i = 0; i < rec.size(); ++i)
            rec[i].flags = uint16_t(q << 8 | (i % 3 ? 4 : 0) | 2 | (i % 2));
        for (int by = 0; by < R; ++by)
            for (int bx = 0; bx < B; ++bx)
                FilterBlockI(p.Line(0), p.width, rec.data(), B, R, bx, by, true);
        for (uint8_t v : p.data)
            ASSERT_EQ(v, 77) << q;
    }
}

// R frames filter luma two block rows behind and only inside the refresh window: never block
// columns 0 and 1 nor the last macroblock column, and per block as its refresh class and its
// macroblock's place allow. A 64 x 32 slice of intra DC blocks in a checkerboard of 100 and
// 110, quantiser 12: which blocks had their left edge filtered (column 8 x changed).
TEST(BlockFilters, RFrameLumaKeepsToTheWindow)
{
    const Geometry g{64, 32, kSampling420}; // 8 x 4 luma blocks, 4 x 2 macroblocks
    struct Case {
        const char* what;
        int cls, e;              // refresh class of every block, window of e macroblocks
        const char* filtered[4]; // per block row, per block column: '1' left edge filtered
    };
    const Case cases[] = {
        {"all refreshed", 3, 8, {"00111100", "00111100", "00111100", "00111100"}},
        // e = 3: refreshed blocks never pass (no macroblock column lies wholly left of 16);
        // blocks not refreshed pass except on the column at 32 above line 16 and at 16 below.
        {"refreshed, e = 3", 1, 3, {"00000000", "00000000", "00000000", "00000000"}},
        {"not refreshed, e = 3", 0, 3, {"00110000", "00110000", "00001100", "00001100"}},
    };
    for (const Case& c : cases) {
        SliceBlocks b;
        b.Init(g);
        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 8; ++bx) {
                BlockRecord& r = b.Record(0, bx, by);
                r.flags = uint16_t(kExtentDcOnly << 12 | 12 << 8 | c.cls << 4 | kFlagFrameDct | kFlagIntra | kFlagCoded);
                r.dc = int16_t(8 * ((bx + by) % 2 ? 110 : 100));
            }
        QuantTables t;
        t.SetDcSteps(1, 1, 1);
        PictureBuffer plain, filtered;
        plain.Init(g);
        filtered.Init(g);
        FrameRules rules;
        rules.type = kFrameR;
        rules.filters = false;
        ReconstructFrame(b, t, rules, plain);
        rules.filters = true;
        rules.window = RefreshWindow::Of(c.e, 2);
        ReconstructFrame(b, t, rules, filtered);
        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 8; ++bx) {
                const bool changed = filtered.planes[0].Line(8 * by + 3)[8 * bx] != plain.planes[0].Line(8 * by + 3)[8 * bx];
                EXPECT_EQ(changed, c.filtered[by][bx] == '1') << c.what << " block " << bx << "," << by;
            }
        for (int y = 0; y < 32; ++y)
            for (int x = 48; x < 64; ++x)
                ASSERT_EQ(filtered.planes[0].Line(y)[x], plain.planes[0].Line(y)[x]) << c.what;
    }
}

} // namespace
} // namespace zolt3w
