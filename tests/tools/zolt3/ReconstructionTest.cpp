#include <gtest/gtest.h>

#include <vector>

#include "CoefficientWriter.h"
#include "Reconstruction.h"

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

} // namespace
} // namespace zolt3w
