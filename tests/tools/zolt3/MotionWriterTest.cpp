#include <gtest/gtest.h>

#include <vector>

#include "ArithEncoder.h"
#include "MotionWriter.h"
#include "PFrameWriter.h"
#include "RefPFrameReader.h"
#include "WriterResult.h"

namespace zolt3w {
namespace {

TEST(MotionVectors, PredictionHalvesAwayFromZero)
{
    struct Case {
        int a, b, prediction;
    };
    const Case cases[] = {
        {4097, 4094, 4095}, // +1 and -2: half of -1 is -1
        {4097, 4096, 4097}, // half of +1 is +1
        {4098, 4097, 4098}, // half of +3 is +2
        {4093, 4096, 4094}, // half of -3 is -2
        {4100, 4092, 4096},
        {0, 0, 0},
        {8191, 8191, 8191},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PredictComponent(c.a, c.b), c.prediction) << c.a << " " << c.b;
}

// A frame of one slice whose units follow the plan; the records the writer keeps and those a
// plain reader rebuilds from the bytes.
struct Decoded {
    std::vector<MotionRecord> writer, reader;
};

Decoded RoundTrip(const Geometry& g, const MotionContent& plan, int type = kFrameP, int p = 0, int n = 0)
{
    SliceState w, r;
    w.Init(g);
    r.Init(g);
    InterFrameContent f;
    f.Init(g, type);
    f.motion = plan;
    f.refreshPosition = p;
    f.refreshCount = n;
    f.quant.entryCount = 0;
    SliceFrame out;
    EXPECT_EQ(WriteInterFrame(f, w, out), kWriterOk);
    EXPECT_EQ(ref::ReadInterFrame(out.bytes, r), "");
    return Decoded{w.motion, r.motion};
}

// Units as the decoder exports them: a 16x16 square from its block, a 32x32 or 64x64 one as its
// 16x16 parts whose first block lies inside, each clipped to the slice; a unit may start below an
// 8x8 one at an odd row and reach into the next column, where a later unit overwrites it.
TEST(MotionVectors, UnitsCoverClipAndOverlap)
{
    struct Unit {
        int bx, by, size;
    };
    struct Case {
        const char* what;
        Geometry g;
        std::vector<Unit> units;        // sizes of plan entries (others 8x8)
        std::vector<int> source;        // per block (row-major): the plan entry its record holds
        std::vector<int> sizes;         // per block: unitSize
    };
    const Case cases[] = {
        {"16x16 in the last block row", {32, 32, kSampling420}, {{0, 3, 1}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 14, 15},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"16x16 in the last block column", {32, 32, kSampling420}, {{3, 1, 1}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7, 12, 13, 14, 15},
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"32x32 at the right edge: no right half", {48, 32, kSampling420}, {{4, 0, 2}},
         {0, 1, 2, 3, 4, 4, 6, 7, 8, 9, 4, 4, 12, 13, 14, 15, 4, 4, 18, 19, 20, 21, 4, 4},
         {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"64x64 over a 48x32 slice", {48, 32, kSampling420}, {{0, 0, 3}},
         std::vector<int>(24, 0),
         {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // (0, 1) starts a 16x16 over (0..1, 1..2); column 1 then starts at (1, 0) with a 16x16
        // over (1..2, 0..1), overwriting (1, 1); (1, 2) keeps the first unit, (1, 3) is visited.
        {"overlap", {32, 32, kSampling420}, {{0, 1, 1}, {1, 0, 1}},
         {0, 1, 1, 3, 4, 1, 1, 7, 4, 4, 10, 11, 12, 13, 14, 15},
         {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        MotionContent m;
        m.Init(c.g);
        for (size_t i = 0; i < m.plan.size(); ++i) {
            m.plan[i].v1x = uint16_t(4096 + 10 * int(i)); // which entry a record came from
            m.plan[i].v1y = uint16_t(4096 - int(i));
        }
        for (const Unit& u : c.units)
            m.At(c.g, u.bx, u.by).size = uint8_t(u.size);
        Decoded d = RoundTrip(c.g, m);
        ASSERT_EQ(d.writer.size(), c.source.size()) << c.what;
        for (size_t i = 0; i < d.writer.size(); ++i) {
            EXPECT_TRUE(d.writer[i] == d.reader[i]) << c.what << " block " << i;
            EXPECT_EQ(d.writer[i].v1x, 4096 + 10 * c.source[i]) << c.what << " block " << i;
            EXPECT_EQ(d.writer[i].unitSize, c.sizes[i]) << c.what << " block " << i;
        }
    }
}

// The parts of a 32x32 or 64x64 unit take the refresh class of their own macroblock; the first
// 16x16 and a 16x16 unit that straddles macroblocks take the class of the unit's first block.
TEST(MotionVectors, UnitsCarryRefreshClasses)
{
    const Geometry g{64, 64, kSampling420}; // 4 x 4 macroblocks, M = 16
    MotionContent m;
    m.Init(g);
    m.At(g, 0, 0).size = 3;
    // p = 6, n = 3: macroblocks 0..2 (column 0, rows 0..2) class 1, 3..5 class 3, the rest 0.
    Decoded d = RoundTrip(g, m, kFrameR, 6, 3);
    auto cls = [&](int bx, int by) { return int(d.writer[size_t(by * 8 + bx)].recycleClass); };
    EXPECT_EQ(cls(0, 0), 1);
    EXPECT_EQ(cls(1, 1), 1);
    EXPECT_EQ(cls(0, 6), 3); // macroblock (0, 3)
    EXPECT_EQ(cls(2, 0), 3); // macroblock (1, 0)
    EXPECT_EQ(cls(2, 2), 3); // macroblock (1, 1)
    EXPECT_EQ(cls(2, 4), 0); // macroblock (1, 2)
    EXPECT_EQ(cls(2, 6), 0);
    EXPECT_EQ(cls(6, 6), 0);
    for (size_t i = 0; i < d.writer.size(); ++i)
        EXPECT_TRUE(d.writer[i] == d.reader[i]) << i;

    // A 16x16 unit at (1, 1) straddles four macroblocks and copies its own class everywhere.
    MotionContent s;
    s.Init(g);
    s.At(g, 1, 1).size = 1;
    Decoded e = RoundTrip(g, s, kFrameR, 1, 1); // only macroblock (0, 0) refreshed: class 3
    EXPECT_EQ(e.writer[size_t(1 * 8 + 1)].recycleClass, 3);
    EXPECT_EQ(e.writer[size_t(2 * 8 + 2)].recycleClass, 3);
    EXPECT_EQ(e.writer[size_t(2 * 8 + 0)].recycleClass, 0); // an 8x8 unit of macroblock (0, 1)
    for (size_t i = 0; i < e.writer.size(); ++i)
        EXPECT_TRUE(e.writer[i] == e.reader[i]) << i;
}

// An empty structure stream gives the default record everywhere, refresh class 0 included.
TEST(MotionVectors, EmptyStructureGivesDefaultRecords)
{
    const Geometry g{32, 32, kSampling422};
    MotionContent m;
    m.Init(g);
    m.empty = true;
    m.plan[5].v1x = 100; // not coded
    Decoded d = RoundTrip(g, m, kFrameR, 0, 4);
    for (size_t i = 0; i < d.writer.size(); ++i) {
        EXPECT_TRUE(d.writer[i] == MotionRecord()) << i;
        EXPECT_TRUE(d.reader[i] == MotionRecord()) << i;
    }
}

// Raw vector changes in a 32x32 slice covered by one 32x32 unit: the decoder adds the change to
// 4096 or the prediction (4096 at the first unit) and resets results outside 0..8191 to 4096;
// a unary run of 13 decisions still codes a storable change, a longer one cannot and fails.
TEST(MotionVectors, ChangesOutOfRangeAndLongRuns)
{
    const Geometry g{32, 32, kSampling420};
    struct Case {
        bool fromZero;
        long dx, dy;
        int x, y; // read back, or -1: the frame fails
    };
    const Case cases[] = {
        {true, 4095, -4096, 8191, 0},
        {true, 4096, -4097, 4096, 4096}, // one beyond: reset
        {false, 5000, 0, 4096, 4096},
        {true, -8191, 8191, 4096, 4096}, // 13 decisions, out of range
        {true, 16382, 0, 4096, 4096},    // |change| + 1 = 16383: still 13 decisions
        {true, 16383, 0, -1, -1},        // 14 decisions
        {false, 0, -20000, -1, -1},
    };
    for (const Case& c : cases) {
        ArithEncoder enc[5];
        MotionStreams s{{&enc[0], &enc[1], &enc[2], &enc[3], &enc[4]}};
        ArithEncoder& t = enc[MotionStreams::kStructure];
        t.EncodeBit(0, 0); // one vector
        t.EncodeBit(8, 0); // previous picture
        EncodeVectorChange(s, 4096, 4096, c.fromZero, c.dx, c.dy);
        t.EncodeBit(196, 1);
        t.EncodeBit(197, 1);
        t.EncodeBit(198, 0); // 32x32
        SliceFrameBuilder b;
        b.Start(kFrameP, 32, 32);
        for (int i = 0; i < 5; ++i)
            b.AddArith(uint8_t(16 + i), enc[i]);
        b.AddByteArray(1, {0});
        SliceFrame out;
        ASSERT_EQ(b.Build(out), kWriterOk);
        SliceState r;
        r.Init(g);
        const std::string e = ref::ReadInterFrame(out.bytes, r);
        if (c.x < 0) {
            EXPECT_EQ(e, "vector run") << c.dx << " " << c.dy;
            continue;
        }
        ASSERT_EQ(e, "") << c.dx << " " << c.dy;
        for (const MotionRecord& m : r.motion) {
            EXPECT_EQ(m.v1x, c.x) << c.dx;
            EXPECT_EQ(m.v1y, c.y) << c.dy;
        }
    }
}

} // namespace
} // namespace zolt3w
