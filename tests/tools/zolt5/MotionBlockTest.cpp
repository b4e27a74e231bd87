#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RefInterReader.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

bool SameRecord(const ref::MvRead& r, const MvRecord& m)
{
    return r.x1 == m.x1 && r.y1 == m.y1 && r.x2 == m.x2 && r.y2 == m.y2 && r.two == m.two && r.ref == m.ref &&
           r.mode == m.mode && r.level == m.level;
}

// Writes a P (or R) frame that carries only the motion block and reads it back: the reader's
// records must be the writer's, block for block.
::testing::AssertionResult MotionReadsBack(const Geometry& g, const MotionPlan& plan, int type = kFrameP,
                                           int e = 0, int f = 0, std::vector<MvRecord>* out = nullptr)
{
    InterContent c;
    c.Init(g, type);
    c.motion = plan;
    c.quant.scanLength = 0;
    c.recycleEnd = e;
    c.recycleCount = f;
    RecycleState recycle;
    recycle.Init(g);
    std::vector<MvRecord> records;
    SliceFrame frame;
    const int w = WriteInterFrame(c, recycle, records, frame);
    if (w != kWriterOk)
        return ::testing::AssertionFailure() << "writer " << w;
    const ref::InterRead r = ref::ReadInterFrame(frame.bytes, g.sampling);
    if (!r.error.empty())
        return ::testing::AssertionFailure() << "reader: " << r.error;
    for (size_t i = 0; i < records.size(); ++i)
        if (!SameRecord(r.mv[i], records[i]))
            return ::testing::AssertionFailure() << "record " << i << " (" << i % size_t(g.BlocksPerRow(0)) << ", "
                                                 << i / size_t(g.BlocksPerRow(0)) << ")";
    if (out)
        *out = records;
    return ::testing::AssertionSuccess();
}

RegionChoice Region(int size, int vx, int vy)
{
    RegionChoice c;
    c.size = uint8_t(size);
    c.x1 = uint16_t(kMvBias + vx);
    c.y1 = uint16_t(kMvBias + vy);
    return c;
}

TEST(Zolt5Motion, VectorPredictionRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(PredictVector(kMvBias + 3, kMvBias + 4), kMvBias + 4);
    EXPECT_EQ(PredictVector(kMvBias - 3, kMvBias - 4), kMvBias - 4);
    EXPECT_EQ(PredictVector(kMvBias + 3, kMvBias - 4), kMvBias - 1); // -0.5 -> -1
    EXPECT_EQ(PredictVector(kMvBias + 4, kMvBias - 3), kMvBias + 1);
    EXPECT_EQ(PredictVector(kMvBias, kMvBias), kMvBias);
    EXPECT_EQ(PredictVector(0, 0), 0);
    EXPECT_EQ(PredictVector(kMvMax, kMvMax), kMvMax);
}

TEST(Zolt5Motion, A64RegionInAFourBlockHighSliceCoversItsWidthAndTheNextStartsAtColumn8)
{
    const Geometry g{256, 32, kSampling420}; // 32 x 4 blocks
    MotionPlan plan;
    plan.Init(g, Region(kRegion8, 0, 0));
    plan.At(g, 0, 0) = Region(kRegion64, 6, -2);
    plan.At(g, 8, 0) = Region(kRegion16, -5, 9);
    plan.At(g, 3, 1) = Region(kRegion8, 99, 99); // covered: never coded
    std::vector<MvRecord> rec;
    ASSERT_TRUE(MotionReadsBack(g, plan, kFrameP, 0, 0, &rec));
    for (int u = 0; u < 4; ++u)
        for (int n = 0; n < 8; ++n) {
            const MvRecord& m = rec[size_t(u * 32 + n)];
            EXPECT_EQ(m.x1, kMvBias + 6);
            EXPECT_EQ(m.y1, kMvBias - 2);
            EXPECT_EQ(m.level, u == 0 && n == 0 ? 3 : 0);
        }
    EXPECT_EQ(rec[8].x1, kMvBias - 5);
    EXPECT_EQ(rec[8].level, 1);
    EXPECT_EQ(rec[32 + 9].y1, kMvBias + 9);
    EXPECT_EQ(rec[10].level, 0); // (0, 10): an 8x8 region
    EXPECT_EQ(rec[10].x1, kMvBias);
}

TEST(Zolt5Motion, WalkIsRowMajorSoALaterRowRegionOverwritesAnEarlierOne)
{
    // Row-major: the 16x16 at (row 0, column 1) is decoded before the 16x16 at (row 1, column 0),
    // which then overwrites block (1, 1). A column-major walk would leave (1, 1) to the first.
    const Geometry g{64, 32, kSampling420};
    MotionPlan plan;
    plan.Init(g, Region(kRegion8, 0, 0));
    plan.At(g, 1, 0) = Region(kRegion16, 10, 0);
    plan.At(g, 0, 1) = Region(kRegion16, 20, 0);
    std::vector<MvRecord> rec;
    ASSERT_TRUE(MotionReadsBack(g, plan, kFrameP, 0, 0, &rec));
    const int bw = 8;
    EXPECT_EQ(rec[size_t(0 * bw + 1)].x1, kMvBias + 10);
    EXPECT_EQ(rec[size_t(0 * bw + 2)].x1, kMvBias + 10);
    EXPECT_EQ(rec[size_t(1 * bw + 2)].x1, kMvBias + 10);
    EXPECT_EQ(rec[size_t(1 * bw + 1)].x1, kMvBias + 20); // overwritten by the later region
    EXPECT_EQ(rec[size_t(1 * bw + 0)].x1, kMvBias + 20);
    EXPECT_EQ(rec[size_t(2 * bw + 1)].x1, kMvBias + 20);
}

TEST(Zolt5Motion, RegionsAtOddPositionsAreClippedToTheSlice)
{
    // 4 x 4 blocks. Row 0: 8x8 at column 0, 16x16 at 1 (columns 1-2 of rows 0-1), 32x32 at the last
    // column 3 (column 3 of every row; nothing reaches past the row's end into row 1's first
    // block); row 1: block 0 uncovered, a 64x64 there at an odd row covers rows 1-3, every column.
    const Geometry g{32, 32, kSampling444};
    MotionPlan plan;
    plan.Init(g, Region(kRegion8, 1, 1));
    plan.At(g, 0, 0) = Region(kRegion8, 2, 0);
    plan.At(g, 1, 0) = Region(kRegion16, 4, 0);
    plan.At(g, 3, 0) = Region(kRegion32, 6, 0);
    plan.At(g, 0, 1) = Region(kRegion64, 8, 0);
    std::vector<MvRecord> rec;
    ASSERT_TRUE(MotionReadsBack(g, plan, kFrameP, 0, 0, &rec));
    const int want[4][4] = {{2, 4, 4, 6}, {8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}};
    for (int u = 0; u < 4; ++u)
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(rec[size_t(4 * u + n)].x1 - kMvBias, want[u][n]) << u << "," << n;
    EXPECT_EQ(rec[3].level, 2);
    EXPECT_EQ(rec[4].level, 3);
}

TEST(Zolt5Motion, EmptyStructureSectionMeansNoMotionAndModeZero)
{
    const Geometry g{64, 32, kSampling422};
    MotionPlan plan;
    plan.Init(g, Region(kRegion8, 40, 40));
    plan.empty = true;
    std::vector<MvRecord> rec;
    // An R frame marks macroblocks, but empty motion leaves every mode 0.
    ASSERT_TRUE(MotionReadsBack(g, plan, kFrameR, 0, 8, &rec));
    for (const MvRecord& m : rec)
        EXPECT_EQ(m, MvRecord());
}

TEST(Zolt5Motion, RandomPlansReadBackWithModesFromTheRecycleMap)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        const Geometry g{16 * int(2 + rng() % 12), 16 * int(2 + rng() % 5), int(rng() % 3)};
        MotionPlan plan;
        plan.Init(g);
        plan.base = VectorBase(rng() % 3);
        const int spread = trial % 3 == 0 ? 16383 : 40; // whole range, or small vectors near 0
        for (RegionChoice& c : plan.regions) {
            c.size = uint8_t(rng() % 4);
            c.two = uint8_t(rng() % 2);
            c.ref = uint8_t(rng() % 2);
            auto v = [&] { return uint16_t(std::clamp<int>(kMvBias + int(rng() % uint32_t(2 * spread + 1)) - spread, 0, kMvMax)); };
            c.x1 = v();
            c.y1 = v();
            c.x2 = v();
            c.y2 = v();
        }
        if (trial == 1)
            for (RegionChoice& c : plan.regions)
                c.x1 = c.y1 = c.x2 = c.y2 = rng() % 2 ? 0 : kMvMax; // the range's ends
        const int mbs = g.Macroblocks();
        const int e = int(rng() % uint32_t(mbs)), f = int(rng() % uint32_t((e == 0 ? mbs : e) + 1));
        ASSERT_TRUE(MotionReadsBack(g, plan, trial % 2 ? kFrameR : kFrameP, e, f)) << "trial " << trial;
    }
}

TEST(Zolt5Motion, PlansTheFormatCannotCarryAreRefused)
{
    const Geometry g{64, 32, kSampling420};
    RecycleState recycle;
    recycle.Init(g);
    std::vector<MvRecord> rec;
    MotionPlan plan;
    plan.Init(g);
    plan.At(g, 1, 1).size = 4;
    EXPECT_EQ(MotionRecords(plan, g, recycle, rec), kWriterBadArgument);
    plan.Init(g);
    plan.At(g, 0, 0).x1 = kMvMax + 1;
    EXPECT_EQ(MotionRecords(plan, g, recycle, rec), kWriterBadArgument);
    plan.Init(g);
    plan.regions.pop_back();
    EXPECT_EQ(MotionRecords(plan, g, recycle, rec), kWriterBadArgument);
}

TEST(Zolt5Recycle, MapWindowsAndDirtyStates)
{
    const Geometry g{64, 48, kSampling420}; // 3 rows x 4 columns = 12 macroblocks
    RecycleState s;
    s.Init(g);
    EXPECT_EQ(s.end, -1);
    // Right after a fresh start (previous end -1) a full window leaves the slice dirty.
    ASSERT_TRUE(s.ApplyR(0, 12));
    EXPECT_EQ(s.dirty, kDirty);
    for (uint8_t m : s.map)
        EXPECT_EQ(m, 3);
    s.ApplyP();
    ASSERT_TRUE(s.ApplyR(0, 12)); // after a P frame the same window makes it clean
    EXPECT_EQ(s.dirty, kClean);

    s.Init(g);
    s.ApplyP();
    ASSERT_TRUE(s.ApplyR(5, 3));
    EXPECT_EQ(s.dirty, kRefreshing);
    const uint8_t want[12] = {1, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(s.map[size_t(i)], want[i]) << i;
    EXPECT_EQ(s.Mode(0, 2), 3); // column 0, row 2: index 2
    ASSERT_TRUE(s.ApplyR(9, 4));
    EXPECT_EQ(s.dirty, kRefreshing);
    ASSERT_TRUE(s.ApplyR(0, 3)); // wraps: clean
    EXPECT_EQ(s.dirty, kClean);
    EXPECT_EQ(s.map[11], 3);
    EXPECT_EQ(s.map[8], 1);

    // Refused: e not below the count, f above it, f above e; nothing changes.
    const RecycleState before = s;
    EXPECT_FALSE(s.ApplyR(12, 0));
    EXPECT_FALSE(s.ApplyR(0, 13));
    EXPECT_FALSE(s.ApplyR(4, 5));
    EXPECT_EQ(s.map, before.map);
    EXPECT_EQ(s.end, before.end);
    EXPECT_EQ(RecycleSectionBytes(0x102, 7, true), (std::vector<uint8_t>{2, 1, 7, 0, 0, 0}));
}

TEST(Zolt5Recycle, RFramesReadBackWithTheirWindowAndAThirdWord)
{
    const Geometry g{64, 48, kSampling444};
    for (bool third : {false, true}) {
        InterContent c;
        c.Init(g, kFrameR);
        c.quant.scanLength = 0;
        c.recycleEnd = 7;
        c.recycleCount = 2;
        c.recycleThirdWord = third;
        RecycleState recycle;
        recycle.Init(g);
        std::vector<MvRecord> rec;
        SliceFrame frame;
        ASSERT_EQ(WriteInterFrame(c, recycle, rec, frame), kWriterOk);
        const ref::InterRead r = ref::ReadInterFrame(frame.bytes, g.sampling);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.recycleEnd, 7);
        EXPECT_EQ(r.recycleCount, 2);
        for (size_t i = 0; i < recycle.map.size(); ++i)
            EXPECT_EQ(r.map[i], recycle.map[i]);
        // Records take the mode of their macroblock: block (0, 0) lies in macroblock 0 (mode 1).
        EXPECT_EQ(rec[0].mode, 1);
    }
    InterContent c;
    c.Init(g, kFrameR);
    c.recycleEnd = 3;
    c.recycleCount = 4;
    RecycleState recycle;
    recycle.Init(g);
    std::vector<MvRecord> rec;
    SliceFrame frame;
    EXPECT_EQ(WriteInterFrame(c, recycle, rec, frame), kWriterBadArgument);
    EXPECT_EQ(recycle.end, -1);
    // Written by hand for refusal tests: the reader refuses each.
    const std::vector<uint8_t> refused[] = {{3, 0, 4, 0}, {12, 0, 0, 0}, {0, 0, 13, 0}, {1, 0, 1, 0, 1, 0}};
    for (const auto& body : refused) {
        c.recycleBytes = body;
        ASSERT_EQ(WriteInterFrame(c, recycle, rec, frame), kWriterOk);
        EXPECT_NE(ref::ReadInterFrame(frame.bytes, g.sampling).error, "");
        EXPECT_EQ(recycle.end, -1);
    }
}

} // namespace
} // namespace zolt5w
