// The motion block, the recycle section and the spare lines from hand-made streams: the walk's
// order and its regions at the slice's edges, vector prediction and range, damaged motion in both
// forms, the recycle window and the picture state, and which neighbour lends its lines.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "Video/Zolt51/FrameDecode.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/MotionData.h"
#include "Video/Zolt51/RefMargins.h"
#include "Video/Zolt51/RefreshMap.h"
#include "Video/Zolt51/Zolt5Decompress.h"
#include "decoder/Video/Zolt32/ExactBytes.h"
#include "decoder/Video/Zolt51/MotionKit.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"

using namespace zolt5test;
using zolt3test::ExactBytes;
using zolt5::MvInfo;

namespace {

struct SliceDecoder : OwnedDecompressor {
    SliceDecoder(int W, int H, EColorSampling sampling = SAMPLING_422)
    {
        EXPECT_EQ(constructed, 0);
        EXPECT_EQ(zolt5::CodecDecompressInitDirect(d.get(), W, H, sampling, ENCODING_YCC, 0), 0);
    }
};

// A chooser that plays a script of regions by block position (row, column); unscripted blocks
// get 8x8 regions without motion.
struct Script {
    std::map<std::pair<int, int>, Region> regions;
    std::vector<std::pair<int, int>>* visits = nullptr;
    Region operator()(int u, int n)
    {
        if (visits)
            visits->push_back({u, n});
        auto it = regions.find({u, n});
        if (it != regions.end())
            return it->second;
        Region g;
        g.size = 8;
        return g;
    }
};

Region Of(int size, int x1, int y1 = kZero)
{
    Region g;
    g.size = size;
    g.m.x1 = x1;
    g.m.y1 = y1;
    return g;
}

// Decodes a motion block into fresh records (with sentinels after them); the result of the call.
int Extract(const Bytes& block, int W, int H, std::vector<MvInfo>& records, const std::vector<uint8_t>& modes = {})
{
    const int B = W / 8, R = H / 8;
    const MvInfo sentinel{7, 7, 7, 7, 7, 7, 7, 7, {}};
    records.assign(size_t(B * R + B + 2), sentinel);
    std::vector<uint8_t> map = modes.empty() ? std::vector<uint8_t>(size_t(B * R / 4), 0) : modes;
    const ExactBytes in(block);
    return zolt5::MvDataExtract(in.begin(), in.end(), map.data(), records.data(), W, H);
}

TEST(Zolt5Motion, EmptyFifthSectionMeansNoMotion)
{
    MotionStreams s;
    s.empty = true;
    const Bytes block = s.Block();
    std::vector<MvInfo> records;
    ASSERT_EQ(Extract(block, 32, 16, records, std::vector<uint8_t>(2, 3)), int(block.size()));
    for (int i = 0; i < 8; ++i) {
        const MvInfo& r = records[size_t(i)];
        EXPECT_TRUE(r.x1 == kZero && r.y1 == kZero && r.x2 == kZero && r.y2 == kZero) << i;
        EXPECT_TRUE(r.twoVectors == 0 && r.reference == 0 && r.mbMode == 0 && r.region == 0) << i;
    }
    EXPECT_EQ(records[8].x1, 7) << "nothing past the slice's records";
}

// The walk goes row by row: after an 8x8 region at the corner the next region starts to its right
// (a column-major walk would start it below).
TEST(Zolt5Motion, WalkVisitsRowsLeftToRight)
{
    Script script;
    script.regions[{0, 0}] = Of(8, kZero + 5);
    script.regions[{0, 1}] = Of(16, kZero + 9);
    std::vector<Motion> want;
    std::vector<std::pair<int, int>> visits;
    script.visits = &visits;
    const Bytes block = CodeMotion(4, 4, std::vector<uint8_t>(4, 0), script, want).Block();
    std::vector<MvInfo> records;
    ASSERT_EQ(Extract(block, 32, 32, records), int(block.size()));
    EXPECT_EQ(records[1].x1, kZero + 9);
    EXPECT_EQ(records[4].x1, kZero) << "block (1, 0) is a later region of its own";
    EXPECT_EQ(records[4 + 1].x1, kZero + 9);
    EXPECT_EQ(records[1].region, 1);
    const std::vector<std::pair<int, int>> order = {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 3}};
    ASSERT_GE(visits.size(), order.size());
    EXPECT_TRUE(std::equal(order.begin(), order.end(), visits.begin()));
}

// A 64x64 region at the corner of a slice 32 blocks wide and 4 high: rows 0-3, columns 0-7
// carry its vectors, the corner its size, the others 0; the next region starts at (0, 8).
TEST(Zolt5Motion, LargeRegionsClippedToTheSlice)
{
    Script script;
    script.regions[{0, 0}] = Of(64, kZero - 6, kZero + 3);
    script.regions[{0, 8}] = Of(16, kZero + 40);
    std::vector<Motion> want;
    const Bytes block = CodeMotion(32, 4, std::vector<uint8_t>(32, 0), script, want).Block();
    std::vector<MvInfo> records;
    ASSERT_EQ(Extract(block, 256, 32, records), int(block.size()));
    for (int u = 0; u < 4; ++u)
        for (int n = 0; n < 8; ++n) {
            const MvInfo& r = records[size_t(u * 32 + n)];
            EXPECT_EQ(r.x1, kZero - 6) << u << "," << n;
            EXPECT_EQ(r.y1, kZero + 3) << u << "," << n;
            EXPECT_EQ(r.region, u == 0 && n == 0 ? 3 : 0) << u << "," << n;
        }
    EXPECT_EQ(records[8].x1, kZero + 40);
    EXPECT_EQ(records[8].region, 1);
    EXPECT_EQ(records[32 * 4].x1, 7) << "nothing past the last row";
}

// Regions starting at an odd column or in the last row write only blocks of the slice: a 16x16
// region in the last column must not spill into the next row, one in the last row not past it.
TEST(Zolt5Motion, RegionsAtOddPositionsStayInside)
{
    Script script;
    script.regions[{0, 0}] = Of(16, kZero + 2);
    script.regions[{0, 2}] = Of(8, kZero + 4);
    script.regions[{0, 3}] = Of(16, kZero + 6);   // columns 3 and 4 of a 4-column slice
    script.regions[{2, 1}] = Of(32, kZero + 8);   // reaches column 4 and row 4
    script.regions[{3, 0}] = Of(16, kZero + 10);  // the last row
    std::vector<Motion> want;
    const Bytes block = CodeMotion(4, 4, std::vector<uint8_t>(4, 0), script, want).Block();
    std::vector<MvInfo> records;
    ASSERT_EQ(Extract(block, 32, 32, records), int(block.size()));
    EXPECT_EQ(records[4].x1, kZero + 2) << "block (1, 0) keeps the first region";
    EXPECT_EQ(records[3].x1, kZero + 6);
    EXPECT_EQ(records[7].x1, kZero + 6);
    EXPECT_EQ(records[8].x1, kZero) << "block (2, 0) is its own 8x8 region";
    EXPECT_EQ(records[12].x1, kZero + 10);
    for (size_t i = 16; i < records.size(); ++i)
        EXPECT_EQ(records[i].x1, 7) << "record " << i << " past the slice";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(records[size_t(i)].x1, want[size_t(i)].x1) << i;
}

// Neighbour vectors 3 and 4 predict 4 (3.5 away from zero), -3 and -4 predict -4: a block coded
// with no residual takes the prediction.
TEST(Zolt5Motion, PredictionRoundsHalvesAwayFromZero)
{
    for (int sign : {1, -1}) {
        Script script;
        script.regions[{0, 1}] = Of(8, kZero + 3 * sign);
        script.regions[{1, 0}] = Of(8, kZero + 4 * sign);
        script.regions[{1, 1}] = Of(8, kZero + 4 * sign);
        std::vector<Motion> want;
        const MotionStreams s = CodeMotion(2, 2, std::vector<uint8_t>(1, 0), script, want);
        ASSERT_EQ(s.x.back(), std::make_pair(16 * (sign < 0 ? 4 : 0), 1)) << "coded as no residual";
        std::vector<MvInfo> records;
        ASSERT_GT(Extract(s.Block(), 16, 16, records), 0);
        EXPECT_EQ(records[3].x1, kZero + 4 * sign);
    }
}

// A component past 0..32767 is stored as no motion; a residual run past 15 fails the block.
TEST(Zolt5Motion, VectorRangeAndRunLimit)
{
    {
        MotionStreams s;
        s.structure = {{0, 0}, {8, 0}, {196, 0}};
        PutVector(s, kZero + 20000, kZero - 16385, kZero, kZero, true);
        std::vector<MvInfo> records;
        ASSERT_GT(Extract(s.Block(), 16, 16, records), 0);
        EXPECT_EQ(records[0].x1, kZero);
        EXPECT_EQ(records[0].y1, kZero);
    }
    for (int run : {15, 16}) {
        MotionStreams s;
        s.structure = {{0, 0}, {8, 0}, {196, 0}};
        s.reset = {{0, 0}};
        s.x.push_back({0, 0});
        for (int i = 1; i < run; ++i)
            s.x.push_back({i, 0});
        s.x.push_back({run, 1});
        for (int i = 0; i < run; ++i)
            s.x.push_back({512 + i, 0});
        s.sign = {{0, 1}};
        s.y = {{0, 1}};
        std::vector<MvInfo> records;
        const Bytes block = s.Block();
        if (run == 15) {
            ASSERT_EQ(Extract(block, 16, 16, records), int(block.size()));
            EXPECT_EQ(records[0].x1, kZero) << "16384 - 32767 is out of range";
        } else {
            EXPECT_EQ(Extract(block, 16, 16, records), 0);
        }
    }
}

// A motion block that does not decode fails the frame in the serial form exactly as in the
// parallel one: the same result, nothing rotated, the slice dirty.
TEST(Zolt5Motion, DamagedMotionFailsBothForms)
{
    const Bytes block = Cat({Packed({1, 2, 3, 4}), Coded({}), Coded({}), Coded({}), Raw({})});
    MotionStreams longRun;
    longRun.structure = {{0, 0}, {8, 0}};
    longRun.reset = {{0, 0}};
    for (int i = 0; i < 17; ++i)
        longRun.x.push_back({i, 0});
    for (const Bytes& motion : {block, longRun.Block()})
        for (bool smp : {false, true}) {
            SliceDecoder s(16, 16);
            s.d->SetSMP(smp, 3);
            const Bytes frame = ZeroResidualFrame(1, 16, 16, motion);
            const ExactBytes in(frame);
            EXPECT_EQ(s.d->Decompress(in.begin()), 0) << (smp ? "parallel" : "serial");
            EXPECT_TRUE(s.d->IsDirty(false));
        }
}

TEST(Zolt5Recycle, WindowAndPictureState)
{
    // 32x48: 2 macroblock columns of 3, M = 6.
    struct Case {
        const char* what;
        Bytes section;
        int result;          // bytes, or 0
        std::vector<uint8_t> map;
    } cases[] = {
        {"end 2, count 1", RecycleSection(2, 1), 7, {1, 3, 0, 0, 0, 0}},
        {"end 0 is the slice's end", RecycleSection(0, 2), 7, {1, 1, 1, 1, 3, 3}},
        {"end 0, every macroblock", RecycleSection(0, 6), 7, {3, 3, 3, 3, 3, 3}},
        {"a zero third word", Raw({4, 0, 1, 0, 0, 0}), 9, {1, 1, 1, 3, 0, 0}},
        {"a third word not zero", Raw({4, 0, 1, 0, 1, 0}), 0, {}},
        {"count past the end", RecycleSection(2, 3), 0, {}},
        {"end past the slice", RecycleSection(6, 1), 0, {}},
        {"count past the slice", RecycleSection(0, 7), 0, {}},
        {"packed", Packed({5, 0, 2, 0}), int(Packed({5, 0, 2, 0}).size()), {1, 1, 1, 3, 3, 0}},
    };
    for (const Case& c : cases) {
        SliceDecoder s(32, 48);
        s.d->frameType = zolt5::kFrameR;
        s.d->refreshEnd = 0;
        std::fill(s.d->mbMap, s.d->mbMap + 6, 9);
        const ExactBytes in(c.section);
        EXPECT_EQ(zolt5::RecycleDataExtract(in.begin(), in.end(), s.d.get()), c.result) << c.what;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.d->mbMap[i], c.result ? c.map[size_t(i)] : 9) << c.what << ": entry " << i;
        if (!c.result) {
            EXPECT_EQ(s.d->refreshEnd, 0) << c.what << ": a refused window changes nothing";
        }
    }

    // A P frame clears the map and the window; a gradual refresh makes the slice clean when it
    // wraps; one section refreshing everything after a P frame makes it clean at once, but not
    // right after a set-up without the pictures.
    SliceDecoder s(32, 48);
    EXPECT_EQ(s.d->refreshEnd, -1);
    auto apply = [&](int type, const Bytes& section) {
        s.d->frameType = type;
        const ExactBytes in(section);
        return zolt5::RecycleDataExtract(in.begin(), in.end(), s.d.get());
    };
    EXPECT_GT(apply(zolt5::kFrameR, RecycleSection(0, 6)), 0);
    EXPECT_TRUE(s.d->IsDirty(false)) << "previous end -1";
    EXPECT_EQ(apply(zolt5::kFrameP, {}), 0);
    EXPECT_EQ(s.d->refreshEnd, 0);
    EXPECT_EQ(s.d->mbMap[0], 0);
    EXPECT_GT(apply(zolt5::kFrameR, RecycleSection(2, 2)), 0);
    EXPECT_EQ(s.d->dirtyState, zolt5::kPictureRefreshing);
    EXPECT_GT(apply(zolt5::kFrameR, RecycleSection(4, 2)), 0);
    EXPECT_EQ(s.d->dirtyState, zolt5::kPictureRefreshing);
    EXPECT_GT(apply(zolt5::kFrameR, RecycleSection(0, 2)), 0);
    EXPECT_FALSE(s.d->IsDirty(false));
    s.d->SetDirty(true);
    EXPECT_EQ(apply(zolt5::kFrameP, {}), 0);
    EXPECT_GT(apply(zolt5::kFrameR, RecycleSection(0, 6)), 0);
    EXPECT_FALSE(s.d->IsDirty(false)) << "one section refreshing every macroblock";
}

// An R frame without a readable recycle section fails; a P frame has none.
TEST(Zolt5Recycle, FramesWithAndWithoutTheSection)
{
    MotionStreams still;
    still.empty = true;
    for (bool smp : {false, true}) {
        SliceDecoder s(16, 16);
        s.d->SetSMP(smp, 3);
        const Bytes bad = ZeroResidualFrame(2, 16, 16, still.Block(), RecycleSection(1, 0));
        const ExactBytes in(bad);
        EXPECT_EQ(s.d->Decompress(in.begin()), 0);
        const Bytes good = ZeroResidualFrame(2, 16, 16, still.Block(), RecycleSection(0, 1));
        const ExactBytes in2(good);
        EXPECT_EQ(s.d->Decompress(in2.begin()), int(good.size()));
        EXPECT_EQ(s.d->mbMap[0], 3);
    }
}

// A neighbour lends its lines when it is 31 lines high or more and shaped like this slice;
// otherwise the slice mirrors its own lines (again and again where it is shorter than them).
TEST(Zolt5SpareLines, NeighboursAndMirrors)
{
    struct Case {
        int upH, upW;
        bool lends;
    } cases[] = {{32, 64, true}, {16, 64, false}, {48, 64, true}, {32, 48, false}};
    for (const Case& c : cases) {
        SliceDecoder up(c.upW, c.upH), me(64, 32), down(64, 16);
        me.d->SetSlice(1, c.upH, 0, up.d.get(), down.d.get());
        for (int i = 0; i < c.upW * c.upH; ++i)
            up.d->last.Y[i] = uint16_t(1000 + i / c.upW);
        for (int i = 0; i < 64 * 32; ++i)
            me.d->last.Y[i] = uint16_t(i / 64);
        for (int i = 0; i < 64 * 32 / 2; ++i)  // 4:2:2 chroma: 32 wide, 32 high
            me.d->last.U[i] = uint16_t(500 + i / 32);
        zolt5::ApproxPrepare(me.d.get());
        for (int k = 1; k <= 31; ++k) {
            EXPECT_EQ(me.d->last.Y[-k * 64 + 5], c.lends ? 1000 + c.upH - k : k) << c.upH << "/" << c.upW << " line -" << k;
            EXPECT_EQ(me.d->last.Y[(31 + k) * 64], 31 - k) << "the 16-line neighbour below is mirrored";
            EXPECT_EQ(me.d->last.U[(31 + k) * 32 + 3], 500 + 31 - k);
        }
    }
    // A 16-line slice without neighbours folds its mirror: line -20 is line 10 again.
    SliceDecoder small(32, 16, SAMPLING_420);
    for (int i = 0; i < 32 * 16; ++i)
        small.d->last.Y[i] = uint16_t(i / 32);
    zolt5::ApproxPrepare(small.d.get());
    EXPECT_EQ(small.d->last.Y[-20 * 32], 10);
    EXPECT_EQ(small.d->last.Y[(15 + 20) * 32], 5);
    EXPECT_EQ(small.d->last.Y[-31 * 32], 1);
}

// Field-predicted chroma moves by the mean of both vectors, across as well as down: x1 = +8 and
// x2 = 0 half samples give chroma (8 + 0) / 4 = 2 chroma half samples, one whole sample.
TEST(Zolt5PredictionTraps, FieldChromaTakesTheMeanAcross)
{
    SliceDecoder s(16, 16, SAMPLING_420);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            s.d->last.U[y * 8 + x] = uint16_t(100 * x + 7 * y);
    Region field = Of(16, kZero + 8);
    field.m.two = 1;
    field.m.x2 = kZero;
    field.m.y2 = kZero;
    Script script;
    script.regions[{0, 0}] = field;
    std::vector<Motion> want;
    const Bytes frame = ZeroResidualFrame(1, 16, 16, CodeMotion(2, 2, {0}, script, want).Block());
    const ExactBytes in(frame);
    ASSERT_EQ(s.d->Decompress(in.begin()), int(frame.size()));
    // Column 0 (no edge left of it; the edges further right are smoothed, as the field's mean
    // differs from its neighbour's first vector).
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(s.d->target.U[y * 8], 100 + 7 * y) << y;
}

// In 4:4:4 the vectors of the record before a block decide both its edges: for column 0 that is
// the last record of the row above. Block (1, 0) has no motion like the block above it, yet its
// top edge is smoothed because block (0, 1) moved.
TEST(Zolt5PredictionTraps, FullChromaEdgesAtColumnZero)
{
    SliceDecoder s(16, 16, SAMPLING_444);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            s.d->last.U[y * 16 + x] = uint16_t(y < 8 ? 0 : 4000);
    Script script;
    script.regions[{0, 1}] = Of(8, kZero + 10);
    std::vector<Motion> want;
    const Bytes frame = ZeroResidualFrame(1, 16, 16, CodeMotion(2, 2, {0}, script, want).Block());
    const ExactBytes in(frame);
    ASSERT_EQ(s.d->Decompress(in.begin()), int(frame.size()));
    // Rows 5..10 of columns 0..7 smoothed across line 8: row 7 gets avg(0, avg(0, 4000)).
    EXPECT_EQ(s.d->target.U[7 * 16 + 0], 1000);
    EXPECT_EQ(s.d->target.U[7 * 16 + 3], 1000);
    EXPECT_EQ(s.d->target.U[8 * 16 + 0], 3000);
}

}  // namespace
