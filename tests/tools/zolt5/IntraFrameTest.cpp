/*
 * Checks the ZOLT5 intra writer by handing its bytes to the separate reference reader,
 * ref::ReadIntraFrame, and comparing the result with the content that was written. Data runs from
 * an IntraContent through WriteIntraFrame into a SliceFrame, then through the reader into
 * ReadsAsWritten. The first test gets its content from the encoder and a test picture. The next
 * two fill the content by hand, to reach syntax that quantised pictures may not produce. The last
 * one checks which result code the encoder returns at and beyond its limits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "RefIntraReader.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// What the reference reader makes of a frame is what the content says: quant indices, scan
// bits, flags, every DC and every coefficient, and the class the model reconstructs with.
::testing::AssertionResult ReadsAsWritten(const SliceFrame& frame, const IntraContent& f)
{
    // Header fields come first because the loops below index the reader's arrays with the
    // content's geometry; a frame read at another size would be indexed wrongly.
    const Geometry& g = f.geometry;
    const ref::IntraRead r = ref::ReadIntraFrame(frame.bytes, g.sampling);
    if (!r.error.empty())
        return ::testing::AssertionFailure() << "reader: " << r.error;
    if (r.width != g.width || r.height != g.height || r.quant.n != f.quant.scanLength ||
        r.quant.a != f.quant.scale || r.quant.b != f.quant.dcParam)
        return ::testing::AssertionFailure() << "header or quantisation section";
    for (int m = 0; m < g.Macroblocks(); ++m) {
        if (r.mbQuant[size_t(m)] != f.mbQuant[size_t(m)])
            return ::testing::AssertionFailure() << "quant index of macroblock " << m;
        // The content stores s2 and s3 in bits 0 and 1, the reader one bit higher with s1 below
        // them. A macroblock with both columns progressive is 3 here and 6 in the reader. The
        // comparison therefore also fails if the reader finds s1 set.
        if (r.mbScan[size_t(m)] != f.mbScan[size_t(m)] << 1)
            return ::testing::AssertionFailure() << "scan bits of macroblock " << m;
    }
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                const size_t k = size_t(by * g.BlocksPerRow(c) + bx);
                const int16_t* want = f.Block(c, bx, by);
                const int16_t* got = r.coefficients[c].data() + 64 * k;
                const uint16_t flags = r.flags[c][k];
                // The expected block record has the class in bits 12-15, the quant index in bits
                // 8-11, the progressive flag in bit 2, and bits 0 and 1 set. A progressive class 8
                // block with quant index 15 gives 0x8F07. The record is unsigned, so class 8 in
                // the top bit does not turn negative when compared as an int.
                const int expectFlags = BlockClass(want, f.quant.scanLength) << 12 |
                                        f.MbQuant(c, bx, by) << 8 |
                                        (f.Progressive(c, bx, by) ? 4 : 0) | 3;
                if (flags != expectFlags)
                    return ::testing::AssertionFailure()
                           << "flags of block " << bx << "," << by << " of " << c << ": " << flags
                           << " for " << expectFlags;
                // All 64 levels are compared, not just those inside the scan length, so a stray
                // coefficient past the end of the scan is caught too.
                for (int i = 0; i < 64; ++i)
                    if (got[i] != want[i])
                        return ::testing::AssertionFailure() << "component " << c << " block " << bx
                                                             << "," << by << " element " << i << ": "
                                                             << got[i] << " for " << want[i];
            }
    return ::testing::AssertionSuccess();
}

// Frames of every sampling, arrangement, size class and quantiser setting read back as their
// content, through stored and packed byte arrays, short and long headers.
TEST(IntraFrame, ReferenceReaderReadsTheContent)
{
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{16, 16}, {48, 32}, {96, 64}, {4096, 16}, {16, 128}, {176, 144}};
    // The loops make 3 x 3 x 6 = 54 frames. Six sizes run against six option sets, so the counter
    // keeps step with the size loop: 4096x16 is coded with case 3 (DC only) each time, and 176x144
    // with the default case. Adding a size or a case changes this pairing.
    int cases = 0;
    for (int sampling : {kSampling420, kSampling422, kSampling444})
        for (ScanChoice scan : {kScanAllProgressive, kScanAllField, kScanMixed})
            for (const Size& size : sizes) {
                const uint32_t seed = uint32_t(100 * sampling + 10 * scan + cases);
                IntraOptions o;
                o.scan = scan;
                o.seed = seed;
                switch (cases++ % 6) {
                case 0: break;
                // NearLossless() replaces the whole option set, so the scan choice has to be
                // assigned again after it; the seed returns to its default of 0.
                case 1: o = IntraOptions::NearLossless(), o.scan = scan, o.byteArrays = kFormPacked; break;
                case 2: o.quantIndex = -1, o.scale = 12, o.compactMap = true; break;
                case 3: o.scanLength = 1, o.dcParam = 3; break;
                case 4: o.scanLength = 10, o.compactMap = true, o.byteArrays = kFormStored, o.longHeader = true; break;
                default: o.scanLength = 37, o.quantIndex = -1, o.scale = 2, o.dcParam = 1; break;
                }
                const Picture pic = MakeTestPicture(size.w, size.h, sampling, seed);
                EncodedIntraFrame f;
                ASSERT_EQ(EncodeIntraFrame(pic, o, f), kWriterOk) << size.w << "x" << size.h;
                // The counter has already moved on in the switch, hence the minus one to name the
                // case that failed.
                EXPECT_TRUE(ReadsAsWritten(f.frame, f.content))
                    << size.w << "x" << size.h << " sampling " << sampling << " scan " << scan
                    << " case " << (cases - 1) % 6;
                if (o.longHeader) {
                    EXPECT_TRUE(f.frame.header.longForm);
                }
            }
}

// Hand-made content at the edges of the syntax: DCs far from their predictions and negative,
// magnitudes up to 32767, coefficients at the last scan position where the map holds 0, and
// magnitude-1 map entries.
TEST(IntraFrame, EdgeContentReadsBack)
{
    // 32x32 is four macroblocks, which is why mbQuant and mbScan below take exactly four entries.
    // In 4:4:4 the three components have equally many blocks.
    const Geometry g{32, 32, kSampling444};
    IntraContent f;
    f.Init(g);
    f.quant.scanLength = 20;
    // The map repeats with period three: position 3 holds 0, position 4 holds 1, position 5 takes
    // any level. The rejected cases further down rely on positions 3 and 4 having these values.
    for (int p = 1; p < 20; ++p)
        f.quant.map[p] = p % 3 == 0 ? 0 : p % 3 == 1 ? 1 : kMapAny;
    std::mt19937 rng(1);
    for (int c = 0; c < 3; ++c)
        for (size_t b = 0; b < f.blocks[c].size(); b += 64) {
            int16_t* blk = f.blocks[c].data() + b;
            // rng() % 65535 is 0..65534, so the DC covers -32767..32767 and cannot be -32768,
            // which the writer refuses.
            blk[0] = int16_t(int(rng() % 65535) - 32767);
            for (int p = 1; p < 20; ++p) {
                // Levels lie in the decoder's layout, so a scan position must go through
                // kInvZigZag before it indexes the block.
                const int i = kInvZigZag[size_t(p)];
                if (rng() % 2 == 0)
                    continue;
                if (f.quant.map[p] == 1)
                    blk[i] = int16_t(rng() % 2 ? 1 : -1);
                else if (f.quant.map[p] == kMapAny || p == 19)
                    blk[i] = int16_t(int(rng() % 65535) - 32767);
            }
        }
    f.mbQuant = {0, 15, 7, 8};
    // One macroblock for each combination of the two column bits, from both field pairs to both
    // progressive.
    f.mbScan = {0, 1, 2, 3};
    SliceFrame frame;
    ASSERT_EQ(WriteIntraFrame(f, frame), kWriterOk);
    EXPECT_TRUE(ReadsAsWritten(frame, f));

    // Content the format cannot carry.
    IntraContent bad = f;
    // Each rejected case starts again from the valid content and breaks a single rule, so the
    // error can come from that change alone.
    bad.blocks[0][kInvZigZag[3]] = 5; // map 0 at position 3
    EXPECT_EQ(WriteIntraFrame(bad, frame), kWriterBadArgument);
    bad = f;
    bad.blocks[1][kInvZigZag[4]] = 2; // map 1 at position 4
    EXPECT_EQ(WriteIntraFrame(bad, frame), kWriterBadArgument);
    bad = f;
    bad.blocks[2][kInvZigZag[25]] = 1; // past the scan length
    EXPECT_EQ(WriteIntraFrame(bad, frame), kWriterBadArgument);
    bad = f;
    // This value fits int16_t, so the writer has to test for it; the type does not exclude it.
    bad.blocks[0][0] = -32768;
    EXPECT_EQ(WriteIntraFrame(bad, frame), kWriterBadArgument);
    bad = f;
    // The Quant section has 4 bits per macroblock, so 15 is the largest index it can hold.
    bad.mbQuant[1] = 16;
    EXPECT_EQ(WriteIntraFrame(bad, frame), kWriterBadArgument);
    bad = f;
    bad.quant.scanLength = 65;
    EXPECT_EQ(WriteIntraFrame(bad, frame), kWriterBadArgument);
}

// A scan length of 0 writes the quantisation section alone; the reader takes it as a frame
// without coefficients.
TEST(IntraFrame, NoCoefficientsIsQuantSectionAlone)
{
    IntraContent f;
    f.Init(Geometry{64, 32, kSampling422});
    f.quant.scanLength = 0;
    SliceFrame frame;
    ASSERT_EQ(WriteIntraFrame(f, frame), kWriterOk);
    EXPECT_EQ(frame.sections.size(), 1u);
    const ref::IntraRead r = ref::ReadIntraFrame(frame.bytes, kSampling422);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.quant.n, 0);
    Picture model;
    // The model is built from this frame's content alone, so it must refuse here and not return a
    // blank picture.
    EXPECT_EQ(ReconstructIntra(f, model), kWriterBadArgument); // the picture is the decoder's old one
}

// The refused sizes are a width and a height that are not multiples of 16, a width above 4096, and
// two areas above 0x240000 = 2359296 samples: 4096 x 592 = 2424832 and 2048 x 1168 = 2392064.
TEST(IntraFrame, GeometryAndOptionLimits)
{
    const Picture ok = MakeTestPicture(32, 32, kSampling420, 1);
    EncodedIntraFrame f;
    for (auto [w, h] : {std::pair{24, 16}, {16, 8}, {4112, 16}, {4096, 592}, {2048, 1168}}) {
        EXPECT_EQ(EncodeIntraFrame(Picture(w, h, kSampling420), IntraOptions(), f), kWriterBadDimension)
            << w << "x" << h;
    }
    // 4096 x 576 is exactly 0x240000, so the limit is inclusive and counts luma samples only; with
    // 4:2:0 chroma the total would be half as much again.
    EXPECT_EQ(EncodeIntraFrame(Picture(4096, 576, kSampling420), IntraOptions(), f), kWriterOk);
    EXPECT_EQ(EncodeIntraFrame(Picture(16, 4096, kSampling444), IntraOptions(), f), kWriterOk);
    // The unary plus turns each lambda into a plain function pointer, giving the braced list one
    // element type. A scan length of 0 is refused here although WriteIntraFrame accepts it,
    // because the encoder must also deliver a model picture.
    for (auto change : {+[](IntraOptions& o) { o.scale = 256; }, +[](IntraOptions& o) { o.dcParam = -1; },
                        +[](IntraOptions& o) { o.quantIndex = 16; }, +[](IntraOptions& o) { o.scanLength = 0; },
                        +[](IntraOptions& o) { o.scanLength = 65; }}) {
        IntraOptions o;
        change(o);
        EXPECT_EQ(EncodeIntraFrame(ok, o, f), kWriterBadArgument);
    }
    // Every step 1 on a large noisy 4:4:4 slice does not fit 510000 bytes.
    const Picture big = MakeTestPicture(2048, 512, kSampling444, 2);
    // The code comes from WriteIntraFrame and is passed on before any model is made.
    EXPECT_EQ(EncodeIntraFrame(big, IntraOptions::NearLossless(), f), kWriterTooLong);
}

} // namespace
} // namespace zolt5w
