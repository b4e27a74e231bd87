#include <gtest/gtest.h>

#include <cstdio>

#include "RefIntraReader.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// Every step 1 brings 12-bit pictures back close to the source: only the rounding of the
// coefficients to whole levels and the integer transform's own rounding remain (its first pass
// keeps no fraction bits, which grainy pictures show as about 1.8 codes RMS, 67 dB, and up to 11
// codes at hard edges). Field and progressive luma, all samplings, 8-, 10- and 12-bit content.
TEST(IntraEncoder, NearLosslessComesBackClose)
{
    double worstPsnr = 999;
    int worstError = 0;
    for (int sampling : {kSampling420, kSampling422, kSampling444})
        for (ScanChoice scan : {kScanAllProgressive, kScanAllField, kScanMixed})
            for (int bits : {8, 10, 12}) {
                const Picture pic = MakeTestPicture(128, 64, sampling, uint32_t(7 + bits), bits);
                IntraOptions o = IntraOptions::NearLossless();
                o.scan = scan;
                o.seed = uint32_t(bits);
                EncodedIntraFrame f;
                ASSERT_EQ(EncodeIntraFrame(pic, o, f), kWriterOk);
                worstPsnr = std::min(worstPsnr, Psnr(f.model, pic));
                worstError = std::max(worstError, MaxAbsDiff(f.model, pic));
            }
    std::printf("all steps 1: worst PSNR %.2f dB, largest error %d codes (of 4095)\n", worstPsnr,
                worstError);
    EXPECT_GT(worstPsnr, 66.0);
    EXPECT_LE(worstError, 14);
}

// Pictures of flat 8x8 blocks come back exactly from DC-only frames whose DC step divides 4
// (the level is then 4 x sample / step and the decoder's (level x step + 2) >> 2 the sample);
// a DC step of 3 rounds (a DC of 400 with step 3 is 300 everywhere).
TEST(IntraEncoder, DcOnlyFramesAreExact)
{
    for (int sampling : {kSampling420, kSampling422, kSampling444})
        for (int b : {1, 2, 4}) {
            const Picture pic = MakeBlockFlatPicture(64, 48, sampling, uint32_t(b));
            IntraOptions o;
            o.scanLength = 1;
            o.dcParam = b;
            o.quantIndex = -1; // AC steps do not matter
            EncodedIntraFrame f;
            ASSERT_EQ(EncodeIntraFrame(pic, o, f), kWriterOk);
            EXPECT_EQ(f.model, pic) << "sampling " << sampling << " b " << b;
            EXPECT_TRUE(f.frame.Find(9) != nullptr);
        }
    IntraContent f;
    f.Init(Geometry{16, 16, kSampling420});
    f.quant.scanLength = 1;
    f.quant.dcParam = 3;
    f.blocks[0][0] = 400;
    Picture model;
    ASSERT_EQ(ReconstructIntra(f, model), kWriterOk);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(model.At(0, x, y), 300);
}

// Coarser steps cost quality and save bytes, step after step.
TEST(IntraEncoder, PsnrFallsAsTheQuantiserGrows)
{
    const Picture pic = MakeTestPicture(192, 96, kSampling422, 11);
    double lastPsnr = 1000;
    size_t lastBytes = SIZE_MAX;
    for (int a : {0, 1, 2, 4, 8, 16, 32, 64, 128, 255}) {
        IntraOptions o;
        o.scale = a;
        o.dcParam = std::max(1, a);
        EncodedIntraFrame f;
        ASSERT_EQ(EncodeIntraFrame(pic, o, f), kWriterOk);
        const double psnr = Psnr(f.model, pic);
        std::printf("a %3d: %6.2f dB, %zu bytes\n", a, psnr, f.frame.bytes.size());
        EXPECT_LT(psnr, lastPsnr) << a;
        EXPECT_LT(f.frame.bytes.size(), lastBytes) << a;
        lastPsnr = psnr;
        lastBytes = f.frame.bytes.size();
    }
}

// A 1080-line 4:2:2 picture as eight slices: each slice frame reads back and fits, and the
// stacked models are the whole picture, close to the source at a moderate quantiser.
TEST(IntraEncoder, SlicesOfALargePicture)
{
    const Picture pic = MakeTestPicture(1920, 1088, kSampling422, 21);
    IntraOptions o;
    o.scale = 3;
    o.dcParam = 2;
    std::vector<EncodedIntraFrame> slices;
    ASSERT_EQ(EncodeIntraSlices(pic, {144, 144, 144, 144, 144, 144, 144, 80}, o, slices), kWriterOk);
    std::vector<const Picture*> models;
    for (const EncodedIntraFrame& s : slices) {
        EXPECT_LE(s.frame.SizeField(), kMaxSizeField);
        EXPECT_TRUE(ref::ReadIntraFrame(s.frame.bytes, kSampling422).error.empty());
        models.push_back(&s.model);
    }
    const Picture whole = StackRows(models);
    EXPECT_EQ(whole.height, 1088);
    EXPECT_GT(Psnr(whole, pic), 45.0);
    EXPECT_EQ(EncodeIntraSlices(pic, {1000, 88}, o, slices), kWriterBadDimension);
    EXPECT_EQ(EncodeIntraSlices(pic, {144, 144}, o, slices), kWriterBadDimension);
}

// The frame travels in codec packets like any other: every packetisation rebuilds it.
TEST(IntraEncoder, FramesPacketise)
{
    const Picture pic = MakeTestPicture(720, 96, kSampling420, 4);
    EncodedIntraFrame f;
    ASSERT_EQ(EncodeIntraFrame(pic, IntraOptions(), f), kWriterOk);
    Packetisation p;
    ASSERT_EQ(Packetise(f.frame, PacketOptions(), p), kWriterOk);
    EXPECT_EQ(p.expected, f.frame.bytes);
    EXPECT_GT(p.packets.size(), 1u);
}

} // namespace
} // namespace zolt5w
