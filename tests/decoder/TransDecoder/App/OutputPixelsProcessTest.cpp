// What an output shows, end to end: a stream file of writer-made ZOLT3 frames played by the real
// orvel-decoder into the pixel-keeping output (test builds only), whose kept frames must be the
// writer's decoded pictures packed by the comparison packer, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "StreamSender.h"
#include "WriterFrames.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"
#include "decoder/TransDecoder/App/KeptFrames.h"
#include "support/TestUtil.h"

namespace {

using testutil::DecoderProcess;

struct Case {
    const char* name;
    int width, height, rate;
    bool interlaced;
    int slices;
    const char* pack;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Profile(const Case& c)
{
    return testutil::StreamProfile(c.width, c.height, c.rate, c.interlaced,
                                   "OutputDriver=\"fake\" EnableLatencyControl=\"0\"");
}

// A writer picture (8-bit 4:2:2) in ffmpeg's planar layout.
std::string Planes(const zolt3w::Picture& p)
{
    std::string raw;
    for (int c = 0; c < 3; ++c)
        raw.append(reinterpret_cast<const char*>(p.planes[c].data()), p.planes[c].size());
    return raw;
}

class OutputPixels : public ::testing::TestWithParam<Case> {};

TEST_P(OutputPixels, KeptFramesAreTheWritersPicturesPacked)
{
#ifndef ORVEL_TEST_SEAMS
    GTEST_SKIP() << "the pixel-keeping output is built into test builds only";
#endif
    const Case& c = GetParam();
    // Two seconds of stream: a loaded machine that drops frames still shows both pictures.
    constexpr int kPictures = 2, kFrames = 50, kKept = 6;
    streamsender::CWriterFrames frames;
    std::string why;
    ASSERT_TRUE(frames.Init(c.width, c.height, c.slices, 1, 6, kPictures, 1400, &why)) << why;

    testutil::TempDir dir;
    streamsender::SenderOptions o;
    o.transport = streamsender::Transport::File;
    o.file = dir.file("clip.zolt3");
    o.format.width = c.width;
    o.format.height = c.height;
    o.format.rate = c.rate;
    o.format.interlaced = c.interlaced;
    o.slices = c.slices;
    o.buffer.bitrate = uint16_t(std::min<uint64_t>(60000, frames.FrameBytes(0) * 8 * uint64_t(c.rate) / 1000000));
    {
        streamsender::CStreamSender sender(o);
        ASSERT_TRUE(sender.Open());
        for (int f = 0; f < kFrames; ++f)
            sender.SendFrame(&frames.Frame(uint64_t(f)));
        sender.Close();
    }

    DecoderProcess p({"-xml", "decoder.xml", "-file", o.file},
                     {{"ORVEL_TEST_KEEP_DIR", dir.path()}, {"ORVEL_TEST_KEEP_PACK", c.pack},
                      {"ORVEL_TEST_KEEP_COUNT", std::to_string(kKept)}},
                     {{"decoder.xml", Profile(c)}});
    ASSERT_EQ(p.Wait(60000), 0) << p.Out();
    const std::string out = p.Out();
    ASSERT_NE(out.find("Keeping " + std::string(c.pack) + " frames"), std::string::npos) << out;

    // the writer's pictures as the comparison packer packs them, with the line writers the decoder runs
    VideoFmt fmt = streamsender::SenderOptions::DefaultFormat();
    fmt.width = c.width;
    fmt.height = c.height;
    fmt.interlaced = c.interlaced;
    std::vector<std::string> expected(kPictures);
    for (int i = 0; i < kPictures; ++i)
        ASSERT_TRUE(testutil::PackedRows(Planes(frames.Decoded(uint64_t(i))), fmt, c.pack, &expected[size_t(i)]));
    ASSERT_NE(expected[0], expected[1]);
    testutil::ExpectKeptFramesArePictures(dir, kKept, expected, out);
}

INSTANTIATE_TEST_SUITE_P(Packings, OutputPixels,
                         ::testing::Values(Case{"i1080_V210", 1920, 1080, 25000, true, 4, "V210"},
                                           Case{"p2160_R12L", 3840, 2160, 25000, false, 8, "R12L"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
