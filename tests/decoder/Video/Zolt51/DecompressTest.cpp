// The library record and the per-slice decompressor: memory plan, checks, set-up, skip frames,
// the frame history and the dirty state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/LeBytes.h"
#include "Common/LogLimiter.h"
#include "Video/Zolt32/ZoltLib3.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Zolt5Decompress.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"

using namespace zolt5;

namespace {

using Bytes = std::vector<uint8_t>;

using Owned = zolt5test::OwnedDecompressor;

// A frame of size + 4 bytes whose sections are zeros (enough for the checks and skip frames); a
// size word too small for the header still gets the header's bytes.
Bytes ShortFrame(uint32_t size, int type, int widthIndex, int heightIndex)
{
    Bytes f(size + 4 < 7 ? 7 : size + 4, 0);
    WrLe32(f.data(), size);
    f[4] = 0xD7;
    WrLe16(f.data() + 5, uint16_t(type << 14 | widthIndex << 8 | heightIndex << 2));
    return f;
}

Bytes LongFrame(uint32_t size, int type, int width, int height)
{
    Bytes f(size + 4 < 11 ? 11 : size + 4, 0);
    WrLe32(f.data(), size);
    f[4] = 0xD8;
    WrLe16(f.data() + 5, uint16_t(type << 14 | (width / 16 - 1) << 2 | 1));
    WrLe16(f.data() + 7, uint16_t(height / 16 - 1));
    return f;
}

// Every sample of a plane area (the picture and its spare lines) holds value.
bool AreaIs(const uint16_t* plane, uint16_t value)
{
    const uint16_t* area = plane - kPlaneMargin;
    for (int i = 0; i < kPlaneArea; ++i) {
        if (area[i] != value)
            return false;
    }
    return true;
}

TEST(Zolt5Library, RecordAndMode)
{
    EXPECT_EQ(extCall.version, 5105u);
    EXPECT_EQ(extCall.generation, 5u);
    EXPECT_EQ(extCall.spare, 2u);
    EXPECT_EQ(extCall.maxBits, 12u);
    EXPECT_EQ(extCall.maxWidth, 4096u);
    EXPECT_EQ(extCall.maxSliceHeight, 576u);
    EXPECT_EQ(extCall.maxPixels, 0x240000u);
    EXPECT_EQ(extCall.maxSlices, 8u);
    EXPECT_EQ(extCall.maxFrameBytes, 510000u);
    EXPECT_EQ(extCall.packetStride, 2000u);
    EXPECT_EQ(extCall.CodecReadHeader, &CodecReadHeader);
    // The mode of the last initialisation steers the rounding.
    extCall.CodecLibInit(1);
    EXPECT_EQ(extCall.CodecResolution(1081, 1), 1088u);
    extCall.CodecLibInit(0);
    EXPECT_EQ(extCall.CodecResolution(1081, 1), 1088u);
    EXPECT_EQ(extCall.CodecResolution(1081, 0), 1024u);
}

// The block the host gives is the descriptor and every piece of the plan, each rounded to 64
// bytes; one byte less is refused, and the plan fits whatever the block's alignment.
TEST(Zolt5Decompress, MemoryPlanAndConstruct)
{
    std::unique_ptr<ZoltDecompress> d(extCall.CreateInstance());
    const int size = d->MemorySize();
    const int plan = 65664 + 0x90000 + 884992 + 0xD80000 + 6144 + 128 + 9216 + 256 + 510016 + 2048 + 1024 +
                     3 * (0xEF4000 + 0x240000);
    EXPECT_EQ(size, plan);
    EXPECT_EQ(size, 70341440);
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(size) + 64]);
    EXPECT_FALSE(d->IsConstructed());
    EXPECT_EQ(d->Construct(nullptr, size), -1);
    EXPECT_EQ(d->Construct(block.get(), size - 1), -1);
    EXPECT_FALSE(d->IsConstructed());
    for (int offset : {0, 1, 7, 8, 63}) {
        EXPECT_EQ(d->Construct(block.get() + offset, size), 0) << offset;
        EXPECT_TRUE(d->IsConstructed());
    }
}

// The first set-up clears the pictures to mid-grey, spare lines included; the description the
// host scales from is a 12-bit picture in 16-bit words.
TEST(Zolt5Decompress, FirstSetUpAndSliceDescription)
{
    Owned o;
    ASSERT_EQ(o.constructed, 0);
    Zolt5Decompress& d = *o.d;
    d.SetSlice(2, 1152, 1, nullptr, nullptr);
    struct Case {
        EColorSampling sampling;
        int pitchC;
    } cases[] = {{SAMPLING_420, 1920}, {SAMPLING_422, 1920}, {SAMPLING_444, 3840}};
    for (const Case& c : cases) {
        const Bytes frame = ShortFrame(3, 3, 55, 39);  // 1920 x 576
        ASSERT_EQ(d.AutoInit(frame.data(), c.sampling, ENCODING_RGB, 0), 0);
        for (bool last : {true, false}) {
            const VideoSlice s = d.GetSlice(last);
            EXPECT_EQ(s.width, 1920);
            EXPECT_EQ(s.height, 576);
            EXPECT_EQ(s.sampling, c.sampling);
            EXPECT_EQ(s.bits, 12);
            EXPECT_EQ(s.encoding, ENCODING_RGB);
            EXPECT_EQ(s.viewsMinus1, 1);
            EXPECT_EQ(s.lineBytes, 3840);
            EXPECT_EQ(s.pitch, 3840);
            EXPECT_EQ(s.lines, 576);
            EXPECT_EQ(s.pitchC, c.pitchC);
            EXPECT_EQ(s.A, nullptr);
            EXPECT_EQ(s.pos.width, 0);
            EXPECT_EQ(s.pos.height, 1152);
            EXPECT_EQ(s.full.width, 0);
            for (uint8_t* plane : {s.Y, s.U, s.V}) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(plane) % 64, 0u);
                EXPECT_TRUE(AreaIs(reinterpret_cast<const uint16_t*>(plane), 2048));
            }
        }
        EXPECT_NE(d.GetSlice(true).Y, d.GetSlice(false).Y);
        EXPECT_EQ(d.Dim().width, 1920);
        EXPECT_EQ(d.Dim().height, 576);
    }
}

// The three frame checks on the sizes and headers the host may hand over. AutoInit accepts the
// largest frame the others accept (510000 bytes after the size word).
TEST(Zolt5Decompress, FrameChecks)
{
    LogLimitEpoch++;
    Owned o;
    ASSERT_EQ(o.constructed, 0);
    Zolt5Decompress& d = *o.d;
    struct Case {
        const char* what;
        Bytes frame;
        bool supported;
        bool compatible;  // on a slice not set up yet
        int autoInit;
        const char* line;  // logged by the support check
    } cases[] = {
        {"4096 x 576, short", ShortFrame(3, 0, 62, 39), true, true, 0, nullptr},
        {"4096 x 576, long", LongFrame(7, 1, 4096, 576), true, true, 0, nullptr},
        {"1024 x 2304, the largest area", LongFrame(7, 1, 1024, 2304), true, true, 0, nullptr},
        {"the largest frame", ShortFrame(510000, 0, 55, 39), true, true, 0, nullptr},
        {"4560 wide", ShortFrame(3, 0, 63, 0), false, false, -7, "Incompatible dimentions 4560x16 vs MAX: 4096x517"},
        {"4096 x 592", LongFrame(7, 0, 4096, 592), false, false, -7, "Incompatible dimentions 4096x592 vs MAX: 4096x576"},
        {"size 2", ShortFrame(2, 0, 0, 0), false, false, -10, "Bad size of frame 2"},
        {"size 510001", ShortFrame(510001, 0, 0, 0), false, false, -10, "Bad size of frame 510001"},
        {"24 wide", ShortFrame(3, 0, 1, 0), false, false, -11, "Bad ZOLT header"},
        {"not a video frame", [] { Bytes f = ShortFrame(3, 0, 0, 0); f[4] = 0xD9; return f; }(), false, false, -11,
         "Bad ZOLT header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(d.Reset(), 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(d.IsDataSupported(c.frame.data()), c.supported);
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
        EXPECT_EQ(d.IsDataCompatible(c.frame.data(), SAMPLING_422), c.compatible);
        EXPECT_EQ(d.AutoInit(c.frame.data(), SAMPLING_422, ENCODING_YCC, 0), c.autoInit);
    }

    // Once set up, a slice is compatible with frames of its size and sampling; the encoding is not
    // compared.
    const Bytes hd = ShortFrame(3, 0, 55, 39);
    ASSERT_EQ(d.AutoInit(hd.data(), SAMPLING_422, ENCODING_YCC, 0), 0);
    EXPECT_TRUE(d.IsDataCompatible(hd.data(), SAMPLING_422));
    EXPECT_TRUE(d.IsDataCompatible(LongFrame(7, 2, 1920, 576).data(), SAMPLING_422));
    EXPECT_FALSE(d.IsDataCompatible(hd.data(), SAMPLING_420));
    EXPECT_FALSE(d.IsDataCompatible(ShortFrame(3, 0, 55, 38).data(), SAMPLING_422));
    EXPECT_FALSE(d.IsDataCompatible(ShortFrame(510001, 0, 55, 39).data(), SAMPLING_422));
}

// A skip frame returns its header length and leaves the pictures, the history and the dirty state
// alone; one of another size first sets the slice up anew.
TEST(Zolt5Decompress, SkipFrames)
{
    Owned o;
    Zolt5Decompress& d = *o.d;
    const Bytes hd = ShortFrame(3, 0, 55, 39);
    ASSERT_EQ(d.AutoInit(hd.data(), SAMPLING_420, ENCODING_YCC, 0), 0);
    d.SetDirty(false);
    d.last.Y[5] = 77;
    const CSlice before = d;
    EXPECT_EQ(d.Decompress(ShortFrame(3, 3, 55, 39).data()), 7);
    EXPECT_EQ(d.Decompress(LongFrame(7, 3, 1920, 576).data()), 11);
    EXPECT_EQ(d.PostProcess(), 0);
    EXPECT_EQ(d.target.Y, before.target.Y);
    EXPECT_EQ(d.last.Y, before.last.Y);
    EXPECT_EQ(d.spare.Y, before.spare.Y);
    EXPECT_EQ(d.reference.Y, before.reference.Y);
    EXPECT_FALSE(d.IsDirty(false));
    EXPECT_EQ(d.last.Y[5], 77);

    EXPECT_EQ(d.Decompress(ShortFrame(3, 3, 51, 35).data()), 7);  // 1280 x 512
    EXPECT_EQ(d.Dim().width, 1280);
    EXPECT_EQ(d.Dim().height, 512);
    EXPECT_TRUE(d.IsDirty(false));
    EXPECT_EQ(d.last.Y[5], 2048);

    EXPECT_EQ(d.Decompress(ShortFrame(2, 3, 51, 35).data()), 0);  // no header: dirty
    EXPECT_EQ(d.Decompress(ShortFrame(3, 3, 63, 35).data()), 0);  // 4560 wide: no set-up
}

// Coded frames are refused until the block decoding exists: dirty and nothing rotated.
TEST(Zolt5Decompress, CodedFramesAreRefusedForNow)
{
    Owned o;
    Zolt5Decompress& d = *o.d;
    const Bytes hd = ShortFrame(3, 0, 55, 39);
    ASSERT_EQ(d.AutoInit(hd.data(), SAMPLING_420, ENCODING_YCC, 0), 0);
    d.SetDirty(false);
    const CSlice before = d;
    testing::internal::CaptureStdout();
    EXPECT_EQ(d.Decompress(ShortFrame(200, 0, 55, 39).data()), 0);
    EXPECT_EQ(d.Decompress(ShortFrame(200, 1, 55, 39).data()), 0);
    d.PostProcess();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(d.IsDirty(false));
    EXPECT_EQ(d.last.Y, before.last.Y);
    EXPECT_EQ(d.target.Y, before.target.Y);
    // Said once in the process, whichever test gets there first.
    const std::string line = "ZOLT5 I, P and R frames are not decoded by this build";
    const size_t first = log.find(line);
    EXPECT_TRUE(first == std::string::npos || log.find(line, first + 1) == std::string::npos) << log;
}

// After a decoded frame the history turns: the target becomes the last frame, the spare the new
// target, the former last frame the spare; the reference view follows the last intra picture.
TEST(Zolt5Decompress, HistoryRotation)
{
    Owned o;
    Zolt5Decompress& d = *o.d;
    const Bytes hd = ShortFrame(3, 0, 55, 39);
    ASSERT_EQ(d.AutoInit(hd.data(), SAMPLING_420, ENCODING_YCC, 0), 0);
    uint16_t* const a = d.target.Y;
    uint16_t* const b = d.last.Y;
    uint16_t* const c = d.spare.Y;
    EXPECT_EQ(d.reference.Y, c);
    EXPECT_EQ(d.output.Y, a);

    struct Step {
        int type;
        bool decoded;
        uint16_t *target, *last, *spare, *reference;
        bool dirty;
    } steps[] = {
        {kFrameI, true, c, a, b, a, false},  // an intra picture becomes the reference and cleans
        {kFrameP, true, b, c, a, a, false},  // the reference shows the frame before the new last
        {kFrameR, true, a, b, c, c, false},
        {kFrameP, false, a, b, c, c, false}, // a frame that did not decode turns nothing
        {kFrameS, true, a, b, c, c, false},  // nor does a skip frame
    };
    for (const Step& s : steps) {
        d.frameType = s.type;
        d.framePending = s.decoded;
        EXPECT_EQ(d.PostProcess(), 0);
        EXPECT_EQ(d.target.Y, s.target);
        EXPECT_EQ(d.last.Y, s.last);
        EXPECT_EQ(d.spare.Y, s.spare);
        EXPECT_EQ(d.reference.Y, s.reference);
        EXPECT_EQ(d.output.Y, s.target);
        EXPECT_EQ(d.target.U, s.target + kPlaneArea);
        EXPECT_EQ(d.IsDirty(false), s.dirty);
        EXPECT_EQ(d.framePending, 0);
    }
    EXPECT_EQ(reinterpret_cast<uint16_t*>(d.GetSlice(false).Y), d.target.Y);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(d.GetSlice(true).Y), d.last.Y);

    // A set-up that keeps the pictures predicts on from the last frame, which it leaves alone.
    d.last.Y[0] = 1234;
    ASSERT_EQ(d.AutoInit(hd.data(), SAMPLING_420, ENCODING_YCC, 1), 0);
    EXPECT_EQ(d.reference.Y, d.last.Y);
    EXPECT_EQ(d.last.Y[0], 1234);
    EXPECT_FALSE(d.IsDirty(false));
    ASSERT_EQ(d.AutoInit(hd.data(), SAMPLING_420, ENCODING_YCC, 0), 0);
    EXPECT_EQ(d.reference.Y, d.spare.Y);
    EXPECT_EQ(d.last.Y[0], 2048);
    EXPECT_TRUE(d.IsDirty(false));
}

TEST(Zolt5Decompress, DirtyStateNeighboursAndQuality)
{
    Owned o;
    Zolt5Decompress& d = *o.d;
    d.SetDirty(false);
    EXPECT_FALSE(d.IsDirty(false));
    d.dirtyState = kPictureRefreshing;
    EXPECT_TRUE(d.IsDirty(false));
    d.SetDirty(false);
    EXPECT_TRUE(d.IsDirty(true));  // clears
    EXPECT_TRUE(d.IsDirty(false));
    d.SetDirty(false);
    d.SetDirty(true);
    EXPECT_TRUE(d.IsDirty(false));

    Owned up, down;
    std::unique_ptr<ZoltDecompress> other(zolt3::extCall.CreateInstance());
    d.SetSlice(1, 576, 0, up.d.get(), other.get());
    EXPECT_EQ(d.above, static_cast<CSlice*>(up.d.get()));
    EXPECT_EQ(d.below, nullptr);  // another generation's decompressor is no neighbour
    d.SetSlice(1, 576, 0, nullptr, down.d.get());
    EXPECT_EQ(d.above, nullptr);
    EXPECT_EQ(d.below, static_cast<CSlice*>(down.d.get()));
    d.SetSMP(true, 4);
    EXPECT_EQ(d.smp, 1);

    d.quality[0] = 11;
    d.quality[1] = 12;
    d.quality[2] = 13;
    d.quality[3] = 14;
    int q1 = 0, q3 = 0, q4 = 0;
    d.LastQuality(&q1, nullptr, &q3, &q4);
    EXPECT_EQ(q1, 11);
    EXPECT_EQ(q3, 13);
    EXPECT_EQ(q4, 14);

    EXPECT_EQ(d.Reset(), 0);
    EXPECT_EQ(d.Dim().width, 0);
    EXPECT_TRUE(d.IsDirty(false));
    std::unique_ptr<ZoltDecompress> bare(extCall.CreateInstance());
    EXPECT_EQ(bare->Decompress(ShortFrame(3, 3, 0, 0).data()), 0);  // not constructed
    EXPECT_NE(bare->Reset(), 0);
}

}  // namespace
