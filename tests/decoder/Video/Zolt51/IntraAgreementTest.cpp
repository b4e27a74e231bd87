// ZOLT5 I frames from the test writer's intra encoder, written apart from the library: the
// decoder's picture equals the writer's model sample for sample over samplings, luma arrangements,
// sizes and quantisers; near-lossless frames come back close to the source, DC-only frames
// exactly, and the error grows with the quantiser.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/Zolt5Decompress.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "Zolt5Writer.h"
#include "decoder/Video/Zolt32/ExactBytes.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"

using zolt3test::ExactBytes;

namespace {

// Decodes one slice frame on a fresh decompressor (in a buffer of exactly its size) and gives
// its picture; false with the decoder's answer when it does not decode whole.
::testing::AssertionResult Decode(const zolt5w::SliceFrame& f, int sampling, bool parallel, zolt5w::Picture& out)
{
    static zolt5test::OwnedDecompressor dec;
    const int w = int(f.header.Width()), h = int(f.header.Height());
    if (int r = zolt5::CodecDecompressInitDirect(dec.d.get(), w, h, EColorSampling(sampling), ENCODING_YCC, 0))
        return ::testing::AssertionFailure() << "init " << r;
    dec.d->SetSMP(parallel, 3);
    const ExactBytes in(f.bytes);
    const int r = dec.d->Decompress(in.begin());
    if (r != int(f.bytes.size()))
        return ::testing::AssertionFailure() << "decoded " << r << " of " << f.bytes.size() << " bytes";
    const uint16_t* const planes[3] = {dec.d->target.Y, dec.d->target.U, dec.d->target.V};
    const ptrdiff_t strides[3] = {w, dec.d->chromaWidth, dec.d->chromaWidth};
    out = zolt5w::Picture::FromPlanes(planes, strides, w, h, sampling);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameAsModel(const zolt5w::EncodedIntraFrame& f, int sampling, bool parallel = false)
{
    zolt5w::Picture decoded;
    ::testing::AssertionResult r = Decode(f.frame, sampling, parallel, decoded);
    if (!r)
        return r;
    if (decoded == f.model)
        return ::testing::AssertionSuccess();
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < decoded.PlaneHeight(c); ++y)
            for (int x = 0; x < decoded.PlaneWidth(c); ++x)
                if (decoded.At(c, x, y) != f.model.At(c, x, y))
                    return ::testing::AssertionFailure() << "component " << c << " at " << x << "," << y << ": "
                                                         << decoded.At(c, x, y) << " against "
                                                         << f.model.At(c, x, y);
    return ::testing::AssertionFailure() << "pictures differ";
}

const char* kSamplingNames[] = {"4:2:0", "4:2:2", "4:4:4"};

TEST(Zolt5IntraAgreement, DecoderMatchesTheWriterModel)
{
    struct Size {
        int width, height;
    } sizes[] = {{16, 16}, {48, 32}, {176, 144}, {1920, 144}, {4096, 576}};
    const zolt5w::ScanChoice scans[] = {zolt5w::kScanAllProgressive, zolt5w::kScanAllField, zolt5w::kScanMixed};
    uint32_t seed = 1;
    for (const Size& s : sizes)
        for (int sampling = 0; sampling < 3; ++sampling)
            for (zolt5w::ScanChoice scan : scans) {
                ++seed;
                // The largest slices once per sampling: they cost the writer most.
                if (s.width == 4096 && scan != zolt5w::kScanMixed)
                    continue;
                const zolt5w::Picture pic = zolt5w::MakeTestPicture(s.width, s.height, sampling, seed);
                zolt5w::IntraOptions o;
                o.scan = scan;
                o.quantIndex = seed % 2 ? -1 : int(seed % 16);
                o.seed = seed;
                o.scale = 2 + int(seed % 7);
                zolt5w::EncodedIntraFrame f;
                ASSERT_EQ(zolt5w::EncodeIntraFrame(pic, o, f), zolt5w::kWriterOk);
                EXPECT_TRUE(SameAsModel(f, sampling, seed % 3 == 0))
                    << s.width << "x" << s.height << " " << kSamplingNames[sampling] << " scan " << int(scan);
            }
}

// The syntax's other corners: scan lengths about the context split at 37, compact position maps,
// stored and packed byte arrays, the long header, the finest and the coarsest quantisers.
TEST(Zolt5IntraAgreement, SyntaxVariants)
{
    struct Case {
        const char* what;
        int scanLength, scale, dcParam;
        bool compact, longHeader;
        zolt5w::ByteArrayForm form;
    } cases[] = {
        {"n = 2", 2, 4, 4, false, false, zolt5w::kFormShorter},
        {"n = 10", 10, 4, 4, true, false, zolt5w::kFormShorter},
        {"n = 36", 36, 3, 4, true, false, zolt5w::kFormPacked},
        {"n = 37", 37, 3, 4, true, true, zolt5w::kFormStored},
        {"n = 64, compact", 64, 1, 2, true, false, zolt5w::kFormShorter},
        {"coarsest", 64, 255, 255, false, false, zolt5w::kFormShorter},
        {"steps 1", 64, 0, 1, false, true, zolt5w::kFormShorter},
    };
    uint32_t seed = 50;
    for (const Case& c : cases)
        for (int sampling = 0; sampling < 3; ++sampling) {
            const zolt5w::Picture pic = zolt5w::MakeTestPicture(96, 64, sampling, ++seed, 10);
            zolt5w::IntraOptions o;
            o.scanLength = c.scanLength;
            o.scale = c.scale;
            o.dcParam = c.dcParam;
            o.compactMap = c.compact;
            o.longHeader = c.longHeader;
            o.byteArrays = c.form;
            o.scan = zolt5w::kScanMixed;
            o.quantIndex = -1;
            o.seed = seed;
            zolt5w::EncodedIntraFrame f;
            ASSERT_EQ(zolt5w::EncodeIntraFrame(pic, o, f), zolt5w::kWriterOk) << c.what;
            EXPECT_TRUE(SameAsModel(f, sampling)) << c.what << " " << kSamplingNames[sampling];
        }
}

// Every step 1: only the transform's own rounding separates the decoded picture from the source
// (measured: 67.4-67.5 dB, at most 11 codes of 4095; the pictures are seeded, so the figures are
// fixed).
TEST(Zolt5IntraAgreement, NearLosslessComesBackClose)
{
    for (int sampling = 0; sampling < 3; ++sampling)
        for (int bits : {8, 10, 12}) {
            const zolt5w::Picture pic = zolt5w::MakeTestPicture(1920, 144, sampling, 7 + bits, bits);
            zolt5w::EncodedIntraFrame f;
            ASSERT_EQ(zolt5w::EncodeIntraFrame(pic, zolt5w::IntraOptions::NearLossless(), f), zolt5w::kWriterOk);
            zolt5w::Picture decoded;
            ASSERT_TRUE(Decode(f.frame, sampling, false, decoded));
            const double psnr = zolt5w::Psnr(decoded, pic);
            const int worst = zolt5w::MaxAbsDiff(decoded, pic);
            std::printf("near-lossless %s, %2d-bit content: PSNR %.2f dB, largest error %d\n",
                        kSamplingNames[sampling], bits, psnr, worst);
            EXPECT_GT(psnr, 67.0) << kSamplingNames[sampling] << " " << bits;
            EXPECT_LE(worst, 12) << kSamplingNames[sampling] << " " << bits;
        }
}

// DC step 1 and no AC: a picture of flat 8x8 blocks comes back exactly, in either arrangement.
TEST(Zolt5IntraAgreement, DcOnlyFramesAreExact)
{
    uint32_t seed = 90;
    for (int sampling = 0; sampling < 3; ++sampling)
        for (bool field : {false, true}) {
            const zolt5w::Picture pic = zolt5w::MakeBlockFlatPicture(352, 288 / 2, sampling, ++seed);
            zolt5w::IntraOptions o = zolt5w::IntraOptions::NearLossless();
            o.scanLength = 1;
            o.scan = field ? zolt5w::kScanAllField : zolt5w::kScanAllProgressive;
            zolt5w::EncodedIntraFrame f;
            ASSERT_EQ(zolt5w::EncodeIntraFrame(pic, o, f), zolt5w::kWriterOk);
            zolt5w::Picture decoded;
            ASSERT_TRUE(Decode(f.frame, sampling, field, decoded));
            if (!field) {
                EXPECT_TRUE(decoded == pic) << kSamplingNames[sampling];
            }
            EXPECT_TRUE(decoded == f.model) << kSamplingNames[sampling];
        }
}

TEST(Zolt5IntraAgreement, ErrorGrowsWithTheQuantiser)
{
    for (int sampling = 0; sampling < 3; ++sampling) {
        const zolt5w::Picture pic = zolt5w::MakeTestPicture(320, 96, sampling, 33 + sampling);
        double previous = 1e9;
        for (int scale : {0, 1, 2, 4, 8, 16, 32, 64}) {
            zolt5w::IntraOptions o;
            o.scale = scale;
            o.dcParam = scale ? 2 * scale : 1;
            zolt5w::EncodedIntraFrame f;
            ASSERT_EQ(zolt5w::EncodeIntraFrame(pic, o, f), zolt5w::kWriterOk);
            zolt5w::Picture decoded;
            ASSERT_TRUE(Decode(f.frame, sampling, false, decoded));
            const double psnr = zolt5w::Psnr(decoded, pic);
            EXPECT_LT(psnr, previous) << kSamplingNames[sampling] << " a = " << scale;
            previous = psnr;
        }
    }
}

// The same frames with every kernel in its portable form and with the processor's vector forms:
// both pictures equal the model, so the dispatch changes no sample of a decodable stream.
TEST(Zolt5IntraAgreement, PortableAndVectorKernelsDecodeAlike)
{
    zolt5::CodecLibInit(0);  // before the pointers are set here, so no first decompressor dispatches over them
    uint32_t seed = 120;
    for (int sampling = 0; sampling < 3; ++sampling)
        for (zolt5w::ScanChoice scan : {zolt5w::kScanAllProgressive, zolt5w::kScanMixed}) {
            const zolt5w::Picture pic = zolt5w::MakeTestPicture(256, 64, sampling, ++seed);
            zolt5w::IntraOptions o;
            o.scan = scan;
            o.seed = seed;
            o.scale = 1 + int(seed % 5);
            zolt5w::EncodedIntraFrame f;
            ASSERT_EQ(zolt5w::EncodeIntraFrame(pic, o, f), zolt5w::kWriterOk);
            zolt5::SetPortablePointers();
            const ::testing::AssertionResult portable = SameAsModel(f, sampling);
            zolt5::X86_InitOptimizedPointers();
            zolt5::FillFetchTables();
            EXPECT_TRUE(portable) << "portable, " << kSamplingNames[sampling];
            EXPECT_TRUE(SameAsModel(f, sampling)) << "vector, " << kSamplingNames[sampling];
        }
}

}  // namespace
