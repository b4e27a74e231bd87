#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CoefficientWriter.h"
#include "Reconstruction.h"
#include "Transform.h"

namespace zolt3w {
namespace {

// A 32 x 32 slice of DC-only blocks: luma levels 100 and 103 in a checkerboard of blocks,
// chroma 128; every block field-coded unless frame DCT is asked for.
SliceBlocks Checkerboard(int q, bool frameDct)
{
    SliceBlocks b;
    b.Init(Geometry{32, 32, kSampling420});
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            BlockRecord& r = b.Record(0, bx, by);
            r.flags = uint16_t(kExtentDcOnly << 12 | q << 8 | (frameDct ? kFlagFrameDct : 0) |
                               kFlagIntra | kFlagCoded);
            r.dc = int16_t(8 * (100 + 3 * ((bx + by) % 2)));
        }
    for (int c = 1; c < 3; ++c)
        for (BlockRecord& r : b.records[c])
            r.flags = uint16_t(kExtentDcOnly << 12 | q << 8 | 0xF);
    return b;
}

QuantTables FineTables()
{
    QuantTables t;
    t.SetDcSteps(1, 1, 1);
    return t;
}

TEST(Reconstruction, FieldPairsAndDcOffset)
{
    SliceBlocks b = Checkerboard(0, false);
    b.Record(0, 0, 0).dc = 8 * 10; // upper block of the left field pair
    b.Record(0, 0, 1).dc = 8 * 20; // lower block
    b.Record(1, 0, 0).dc = 8 * 5;  // chroma: 128 + 5 through the DC offset
    b.Record(2, 1, 1).dc = -8 * 7;
    PictureBuffer buf;
    buf.Init(b.geometry);
    ReconstructIFrame(b, FineTables(), false, buf);
    Picture p = buf.ToPicture();
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(p.At(0, 3, y), y % 2 ? 20 : 10) << y; // even lines upper, odd lines lower
    EXPECT_EQ(p.At(0, 8, 0), 103);
    EXPECT_EQ(p.At(1, 0, 0), 133);
    EXPECT_EQ(p.At(2, 15, 15), 121);
    EXPECT_EQ(p.At(1, 15, 15), 128);

    // The coefficient path gives the same DC (sign-magnitude, +3 vanishing in a step of 8).
    BlockRecord r{uint16_t(kExtentCorner << 12 | kFlagDcOffset), -37};
    uint16_t coef[64] = {0x8000 | 37};
    uint16_t matrix[64];
    std::fill(matrix, matrix + 64, uint16_t(8));
    int16_t a[64], c[64];
    ReconstructBlockValues(r, coef, matrix, true, false, a);
    r.flags = uint16_t(kExtentDcOnly << 12 | kFlagDcOffset);
    ReconstructBlockValues(r, coef, matrix, true, false, c);
    EXPECT_EQ(std::vector<int16_t>(a, a + 64), std::vector<int16_t>(c, c + 64));
    EXPECT_EQ(a[0], (1024 - 37) / 8); // 123.375 -> 123
}

// The ringing filter of a lower field block (0, 1) runs right after the upper block (1, 2) of the
// next pair and reads, as the last sample of its neighbourhood, line 17 column 8. When column 1
// of the next pair is a field pair that sample belongs to the lower block (1, 3), which is not
// reconstructed yet: the filter reads what the buffer held before this frame. With a frame pair
// there, the sample is already written.
TEST(Reconstruction, LowerFieldBlockReadsAnUnwrittenSample)
{
    for (bool framePairAfter : {false, true}) {
        SliceBlocks b = Checkerboard(2, false);
        if (framePairAfter) {
            b.Record(0, 1, 2).flags |= kFlagFrameDct;
            b.Record(0, 1, 3).flags |= kFlagFrameDct;
        }
        PictureBuffer fresh, other;
        fresh.Init(b.geometry);
        other.Init(b.geometry);
        other.planes[0].Line(17)[8] = 101; // within the levels: no span to suppress
        ReconstructIFrame(b, FineTables(), true, fresh);
        ReconstructIFrame(b, FineTables(), true, other);
        const Picture pf = fresh.ToPicture(), po = other.ToPicture();
        if (framePairAfter) {
            EXPECT_TRUE(pf == po);
            continue;
        }
        // With 128 there the span reaches the threshold (3): column 7 of the block is smoothed
        // toward the 100 to its right; with 101 nothing moves.
        EXPECT_EQ(pf.At(0, 7, 1), 102);
        EXPECT_EQ(po.At(0, 7, 1), 103);
        EXPECT_EQ(pf.At(0, 7, 15), 103); // its window holds the odd sample: kept
    }
}

// An upper field block of the first block row reads line -2, the mirror of line 2 as the buffer
// held it before the frame; frame blocks there replace their first neighbourhood row instead.
TEST(Reconstruction, FirstRowFieldBlockReadsTheMirror)
{
    for (bool frameDct : {false, true}) {
        SliceBlocks b = Checkerboard(2, frameDct);
        PictureBuffer fresh, other;
        fresh.Init(b.geometry);
        other.Init(b.geometry);
        for (int x = 0; x < 32; ++x)
            other.planes[0].Line(2)[x] = 101;
        ReconstructIFrame(b, FineTables(), true, fresh);
        ReconstructIFrame(b, FineTables(), true, other);
        EXPECT_EQ(fresh.ToPicture() == other.ToPicture(), frameDct);
        EXPECT_EQ(fresh.planes[0].Line(-2)[0], 128); // the mirror made before reconstruction
        EXPECT_EQ(other.planes[0].Line(-2)[0], 101);
    }
}

// P frames over a picture that stands for the prediction: blocks without data keep it, intra
// blocks replace it (the chroma DC offset added), inter blocks add their residual, through the
// plain transform at quantiser 0 and the ringing-suppressing one above.
TEST(Reconstruction, InterFrameBlocks)
{
    const Geometry g{32, 16, kSampling444};
    SliceBlocks b;
    b.Init(g);
    QuantTables t;
    t.SetDcSteps(1, 1, 8);
    auto set = [&](int c, int bx, int by, uint16_t flags, int16_t dc, std::initializer_list<std::pair<int, int>> ac = {}) {
        BlockRecord& r = b.Record(c, bx, by);
        r.flags = flags;
        r.dc = dc;
        uint16_t* coef = b.coefficients[c].data() + 64 * size_t(by * g.BlocksPerRow(c) + bx);
        coef[0] = SignMagnitude(dc);
        for (auto [i, v] : ac)
            coef[i] = SignMagnitude(v);
    };
    set(0, 0, 0, kExtentDcOnly << 12 | kFlagFrameDct | kFlagCoded, 5);                 // + 5 x 8 / 8
    set(0, 1, 0, kExtentDcOnly << 12 | kFlagFrameDct | kFlagIntra | kFlagCoded, 8 * 77); // 77
    set(0, 2, 0, 3 << 8 | kFlagFrameDct, 999);                                           // kept
    set(0, 3, 0, kExtentFull << 12 | kFlagFrameDct | kFlagCoded, 0, {{63, 40}});         // q 0
    set(0, 3, 1, kExtentFull << 12 | 1 << 8 | kFlagFrameDct | kFlagCoded, 0, {{63, 40}}); // q 1
    set(1, 0, 0, kExtentDcOnly << 12 | kFlagDcOffset | kFlagFrameDct | kFlagIntra | kFlagCoded, -8 * 28); // 100
    set(2, 0, 0, kExtentDcOnly << 12 | kFlagDcOffset | kFlagFrameDct | kFlagCoded, -2); // inter: no offset
    ClearUncodedBlocks(b);
    EXPECT_EQ(b.Record(0, 2, 0).flags, kFlagFrameDct); // quantiser 0, not coded
    EXPECT_EQ(b.Record(0, 2, 0).dc, 999);

    PictureBuffer buf;
    buf.Init(g);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                buf.planes[c].Line(y)[x] = uint8_t(60 + x + 2 * y);
    FrameRules rules;
    rules.type = kFrameP;
    ReconstructFrame(b, t, rules, buf);
    const Picture p = buf.ToPicture();
    auto pred = [](int x, int y) { return 60 + x + 2 * y; };
    EXPECT_EQ(p.At(0, 3, 2), pred(3, 2) + 5);
    EXPECT_EQ(p.At(0, 12, 5), 77);
    EXPECT_EQ(p.At(0, 20, 5), pred(20, 5));
    EXPECT_EQ(p.At(1, 4, 4), 100);
    EXPECT_EQ(p.At(2, 4, 4), pred(4, 4) - 2);
    // (7, 7) = 40 dequantised with step 4 x 48 (inter matrix 0) and with 8 x 16 (matrix 1).
    int16_t c0[64] = {}, c1[64] = {}, r0[64], r1[64];
    c0[63] = int16_t((40 * 192 + 3) >> 3);
    c1[63] = int16_t((40 * 128 + 3) >> 3);
    InverseDct(c0, r0);
    InverseDctWeighted(c1, r1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(p.At(0, 24 + x, y), std::clamp(pred(24 + x, y) + r0[8 * y + x], 0, 255)) << x << " " << y;
            ASSERT_EQ(p.At(0, 24 + x, 8 + y), std::clamp(pred(24 + x, 8 + y) + r1[8 * y + x], 0, 255)) << x << " " << y;
        }
}

} // namespace
} // namespace zolt3w
