#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Prediction.h"

namespace zolt3w {
namespace {

// One output sample of a fetch kernel from its four sources: upper left, upper, left, itself.
int Kernel(int w, int hx, int hy, int upLeft, int up, int left, int self)
{
    uint8_t src[2][16];
    for (int x = 0; x < 16; ++x) {
        src[0][x] = uint8_t(x == 0 ? upLeft : up);
        src[1][x] = uint8_t(x == 0 ? left : self);
    }
    uint8_t out[8];
    FetchBlock(&src[1][1], 16, out, 8, w, 1, hx, hy);
    return out[0];
}

// The rounding of the half-sample kernels is part of the decoded picture: 8-wide kernels round
// every average up, the 4x4 ones (all 4:2:0 and 4:2:2 chroma) have their own rounding.
TEST(Prediction, FetchKernelRounding)
{
    struct Case {
        int w, hx, hy, upLeft, up, left, self, out;
    };
    const Case cases[] = {
        {8, 1, 0, 0, 0, 10, 11, 11},    {4, 1, 0, 0, 0, 10, 11, 10},
        {8, 1, 0, 0, 0, 200, 57, 129},  {4, 1, 0, 0, 0, 200, 57, 129}, // sum 257
        {4, 0, 1, 0, 100, 0, 101, 100}, {4, 0, 1, 0, 200, 0, 201, 201},
        {8, 0, 1, 0, 100, 0, 101, 101},
        {4, 1, 1, 127, 127, 128, 128, 127}, // sum 510
        {4, 1, 1, 128, 128, 129, 129, 129}, // sum 514
        {8, 1, 1, 127, 127, 128, 128, 128},
        {8, 1, 1, 0, 1, 0, 0, 1}, // pairs averaged first, each rounded up: ((1 + 0 + 1) >> 1 ...)
        {4, 1, 1, 0, 1, 0, 0, 0},
        {8, 0, 0, 9, 9, 9, 77, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kernel(c.w, c.hx, c.hy, c.upLeft, c.up, c.left, c.self), c.out)
            << c.w << " " << c.hx << c.hy << " " << c.upLeft << " " << c.up << " " << c.left << " " << c.self;
}

// The approximation filters are recursive: each sample takes its already filtered left (upper)
// neighbour, so a step edge spreads further right than a plain [1 2 1] would take it.
TEST(Prediction, ApproximationFiltersAreRecursive)
{
    // A step 0 | 100 between positions -1 and 0.
    auto line = [](int from, int to) {
        std::vector<uint8_t> v;
        for (int k = from; k <= to; ++k)
            v.push_back(uint8_t(k < 0 ? 0 : 100));
        return v;
    };
    {
        std::vector<uint8_t> plane(16 * 8);
        for (int y = 0; y < 8; ++y)
            for (int k = -5; k <= 4; ++k)
                plane[size_t(16 * y + 8 + k)] = line(-5, 4)[size_t(k + 5)];
        ApprFilterVerL(&plane[8], 16);
        const std::vector<uint8_t> want = {0, 0, 0, 0, 25, 81, 95, 99, 100, 100}; // -5 .. 4
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(std::vector<uint8_t>(plane.begin() + 16 * y + 3, plane.begin() + 16 * y + 13), want) << y;
    }
    {
        std::vector<uint8_t> plane(16 * 10, 7);
        for (int y = 0; y < 8; ++y)
            for (int k = -4; k <= 3; ++k)
                plane[size_t(16 * y + 8 + k)] = line(-4, 3)[size_t(k + 4)];
        ApprFilterVerC2(&plane[8], 16); // two runs of four lines
        const std::vector<uint8_t> want = {0, 0, 0, 25, 81, 95, 99, 100}; // -4 .. 3
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(std::vector<uint8_t>(plane.begin() + 16 * y + 4, plane.begin() + 16 * y + 12), want) << y;
        EXPECT_EQ(plane[16 * 8 + 8], 7); // the ninth line untouched
    }
    {
        std::vector<uint8_t> plane(16 * 8); // edge between lines 3 and 4
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                plane[size_t(16 * y + x)] = uint8_t(y < 4 ? 0 : 100);
        ApprFilterHorC2(&plane[16 * 4], 16); // columns 0..7
        ApprFilterHorC(&plane[16 * 4 + 8], 16); // columns 8..11
        const int want[8] = {0, 0, 0, 25, 81, 95, 99, 100};
        for (int x = 0; x < 12; ++x)
            for (int y = 0; y < 8; ++y)
                EXPECT_EQ(plane[size_t(16 * y + x)], want[y]) << x << " " << y;
        EXPECT_EQ(plane[16 * 3 + 12], 0);
        EXPECT_EQ(plane[16 * 4 + 12], 100);
    }
}

// Pictures whose every sample differs from its neighbours.
PictureBuffer Noise(const Geometry& g, uint32_t seed)
{
    PictureBuffer p;
    p.Init(g);
    std::mt19937 rng(seed);
    for (auto& plane : p.planes)
        for (uint8_t& v : plane.data)
            v = uint8_t(rng());
    return p;
}

// Which approximation filters a block gets, from the vectors and refresh classes of its left
// and upper neighbours: block (1, 1) of a 32x32 slice against neighbours without motion.
TEST(Prediction, FilterDecisions)
{
    struct Case {
        const char* what;
        int sampling;
        MotionRecord block;
        bool luma, chromaLeft, chromaTop; // filters expected on (1, 1)
    };
    MotionRecord base;
    auto with = [&](auto set) {
        MotionRecord m = base;
        set(m);
        return m;
    };
    const Case cases[] = {
        {"x differs by 1", kSampling420, with([](MotionRecord& m) { m.v1x = m.v2x = 4097; }), false, false, false},
        {"x by 2: luma only", kSampling420, with([](MotionRecord& m) { m.v1x = m.v2x = 4098; }), true, false, false},
        {"x by 3: luma and chroma", kSampling420, with([](MotionRecord& m) { m.v1x = m.v2x = 4093; }), true, true, false},
        {"y by 3: chroma top edge only", kSampling420, with([](MotionRecord& m) { m.v1y = m.v2y = 4099; }), false, false, true},
        {"refresh classes disagree", kSampling420,
         with([](MotionRecord& m) { m.v1x = m.v2x = 4106; m.v1y = m.v2y = 4106; m.recycleClass = 1; }), false, false, false},
        {"classes 3 and 0 agree", kSampling422,
         with([](MotionRecord& m) { m.v1x = m.v2x = 4106; m.recycleClass = 3; }), true, true, false},
        {"bi: second vector counts for luma", kSampling420,
         with([](MotionRecord& m) { m.dual = m.useOlder = 1; m.v2x = 4098; }), true, false, false},
        {"field: second vector does not count for luma", kSampling420,
         with([](MotionRecord& m) { m.dual = 1; m.v2x = 4098; }), false, false, false},
        {"field: chroma x from vector 2", kSampling422,
         with([](MotionRecord& m) { m.dual = 1; m.v2x = 4099; }), false, true, false},
        {"field: chroma y from the mean", kSampling420,
         with([](MotionRecord& m) { m.dual = 1; m.v1y = 4098; m.v2y = 4100; }), false, false, true},
        {"4:4:4 x by 2: luma and both chroma edges", kSampling444,
         with([](MotionRecord& m) { m.v1x = m.v2x = 4098; }), true, true, true},
        {"4:4:4 y alone decides nothing", kSampling444,
         with([](MotionRecord& m) { m.v1y = m.v2y = 4120; }), false, false, false},
    };
    for (const Case& c : cases) {
        const Geometry g{32, 32, c.sampling};
        std::vector<MotionRecord> motion(16, base);
        motion[5] = c.block;
        const PictureBuffer prev = Noise(g, 1), older = Noise(g, 2);
        PictureBuffer out;
        out.Init(g);
        PredictRows(g, motion, References{&prev, &older}, 0, 2, 7, out);
        // The same fetches without filters: block (1, 1) alone, its neighbours from the reference.
        std::vector<MotionRecord> alone(16, base);
        alone[5] = c.block;
        PictureBuffer plain;
        plain.Init(g);
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 4; ++bx) {
                std::vector<MotionRecord> one(16, base);
                one[size_t(by * 4 + bx)] = alone[size_t(by * 4 + bx)];
                for (MotionRecord& m : one)
                    m.recycleClass = 2; // disagreeing with nothing: no candidate edges
                one[size_t(by * 4 + bx)].recycleClass = 1;
                PictureBuffer t;
                t.Init(g);
                PredictRows(g, one, References{&prev, &older}, by, by + 1, 7, t);
                for (int cc = 0; cc < 3; ++cc) {
                    const int cw = g.PlaneWidth(cc) / 4, chh = g.PlaneHeight(cc) / 4;
                    for (int y = by * chh; y < (by + 1) * chh; ++y)
                        for (int x = bx * cw; x < (bx + 1) * cw; ++x)
                            plain.planes[cc].Line(y)[x] = t.planes[cc].Line(y)[x];
                }
            }
        auto changed = [&](int cc, int x0, int x1, int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    if (out.planes[cc].Line(y)[x] != plain.planes[cc].Line(y)[x])
                        return true;
            return false;
        };
        const int cw = g.PlaneWidth(1) / 4, chh = g.PlaneHeight(1) / 4; // chroma block size
        EXPECT_EQ(changed(0, 4, 12, 8, 16), c.luma) << c.what;
        // Chroma left edge: the three columns left of it below the top edge's reach; top edge:
        // the three lines above it (the right neighbour's left edge reaches neither).
        EXPECT_EQ(changed(1, cw - 3, cw, chh + 3, 2 * chh), c.chromaLeft) << c.what;
        EXPECT_EQ(changed(2, cw - 3, cw, chh + 3, 2 * chh), c.chromaLeft) << c.what;
        EXPECT_EQ(changed(1, cw, 2 * cw, chh - 3, chh), c.chromaTop) << c.what;
        // Nothing else changes: row 0 and column 0 keep their fetches.
        EXPECT_FALSE(changed(0, 0, 4, 0, 16)) << c.what;
        EXPECT_FALSE(changed(1, 0, cw - 3, 0, 2 * chh)) << c.what;
    }
}

// Block rows 0 and column 0: in 4:2:0 and 4:2:2 a block is filtered against its left neighbour
// in block row 0 and against its upper one in block column 0, as for any other block; in 4:4:4
// a block of column 0 is decided on the last record of the row above.
TEST(Prediction, EdgeRowAndColumn)
{
    for (int sampling : {kSampling420, kSampling444}) {
        const Geometry g{32, 32, sampling};
        const PictureBuffer prev = Noise(g, 3);
        std::vector<MotionRecord> motion(16);
        motion[1].v1x = motion[1].v2x = 4099;     // (1, 0): x by 3 against (0, 0)
        motion[4].v1y = motion[4].v2y = 4099;     // (0, 1): y by 3 against (0, 0)
        motion[3].v1x = motion[3].v2x = 4099;     // (3, 0): the record before (0, 1) in memory
        PictureBuffer out, plain;
        out.Init(g);
        plain.Init(g);
        PredictRows(g, motion, References{&prev, &prev}, 0, 2, 7, out);
        for (MotionRecord& m : motion)
            m.recycleClass = 2;
        for (size_t i = 0; i < motion.size(); ++i) {
            std::vector<MotionRecord> one = motion;
            for (size_t k = 0; k < one.size(); ++k)
                one[k].recycleClass = uint8_t(k == i ? 1 : 2);
            PictureBuffer t;
            t.Init(g);
            PredictRows(g, one, References{&prev, &prev}, int(i / 4), int(i / 4) + 1, 7, t);
            const int bx = int(i % 4), by = int(i / 4);
            for (int c = 0; c < 3; ++c) {
                const int cw = g.PlaneWidth(c) / 4, chh = g.PlaneHeight(c) / 4;
                for (int y = by * chh; y < (by + 1) * chh; ++y)
                    for (int x = bx * cw; x < (bx + 1) * cw; ++x)
                        plain.planes[c].Line(y)[x] = t.planes[c].Line(y)[x];
            }
        }
        const int cw = g.PlaneWidth(1) / 4, chh = g.PlaneHeight(1) / 4;
        auto differs = [&](int c, int x, int y) { return out.planes[c].Line(y)[x] != plain.planes[c].Line(y)[x]; };
        if (sampling == kSampling420) {
            EXPECT_TRUE(differs(0, 8, 2));        // (1, 0): luma left edge
            EXPECT_TRUE(differs(1, cw, 1));       // and its chroma left edge
            EXPECT_TRUE(differs(1, 1, chh));      // (0, 1): chroma top edge
            EXPECT_FALSE(differs(0, 1, 8));       // no luma filter on horizontal edges
        } else {
            EXPECT_TRUE(differs(0, 8, 2));        // (1, 0): luma left edge
            EXPECT_TRUE(differs(1, 8, 2));
            // (0, 1): no left edge; the top edge is decided on (3, 0), whose x differs by 3.
            EXPECT_TRUE(differs(1, 2, 8));
            EXPECT_FALSE(differs(0, 2, 8)); // no luma filter on horizontal edges
        }
    }
}

// Chroma positions: floor(d / 2) chroma half-samples of a luma displacement d, vertically too
// in 4:2:2; field prediction takes x from vector 2 and y from the mean of both; the upper half
// of a bi-predicted 4:2:2 block reads from chroma line 4 by.
TEST(Prediction, ChromaVectors)
{
    struct Case {
        const char* what;
        int sampling;
        MotionRecord m;
        int by;
        int line, col; // chroma sample looked at (plane Cb)
        int want;      // from the patterns below
    };
    // Reference Cb: line y, column x holds 4 y + x (mod 256); older: 200 - that.
    auto prevAt = [](int x, int y) { return (4 * y + x) & 255; };
    auto olderAt = [&](int x, int y) { return (200 - prevAt(x, y)) & 255; };
    auto rec = [](int v1x, int v1y, int v2x, int v2y, int dual, int older) {
        MotionRecord m;
        m.v1x = uint16_t(v1x);
        m.v1y = uint16_t(v1y);
        m.v2x = uint16_t(v2x);
        m.v2y = uint16_t(v2y);
        m.dual = uint8_t(dual);
        m.useOlder = uint8_t(older);
        return m;
    };
    const Case cases[] = {
        // Two luma lines down: one chroma line in 4:2:0 and also in 4:2:2.
        {"4:2:0 y", kSampling420, rec(4096, 4100, 4096, 4100, 0, 0), 0, 1, 1, prevAt(1, 2)},
        {"4:2:2 y", kSampling422, rec(4096, 4100, 4096, 4100, 0, 0), 0, 1, 1, prevAt(1, 2)},
        {"4:4:4 y", kSampling444, rec(4096, 4100, 4096, 4100, 0, 0), 0, 1, 1, prevAt(1, 3)},
        // Eight luma samples right: four chroma; from the older picture.
        {"4:2:0 x older", kSampling420, rec(4112, 4096, 4112, 4096, 0, 1), 0, 0, 0, olderAt(4, 0)},
        // 1.5 luma samples right: chroma value 2049, half-way between columns 0 and 1 (the 4x4
        // rounding: 4 y + 0 and 4 y + 1 give 4 y, their odd sum below 256 rounding down).
        {"4:2:0 half x", kSampling420, rec(4099, 4096, 4099, 4096, 0, 0), 0, 2, 0, prevAt(0, 2)},
        // Field: x from vector 2 (4 luma samples right: 2 chroma), y from (v1y + v2y) >> 2 = 2048.
        {"4:2:0 field", kSampling420, rec(4096, 4096, 4104, 4098, 1, 0), 0, 0, 0, prevAt(2, 0)},
        // Field, y: (4104 + 4106) >> 2 = 2052, two chroma lines.
        {"4:2:2 field y", kSampling422, rec(4096, 4104, 4096, 4106, 1, 0), 1, 8, 0, prevAt(0, 10)},
        // Bi 4:2:2 in block row 1: the upper half at line 8 comes from line 4, the lower half at
        // line 12 from line 12.
        {"4:2:2 bi upper", kSampling422, rec(4096, 4096, 4096, 4096, 1, 1), 1, 8, 0, (prevAt(0, 4) + olderAt(0, 4) + 1) >> 1},
        {"4:2:2 bi lower", kSampling422, rec(4096, 4096, 4096, 4096, 1, 1), 1, 12, 0, (prevAt(0, 12) + olderAt(0, 12) + 1) >> 1},
        {"4:2:0 bi", kSampling420, rec(4100, 4096, 4096, 4100, 1, 1), 1, 4, 0, (prevAt(1, 4) + olderAt(0, 5) + 1) >> 1},
    };
    for (const Case& c : cases) {
        const Geometry g{32, 32, c.sampling};
        PictureBuffer prev, older, out;
        prev.Init(g);
        older.Init(g);
        out.Init(g);
        for (int y = -8; y < g.PlaneHeight(1) + 8; ++y)
            for (int x = 0; x < g.PlaneWidth(1); ++x) {
                prev.planes[1].Line(y)[x] = uint8_t(prevAt(x, y));
                older.planes[1].Line(y)[x] = uint8_t(olderAt(x, y));
            }
        std::vector<MotionRecord> motion(16, c.m);
        PredictRows(g, motion, References{&prev, &older}, c.by, c.by + 1, 2, out);
        EXPECT_EQ(out.planes[1].Line(c.line)[c.col], c.want) << c.what;
    }
}

// The refusal of fetches that would leave a plane's share: a 4096-wide slice has 31 lines of
// its share above line 0, and a fetch may reach all of them but not one sample more.
TEST(Prediction, FetchesInsideTheShare)
{
    const Geometry g{4096, 32, kSampling420};
    PictureBuffer p;
    p.Init(g, kLayoutShare);
    struct Case {
        int v1x, v1y;
        bool inside;
    };
    const Case cases[] = {
        {4096, 4096 - 62, true},  // 31 lines up
        {4096, 4096 - 63, false}, // 31.5: the interpolation reads line -32
        {4096, 4096 - 64, false},
        {4095, 4096 - 62, false}, // half a sample left: line -32's last sample
        {4097, 4096 - 62, true},
        {4096, 4096 + 1198, true}, // 599 lines down: the share ends after line 606
        {4096, 4096 + 1200, false},
    };
    for (const Case& c : cases) {
        std::vector<MotionRecord> motion(size_t(512 * 4));
        motion[0].v1x = motion[0].v2x = uint16_t(c.v1x);
        motion[0].v1y = motion[0].v2y = uint16_t(c.v1y);
        EXPECT_EQ(FetchesInside(g, motion, References{&p, &p}), c.inside) << c.v1x << " " << c.v1y;
    }
}

} // namespace
} // namespace zolt3w
