// The notice of a Dolby Vision output without metadata: when it appears, where, how it moves,
// and that it is skipped (said once) while no picture can be loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/SysFiles.h"
#include "HostTestUtil.h"
#include "MockCodec.h"

namespace {

constexpr int kW = 4096, kH = 2160;
constexpr uint8_t kNoticeLuma = 235;

std::vector<std::string> loadedPaths;

// The pictures as the still-image module would give them: 256 x 64, YCbCr 4:2:2.
int LoadNotice(const char* path, VideoFrame& frame, int)
{
    loadedPaths.push_back(path);
    VideoFmt f;
    f.width = 256;
    f.height = 64;
    f.sampling = SAMPLING_422;
    f.range = RANGE_NARROW;
    if (!frame.Realloc(f, true))
        return -1;
    memset(frame.Y, kNoticeLuma, size_t(frame.pitch) * 64);
    return 0;
}

class NoMeta : public testing::Test {
protected:
    void SetUp() override
    {
        mockcodec::record.Clear();
        loadedPaths.clear();
        env.profile.values["EnableMultipleCPU"] = "0";
        env.profile.values["ResourcePath"] = "/opt/pictures";
        DecoderSetImageLoader(LoadNotice);
        DolbyOutput = 1;
        hosttest::HostEnvironment::SetStream(kW, kH, false, 0);
    }
    void TearDown() override { DecoderSetImageLoader(nullptr); }

    // Decodes one inter frame of value v (after a key frame the first time) and exports it.
    const VideoComplete& Next(int v)
    {
        mockcodec::Frame f;
        f.type = first ? mockcodec::kKey : mockcodec::kInter;
        first = false;
        f.width = kW;
        f.value = v;
        std::vector<std::vector<uint8_t>> slices;
        for (int i = 0; i < 8; ++i) {
            f.height = 272;
            slices.push_back(mockcodec::MakeFrame(f));
        }
        hosttest::Assemble(frame, slices, SAMPLING_422);
        EXPECT_EQ(dec.CheckVideoData(&frame, hosttest::Tags()), 0);
        VideoFmt out = dec.ViewFormat();
        dec.DecodeVideo(&frame, out, nullptr);
        return dec.ExportMedia()->view[0];
    }
    // Whether the notice covers the 256 x 64 rectangle at (x, y), and only there.
    static bool NoticeAt(const VideoFrame& p, int x, int y)
    {
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 256; ++i)
                if (p.Y[size_t(y + j) * p.pitch + x + i] != kNoticeLuma)
                    return false;
        return p.Y[size_t(y) * p.pitch + x - 1] != kNoticeLuma && p.Y[size_t(y - 1) * p.pitch + x] != kNoticeLuma;
    }
    static int NoticeSamples(const VideoFrame& p)
    {
        int n = 0;
        for (int y = 0; y < p.height; y += 4)
            for (int x = 0; x < p.width; x += 4)
                n += p.Y[size_t(y) * p.pitch + x] == kNoticeLuma;
        return n;
    }

    hosttest::HostEnvironment env;
    CVideoDecoder dec{mockcodec::Lookup};
    VideoAssembled frame;
    bool first = true;
};

// At 25 frames a second without metadata: from the 13th frame centred at two thirds of the
// height; after the 100th it moves a tenth of the picture a second.
TEST_F(NoMeta, AppearsThenMoves)
{
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(NoticeSamples(Next(k)), 0) << "frame " << k;
    for (int k = 13; k <= 100; ++k)
        ASSERT_TRUE(NoticeAt(Next(k), kW / 2 - 128, 2 * kH / 3)) << "frame " << k;
    // x + 4096 * 0.1 / 25 = 1936.4, y + 2160 * 0.1 / 25 = 1448.6
    EXPECT_TRUE(NoticeAt(Next(101), 1936, 1448));
    EXPECT_TRUE(NoticeAt(Next(102), 1952, 1457));
    ASSERT_EQ(loadedPaths.size(), 2u);
    EXPECT_EQ(loadedPaths[0], "/opt/pictures/nometadata.bmp");
    EXPECT_EQ(loadedPaths[1], "/opt/pictures/absolute.bmp");
}

// With "ForceNoMeta" 0 it is not drawn once it would move; metadata that arrives takes it away.
TEST_F(NoMeta, ForceOffAndMetadataPresent)
{
    ForceNoMeta = 0;
    for (int k = 1; k < 100; ++k)
        Next(k);
    EXPECT_TRUE(NoticeAt(Next(100), kW / 2 - 128, 2 * kH / 3));
    EXPECT_EQ(NoticeSamples(Next(101)), 0);
    ForceNoMeta = 1;
    DolbyInfo_Present = 1;
    EXPECT_EQ(NoticeSamples(Next(102)), 0);
    EXPECT_EQ(DolbyNoMetaFrames, 0);
}

// The overlay on its own: the size for a 4096 x 2160 output, and motion that stays inside the
// picture and turns on both axes, at any rate (none given included).
TEST_F(NoMeta, MotionStaysInsideThePicture)
{
    CNoMetaOverlay o;
    VideoDim at;
    o.Load();
    EXPECT_FALSE(o.Place(kW, kH, 500, 25000, true, &at)) << "placed before it was built";
    VideoFmt out;
    out.width = kW;
    out.height = kH;
    out.sampling = SAMPLING_422;
    o.Build(out, out, 1);
    ASSERT_NE(o.Overlay(), nullptr);
    EXPECT_EQ(o.Overlay()->Dim(), (VideoDim{256, 64}));
    for (int rate : {25000, 59940, 0}) {
        SCOPED_TRACE(rate);
        const int r = std::max(1, (rate + 999) / 1000);
        EXPECT_FALSE(o.Place(kW, kH, (rate + 999) / 2000, rate, true, &at));
        ASSERT_TRUE(o.Place(kW, kH, 4 * r, rate, true, &at));
        bool left = false, right = false, up = false, down = false;
        VideoDim prev = at;
        for (int k = 4 * r + 1; k < 44 * r; ++k) {
            ASSERT_TRUE(o.Place(kW, kH, k, rate, true, &at)) << k;
            ASSERT_TRUE(at.width >= 0 && at.width + 256 <= kW && at.height >= 0 && at.height + 64 <= kH)
                << k << ": " << at.width << "," << at.height;
            right |= at.width > prev.width;
            left |= at.width < prev.width;
            down |= at.height > prev.height;
            up |= at.height < prev.height;
            prev = at;
        }
        EXPECT_TRUE(left && right && up && down);
    }
}

// Without a still-image loader the pictures are missing: said once, and nothing is drawn.
TEST_F(NoMeta, MissingPicturesAreSaidOnce)
{
    DecoderSetImageLoader(nullptr);
    CVideoDecoder fresh{mockcodec::Lookup};
    std::string log = hosttest::LogOf([&] {
        for (int k = 1; k <= 30; ++k) {
            mockcodec::Frame f;
            f.width = 64;
            f.height = 272;
            f.value = k;
            hosttest::Assemble(frame, {mockcodec::MakeFrame(f), mockcodec::MakeFrame(f)}, SAMPLING_422);
            hosttest::HostEnvironment::SetStream(64, 544, false, 0);
            ASSERT_EQ(fresh.CheckVideoData(&frame, hosttest::Tags()), 0);
            fresh.DecodeVideo(&frame, fresh.ViewFormat(), nullptr);
            EXPECT_EQ(NoticeSamples(fresh.ExportMedia()->view[0]), 0);
        }
        fresh.Init(3205);
    });
    EXPECT_EQ(hosttest::Count(log, "No-metadata picture /opt/pictures/nometadata.bmp not loaded: no still-image "
                                   "loader in this build"),
              1)
        << log;
    EXPECT_EQ(hosttest::Count(log, "absolute.bmp not loaded"), 1);
}

}  // namespace
