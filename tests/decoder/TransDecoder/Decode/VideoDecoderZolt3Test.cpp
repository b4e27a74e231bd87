// ZOLT3 frames from the test writer through the codec host with the real library: the picture the
// host puts together is the writer's, sample for sample, for every slice count and with two views,
// with and without the worker pools; missing, damaged and skipped slices keep their pictures; a
// picture scaled into a bigger target equals the decoded picture scaled in one band.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/LeBytes.h"
#include "Convert/ScaleFrame.h"
#include "HostStream.h"
#include "HostTestUtil.h"
#include "decoder/Services/SmpTestUtil.h"

namespace {

using hosttest::SameRows;
using hosttest::ViewsStream;

class HostZolt3 : public smptest::PoolFixture {
protected:
    void SetUp() override { env.profile.values["EnableMultipleCPU"] = "1"; }

    // Checks and decodes the stream's last frame (slices from `slices` when given) into the
    // internal picture; the check's result.
    int Decode(const ViewsStream& s, std::vector<std::vector<uint8_t>> slices = {})
    {
        if (slices.empty())
            slices = s.Slices();
        hosttest::Assemble(frame, slices, EColorSampling(sampling), stamp++);
        const int r = dec->CheckVideoData(&frame, hosttest::Tags());
        if (r == 0) {
            VideoFmt out = dec->ViewFormat();
            out.viewsMinus1 = dec->StreamGeometry().viewsMinus1;
            produced = dec->DecodeVideo(&frame, out, nullptr);
        }
        return r;
    }
    // Every view of the picture shows the writer's picture.
    void ExpectPicture(const ViewsStream& s, int views, int lines, const std::string& where)
    {
        const VideoMedia* m = dec->ExportMedia();
        ASSERT_NE(m, nullptr) << where;
        ASSERT_EQ(m->Views(), views) << where;
        for (int v = 0; v < views; ++v)
            EXPECT_TRUE(SameRows(m->view[v], s.Frame(v).decoded, 0, lines)) << where << ", view " << v;
    }

    hosttest::HostEnvironment env;
    std::unique_ptr<CVideoDecoder> dec = std::make_unique<CVideoDecoder>();
    VideoAssembled frame;
    int sampling = zolt3w::kSampling422;
    int32_t stamp = 1;
    bool produced = false;
};

const std::vector<std::vector<int>> kCuts = {{576}, {288, 288}, {144, 144, 144, 144}, {64, 64, 64, 64, 64, 64, 64, 128}};

// I, P, R, vertical motion across the slice borders, skip: every frame as the writer decodes it,
// in 1, 2, 4 and 8 slices, serially and on the pools.
TEST_F(HostZolt3, BitExactInEverySliceCount)
{
    const char kinds[] = "IPRVPSVRP";
    for (bool pools : {false, true}) {
        if (pools)
            Up(4, 0, false);
        for (const auto& cut : kCuts) {
            const std::string name = std::to_string(cut.size()) + " slices" + (pools ? ", pools" : "");
            SCOPED_TRACE(name);
            dec = std::make_unique<CVideoDecoder>();
            hosttest::HostEnvironment::SetStream(352, 576, false, 0);
            ViewsStream s(352, cut, 1, sampling);
            ASSERT_TRUE(s.ok());
            for (const char* k = kinds; *k; ++k) {
                const std::string where = name + ", frame " + std::to_string(k - kinds) + " " + *k;
                ASSERT_TRUE(s.Next(*k)) << where;
                ASSERT_EQ(Decode(s), 0) << where;
                EXPECT_EQ(produced, *k != 'S') << where;
                bool dirty = false;
                for (const zolt3w::EncodedSlice& e : s.Frame(0).slices)
                    dirty |= e.pictureState != zolt3w::kPictureValid;
                EXPECT_EQ(dec->Dirty(), dirty) << where;
                ExpectPicture(s, 1, 576, where);
            }
            EXPECT_EQ(dec->Workers(), pools ? 4 : 0);
        }
    }
}

// Two views, each in its own slices with its own neighbours.
TEST_F(HostZolt3, BitExactInTwoViews)
{
    const std::vector<std::vector<int>> cuts = {{288}, {144, 144}, {64, 96, 64, 64}};
    for (bool pools : {false, true}) {
        if (pools)
            Up(4, 0, false);
        for (const auto& cut : cuts) {
            SCOPED_TRACE(std::to_string(cut.size()) + " slices a view" + (pools ? ", pools" : ""));
            dec = std::make_unique<CVideoDecoder>();
            ViewsStream s(176, cut, 2, sampling);
            ASSERT_TRUE(s.ok());
            hosttest::HostEnvironment::SetStream(176, s.Lines(), false, 1);
            for (char k : std::string("IPVRP")) {
                ASSERT_TRUE(s.Next(k)) << k;
                ASSERT_EQ(Decode(s), 0) << k;
                ExpectPicture(s, 2, s.Lines(), std::string("frame ") + k);
            }
            EXPECT_EQ(dec->Workers(), pools ? 4 : 0);
        }
    }
}

// A 1088-line stream of a 1080-line picture in four slices: the picture has the stream's lines.
TEST_F(HostZolt3, SlicesBelowThePictureAreCut)
{
    hosttest::HostEnvironment::SetStream(704, 1080, true, 0);
    ViewsStream s(704, {272, 272, 272, 272}, 1, sampling);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.Next('I'));
    ASSERT_EQ(Decode(s), 0);
    EXPECT_EQ(dec->StreamGeometry().height, 1080);
    EXPECT_TRUE(dec->StreamGeometry().interlaced);
    ExpectPicture(s, 1, 1080, "I frame");
}

// A 1080i stream decoded into a 2160-line target: the slices, scaled on their own threads and
// sewn at their seams, give the decoded picture scaled as one band.
TEST_F(HostZolt3, ScaledTargetEqualsOneBandScaling)
{
    for (bool pools : {false, true}) {
        SCOPED_TRACE(pools ? "pools" : "serial");
        if (pools)
            Up(4, 0, false);
        dec = std::make_unique<CVideoDecoder>();
        hosttest::HostEnvironment::SetStream(1920, 1080, true, 0);
        ViewsStream s(1920, {144, 144, 144, 144, 144, 144, 144, 80}, 1, sampling);
        ASSERT_TRUE(s.ok());
        for (char k : std::string("IPVR")) {
            SCOPED_TRACE(std::string("frame ") + k);
            ASSERT_TRUE(s.Next(k));
            hosttest::Assemble(frame, s.Slices(), EColorSampling(sampling), stamp++);
            ASSERT_EQ(dec->CheckVideoData(&frame, hosttest::Tags()), 0);
            const VideoFmt view = dec->ViewFormat();
            ASSERT_TRUE(view.interlaced);
            VideoFmt out = view;
            out.width = 3840;
            out.height = 2160;
            ASSERT_TRUE(dec->DecodeVideo(&frame, out, nullptr));
            const VideoComplete& got = dec->ExportMedia()->view[0];
            ASSERT_EQ(got.height, 2160);

            // the writer's picture, scaled by a scaler of its own in one band
            VideoFrame decoded(view), want(got.Fmt());
            ASSERT_TRUE(decoded.Realloc(true));
            ASSERT_TRUE(want.Realloc(true));
            const zolt3w::Picture& pic = s.Frame(0).decoded;
            uint8_t* planes[3] = {decoded.Y, decoded.U, decoded.V};
            const int strides[3] = {decoded.pitch, decoded.pitchC, decoded.pitchC};
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < 1080; ++y)
                    memcpy(planes[c] + size_t(y) * size_t(strides[c]), pic.Row(c, y), size_t(pic.PlaneWidth(c)));
            CScaleFrame scaler;
            ASSERT_TRUE(scaler.SetFmt(decoded, want, false));
            VideoSlice whole;
            whole.SetSlice(decoded, decoded.Dim(), VideoDim{0, 0});
            scaler.ScaleSlice(whole, want);
            scaler.ScaleBorder(whole, want);
            EXPECT_EQ(zolt3w::MaxAbsDiff(hosttest::Shown(got, 2160), hosttest::Shown(want, 2160)), 0);
            decoded.Free();
            want.Free();
        }
    }
}

// A missing slice shows its last picture, the others the new frame; then a frame damaged in one
// slice (covered short of its end) shows that slice's last picture, marked dirty.
TEST_F(HostZolt3, MissingAndDamagedSlicesKeepTheirPictures)
{
    hosttest::HostEnvironment::SetStream(352, 576, false, 0);
    ViewsStream s(352, {144, 144, 144, 144}, 1, sampling);
    ASSERT_TRUE(s.Next('I'));
    ASSERT_EQ(Decode(s), 0);
    ASSERT_TRUE(s.Next('P'));
    ASSERT_EQ(Decode(s), 0);
    const zolt3w::Picture before = s.Frame(0).decoded;

    ASSERT_TRUE(s.Next('P'));
    auto slices = s.Slices();
    slices[2].clear();
    std::string log = hosttest::LogOf([&] { ASSERT_EQ(Decode(s, slices), 0); });
    EXPECT_NE(log.find("Incomplete frame received (3 of 4) TS:" + std::to_string(stamp - 1)), std::string::npos);
    EXPECT_TRUE(produced);
    EXPECT_TRUE(dec->Dirty());
    const VideoComplete& p = dec->ExportMedia()->view[0];
    EXPECT_TRUE(SameRows(p, s.Frame(0).decoded, 0, 288));
    EXPECT_TRUE(SameRows(p, before, 288, 144));
    EXPECT_TRUE(SameRows(p, s.Frame(0).decoded, 432, 144));

    // Frames from a fresh key frame on; one slice then carries a byte its sections do not cover.
    ASSERT_TRUE(s.Next('I'));
    ASSERT_EQ(Decode(s), 0);
    const zolt3w::Picture key = s.Frame(0).decoded;
    ASSERT_TRUE(s.Next('P'));
    slices = s.Slices();
    WrLe32(slices[1].data(), RdLe32(slices[1].data()) + 1);
    slices[1].push_back(0);
    log = hosttest::LogOf([&] { ASSERT_EQ(Decode(s, slices), 0); });
    EXPECT_NE(log.find("NotFull processed"), std::string::npos) << log;
    EXPECT_NE(log.find("Slice 1 decompression ERROR"), std::string::npos) << log;
    EXPECT_TRUE(dec->Dirty());
    const VideoComplete& q = dec->ExportMedia()->view[0];
    EXPECT_TRUE(SameRows(q, s.Frame(0).decoded, 0, 144));
    EXPECT_TRUE(SameRows(q, key, 144, 144));
    EXPECT_TRUE(SameRows(q, s.Frame(0).decoded, 288, 288));
}

// Skip frames in every slice: nothing new, the picture stays; an output frame given as the
// target gets the last pictures again.
TEST_F(HostZolt3, SkipFramesKeepThePicture)
{
    hosttest::HostEnvironment::SetStream(352, 576, false, 0);
    ViewsStream s(352, {288, 288}, 1, sampling);
    ASSERT_TRUE(s.Next('I'));
    ASSERT_EQ(Decode(s), 0);
    const zolt3w::Picture shown = s.Frame(0).decoded;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.Next('S'));
        ASSERT_EQ(Decode(s), 0);
        EXPECT_FALSE(produced);
        EXPECT_TRUE(SameRows(dec->ExportMedia()->view[0], shown, 0, 576));
    }
    VideoMedia output;
    ASSERT_EQ(dec->CheckVideoData(&frame, hosttest::Tags()), 0);
    EXPECT_FALSE(dec->DecodeVideo(&frame, dec->ViewFormat(), &output));
    EXPECT_TRUE(SameRows(output.view[0], shown, 0, 576));
    output.MediaFree();
}

// Each ZOLT3 slice decoder gets a work area of the library's size, once.
TEST_F(HostZolt3, WorkAreaOfTheLibrarysSize)
{
    const std::string log = hosttest::LogOf([&] { ASSERT_EQ(dec->Init(3205), 0); });
    EXPECT_EQ(hosttest::Count(log, "Memory per Decompress-Slice 46822208"), 8) << log;
    EXPECT_NE(log.find("Init Lib v.3.205 max 8 slices"), std::string::npos);
}

}  // namespace
