// The codec host's frame check, set-up and decode against a codec whose slices paint their
// pictures with what the frame says: the result codes and their lines, the geometry of the
// picture and its planes, the slice links, missing, failed and skipped slices, the slice
// decoders' life and the picture kept across a set-up.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HostTestUtil.h"
#include "MockCodec.h"

using mockcodec::MockDecompress;
using mockcodec::record;

namespace {

// The process has this many slice threads (threads of decoders just destroyed may still be ending).
bool SliceThreads(int n)
{
    return svctest::Eventually([n] { return svctest::CountThreads("Slice_") == n; }, 5000);
}

class HostCheck : public testing::Test {
protected:
    void SetUp() override
    {
        record.Clear();
        env.profile.values["EnableMultipleCPU"] = "0";
    }

    // Slices of these heights (0: missing) with one frame description.
    void Make(const std::vector<int>& heights, mockcodec::Frame f = {})
    {
        std::vector<std::vector<uint8_t>> slices;
        for (int h : heights) {
            f.height = h;
            slices.push_back(h ? mockcodec::MakeFrame(f) : std::vector<uint8_t>());
        }
        hosttest::Assemble(frame, slices, EColorSampling(f.sampling), stamp++);
    }
    int Check(int version = 3205, uint64_t codecFlags = 0)
    {
        return dec->CheckVideoData(&frame, hosttest::Tags(version, codecFlags));
    }
    // Check and decode into the internal picture of the decoded size; the check's result.
    int Decode(uint64_t codecFlags = 0)
    {
        const int r = Check(3205, codecFlags);
        if (r == 0)
            produced = dec->DecodeVideo(&frame, ExportFormat(), nullptr);
        return r;
    }
    VideoFmt ExportFormat()
    {
        VideoFmt f = dec->ViewFormat();
        f.height = dec->StreamGeometry().height;
        f.viewsMinus1 = dec->StreamGeometry().viewsMinus1;
        return f;
    }
    // Lines [y0, y1) of a picture: luma all `luma` and Cb all `cb` (-1: any).
    static testing::AssertionResult Rows(const VideoFrame& p, int y0, int y1, int luma, int cb = -1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < p.width; ++x) {
                if (p.Y[size_t(y) * p.pitch + x] != luma)
                    return testing::AssertionFailure() << "luma " << int(p.Y[size_t(y) * p.pitch + x]) << " at "
                                                       << x << "," << y << ", wanted " << luma;
                if (cb >= 0 && x < p.width / 2 && p.U[size_t(y) * p.pitchC + x] != cb)
                    return testing::AssertionFailure() << "Cb " << int(p.U[size_t(y) * p.pitchC + x]) << " at " << x
                                                       << "," << y << ", wanted " << cb;
            }
        return testing::AssertionSuccess();
    }

    hosttest::HostEnvironment env;
    std::unique_ptr<CVideoDecoder> dec = std::make_unique<CVideoDecoder>(mockcodec::Lookup);
    VideoAssembled frame;
    int32_t stamp = 1000;
    bool produced = false;
};

// Every result of the check with the line it logs.
TEST_F(HostCheck, ResultCodesAndTheirLines)
{
    struct Case {
        const char* name;
        int height;
        bool interlaced;
        int viewsMinus1;
        uint64_t codecFlags;
        int version;
        std::vector<int> slices;  // heights, 0 missing
        int width;
        int flags;
        int expected;
        const char* line;
    };
    const Case cases[] = {
        {"no data", 1080, false, 0, 0, 3205, {}, 64, 0, 100, "Error: No Data"},
        {"version 0", 1080, false, 0, 0, 0, {272, 272}, 64, 0, 7, "Error: unspecified ZOLT version #0"},
        {"version 999", 1080, false, 0, 0, 999, {272, 272}, 64, 0, 7, "Error: unspecified ZOLT version #999"},
        {"generation 4", 1080, false, 0, 0, 4000, {272, 272}, 64, 0, 7, "Error: incompatible ZOLT version v.4000"},
        {"newer than the library", 1080, false, 0, 0, 3300, {272, 272}, 64, 0, 7,
         "Error: incompatible ZOLT version v.3300"},
        {"nine slices", 1080, false, 0, 0, 3205, std::vector<int>(9, 64), 64, 0, 2,
         "Error: incompatible NumSlices 9 > MaxSlices 8"},
        {"too wide", 1080, false, 0, 0, 3205, {272, 272}, 5000, 0, 3, "Error frame has incompatible Dimentions"},
        {"incomplete before set-up", 1080, false, 0, 0, 3205, {272, 272, 0, 272}, 64, 0, 9,
         "Can't initialize by incomplete frame"},
        {"stream height 0", 0, false, 0, 0, 3205, {272, 272}, 64, 0, 3, "Error: no picture of 0 lines"},
        {"slices of no view", 1080, false, 1, 0, 3205, {272, 272, 272}, 64, 0, 3, "in 2 views"},
        {"six planes", 1080, true, 2, 1, 3205, std::vector<int>(6, 272), 64, 0, 10,
         "Unsupported count of stream planes: 6"},
        {"set-up fails", 1080, false, 0, 0, 3205, {272, 272}, 64, mockcodec::kFailAutoInit, 4, "AutoInit Fails!!!"},
        {"four planes", 1080, true, 1, 1, 3205, {272, 272, 272, 272}, 64, 0, 0, "Planes=4x64x272"},
        {"complete", 1080, false, 0, 0, 3205, {272, 272, 272, 272}, 64, 0, 0, "Init Decompressor for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.Clear();
        dec = std::make_unique<CVideoDecoder>(mockcodec::Lookup);
        hosttest::HostEnvironment::SetStream(1920, c.height, c.interlaced, c.viewsMinus1);
        mockcodec::Frame f;
        f.width = c.width;
        f.flags = c.flags;
        Make(c.slices, f);
        int r = -1;
        const std::string log = hosttest::LogOf([&] { r = Check(c.version, c.codecFlags); });
        EXPECT_EQ(r, c.expected);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        if (r != 0) {
            EXPECT_FALSE(dec->DecodeVideo(&frame, ExportFormat(), nullptr) && frame.sliceCount) << "decoded anyway";
        }
    }
}

// The picture height from the stream's and the slices' lines, and the plane format.
TEST_F(HostCheck, PictureAndPlaneGeometry)
{
    struct Case {
        const char* name;
        int height;
        bool interlaced;
        int viewsMinus1;
        uint64_t codecFlags;
        std::vector<int> slices;
        int lines;  // of the picture
        bool laced;
        int viewLines;
        bool viewLaced;
        int viewViews;
    };
    const Case cases[] = {
        {"1080i in 1088 lines", 1080, true, 0, 0, {272, 272, 272, 272}, 1080, true, 1080, true, 0},
        {"1080i in 544 lines", 1080, true, 0, 0, {272, 272}, 540, false, 540, false, 0},
        {"1080i as field planes", 1080, true, 0, 1, {272, 272, 272, 272}, 1080, true, 540, false, 1},
        {"720p", 720, false, 0, 0, {368, 368}, 720, false, 720, false, 0},
        {"1080p in two views", 1080, false, 1, 0, std::vector<int>(8, 272), 1080, false, 1080, false, 1},
        {"1080i fields of two views", 1080, true, 1, 1, std::vector<int>(8, 272), 1080, true, 540, false, 3},
        {"576i in one slice", 576, true, 0, 0, {288}, 288, false, 288, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dec = std::make_unique<CVideoDecoder>(mockcodec::Lookup);
        hosttest::HostEnvironment::SetStream(1920, c.height, c.interlaced, c.viewsMinus1);
        Make(c.slices);
        ASSERT_EQ(Check(3205, c.codecFlags), 0);
        const VideoFmt g = dec->StreamGeometry(), v = dec->ViewFormat();
        EXPECT_EQ(g.height, c.lines);
        EXPECT_EQ(g.interlaced, c.laced);
        EXPECT_EQ(g.viewsMinus1, c.viewsMinus1);
        EXPECT_EQ(v.height, c.viewLines);
        EXPECT_EQ(v.interlaced, c.viewLaced);
        EXPECT_EQ(v.viewsMinus1, c.viewViews);
        EXPECT_EQ(v.width, 64);
        EXPECT_EQ(v.bits, 8);
        EXPECT_EQ(dec->PlanesMode(), c.codecFlags != 0);
    }
}

// Each slice learns its place in its plane and its neighbours there; the pools' share.
TEST_F(HostCheck, SlicesAreLinkedWithinTheirPlanes)
{
    for (const char* pools : {"0", "1"}) {
        SCOPED_TRACE(std::string("EnableMultipleCPU ") + pools);
        env.profile.values["EnableMultipleCPU"] = pools;
        record.Clear();
        dec = std::make_unique<CVideoDecoder>(mockcodec::Lookup);
        hosttest::HostEnvironment::SetStream(1920, 1080, true, 1);  // two views, fields as planes
        Make({272, 272, 272, 272, 272, 272, 272, 272});
        ASSERT_EQ(Check(3205, 1), 0);
        ASSERT_EQ(record.instances.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            const MockDecompress* d = record.instances[size_t(i)];
            SCOPED_TRACE(i);
            EXPECT_EQ(d->view_, i / 2);
            EXPECT_EQ(d->index_, i % 2);
            EXPECT_EQ(d->top_, (i % 2) * 272);
            EXPECT_EQ(d->above_, i % 2 ? record.instances[size_t(i - 1)] : nullptr);
            EXPECT_EQ(d->below_, i % 2 ? nullptr : record.instances[size_t(i + 1)]);
            // without the service the pools have no workers: the slices run their stages themselves
            EXPECT_FALSE(d->smp_);
            EXPECT_EQ(d->smpCount_, 0);
        }
    }
}

// After set-up a frame with a missing slice decodes: that slice shows its previous picture and
// is dirty, the others show the new frame.
TEST_F(HostCheck, MissingSliceKeepsItsPicture)
{
    mockcodec::Frame f;
    f.value = 10;
    Make({272, 272, 272, 272}, f);
    ASSERT_EQ(Decode(), 0);
    EXPECT_TRUE(produced);
    EXPECT_FALSE(dec->Dirty());
    EXPECT_TRUE(dec->CleanSeen());

    f.value = 20;
    f.type = mockcodec::kInter;
    Make({272, 272, 0, 272}, f);
    int r = -1;
    const std::string log = hosttest::LogOf([&] { r = Decode(); });
    ASSERT_EQ(r, 0);
    EXPECT_NE(log.find("Incomplete frame received (3 of 4) TS:" + std::to_string(stamp - 1)), std::string::npos)
        << log;
    EXPECT_TRUE(produced);
    EXPECT_TRUE(dec->Dirty());
    EXPECT_TRUE(record.instances[2]->IsDirty(false));
    const VideoComplete& p = dec->ExportMedia()->view[0];
    EXPECT_TRUE(Rows(p, 0, 544, 20, -1));
    EXPECT_TRUE(Rows(p, 544, 816, 10, 2));
    EXPECT_TRUE(Rows(p, 816, 1080, 20, 3));
}

// Skip frames in every slice produce nothing new: the picture stays, and an output frame given
// as the target receives the previous pictures again.
TEST_F(HostCheck, SkipFramesKeepThePicture)
{
    mockcodec::Frame f;
    f.value = 33;
    Make({544, 544}, f);
    ASSERT_EQ(Decode(), 0);
    f.type = mockcodec::kSkip;
    Make({544, 544}, f);
    ASSERT_EQ(Decode(), 0);
    EXPECT_FALSE(produced);
    EXPECT_TRUE(Rows(dec->ExportMedia()->view[0], 0, 1080, 33));

    VideoMedia output;
    ASSERT_EQ(Check(), 0);
    EXPECT_FALSE(dec->DecodeVideo(&frame, ExportFormat(), &output));
    EXPECT_TRUE(Rows(output.view[0], 0, 1080, 33));
    EXPECT_EQ(dec->ExportMedia(), nullptr);  // a given target is not kept
    output.MediaFree();
}

// A slice whose frame fails, or is not covered to its end, shows its previous picture, is dirty,
// and its half-written picture never becomes its previous one.
TEST_F(HostCheck, FailedSlicesShowTheirPreviousPicture)
{
    for (int flags : {mockcodec::kFailDecode, mockcodec::kNotFull}) {
        SCOPED_TRACE(flags);
        record.Clear();
        dec = std::make_unique<CVideoDecoder>(mockcodec::Lookup);
        mockcodec::Frame f;
        f.value = 10;
        Make({544, 544}, f);
        ASSERT_EQ(Decode(), 0);
        std::vector<std::vector<uint8_t>> slices = {mockcodec::MakeFrame({mockcodec::kInter, 64, 544, 1, 20, 0}),
                                                    mockcodec::MakeFrame({mockcodec::kInter, 64, 544, 1, 20, flags})};
        hosttest::Assemble(frame, slices, SAMPLING_422);
        std::string log;
        log = hosttest::LogOf([&] { ASSERT_EQ(Decode(), 0); });
        EXPECT_NE(log.find("Slice 1 decompression ERROR"), std::string::npos) << log;
        EXPECT_TRUE(produced);
        EXPECT_TRUE(dec->Dirty());
        const VideoComplete& p = dec->ExportMedia()->view[0];
        EXPECT_TRUE(Rows(p, 0, 544, 20));
        EXPECT_TRUE(Rows(p, 544, 1080, 10, 1));
        // skip frames now: slice 1 still shows the last picture it decoded
        Make({544, 544}, {mockcodec::kSkip, 64, 544, 1, 0, 0});
        ASSERT_EQ(Decode(), 0);
        EXPECT_TRUE(Rows(dec->ExportMedia()->view[0], 544, 1080, 10, 1));
    }
}

// The slice decoders: all eight from the first Init whatever the slice count, each constructed
// once in its own work area; frames of changing slice counts allocate nothing; Free ends them.
TEST_F(HostCheck, EightSliceDecodersForTheDecodersLife)
{
    hosttest::HostEnvironment::SetStream(1920, 1088, false, 0);
    Make({544, 544});
    ASSERT_EQ(Decode(), 0);
    EXPECT_TRUE(SliceThreads(8));
    EXPECT_EQ(record.constructs, 8);
    const uint8_t* picture = dec->ExportMedia()->view[0].Y;
    const std::vector<std::vector<int>> counts = {
        {272, 272, 272, 272}, {544, 544}, std::vector<int>(8, 136), {544, 272, 272}, {544, 544}};
    for (int round = 0; round < 3; ++round)
        for (const auto& heights : counts) {
            Make(heights);
            ASSERT_EQ(Decode(), 0);
            EXPECT_EQ(dec->ExportMedia()->view[0].Y, picture) << "the target was allocated again";
        }
    EXPECT_EQ(record.constructs, 8);
    EXPECT_EQ(record.creates, 8);
    EXPECT_EQ(record.decodesNotSetUp, 0);
    EXPECT_EQ(record.autoInitsOnSliceThreads, 0);
    dec->Free();
    EXPECT_TRUE(SliceThreads(0));
    // a later frame makes them again
    ASSERT_EQ(Decode(), 0);
    EXPECT_TRUE(SliceThreads(8));
}

// A slice decoder that cannot be made ends Init with 255 and takes every other one with it;
// frames are then refused with 4 (no slice decoder touched) until a reset lets the next frame
// try again.
TEST_F(HostCheck, FailedInitRefusesFramesUntilReset)
{
    record.failCreateAt = 3;
    EXPECT_EQ(hosttest::LogOf([&] { EXPECT_EQ(dec->Init(3205), 255); })
                  .find("Initialization error of 3 slice, Init terminates") != std::string::npos,
              true);
    EXPECT_TRUE(SliceThreads(0));
    hosttest::HostEnvironment::SetStream(1920, 1088, false, 0);
    Make({544, 544});
    for (int i = 0; i < 3; ++i) {
        const std::string log = hosttest::LogOf([&] { EXPECT_EQ(Check(), 4); });
        EXPECT_NE(log.find("no slice decoders"), std::string::npos) << log;
        EXPECT_FALSE(dec->DecodeVideo(&frame, ExportFormat(), nullptr));
    }
    EXPECT_EQ(record.creates, 4);  // no new attempt per frame
    dec->Reset();
    EXPECT_EQ(Decode(), 0);
    EXPECT_TRUE(SliceThreads(8));
}

// A version no library serves: Init 253 and the check 7.
TEST_F(HostCheck, UnsupportedVersionInit)
{
    const std::string log = hosttest::LogOf([&] { EXPECT_EQ(dec->Init(5105), 253); });
    EXPECT_NE(log.find("ZOLT CoDec with version v.5.105 NOT SUPPORTED"), std::string::npos) << log;
    EXPECT_TRUE(SliceThreads(0));
    EXPECT_EQ(dec->Init(3205), 0);
    EXPECT_TRUE(SliceThreads(8));
}

// An inter frame that comes with a new slice layout continues from the old picture: it is kept
// before the set-up and written into the new slices' previous pictures, the lines below it black.
TEST_F(HostCheck, PictureKeptAcrossANewSliceLayout)
{
    mockcodec::Frame f;
    f.value = 10;
    Make({272, 272, 272, 272}, f);
    ASSERT_EQ(Decode(), 0);
    f.type = mockcodec::kInter;
    f.value = 20;
    Make({544, 544}, f);
    const std::string log = hosttest::LogOf([&] { ASSERT_EQ(Check(), 0); });
    EXPECT_NE(log.find("Switch Decompressor for"), std::string::npos) << log;
    EXPECT_NE(log.find("ImgConvert-ON"), std::string::npos) << log;
    EXPECT_EQ(record.keepPicture, 2);
    const VideoSlice top = record.instances[0]->GetSlice(true), bottom = record.instances[1]->GetSlice(true);
    EXPECT_TRUE(Rows(top, 0, 272, 10, 0));
    EXPECT_TRUE(Rows(top, 272, 544, 10, 1));
    EXPECT_TRUE(Rows(bottom, 0, 272, 10, 2));
    EXPECT_TRUE(Rows(bottom, 272, 536, 10, 3));
    EXPECT_TRUE(Rows(bottom, 536, 544, 0, 128));
}

// A slice whose buffer holds fewer bytes than its size word announces is never handed to a
// decompressor: it counts as missing.
TEST_F(HostCheck, ShortBufferIsAMissingSlice)
{
    Make({544, 544});
    frame.sliceSize[1] -= 1;
    std::string log = hosttest::LogOf([&] { EXPECT_EQ(Check(), 9); });
    EXPECT_NE(log.find("Slice 1 of TS:1000 holds 12 bytes, fewer than it announces"), std::string::npos) << log;
    EXPECT_NE(log.find("Incomplete frame received (1 of 2)"), std::string::npos) << log;
    Make({544, 544});
    ASSERT_EQ(Decode(), 0);
    Make({544, 544});
    frame.sliceSize[0] = 3;
    EXPECT_EQ(Decode(), 0);
    EXPECT_TRUE(dec->Dirty());
    EXPECT_TRUE(record.instances[0]->IsDirty(false));
}

// Only a frame the last check passed is decoded.
TEST_F(HostCheck, UncheckedFramesAreNotDecoded)
{
    Make({544, 544});
    ASSERT_EQ(Decode(), 0);
    Make({272, 272, 272, 272});
    EXPECT_FALSE(dec->DecodeVideo(&frame, ExportFormat(), nullptr));  // no check
    EXPECT_EQ(record.decodesNotSetUp, 0);
    EXPECT_EQ(Decode(), 0);
    EXPECT_FALSE(dec->DecodeVideo(&frame, ExportFormat(), nullptr));  // checked once, decoded once
    EXPECT_TRUE(dec->Dirty());
}

}  // namespace
