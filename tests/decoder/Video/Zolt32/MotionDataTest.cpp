// Motion data of predicted frames: vector prediction and residuals, the units and their visiting
// order, and the motion block's sections; streams coded by hand with the contexts of the format.
#include <gtest/gtest.h>

#include <vector>

#include "Video/Zolt32/ArithmCode.h"
#include "decoder/Video/Zolt32/CodedStream.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "Video/Zolt32/MotionData.h"
#include "decoder/Video/Zolt32/PredictedFrameKit.h"
#include "Video/Zolt32/Sections.h"

using namespace zolt3;
using zolt3test::MotionCoder;

namespace {

using zolt3test::Coded;

// The five sections of a motion block.
std::vector<uint8_t> MotionBlock(MotionCoder& m)
{
    std::vector<uint8_t> out;
    zolt3w::Section s;
    for (zolt3w::ArithEncoder* e : {&m.sign, &m.reset, &m.x, &m.y})
        zolt3w::ArithSection(0, *e, s), zolt3w::AppendSection(s, out);
    if (m.empty)
        s = zolt3w::EmptyStoredSection(20);
    else
        zolt3w::ArithSection(20, m.structure, s);
    zolt3w::AppendSection(s, out);
    out.resize(out.size() + 8, 0);  // what follows in a frame
    return out;
}

TEST(MotionVectors, PredictionHalvesTheSumAwayFromZero)
{
    const struct {
        uint16_t a, b, expected;
    } cases[] = {
        {4096, 4096, 4096}, {4097, 4094, 4095}, {4097, 4096, 4097}, {4095, 4096, 4095}, {4098, 4097, 4098},
        {4094, 4095, 4094}, {4100, 4100, 4100}, {0, 0, 0},          {8191, 8191, 8191}, {0, 8191, 4095},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PredictVector(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(MotionVectors, ResidualsAroundThePrediction)
{
    const struct {
        uint16_t predX, predY;
        bool fromZero;
        int changeX, changeY;
        uint16_t x, y;
    } cases[] = {
        {4096, 4096, false, 0, 0, 4096, 4096},
        {4100, 4090, false, 3, -5, 4103, 4085},      // class 2: only y below zero
        {4090, 4100, false, -1, 1, 4089, 4101},      // class 4
        {4000, 4000, false, 2, -2, 4002, 3998},      // class 6
        {5000, 3000, true, 7, -8, 4103, 4088},       // reset: around zero, class 1
        {8190, 10, false, 5, -20, 4096, 4096},       // out of range either way: zero
        {0, 8191, false, 8191, -8191, 8191, 0},      // runs of 13, the longest that can stand
        {4096, 4096, false, -4096, 4095, 0, 8191},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.predX << "," << c.predY << " change " << c.changeX << "," << c.changeY);
        MotionCoder m;
        m.Vector(c.predX, c.predY, c.fromZero, c.changeX, c.changeY);
        Coded s(m.sign), r(m.reset), x(m.x), y(m.y);
        ArithmRun S(s.ac), R(r.ac), X(x.ac), Y(y.ac);
        uint16_t vx = 1, vy = 1;
        ASSERT_TRUE(AC3_DecodeVector(&vx, &vy, c.predX, c.predY, S, R, X, Y));
        EXPECT_EQ(vx, c.x);
        EXPECT_EQ(vy, c.y);
    }
    // A run of 14 can never give a storable component: refused, whatever follows.
    for (int change : {16383, -16383, 30000}) {
        MotionCoder m;
        m.Vector(4096, 4096, false, 0, change);
        Coded s(m.sign), r(m.reset), x(m.x), y(m.y);
        ArithmRun S(s.ac), R(r.ac), X(x.ac), Y(y.ac);
        uint16_t vx, vy;
        EXPECT_FALSE(AC3_DecodeVector(&vx, &vy, 4096, 4096, S, R, X, Y)) << change;
    }
}

TEST(MotionBlock, EmptyStructureGivesZeroMotionEverywhere)
{
    MotionCoder m;
    m.empty = true;
    m.x.EncodeBit(16, 1);  // streams that carry bytes are still skipped over
    const std::vector<uint8_t> block = MotionBlock(m);
    const int size = MvDataBlockSize(block.data(), block.data() + block.size());
    EXPECT_EQ(size, int(block.size()) - 8);
    std::vector<MvInfo> records(4 * 2 + 1, MvInfo{1, 2, 3, 4, 1, 1, 1, 1, {}});
    std::vector<uint8_t> map(2, 1);
    EXPECT_EQ(MvDataExtract(block.data(), block.data() + block.size(), map.data(), records.data(), 32, 16), size);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(records[i].vector1X, 4096);
        EXPECT_EQ(records[i].vector2Y, 4096);
        EXPECT_EQ(records[i].dual | records[i].useOlder | records[i].recycleClass | records[i].unitSize, 0);
    }
    EXPECT_EQ(records[8].vector1X, 1);  // nothing past the slice
}

// Every unit size, visited column by column: units export their record over the blocks they
// cover (never past the slice's right or lower edge), the further 16x16 parts of a large unit take
// their own macroblock's refresh entry, and covered blocks are not visited again. Each unit's
// horizontal vector is 4096 + its number.
TEST(MotionBlock, UnitsCoverTheSliceColumnByColumn)
{
    const struct {
        int width, height;
        std::vector<int> units;          // in visiting order: 0 8x8, 1 16x16, 2 32x32, 3 64x64
        std::vector<const char*> grid;   // per block row: unit number and unit size per block
    } cases[] = {
        // A 64x64 unit overwrites blocks an earlier 16x16 unit covered.
        {48, 48, {2, 1, 0, 0, 1, 3},
         {"12 10 10 10 63 60", "10 10 10 10 60 60", "10 10 10 10 60 60", "10 10 10 10 60 60",
          "21 20 30 51 60 60", "20 20 40 50 60 60"}},
        // A 16x16 unit in the last block row, a 32x32 one at the right edge.
        {32, 16, {0, 1, 0, 2}, {"10 30 42 40", "21 20 40 40"}},
        // A 16x16 unit in the last block column.
        {16, 16, {0, 0, 1}, {"10 31", "20 30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const int B = c.width / 8, R = c.height / 8, Hm = c.height / 16;
        MotionCoder m;
        for (size_t i = 0; i < c.units.size(); ++i)
            m.Plain(4097 + int(i), 4096, i == 0 ? 196 : 64, c.units[i]);
        const std::vector<uint8_t> block = MotionBlock(m);
        // Refresh entries 10 + macroblock index, so that each record shows where its entry came from.
        std::vector<uint8_t> map(size_t((c.width / 16) * Hm));
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = uint8_t(10 + i);
        const MvInfo sentinel{7, 7, 7, 7, 7, 7, 7, 7, {}};
        std::vector<MvInfo> records(size_t(B * R + 2 * B), sentinel);
        ASSERT_EQ(MvDataExtract(block.data(), block.data() + block.size(), map.data(), records.data(), c.width,
                                c.height),
                  MvDataBlockSize(block.data(), block.data() + block.size()));
        for (int r = 0; r < R; ++r)
            for (int col = 0; col < B; ++col) {
                const MvInfo& rec = records[size_t(r * B + col)];
                const char* cell = c.grid[size_t(r)] + 3 * col;
                const int unit = cell[0] - '0';
                EXPECT_EQ(rec.vector1X, 4096 + unit) << "block " << col << "," << r;
                EXPECT_EQ(rec.unitSize, cell[1] - '0') << "block " << col << "," << r;
                EXPECT_EQ(rec.vector2X, rec.vector1X);
                EXPECT_EQ(rec.dual, 0);
            }
        for (size_t i = size_t(B * R); i < records.size(); ++i)
            EXPECT_EQ(records[i].vector1X, 7) << "record " << i << " past the slice";
        if (c.width == 48) {
            // The 32x32 unit's parts and the 64x64 unit's parts: own macroblock entries.
            auto entry = [&](int col, int r) { return records[size_t(r * B + col)].recycleClass; };
            EXPECT_EQ(entry(1, 1), 10 + 0);  // first 16x16 of the 32x32: its macroblock (0, 0)
            EXPECT_EQ(entry(3, 0), 10 + 3);  // its right part: macroblock (1, 0)
            EXPECT_EQ(entry(0, 3), 10 + 1);  // below: (0, 1)
            EXPECT_EQ(entry(3, 3), 10 + 4);  // below right: (1, 1)
            EXPECT_EQ(entry(5, 3), 10 + 7);  // the 64x64 unit's part at (4, 2): macroblock (2, 1)
            EXPECT_EQ(entry(4, 5), 10 + 8);
            EXPECT_EQ(entry(3, 5), 10 + 5);  // the 16x16 unit from column 3: the macroblock of its first block
        }
    }
}

// Vectors and the two reference flags predicted from the neighbours: above and left, the left
// one standing for the missing upper one in row 0 and the upper one for the left one in column 0.
TEST(MotionBlock, NeighboursPredictVectorsAndFlags)
{
    struct Visit {
        int dualContext, dual, olderContext, useOlder;
        int pred1X, pred1Y;
        bool reset1;
        uint16_t x1, y1;
        int pred2X, pred2Y;
        uint16_t x2, y2;  // when dual
    };
    // 32x16: visiting order (0,0) (0,1) (1,0) (1,1) (2,0) (2,1) (3,0) (3,1).
    const Visit visits[] = {
        {0, 0, 8, 0, 4096, 4096, false, 4100, 4090, 0, 0, 0, 0},
        {0, 1, 8, 0, 4100, 4090, false, 4100, 4091, 4100, 4090, 4104, 4090},  // field
        {0, 0, 8, 1, 4100, 4090, true, 4093, 4103, 0, 0, 0, 0},               // older picture
        {1, 1, 12, 1, 4097, 4097, false, 4097, 4097, 4099, 4097, 4090, 4097},  // bi-prediction
        {0, 0, 16, 0, 4093, 4103, false, 4093, 4103, 0, 0, 0, 0},
        {1, 0, 12, 0, 4095, 4100, false, 4095, 4100, 0, 0, 0, 0},
        {0, 0, 8, 0, 4093, 4103, false, 4096, 4103, 0, 0, 0, 0},  // 4093 + 5000 is out of range
        {0, 0, 8, 0, 4095, 4102, true, 4096, 4096, 0, 0, 0, 0},
    };
    const int changeX6 = 5000;
    MotionCoder m;
    int n = 0;
    for (const Visit& v : visits) {
        m.structure.EncodeBit(v.dualContext, v.dual);
        m.structure.EncodeBit(v.olderContext, v.useOlder);
        const int base = v.reset1 ? 4096 : 0;
        const int cx = n == 6 ? changeX6 : v.x1 - (v.reset1 ? base : v.pred1X);
        m.Vector(v.pred1X, v.pred1Y, v.reset1, cx, v.y1 - (v.reset1 ? base : v.pred1Y));
        if (v.dual)
            m.Vector(v.pred2X, v.pred2Y, false, v.x2 - v.pred2X, v.y2 - v.pred2Y);
        m.Unit(n == 0 ? 196 : 64, 0);
        ++n;
    }
    const std::vector<uint8_t> block = MotionBlock(m);
    const uint8_t map[2] = {1, 3};
    std::vector<MvInfo> records(8);
    ASSERT_GT(MvDataExtract(block.data(), block.data() + block.size(), map, records.data(), 32, 16), 0);
    const int order[8][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(testing::Message() << "visit " << i);
        const Visit& v = visits[i];
        const MvInfo& r = records[size_t(order[i][1] * 4 + order[i][0])];
        EXPECT_EQ(r.dual, v.dual);
        EXPECT_EQ(r.useOlder, v.useOlder);
        EXPECT_EQ(r.vector1X, v.x1);
        EXPECT_EQ(r.vector1Y, v.y1);
        EXPECT_EQ(r.vector2X, v.dual ? v.x2 : v.x1);
        EXPECT_EQ(r.vector2Y, v.dual ? v.y2 : v.y1);
        EXPECT_EQ(r.recycleClass, map[order[i][0] / 2]);
    }
}

TEST(MotionBlock, MalformedBlocksAreRefused)
{
    // A residual run of 14 decisions in the second unit.
    MotionCoder m;
    m.Plain(4100, 4096, 196, 0);
    m.structure.EncodeBit(0, 0);
    m.structure.EncodeBit(8, 0);
    m.Vector(4096, 4096, true, 20000, 0);
    m.Unit(64, 1);
    std::vector<uint8_t> block = MotionBlock(m);
    std::vector<MvInfo> records(4);
    const uint8_t map[1] = {0};
    EXPECT_EQ(MvDataExtract(block.data(), block.data() + block.size(), map, records.data(), 16, 16), 0);

    // Any of the five sections packed; and sections that run past the frame have no size.
    MotionCoder good;
    good.Plain(4096, 4096, 196, 1);
    block = MotionBlock(good);
    size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        std::vector<uint8_t> packed = block;
        packed[at + 1] &= 0x7F;
        EXPECT_EQ(MvDataExtract(packed.data(), packed.data() + packed.size(), map, records.data(), 16, 16), 0) << i;
        at += size_t(DS::SectionSize(block.data() + at, block.data() + block.size()));
    }
    EXPECT_GT(MvDataExtract(block.data(), block.data() + block.size(), map, records.data(), 16, 16), 0);
    EXPECT_EQ(MvDataBlockSize(block.data(), block.data() + at - 1), 0);
    EXPECT_EQ(MvDataBlockSize(block.data(), block.data() + at), int(at));
}

}  // namespace
