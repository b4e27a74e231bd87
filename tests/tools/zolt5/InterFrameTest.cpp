#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "InterReadBack.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// Random P or R content: coded blocks with random intra bits, levels at random scan positions.
InterContent RandomContent(const Geometry& g, uint32_t seed)
{
    std::mt19937 rng(seed);
    InterContent f;
    f.Init(g, rng() % 2 ? kFrameR : kFrameP);
    const int mbs = g.Macroblocks();
    f.recycleEnd = int(rng() % uint32_t(mbs));
    f.recycleCount = int(rng() % uint32_t((f.recycleEnd == 0 ? mbs : f.recycleEnd) + 1));
    f.quant.scanLength = int(1 + rng() % 64);
    f.quant.scale = uint8_t(rng() % 256);
    f.quant.dcParam = uint8_t(rng() % 256);
    f.byteArrays = ByteArrayForm(rng() % 3);
    f.longHeader = rng() % 4 == 0;
    for (RegionChoice& c : f.motion.regions) {
        c.size = uint8_t(rng() % 4);
        c.two = uint8_t(rng() % 2);
        c.ref = uint8_t(rng() % 2);
        c.x1 = uint16_t(kMvBias + int(rng() % 41) - 20);
        c.y1 = uint16_t(kMvBias + int(rng() % 41) - 20);
        c.x2 = uint16_t(kMvBias + int(rng() % 41) - 20);
        c.y2 = uint16_t(kMvBias + int(rng() % 41) - 20);
    }
    const uint32_t room = (1u << zolt3w::PresentBits(g)) - 1;
    for (InterMacroblock& mb : f.mbs) {
        if (rng() % 4 == 0)
            continue; // nothing coded
        mb.present = uint16_t(rng() & room);
        mb.intra = uint16_t(rng() & mb.present);
        mb.quant = uint8_t(rng() % 16);
        mb.scan = uint8_t(rng() % 4);
    }
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                int16_t* b = f.Block(c, bx, by);
                b[0] = int16_t(int(rng() % 8001) - 4000);
                if (rng() % 8 == 0)
                    b[0] = int16_t(rng() % 2 ? 32767 : -32767);
                for (int k = int(rng() % 6); k > 0; --k) {
                    const int pos = 1 + int(rng() % 63);
                    if (pos < f.quant.scanLength)
                        b[kInvZigZag[size_t(pos)]] = int16_t(int(rng() % 601) - 300);
                }
            }
    return f;
}

TEST(Zolt5InterFrame, RandomFramesReadBackAsWritten)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 45; ++trial) {
        const Geometry g{16 * int(2 + rng() % 10), 16 * int(2 + rng() % 4), trial % 3};
        const InterContent f = RandomContent(g, uint32_t(trial));
        RecycleState recycle;
        recycle.Init(g);
        std::vector<MvRecord> records;
        SliceFrame frame;
        ASSERT_EQ(WriteInterFrame(f, recycle, records, frame), kWriterOk) << trial;
        const ref::InterRead r = ref::ReadInterFrame(frame.bytes, g.sampling);
        ASSERT_EQ(r.error, "") << trial;
        InterContent back;
        std::vector<MvRecord> backRecords;
        ASSERT_TRUE(ContentFromRead(r, g, back, backRecords));
        EXPECT_EQ(backRecords, records) << trial;
        EXPECT_EQ(r.quant.n, f.quant.scanLength);
        for (int m = 0; m < g.Macroblocks(); ++m) {
            const InterMacroblock &a = f.mbs[size_t(m)], &b = back.mbs[size_t(m)];
            ASSERT_EQ(r.present[size_t(m)], a.present) << trial << " mb " << m;
            const uint16_t blocks = g.sampling == kSampling444 ? 0xFFF : g.sampling == kSampling422 ? 0xFF : 0x3F;
            ASSERT_EQ(b.intra, a.intra & blocks) << trial << " mb " << m; // 0x40, 0x80 name no block in 4:2:0
            if (a.present != 0) {
                ASSERT_EQ(r.mbQuant[size_t(m)], a.quant) << trial << " mb " << m;
            }
            if (a.present & kPresentLuma) {
                ASSERT_EQ(r.scanBits[size_t(m)], a.scan) << trial << " mb " << m;
            }
        }
        for (int c = 0; c < 3; ++c)
            for (int by = 0; by < g.BlockRows(c); ++by)
                for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                    if (!(f.Mb(c, bx, by).present & f.PresentBit(c, bx, by)))
                        continue;
                    const size_t k = size_t(by * g.BlocksPerRow(c) + bx);
                    ASSERT_EQ((r.flags[c][k] >> 12) & 15, BlockClass(f.Block(c, bx, by), f.quant.scanLength));
                    for (int i = 0; i < 64; ++i)
                        ASSERT_EQ(back.Block(c, bx, by)[i], f.Block(c, bx, by)[i])
                            << trial << " component " << c << " block " << bx << "," << by << " at " << i;
                }
    }
}

TEST(Zolt5InterFrame, FramesWithoutCoefficientsAndRefusals)
{
    const Geometry g{48, 32, kSampling422};
    InterContent f;
    f.Init(g, kFrameP);
    f.quant.scanLength = 0;
    RecycleState recycle;
    recycle.Init(g);
    std::vector<MvRecord> records;
    SliceFrame frame;
    ASSERT_EQ(WriteInterFrame(f, recycle, records, frame), kWriterOk);
    EXPECT_EQ(frame.sections.size(), 6u); // motion block and quantisation section
    EXPECT_EQ(ref::ReadInterFrame(frame.bytes, g.sampling).error, "");
    EXPECT_EQ(recycle.end, 0);

    f.Init(g, kFrameP);
    f.mbs[0].present = 0x100; // a 4:4:4 bit in 4:2:2
    EXPECT_EQ(WriteInterFrame(f, recycle, records, frame), kWriterBadArgument);
    f.Init(g, kFrameP);
    f.mbs[0].present = kPresentLuma0;
    f.mbs[0].intra = kPresentLuma1; // intra bit of a block not coded
    EXPECT_EQ(WriteInterFrame(f, recycle, records, frame), kWriterBadArgument);
    f.Init(g, kFrameI);
    EXPECT_EQ(WriteInterFrame(f, recycle, records, frame), kWriterBadArgument);
    f.Init(Geometry{48, 16, kSampling422}, kFrameP); // under 32 lines
    RecycleState small;
    small.Init(f.geometry);
    EXPECT_EQ(WriteInterFrame(f, small, records, frame), kWriterBadDimension);
}

// ---- The model against a per-sample evaluation of the rules ----

// Sample at a linear offset from the origin of plane c of a picture extended the decoder's way
// for a slice without neighbours: lines mirrored without repeating the edge line, line ends
// running on into the neighbouring lines.
int Extended(const Picture& p, int c, long offset)
{
    const long w = p.PlaneWidth(c), h = p.PlaneHeight(c);
    long line = offset >= 0 ? offset / w : -((-offset + w - 1) / w);
    const long col = offset - line * w;
    if (line < 0)
        line = -line;
    if (line >= h)
        line = 2 * (h - 1) - line;
    return p.At(c, int(col), int(line));
}

// The prediction of sample (x, y) of plane c through vector (vx, vy) in that plane's half
// samples, evaluated directly from the rules: position v / 2, half positions the rounded
// average of the two (luma: twice rounded for four) samples before and at ceil(v / 2).
int Predicted(const Picture& p, int c, int x, int y, int vx, int vy, bool chromaRounding, int lineStep = 1)
{
    const long w = p.PlaneWidth(c);
    const int ox = int(std::ceil(vx / 2.0)), oy = int(std::ceil(vy / 2.0));
    const bool hx = vx % 2 != 0, hy = vy % 2 != 0;
    auto s = [&](int dx, int dy) { return Extended(p, c, long(y + oy + dy * lineStep) * w + x + ox + dx); };
    if (!hx && !hy)
        return s(0, 0);
    if (chromaRounding) {
        if (hx && hy) {
            const int t = s(-1, 0) + s(0, 0) + s(-1, -1) + s(0, -1);
            return (t + (t >> 13) + 1) >> 2;
        }
        const int t = hx ? s(-1, 0) + s(0, 0) : s(0, -1) + s(0, 0);
        return (t + (t >> 12)) >> 1;
    }
    if (hx && hy)
        return Avg(Avg(s(-1, 0), s(0, 0)), Avg(s(-1, -1), s(0, -1)));
    return hx ? Avg(s(-1, 0), s(0, 0)) : Avg(s(0, -1), s(0, 0));
}

// floor(v / 2) and floor(v / 4) of signed values.
int FloorDiv(int v, int d)
{
    return int(std::floor(double(v) / d));
}

std::vector<MvRecord> Uniform(const Geometry& g, int vx1, int vy1, int vx2, int vy2, int two, int ref)
{
    MvRecord m{uint16_t(kMvBias + vx1), uint16_t(kMvBias + vy1), uint16_t(kMvBias + vx2), uint16_t(kMvBias + vy2),
               uint8_t(two), uint8_t(ref), 0, 0};
    return std::vector<MvRecord>(size_t(g.Blocks(0)), m);
}

SparePicture Prepared(const Picture& p)
{
    SparePicture s(p);
    PrepareSpareLines(s, nullptr, nullptr);
    return s;
}

TEST(Zolt5InterModel, EveryModeEqualsThePerSampleRules)
{
    struct Case {
        int vx1, vy1, vx2, vy2, two, ref;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},     {6, -4, 6, -4, 0, 0},   {1, 0, 1, 0, 0, 1},   {-3, 5, -3, 5, 0, 0},
        {7, -61, 7, -61, 0, 1}, {13, 57, 13, 57, 0, 0}, {-2, 0, -2, 0, 0, 0}, // line wrap to the left
        {3, -3, -5, 8, 1, 1},   {0, 1, 0, 3, 1, 0},     {-5, -6, -5, -4, 1, 0}, {9, 2, 9, 6, 1, 0},
    };
    for (int sampling : {kSampling420, kSampling422, kSampling444}) {
        const Geometry g{64, 64, sampling};
        const Picture last = MakeTestPicture(64, 64, sampling, 3), refp = MakeTestPicture(64, 64, sampling, 4);
        const SparePicture B = Prepared(last), R = Prepared(refp);
        for (const Case& k : cases) {
            // 15 chroma spare lines in 4:2:0 (half vectors) and 4:4:4 (whole ones), 31 in 4:2:2.
            const int limit = sampling == kSampling422 ? 61 : sampling == kSampling420 ? 58 : 30;
            if (std::abs(k.vy1) > limit || std::abs(k.vy2) > limit)
                continue;
            Picture out;
            ASSERT_EQ(PredictSlice(Uniform(g, k.vx1, k.vy1, k.vx2, k.vy2, k.two, k.ref), B, R, out), kWriterOk)
                << sampling << ": " << k.vx1 << "," << k.vy1;
            const bool field = k.two && !k.ref, bi = k.two && k.ref;
            for (int c = 0; c < 3; ++c) {
                const bool chroma = c > 0 && sampling != kSampling444;
                for (int y = 0; y < out.PlaneHeight(c); ++y)
                    for (int x = 0; x < out.PlaneWidth(c); ++x) {
                        int want;
                        auto vec = [&](int v) { return chroma ? FloorDiv(v, 2) : v; };
                        if (field && chroma) {
                            want = Predicted(last, c, x, y, FloorDiv(k.vx1 + k.vx2, 4), FloorDiv(k.vy1 + k.vy2, 4), true);
                        } else if (field) {
                            // Even lines of the block from vector 1, odd ones from vector 2, both
                            // from the block's own position, stepping (and tapping) two lines.
                            const int r = y % 8, top = y - r;
                            const bool odd = r % 2 != 0;
                            want = Predicted(last, c, x, top + (odd ? r - 1 : r), odd ? k.vx2 : k.vx1,
                                             odd ? k.vy2 : k.vy1, false, 2);
                        } else if (bi) {
                            want = Avg(Predicted(last, c, x, y, vec(k.vx1), vec(k.vy1), chroma),
                                       Predicted(refp, c, x, y, vec(k.vx2), vec(k.vy2), chroma));
                        } else {
                            want = Predicted(k.ref ? refp : last, c, x, y, vec(k.vx1), vec(k.vy1), chroma);
                        }
                        ASSERT_EQ(out.At(c, x, y), want) << "sampling " << sampling << " component " << c << " at "
                                                         << x << "," << y << " vectors " << k.vx1 << "," << k.vy1
                                                         << " " << k.vx2 << "," << k.vy2 << " two " << k.two
                                                         << " ref " << k.ref;
                    }
            }
        }
    }
}

// Records of 8x8 regions: vector (vx, vy) from B in the blocks `pick` selects, no motion elsewhere.
template <typename Pick>
std::vector<MvRecord> Split(const Geometry& g, int vx, int vy, Pick pick)
{
    std::vector<MvRecord> r = Uniform(g, 0, 0, 0, 0, 0, 0);
    for (int y = 0; y < g.BlockRows(0); ++y)
        for (int x = 0; x < g.BlocksPerRow(0); ++x)
            if (pick(x, y))
                r[size_t(y * g.BlocksPerRow(0) + x)] = Uniform(g, vx, vy, vx, vy, 0, 0)[0];
    return r;
}

TEST(Zolt5InterModel, EdgesAreSmoothedWhereVectorsDifferEnough)
{
    for (int sampling : {kSampling420, kSampling422}) {
        const Geometry g{64, 32, sampling};
        const Picture last = MakeTestPicture(64, 32, sampling, 8);
        const SparePicture B = Prepared(last);
        const int cw = g.PlaneWidth(1);
        for (int d = 1; d <= 3; ++d) {
            // A vertical edge at luma column 32: left half no motion, right half d half samples.
            Picture still, moved, out;
            ASSERT_EQ(PredictSlice(Uniform(g, 0, 0, 0, 0, 0, 0), B, B, still), kWriterOk);
            ASSERT_EQ(PredictSlice(Uniform(g, d, 0, d, 0, 0, 0), B, B, moved), kWriterOk);
            ASSERT_EQ(PredictSlice(Split(g, d, 0, [](int x, int) { return x >= 4; }), B, B, out), kWriterOk);
            Picture want = still;
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < want.PlaneHeight(c); ++y)
                    for (int x = want.PlaneWidth(c) / 2; x < want.PlaneWidth(c); ++x)
                        want.Row(c, y)[x] = moved.At(c, x, y);
            for (int y = 0; y < 4; ++y) {
                if (d >= 2)
                    FilterVerL(want.Row(0, 8 * y) + 32, 64);
                if (d >= 3)
                    for (int k = 0; k < (sampling == kSampling422 ? 2 : 1); ++k)
                        for (int c = 1; c < 3; ++c)
                            FilterVerC(want.Row(c, (sampling == kSampling422 ? 8 : 4) * y + 4 * k) + 16, cw);
            }
            EXPECT_EQ(out, want) << "sampling " << sampling << " difference " << d;

            // Blocks whose modes disagree on 1 are never smoothed.
            std::vector<MvRecord> r = Split(g, d, 0, [](int x, int) { return x >= 4; });
            for (size_t i = 0; i < r.size(); ++i)
                r[i].mode = uint8_t(i % 8 >= 4 ? 3 : 1);
            Picture modes;
            ASSERT_EQ(PredictSlice(r, B, B, modes), kWriterOk);
            Picture unsmoothed = still;
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < want.PlaneHeight(c); ++y)
                    for (int x = want.PlaneWidth(c) / 2; x < want.PlaneWidth(c); ++x)
                        unsmoothed.Row(c, y)[x] = moved.At(c, x, y);
            EXPECT_EQ(modes, unsmoothed);
        }
        // A horizontal edge between block rows 1 and 2: chroma only, from 3 half samples on; in
        // 4:2:2 the lower chroma block's top edge (inside the block row) follows the same rule.
        Picture still, moved, out;
        ASSERT_EQ(PredictSlice(Uniform(g, 0, 0, 0, 0, 0, 0), B, B, still), kWriterOk);
        ASSERT_EQ(PredictSlice(Uniform(g, 0, 3, 0, 3, 0, 0), B, B, moved), kWriterOk);
        ASSERT_EQ(PredictSlice(Split(g, 0, 3, [](int, int y) { return y >= 2; }), B, B, out), kWriterOk);
        Picture want = still;
        for (int c = 0; c < 3; ++c)
            for (int y = want.PlaneHeight(c) / 2; y < want.PlaneHeight(c); ++y)
                for (int x = 0; x < want.PlaneWidth(c); ++x)
                    want.Row(c, y)[x] = moved.At(c, x, y);
        const int top = sampling == kSampling422 ? 16 : 8;
        for (int x = 0; x < 8; ++x)
            for (int c = 1; c < 3; ++c) {
                FilterHorC(want.Row(c, top) + 4 * x, cw);
                if (sampling == kSampling422)
                    FilterHorC(want.Row(c, top + 4) + 4 * x, cw);
            }
        EXPECT_EQ(out, want) << "sampling " << sampling;
    }
}

TEST(Zolt5InterModel, FourFourFourColumnZeroDecidesOnTheChosenRecord)
{
    // The last block of row 0 moves; block (0, 1) has a top edge and no left neighbour. Without a
    // left neighbour (the writer's choice) it is not smoothed; reading the record before it in
    // memory smooths its chroma top edge.
    const Geometry g{64, 32, kSampling444};
    const SparePicture B = Prepared(MakeTestPicture(64, 32, kSampling444, 9));
    const auto r = Split(g, 4, 0, [](int x, int y) { return x == 7 && y == 0; });
    Picture none, before;
    ASSERT_EQ(PredictSlice(r, B, B, none), kWriterOk);
    PredictionChoices choice;
    choice.left444 = kRecordBefore;
    ASSERT_EQ(PredictSlice(r, B, B, before, choice), kWriterOk);
    Picture want = none;
    for (int c = 1; c < 3; ++c) {
        FilterHorC(want.Row(c, 8), 64);
        FilterHorC(want.Row(c, 8) + 4, 64);
    }
    EXPECT_EQ(before, want);
    EXPECT_FALSE(before == none);
}

TEST(Zolt5InterModel, FetchesPastTheSpareLinesAreRefused)
{
    struct Case {
        int sampling, vx, vy;
        bool ok;
    };
    const Case cases[] = {
        {kSampling422, 0, -62, true},  {kSampling422, 0, -63, false}, // half tap on line -32
        {kSampling422, 0, 62, true},   {kSampling422, 0, 63, false},
        {kSampling422, -2, -62, false}, // line -31 wraps left into line -32
        {kSampling422, 2, 62, false},   // the last line's end runs past the last spare line
        {kSampling422, -2, -60, true},
        {kSampling420, 0, -60, true},  {kSampling420, 0, -61, false}, // chroma -31 half samples
        {kSampling444, 0, -30, true},  {kSampling444, 0, -31, false}, // luma vectors on 15 lines
        {kSampling444, 0, 30, true},   {kSampling444, 0, 31, false},
    };
    for (const Case& k : cases) {
        const Geometry g{64, 32, k.sampling};
        const SparePicture B = Prepared(MakeTestPicture(64, 32, k.sampling, 1));
        Picture out;
        EXPECT_EQ(PredictSlice(Uniform(g, k.vx, k.vy, k.vx, k.vy, 0, 0), B, B, out) == kWriterOk, k.ok)
            << k.sampling << " " << k.vx << "," << k.vy;
    }
}

TEST(Zolt5InterModel, SpareLinesComeFromNeighboursOfAtLeast31Lines)
{
    const Picture above = MakeTestPicture(64, 32, kSampling420, 21), self = MakeTestPicture(64, 32, kSampling420, 22),
                  below = MakeTestPicture(64, 48, kSampling420, 23), tiny = MakeTestPicture(64, 16, kSampling420, 24);
    SparePicture s(self);
    PrepareSpareLines(s, &above, &below);
    for (int c = 0; c < 3; ++c) {
        const int L = SpareLines(s.geometry, c), H = self.PlaneHeight(c), w = self.PlaneWidth(c);
        for (int k = 1; k <= L; ++k)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(s.Origin(c)[-k * w + x], above.At(c, x, above.PlaneHeight(c) - k));
                ASSERT_EQ(s.Origin(c)[(H - 1 + k) * w + x], below.At(c, x, k - 1));
            }
    }
    PrepareSpareLines(s, &tiny, nullptr); // a 16-line neighbour does not count: mirrored
    for (int c = 0; c < 3; ++c) {
        const int L = SpareLines(s.geometry, c), H = self.PlaneHeight(c), w = self.PlaneWidth(c);
        for (int k = 1; k <= L; ++k)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(s.Origin(c)[-k * w + x], self.At(c, x, k));
                ASSERT_EQ(s.Origin(c)[(H - 1 + k) * w + x], self.At(c, x, H - 1 - k));
            }
    }
}

TEST(Zolt5InterModel, ResidualIsAddedToInterBlocksAndReplacesIntraOnes)
{
    const Geometry g{32, 32, kSampling420};
    InterContent f;
    f.Init(g, kFrameP); // a = 0: inter steps 1; b = 1: intra DC step 1 (chroma 2 in P frames)
    f.mbs[0].present = kPresentLuma0 | kPresentLuma1 | kPresentCb;
    f.mbs[0].intra = kPresentLuma1 | kPresentCb;
    f.Block(0, 0, 0)[0] = 400; // +100, clipped at 4095
    f.Block(0, 1, 0)[0] = 400; // intra: 100
    f.Block(1, 0, 0)[0] = 400; // intra chroma, step 2: 200
    f.mbs[1].present = kPresentLuma0;
    f.mbs[1].scan = kScanRightProgressive; // left column a field pair
    f.Block(0, 2, 0)[0] = -80; // -20 on the even lines of the column
    const Picture prediction(32, 32, kSampling420, 4000);
    Picture out;
    ASSERT_EQ(ReconstructInter(f, prediction, out), kWriterOk);
    EXPECT_EQ(out.At(0, 3, 3), 4095);
    EXPECT_EQ(out.At(0, 12, 5), 100);
    EXPECT_EQ(out.At(1, 2, 2), 200);
    EXPECT_EQ(out.At(2, 2, 2), 4000);
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(out.At(0, 17, y), y % 2 ? 4000 : 3980) << y;
    EXPECT_EQ(out.At(0, 3, 12), 4000); // not coded: the prediction
}

} // namespace
} // namespace zolt5w
