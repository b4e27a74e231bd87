#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Video/Zolt32/BlockFilter.h"
#include "Video/Zolt32/Kernels.h"
#include "decoder/Video/Zolt32/LibraryInit.h"

using namespace zolt3;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(BlockFilterTables, BetaAndClipByEdgeIndex)
{
    const int beta[16] = {0, 0, 0, 0, 3, 3, 4, 6, 6, 8, 9, 10, 11, 12, 13, 14};
    const int clip[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 4, 5, 5, 8};
    for (int a = 0; a < 16; ++a) {
        EXPECT_EQ(BETA_TABLE[2 * a], beta[a]) << a;
        EXPECT_EQ(CLIP_TBL[64 + 2 * a], clip[a]) << a;
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(CLIP_TBL[i], 0);
    // Row 1: 11 zeros, 10 ones, then 2, 2, 2, 2, 3, 3, 3, 3, 4, 5, 5.
    EXPECT_EQ(CLIP_TBL[32 + 10], 0);
    EXPECT_EQ(CLIP_TBL[32 + 11], 1);
    EXPECT_EQ(CLIP_TBL[32 + 21], 2);
    EXPECT_EQ(CLIP_TBL[32 + 31], 5);
}

// One line across a vertical edge between sample 5 and 6 of a 12-sample run, in 8 equal lines.
struct EdgeCase {
    const char* what;
    int a, outer;
    Bytes in, out;
};

TEST(BlockFilterEdges, LinesAcrossAnEdge)
{
    const EdgeCase cases[] = {
        // a = 5 (beta 3, clip 1), flat sides 3 apart: strong smoothing (2 <= 3 < 15).
        {"strong, luma", 5, 1, {100, 100, 100, 100, 100, 100, 103, 103, 103, 103, 103, 103},
         {100, 100, 100, 100, 101, 101, 102, 102, 103, 103, 103, 103}},
        // 10 apart: the luma form also moves p2 and q2, the chroma form never does.
        {"strong, luma, 10 apart", 5, 1, {100, 100, 100, 100, 100, 100, 110, 110, 110, 110, 110, 110},
         {100, 100, 100, 101, 103, 104, 106, 107, 109, 110, 110, 110}},
        {"strong, chroma, 10 apart", 5, 0, {100, 100, 100, 100, 100, 100, 110, 110, 110, 110, 110, 110},
         {100, 100, 100, 100, 103, 104, 106, 107, 110, 110, 110, 110}},
        // 1 apart: the normal path, whose delta is 0 here.
        {"normal, 1 apart", 5, 1, {100, 100, 100, 100, 100, 100, 101, 101, 101, 101, 101, 101},
         {100, 100, 100, 100, 100, 100, 101, 101, 101, 101, 101, 101}},
        // A step of 20 (>= 3a) with flat sides: the normal path; delta 8 is limited to (2 + 12) >> 1.
        {"normal, delta limited", 5, 1, {103, 103, 103, 103, 103, 100, 120, 117, 117, 117, 117, 117},
         {103, 103, 103, 103, 102, 107, 113, 118, 117, 117, 117, 117}},
        // Steeper than beta next to the edge: the line is skipped.
        {"skipped", 5, 1, {100, 100, 100, 100, 110, 100, 120, 120, 120, 120, 120, 120},
         {100, 100, 100, 100, 110, 100, 120, 120, 120, 120, 120, 120}},
        // a = 14: only p0 and q0 move (delta (88 - 22 + 4) >> 3 = 8 within the limit 9).
        {"a 14", 14, 1, {100, 100, 100, 100, 100, 100, 122, 122, 122, 122, 122, 122},
         {100, 100, 100, 100, 100, 108, 114, 122, 122, 122, 122, 122}},
        // a = 15 on a step of 60 (beta 14): delta 23 is limited to (2 * 8 + 4 + 4) >> 1 = 12.
        {"a 15 limited", 15, 1, {100, 100, 100, 100, 100, 100, 160, 160, 160, 160, 160, 160},
         {100, 100, 100, 100, 100, 112, 148, 160, 160, 160, 160, 160}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Vertical edge: 8 lines of 16 samples, the run at column 2.
        Bytes v(8 * 16, 0), h(12 * 8, 0);
        for (int y = 0; y < 8; ++y)
            for (int k = 0; k < 12; ++k)
                v[y * 16 + 2 + k] = c.in[k];
        C_FilterVert(v.data() + 2 + 6, 16, c.a, 0, 0, c.outer);
        // Horizontal edge: the same run down 8 columns.
        for (int k = 0; k < 12; ++k)
            for (int x = 0; x < 8; ++x)
                h[k * 8 + x] = c.in[k];
        C_FilterHoriz(h.data() + 6 * 8, 8, c.a, 0, 0, c.outer);
        for (int k = 0; k < 12; ++k)
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(v[i * 16 + 2 + k], c.out[k]) << "vertical edge, line " << i << " sample " << k;
                ASSERT_EQ(h[k * 8 + i], c.out[k]) << "horizontal edge, column " << i << " line " << k;
            }
    }
}

TEST(BlockFilterEdges, PreSmoothing)
{
    Bytes line = {90, 100, 200, 210};  // p1 p0 | q0 q1
    Bytes v(8 * 4);
    for (int y = 0; y < 8; ++y)
        std::copy(line.begin(), line.end(), v.begin() + 4 * y);
    FilterVertA(v.data() + 2, 4);
    // p0' = (14 * 100 + 200 + 90 + 7) >> 4, q0' = (14 * 200 + 100 + 210 + 7) >> 4
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(Bytes(v.begin() + 4 * y, v.begin() + 4 * y + 4), (Bytes{90, 106, 194, 210}));
    Bytes h(4 * 8);
    for (int k = 0; k < 4; ++k)
        std::fill(h.begin() + 8 * k, h.begin() + 8 * k + 8, line[k]);
    FilterHorizA(h.data() + 16, 8);
    EXPECT_EQ(h[8], 106);
    EXPECT_EQ(h[16 + 7], 194);
}

Bytes Neighbourhood(uint8_t fill) { return Bytes(100, fill); }

TEST(BlockFilterRinging, ThresholdWindowsAndReach)
{
    // A bright neighbourhood with a darker sample C = 100 at block (3, 3) and one black corner:
    // the range passes the threshold, C's window is all above the midpoint and is smoothed, but by
    // at most T >> 2 = 8; the corner sample's window mixes marks and keeps its value.
    Bytes nb = Neighbourhood(200);
    nb[0] = 0;
    nb[44] = 100;
    Bytes block(8 * 8, 200);
    block[3 * 8 + 3] = 100;
    C_FilterDemosquito(nb.data(), 32, block.data(), 8);
    EXPECT_EQ(block[3 * 8 + 3], 108);
    EXPECT_EQ(block[0], 200);
    EXPECT_EQ(block[3 * 8 + 4], 192);  // next to C: pulled down by at most 8
    EXPECT_EQ(block[7 * 8 + 7], 200);  // flat window: (16 * 200 + 7) >> 4

    // Two textured halves 100..112 and 118..130 (range 30): below a threshold of 31 nothing
    // changes; at 30 the windows inside each half are smoothed.
    Bytes texture(100);
    for (int i = 0; i < 100; ++i)
        texture[i] = uint8_t((i < 50 ? 100 : 118) + (i % 5) * 3);
    Bytes untouched(64, 1);
    C_FilterDemosquito(texture.data(), 31, untouched.data(), 8);
    EXPECT_EQ(untouched, Bytes(64, 1));
    C_FilterDemosquito(texture.data(), 30, untouched.data(), 8);
    EXPECT_NE(untouched[0], 1);
}

// A plane with margins, as the pictures have them.
struct Plane {
    Plane(int width, int height, uint8_t fill) : B(width / 8), R(height / 8), stride(width)
    {
        bytes.assign(size_t(stride) * (height + 2 * kMargin), fill);
    }
    static constexpr int kMargin = 16;
    uint8_t* At(int bx, int by) { return bytes.data() + (kMargin + 8 * by) * stride + 8 * bx; }
    int B, R, stride;
    Bytes bytes;
};

// Every block of a flat picture, whatever its kind and quantiser, leaves the picture flat.
TEST(BlockFilterBlocks, FlatPictureIsUnchanged)
{
    std::mt19937 rng(4);
    for (int luma : {1, 0})
        for (int round = 0; round < 20; ++round) {
            Plane plane(48, 32, uint8_t(rng()));
            const Bytes before = plane.bytes;
            std::vector<DCTBlock> records(size_t(plane.B * plane.R));
            for (DCTBlock& r : records)
                r.flags = uint16_t((rng() % 16) << 8 | (rng() & 7));
            for (int by = 0; by < plane.R; ++by)
                for (int bx = 0; bx < plane.B; ++bx) {
                    const DCTBlock* r = &records[size_t(by * plane.B + bx)];
                    (luma ? FilterBlockLumaA : FilterBlockChromaA)(r, plane.At(bx, by), plane.B, plane.R, bx, by);
                }
            ASSERT_EQ(plane.bytes, before) << (luma ? "luma" : "chroma") << " round " << round;
        }
}

// What a block filter does to one block: ringing when coded, then top and left edges by the
// coarser quantiser, pre-smoothed when intra or coarse.
TEST(BlockFilterBlocks, EdgesFollowTheCoarserQuantiser)
{
    SetPortablePointers();
    auto striped = [](Plane& p) {
        // Left half 60, right half 90; the upper block row 10 darker: edges at x = 8 and y = 8.
        for (int y = -Plane::kMargin; y < 8 * p.R + Plane::kMargin; ++y)
            for (int x = 0; x < p.stride; ++x)
                p.bytes[size_t((Plane::kMargin + y) * p.stride + x)] = uint8_t((x < 8 ? 60 : 90) - (y < 8 ? 10 : 0));
    };
    struct Case {
        const char* what;
        int q, qLeft, qUp;
        bool leftEdge, topEdge;
    } cases[] = {
        {"q 3 everywhere: no edges", 3, 3, 3, false, false},
        {"q 4: both edges", 4, 0, 0, true, true},
        {"left neighbour coarser", 0, 4, 0, true, false},
        {"upper neighbour coarser", 0, 0, 12, false, true},
        {"all zero: nothing", 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plane p(16, 16, 0);
        striped(p);
        std::vector<DCTBlock> r(4);
        // Uncoded, inter: no ringing, no pre-smoothing unless the quantiser is above 10; the edge
        // is filtered when either side is coded, so the neighbours are coded.
        r[0].flags = uint16_t(c.qUp << 8 | 4 | 1);
        r[1].flags = uint16_t(c.qUp << 8 | 4 | 1);
        r[2].flags = uint16_t(c.qLeft << 8 | 4 | 1);
        r[3].flags = uint16_t(c.q << 8 | 4);
        const Bytes before = p.bytes;
        FilterBlockChromaA(&r[3], p.At(1, 1), 2, 2, 1, 1);
        // The samples just left of and just above the block: only their own edge moves them.
        const size_t at = size_t(p.At(1, 1) - p.bytes.data());
        bool leftChanged = false, topChanged = false;
        for (int i = 0; i < 8; ++i) {
            leftChanged |= p.bytes[at + i * 16 - 1] != before[at + i * 16 - 1];
            topChanged |= p.bytes[at + i - 16] != before[at + i - 16];
        }
        EXPECT_EQ(leftChanged, c.leftEdge);
        EXPECT_EQ(topChanged, c.topEdge);
    }

    // q 14 on the left edge: pre-smoothing, then the edge filter that moves p0 and q0 only.
    Plane p(16, 8, 0), manual(16, 8, 0);
    for (Plane* q : {&p, &manual})
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                q->At(0, 0)[y * 16 + x] = uint8_t(x < 8 ? 100 : 122);
    DCTBlock left{}, block{};
    left.flags = 14 << 8 | 4;
    block.flags = 14 << 8 | 4 | 1;
    DCTBlock pair[2] = {left, block};
    // Coded, but its neighbourhood spans 22 < 64 >> 1: no ringing filter.
    FilterBlockChromaA(&pair[1], p.At(1, 0), 2, 1, 1, 0);
    FilterVertA(manual.At(1, 0), 16);
    C_FilterVert(manual.At(1, 0), 16, 14, 0, 0, 0);
    EXPECT_EQ(p.bytes, manual.bytes);
    EXPECT_EQ(p.At(0, 0)[6], 100);
    EXPECT_EQ(p.At(0, 0)[9], 122);
}

}  // namespace
