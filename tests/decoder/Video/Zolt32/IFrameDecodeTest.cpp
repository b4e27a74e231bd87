// I frames from the test encoder through the whole decompressor: sections, coefficients,
// reconstruction and block filters, serially and on the worker pools.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Log.h"
#include "Video/Zolt32/Coefficients.h"
#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Kernels.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Sections.h"
#include "decoder/Video/Zolt32/SliceDecoder.h"
#include "Video/Zolt32/Zolt3Decompress.h"
#include "Zolt3Writer.h"
#include "decoder/Services/SmpTestUtil.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"

using namespace zolt3;

namespace {

using zolt3w::EncodedIFrame;
using zolt3w::IFrameOptions;
using zolt3w::Picture;

using Decoder = zolt3test::SliceDecoder;

const char* SamplingName(int s) { return s == 0 ? "4:2:0" : s == 1 ? "4:2:2" : "4:4:4"; }

TEST(IFrameDecode, FlatDcOnlyFramesGiveExactConstants)
{
    const struct {
        int width, height, sampling;
        uint8_t y, cb, cr;
    } cases[] = {
        {64, 48, 0, 100, 128, 128}, {64, 48, 1, 0, 255, 1},     {48, 32, 2, 255, 0, 77},
        {352, 288, 0, 16, 240, 90}, {1920, 32, 1, 235, 16, 240}, {16, 16, 0, 1, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << SamplingName(c.sampling) << " "
                                        << int(c.y) << "/" << int(c.cb) << "/" << int(c.cr));
        EncodedIFrame f;
        ASSERT_EQ(zolt3w::MakeFlatIFrame(c.width, c.height, c.sampling, c.y, c.cb, c.cr, f), 0);
        Decoder dec;
        ASSERT_EQ(dec.Decode(f.frame.bytes, c.sampling), int(f.frame.bytes.size()));
        EXPECT_EQ(dec.picture, zolt3w::MakeFlatPicture(c.width, c.height, c.sampling, c.y, c.cb, c.cr));
        EXPECT_FALSE(dec.d->IsDirty(false));
    }
}

// A natural-looking picture at fine quantisation: close to the source, and exactly the picture the
// encoder's model of the decoder predicts.
TEST(IFrameDecode, NaturalPictureAtFineQuantisation)
{
    const struct {
        int width, height, sampling;
        zolt3w::DctChoice dct;
    } cases[] = {
        {352, 288, 0, zolt3w::kDctFrame}, {352, 288, 1, zolt3w::kDctAdaptive}, {176, 144, 2, zolt3w::kDctMixed},
        {640, 288, 0, zolt3w::kDctMixed}, {1024, 96, 1, zolt3w::kDctField},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << SamplingName(c.sampling) << " dct "
                                        << c.dct);
        Picture source = zolt3w::MakeTestPicture(c.width, c.height, c.sampling, 7);
        IFrameOptions o;
        o.dct = c.dct;
        o.seed = 3;
        EncodedIFrame f;
        ASSERT_EQ(zolt3w::MakeIFrame(source, o, f), 0);
        Decoder dec;
        ASSERT_EQ(dec.Decode(f.frame.bytes, c.sampling), int(f.frame.bytes.size()));
        const double psnr = zolt3w::Psnr(dec.picture, source);
        std::printf("%dx%d %s dct %d: %zu bytes, %.3f bits per pixel, PSNR %.2f dB (Y %.2f, Cb %.2f, Cr %.2f)\n",
                    c.width, c.height, SamplingName(c.sampling), int(c.dct), f.frame.bytes.size(),
                    8.0 * f.frame.bytes.size() / (c.width * c.height), psnr, zolt3w::Psnr(dec.picture, source, 0),
                    zolt3w::Psnr(dec.picture, source, 1), zolt3w::Psnr(dec.picture, source, 2));
        EXPECT_GE(psnr, 38.0);
        EXPECT_EQ(zolt3w::MaxAbsDiff(dec.picture, f.decoded), 0);
    }
}

// The quality bar catches the usual decoding faults: each of them, put into the decoder through
// its kernel pointers or scan table, drops the same frame far below it.
void TransposedIdct(const int16_t* in, int16_t* out)
{
    int16_t t[64];
    for (int i = 0; i < 64; ++i)
        t[i] = in[8 * (i % 8) + i / 8];
    C_IEEE_IDCT_NoAntiGibbs(t, out);
}
void TransposedIdctShort(const int16_t* in, int16_t* out)
{
    int16_t t[64] = {};
    for (int i = 0; i < 64; ++i)
        if (i / 8 < 4 && i % 8 < 4)
            t[i] = in[8 * (i % 8) + i / 8];
    C_IEEE_IDCT_NoAntiGibbs(t, out);
}
void SignFlippedDequant(const int16_t* c, const uint16_t* m, int16_t* out)
{
    C_DequantBlock<8, 8>(c, m, out);
    for (int i = 1; i < 64; ++i)
        out[i] = int16_t(-out[i]);
}
void SignFlippedDequantShort(const int16_t* c, const uint16_t* m, int16_t* out)
{
    C_DequantBlock<4, 4>(c, m, out);
    for (int i = 1; i < 32; ++i)
        out[i] = int16_t(-out[i]);
}

TEST(IFrameDecode, QualityBarCatchesTransformScanAndSignFaults)
{
    Picture source = zolt3w::MakeTestPicture(352, 288, 0, 7);
    EncodedIFrame f;
    ASSERT_EQ(zolt3w::MakeIFrame(source, IFrameOptions(), f), 0);
    auto psnrWith = [&](auto fault, auto undo) {
        fault();
        Decoder dec;
        EXPECT_EQ(dec.Decode(f.frame.bytes, 0), int(f.frame.bytes.size()));
        undo();
        return zolt3w::Psnr(dec.picture, source);
    };
    auto portable = [] { SetPortablePointers(); };
    const double transposed = psnrWith([] { IDCT_NAG = TransposedIdct, IDCT_NAG_short = TransposedIdctShort; },
                                       portable);
    const double sign = psnrWith([] { DequantFull = SignFlippedDequant, DequantShort = SignFlippedDequantShort; },
                                 portable);
    const double scan = psnrWith(
        [] {
            for (int p = 0; p < 64; ++p)  // the scan read transposed
                AC3_iZigZag[p] = uint8_t(8 * (AC3_iZigZag[p] % 8) + AC3_iZigZag[p] / 8);
        },
        [] { CompressInit(); });
    std::printf("PSNR with a transposed IDCT %.2f dB, AC signs flipped %.2f dB, transposed scan %.2f dB\n",
                transposed, sign, scan);
    EXPECT_LT(transposed, 20.0);
    EXPECT_LT(sign, 20.0);
    EXPECT_LT(scan, 20.0);
    Decoder dec;
    dec.Decode(f.frame.bytes, 0);
    EXPECT_EQ(dec.picture, f.decoded);
}

// Coarser quantisers switch the block filters on: every kind of block and edge, every sampling,
// entry maps and counts on both sides of the 37 that changes the position contexts, and both
// forms of the byte-array sections, decode to the encoder's predicted picture sample for sample.
TEST(IFrameDecode, FilteredFramesMatchTheEncodersModel)
{
    struct Step {
        uint32_t seed;
        int quantiser;
        zolt3w::DctChoice dct;
        int maxEntries;
        bool entryMap;
        zolt3w::ByteArrayForm form;
        bool perMacroblock;
    };
    const Step steps[] = {
        {1, 4, zolt3w::kDctFrame, 64, true, zolt3w::kFormShorter, false},
        {2, 6, zolt3w::kDctField, 36, true, zolt3w::kFormStored, false},
        {3, 11, zolt3w::kDctMixed, 37, false, zolt3w::kFormPacked, false},
        {4, 15, zolt3w::kDctAdaptive, 64, true, zolt3w::kFormShorter, false},
        {5, 0, zolt3w::kDctMixed, 10, true, zolt3w::kFormShorter, true},
        {6, 0, zolt3w::kDctField, 2, false, zolt3w::kFormStored, true},
        {7, 9, zolt3w::kDctMixed, 1, true, zolt3w::kFormShorter, true},
    };
    for (int sampling : {0, 1, 2}) {
        const int w = 128, h = 80;
        zolt3w::IntraEncoder enc;
        ASSERT_EQ(enc.Init(w, h, sampling), 0);
        Decoder dec;
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << SamplingName(sampling) << " seed " << s.seed);
            IFrameOptions o;
            o.quantiser = s.quantiser;
            o.dct = s.dct;
            o.maxEntries = s.maxEntries;
            o.entryMap = s.entryMap;
            o.byteArrays = s.form;
            o.seed = s.seed;
            o.dcLuma = uint8_t(1 + s.seed % 3);
            o.dcChroma = uint8_t(1 + s.seed % 2);
            if (s.perMacroblock)
                for (int m = 0; m < (w / 16) * (h / 16); ++m)
                    o.mbQuantisers.push_back(uint8_t((m * 7 + s.seed) % 16));
            EncodedIFrame f;
            ASSERT_EQ(enc.Encode(zolt3w::MakeTestPicture(w, h, sampling, s.seed), o, f), 0);
            ASSERT_EQ(dec.Decode(f.frame.bytes, sampling), int(f.frame.bytes.size()));
            ASSERT_EQ(zolt3w::MaxAbsDiff(dec.picture, f.decoded), 0);
            EXPECT_FALSE(f.decoded == f.unfiltered);  // the filters did act
        }
    }
}

// Blocks 1-3 of a macroblock whose first scan bit is set keep the DCs of the frame before: the
// second frame decodes right only after the first.
TEST(IFrameDecode, StaleDcsCarryOverFromTheFrameBefore)
{
    const int w = 64, h = 48;
    zolt3w::IntraEncoder enc;
    ASSERT_EQ(enc.Init(w, h, 0), 0);
    EncodedIFrame first, second;
    ASSERT_EQ(enc.Encode(zolt3w::MakeTestPicture(w, h, 0, 1), IFrameOptions(), first), 0);
    IFrameOptions reuse;
    reuse.dcReuse = zolt3w::kDcAlwaysReuse;
    ASSERT_EQ(enc.Encode(zolt3w::MakeTestPicture(w, h, 0, 2), reuse, second), 0);
    for (uint8_t scan : second.content.mbScan)
        ASSERT_TRUE(scan & zolt3w::kScanKeepDc);

    Decoder inOrder;
    ASSERT_EQ(inOrder.Decode(first.frame.bytes, 0), int(first.frame.bytes.size()));
    EXPECT_EQ(inOrder.picture, first.decoded);
    ASSERT_EQ(inOrder.Decode(second.frame.bytes, 0), int(second.frame.bytes.size()));
    EXPECT_EQ(inOrder.picture, second.decoded);
    // The DCs the first frame left in blocks 1-3 are what the second one needs.
    EXPECT_EQ(inOrder.d->blocks[0][1].dc, enc.blocks().Record(0, 1, 0).dc);
    EXPECT_NE(inOrder.d->blocks[0][1].flags & 1, 1);  // b1: read as not coded

    Decoder alone;
    ASSERT_EQ(alone.Decode(second.frame.bytes, 0), int(second.frame.bytes.size()));
    EXPECT_GT(zolt3w::MaxAbsDiff(alone.picture, second.decoded), 10);
}

// A sequence decodes into the three rotating pictures: the filters' reads of margin lines and of
// samples a frame has not written yet see what each buffer held, exactly as the encoder models.
TEST(IFrameDecode, SequencesReuseThePictureBuffers)
{
    const int w = 96, h = 64;
    for (int sampling : {0, 1}) {
        zolt3w::IntraEncoder enc;
        ASSERT_EQ(enc.Init(w, h, sampling), 0);
        Decoder dec;
        Picture before;
        for (uint32_t n = 0; n < 7; ++n) {
            IFrameOptions o;
            o.quantiser = int(6 + n % 10);
            o.dct = n % 2 ? zolt3w::kDctField : zolt3w::kDctMixed;
            o.seed = n;
            EncodedIFrame f;
            ASSERT_EQ(enc.Encode(zolt3w::MakeTestPicture(w, h, sampling, 10 + n % 3), o, f), 0);
            ASSERT_EQ(dec.Decode(f.frame.bytes, sampling), int(f.frame.bytes.size()));
            ASSERT_EQ(zolt3w::MaxAbsDiff(dec.picture, f.decoded), 0) << SamplingName(sampling) << " frame " << n;
            // After the rotation the previous picture is the one just decoded.
            EXPECT_EQ(dec.Shown(true), f.decoded);
        }
    }
}

TEST(IFrameDecode, FrameWithoutCoefficients)
{
    zolt3w::IntraEncoder enc;
    ASSERT_EQ(enc.Init(48, 32, 1), 0);
    EncodedIFrame f;
    ASSERT_EQ(enc.EncodeNoCoefficients(f), 0);
    Decoder dec;
    ASSERT_EQ(dec.Decode(f.frame.bytes, 1), int(f.frame.bytes.size()));
    EXPECT_EQ(dec.picture, zolt3w::MakeFlatPicture(48, 32, 1, 0, 128, 128));
    EXPECT_EQ(dec.picture, f.decoded);
}

// Offsets of the sections after the header, in the order of an I frame.
std::vector<size_t> SectionOffsets(const std::vector<uint8_t>& frame)
{
    std::vector<size_t> at;
    size_t pos = kFrameHeaderBytes;
    while (pos < frame.size() && at.size() < 7) {
        at.push_back(pos);
        pos += size_t(DS::SectionSize(frame.data() + pos, frame.data() + frame.size()));
    }
    return at;
}

enum { kQuantSection, kQuantMapSection, kDcSection, kScanSection, kAc2Section, kAc1Section, kAc0Section };

// A 16x16 4:2:0 I frame from its streams: the DCs (prediction 0 each: four luma, Cb, Cr) and
// the luma AC stream are the caller's.
std::vector<uint8_t> HandMadeFrame(zolt3w::ArithEncoder& dc, zolt3w::ArithEncoder& luma, int entries)
{
    zolt3w::QuantHeader q;
    q.entryCount = entries;
    std::vector<uint8_t> quant;
    zolt3w::QuantSectionBytes(q, quant);
    zolt3w::SliceFrameBuilder b;
    b.Start(zolt3w::kFrameI, 16, 16);
    zolt3w::ArithEncoder cr, cb;
    EXPECT_EQ(b.AddByteArray(1, quant), 0);
    EXPECT_EQ(b.AddByteArray(4, {0}), 0);
    EXPECT_EQ(b.AddArith(5, dc), 0);
    EXPECT_EQ(b.AddByteArray(58, {0}), 0);
    EXPECT_EQ(b.AddArith(7, cr), 0);
    EXPECT_EQ(b.AddArith(8, cb), 0);
    EXPECT_EQ(b.AddArith(9, luma), 0);
    zolt3w::SliceFrame f;
    EXPECT_EQ(b.Build(f), 0);
    return f.bytes;
}

// Block 0 of luma: one coefficient at position 1 whose mantissa never ends.
std::vector<uint8_t> EndlessMantissaFrame()
{
    zolt3w::ArithEncoder dc, luma;
    for (int b = 0; b < 6; ++b)
        zolt3w::EncodeDc(dc, 0, 1, 0);
    luma.EncodeBit(128 + 1, 0);
    luma.EncodeBit(256 + 8, 0);
    for (int j = 0; j < 40; ++j) {
        luma.EncodeBit(1000 + j, 0);
        luma.EncodeBit(257 + 8 + j, 0);
    }
    return HandMadeFrame(dc, luma, 2);
}

std::string Logged(const std::function<void()>& fn)
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// Malformed frames fail with their log line, leave the slice marked dirty, and never read past
// the frame (each lies in a buffer of exactly its size).
TEST(IFrameDecode, MalformedFramesFail)
{
    LogLimitRestart();  // earlier tests of the program may have used up the lines of this second
    Picture source = zolt3w::MakeTestPicture(64, 48, 0, 5);
    IFrameOptions o;
    o.quantiser = 6;
    o.byteArrays = zolt3w::kFormStored;
    EncodedIFrame good;
    ASSERT_EQ(zolt3w::MakeIFrame(source, o, good), 0);
    const std::vector<size_t> at = SectionOffsets(good.frame.bytes);
    ASSERT_EQ(at.size(), 7u);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* log;
    };
    auto setHead = [](std::vector<uint8_t>& f, size_t pos, uint16_t head) { WrLe16(f.data() + pos, head); };
    const Case cases[] = {
        {"65 entries", [&](auto& f) { f[at[kQuantSection] + 2] = 65; }, "Bad Quant section"},
        {"quantiser map past the frame",
         [&](auto& f) { setHead(f, at[kQuantMapSection], 0xFFFF); }, "Sect::Quant error"},
        {"DC stream packed",
         [&](auto& f) { f[at[kDcSection] + 1] &= 0x7F; }, "Sect::DC error (not store mode)"},
        {"scan map larger than its reader",
         [&](auto& f) { setHead(f, at[kScanSection], 0x8000 | 1730); }, "Sect::Scan error"},
        {"Cr stream packed", [&](auto& f) { f[at[kAc2Section] + 1] &= 0x7F; }, "Bad AC[2] part"},
        {"luma stream packed", [&](auto& f) { f[at[kAc0Section] + 1] &= 0x7F; }, "Bad AC[0] part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good.frame.bytes;
        c.damage(bad);
        Decoder dec;
        int r = -1;
        std::string log = Logged([&] { r = dec.Decode(bad, 0); });
        EXPECT_EQ(r, 0);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_TRUE(dec.d->IsDirty(false));
    }

    // One byte more than the sections cover: the covered count comes back, nothing is rebuilt.
    {
        std::vector<uint8_t> longer = good.frame.bytes;
        longer.push_back(0);
        WrLe32(longer.data(), uint32_t(longer.size() - 4));
        Decoder dec;
        int r = 0;
        std::string log = Logged([&] { r = dec.Decode(longer, 0); });
        EXPECT_EQ(r, int(longer.size()) - 1);
        EXPECT_NE(log.find("NotFull processed"), std::string::npos) << log;
        EXPECT_EQ(dec.picture, zolt3w::MakeFlatPicture(64, 48, 0, 128, 128, 128));
    }

    // Values the format cannot store: a DC of -32768, a DC run that never ends, a magnitude
    // beyond 15 bits.
    {
        zolt3w::ArithEncoder dc, luma;
        zolt3w::EncodeDcDelta(dc, 0, 1, true, -32768);
        Decoder dec;
        std::string log = Logged([&] { EXPECT_EQ(dec.Decode(HandMadeFrame(dc, luma, 1), 0), 0); });
        EXPECT_NE(log.find("Bad Base part"), std::string::npos) << log;
    }
    {
        zolt3w::ArithEncoder dc, luma;
        dc.EncodeBit(1023, 1);
        dc.EncodeBit(16 * 5, 0);
        for (int j = 1; j < 200; ++j)
            dc.EncodeBit(64 + 16 + j, 0);
        Decoder dec;
        std::string log = Logged([&] { EXPECT_EQ(dec.Decode(HandMadeFrame(dc, luma, 1), 0), 0); });
        EXPECT_NE(log.find("Bad Base part"), std::string::npos) << log;
    }
    {
        const std::vector<uint8_t> frame = EndlessMantissaFrame();
        for (bool smp : {false, true}) {
            Decoder dec;
            int r = -1;
            std::string log = Logged([&] { r = dec.Decode(frame, 0, smp); });
            EXPECT_EQ(r, 0);
            EXPECT_NE(log.find("Bad AC[0] data"), std::string::npos) << log;
        }
        // The same frame with a storable magnitude decodes.
        zolt3w::ArithEncoder dc2, luma2;
        for (int b = 0; b < 6; ++b)
            zolt3w::EncodeDc(dc2, 0, 1, 0);
        int16_t coefs[64] = {0, 300};
        int extent = 0;
        uint16_t map[64] = {0xFFFF, 0xFFFF};
        ASSERT_EQ(zolt3w::EncodeAc(luma2, 0, 2, map, coefs, &extent), 0);
        Decoder dec;
        std::vector<uint8_t> fine = HandMadeFrame(dc2, luma2, 2);
        EXPECT_EQ(dec.Decode(fine, 0), int(fine.size()));
    }
}

// A frame cut short at every length: 0 or the covered count, nothing read past the cut.
TEST(IFrameDecode, CutFramesStayInside)
{
    EncodedIFrame good;
    IFrameOptions o;
    o.quantiser = 4;
    ASSERT_EQ(zolt3w::MakeIFrame(zolt3w::MakeTestPicture(48, 32, 1, 9), o, good), 0);
    zolt3test::ExpectCutsRefused(good.frame.bytes, 1);
}

class IFrameDecodePools : public smptest::PoolFixture {};

// The three component tasks on the worker pools give the serial result bit for bit.
TEST_F(IFrameDecodePools, SerialAndPoolDecodingAreBitIdentical)
{
    Up(4, 0, false);
    ASSERT_GT(SMP_GetNum(), 0u);
    for (int sampling : {0, 1, 2}) {
        const int w = 160, h = 96;
        zolt3w::IntraEncoder enc;
        ASSERT_EQ(enc.Init(w, h, sampling), 0);
        Decoder serial, pooled;
        for (uint32_t n = 0; n < 4; ++n) {
            IFrameOptions o;
            o.quantiser = int(3 * n + 2);
            o.dct = zolt3w::kDctMixed;
            o.dcReuse = n % 2 ? zolt3w::kDcAlwaysReuse : zolt3w::kDcNeverReuse;
            o.seed = n;
            EncodedIFrame f;
            ASSERT_EQ(enc.Encode(zolt3w::MakeTestPicture(w, h, sampling, n), o, f), 0);
            ASSERT_EQ(serial.Decode(f.frame.bytes, sampling, false), int(f.frame.bytes.size()));
            ASSERT_EQ(pooled.Decode(f.frame.bytes, sampling, true), int(f.frame.bytes.size()));
            ASSERT_EQ(serial.picture, pooled.picture) << SamplingName(sampling) << " frame " << n;
            ASSERT_EQ(pooled.picture, f.decoded);
        }
    }
    // Luma whose AC data breaks off in its first block: its coefficient stage fails on the pools,
    // its pixel stage stops, and the frame fails as serially.
    const std::vector<uint8_t> broken = EndlessMantissaFrame();
    Decoder pooled;
    int r = -1;
    const std::string log = Logged([&] { r = pooled.Decode(broken, 0, true); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(log.find("Bad AC[0] data"), std::string::npos) << log;
}

}  // namespace
