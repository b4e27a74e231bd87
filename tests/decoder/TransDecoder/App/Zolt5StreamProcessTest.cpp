// ZOLT5 end to end: writer-made 4:2:2 frames of 10 and 12 bits (I frames, or groups of an I frame
// and P frames) sent by the test sender over loopback UDP to the real orvel-decoder. Into the
// pixel-keeping output (test builds) every kept frame must be one of the writer's model pictures
// packed by the comparison packer, byte for byte; on the null output a stream that changes codec
// generation (ZOLT3, ZOLT5, ZOLT3) decodes in every part, and so does a stream of I and P frames.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "PackTool.h"
#include "StreamSender.h"
#include "WriterFrames.h"
#include "Zolt5Frames.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"
#include "decoder/TransDecoder/App/KeptFrames.h"
#include "support/TestUtil.h"

namespace {

using testutil::DecoderProcess;
using testutil::LastCounts;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int kRate = 25000;

// The stream's format as a first ZOLT5 stream leaves it in the settings (a ZOLT5 stream counts as
// 10 bits), so the output opens in it; outBits the output depth.
std::string Profile(int width, int height, int streamBits, int outBits)
{
    char xml[1024];
    snprintf(xml, sizeof xml,
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<root>\n <DA_4Z_OROZUZA ResW=\"%d\" "
             "ResH=\"%d\" StreamRate=\"%d\" StreamLaced=\"0\" StreamStereo=\"0\" StreamBits=\"%d\" ColorSpace=\"1\" "
             "StreamMode=\"0\" StreamSpace=\"1\" StreamRange=\"1\" StreamEotf=\"0\" OrgW=\"%d\" OrgH=\"%d\" "
             "OrgSpace=\"1\" OrgMode=\"0\" videooutbits=\"%d\" OutputDriver=\"fake\" "
             "EnableLatencyControl=\"0\" StandbyDelayTimeSec=\"2\"/>\n</root>\n",
             width, height, kRate, streamBits, width, height, outBits);
    return xml;
}

// Options of a stream of writer frames to a loopback port.
streamsender::SenderOptions StreamTo(int port, uint8_t streamId, int width, int height, int slices)
{
    streamsender::SenderOptions o;
    o.port = uint16_t(port);
    o.streamId = streamId;
    o.format.width = width;
    o.format.height = height;
    o.format.rate = kRate;
    o.slices = slices;
    o.settingsEvery = 10;
    // 0.4 s of buffer: what 2160p sends in that time stays well inside the receive queue's 65526
    // packets
    o.buffer.bufferTime = 40;
    return o;
}

// Sends frames in real time; frames.Frame(n) gives the codec packets of frame n.
template <class Frames>
long SendFor(const streamsender::SenderOptions& options, const Frames& frames, double seconds)
{
    streamsender::SenderOptions o = options;
    const uint64_t kbps = frames.FrameBytes(0) * 8 * uint64_t(kRate) / 1000000 + 1;
    o.buffer.bitrate = uint16_t(std::min<uint64_t>(65535, kbps));
    // packets spread over the frame period: a 2160p frame sent at once would overrun the socket
    o.rateKbps = uint32_t(kbps * 5 / 4);
    streamsender::CStreamSender sender(o);
    if (!sender.Open()) {
        ADD_FAILURE() << "sender did not open";
        return 0;
    }
    const long n = long(seconds * kRate / 1000);
    const auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < n; ++f) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(double(f) * 1e9 / kRate)));
        sender.SendFrame(&frames.Frame(uint64_t(f)));
    }
    sender.Close();
    return n;
}

// A 12-bit model picture in ffmpeg's planar layout (16-bit little-endian samples).
std::string Planes(const zolt5w::Picture& p)
{
    std::string raw;
    for (int c = 0; c < 3; ++c)
        for (uint16_t v : p.planes[c]) {
            raw.push_back(char(v & 0xFF));
            raw.push_back(char(v >> 8));
        }
    return raw;
}

struct KeepCase {
    const char* name;
    int width, height, slices, bits, scale;
    size_t packetBytes;
    const char* pack;
    bool grouped;  // slices large enough for grouped packet numbers
    int gop = 1;   // more than 1: one I frame then P frames, repeated
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class Zolt5Keep : public ::testing::TestWithParam<KeepCase> {};

TEST_P(Zolt5Keep, KeptFramesAreTheWritersPicturesPacked)
{
#ifndef ORVEL_TEST_SEAMS
    GTEST_SKIP() << "the pixel-keeping output is built into test builds only";
#endif
    const KeepCase& c = GetParam();
    if (kSanitized && c.width > 1920)
        GTEST_SKIP() << "2160p in real time needs an optimised build";
    constexpr int kKept = 6;
    streamsender::Zolt5FrameOptions fo;
    fo.width = c.width;
    fo.height = c.height;
    fo.slices = c.slices;
    fo.sampling = 1;
    fo.bits = c.bits;
    fo.scale = c.scale;
    fo.pictures = 2;
    fo.gop = c.gop;
    fo.packetBytes = c.packetBytes;
    streamsender::CZolt5Frames frames;
    std::string why;
    ASSERT_TRUE(frames.Init(fo, &why)) << why;
    ASSERT_EQ(frames.Grouped(), c.grouped);
    const size_t pictures = frames.Count();

    testutil::TempDir dir;
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)},
                     {{"ORVEL_TEST_KEEP_DIR", dir.path()}, {"ORVEL_TEST_KEEP_PACK", c.pack},
                      {"ORVEL_TEST_KEEP_COUNT", std::to_string(kKept)}},
                     {{"decoder.xml", Profile(c.width, c.height, 10, c.bits)}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    streamsender::SenderOptions o = StreamTo(port, 1, c.width, c.height, c.slices);
    o.codecVersion = 5105;
    o.format.bits = c.bits;
    SendFor(o, frames, kSanitized ? 8 : 4);
    // what was buffered (a second) has played
    EXPECT_TRUE(p.WaitForCount("Kept frame", kKept, 8000)) << p.Out();
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(15000), 0);
    const std::string out = p.Out();
    ASSERT_NE(out.find("Keeping " + std::string(c.pack) + " frames"), std::string::npos) << out;
    EXPECT_NE(out.find("Init Lib v.5.105"), std::string::npos) << out;
    EXPECT_EQ(out.find("decompression ERROR"), std::string::npos) << out;

    // the models (12 bits) as the comparison packer packs them, with the line writers the decoder runs
    VideoFmt fmt = streamsender::SenderOptions::DefaultFormat();
    ASSERT_TRUE(packtool::PlanarFormat("yuv422p12le", &fmt));
    fmt.width = c.width;
    fmt.height = c.height;
    std::vector<std::string> expected(pictures);
    for (size_t i = 0; i < pictures; ++i)
        ASSERT_TRUE(testutil::PackedRows(Planes(frames.Decoded(i)), fmt, c.pack, &expected[i]));
    ASSERT_NE(expected[0], expected[1]);
    if (c.gop == 1) {
        // slices lost on a loaded machine keep their previous picture: checked band by band
        testutil::ExpectKeptFramesArePictures(dir, kKept, expected, out, frames.BandLines(), c.height);
        return;
    }
    // a group's pictures differ (the picture moves), and its P pictures are shown; a lost P slice
    // would spoil its band up to the next I frame, so these are whole pictures
    for (size_t i = 1; i < pictures; ++i)
        ASSERT_NE(expected[i - 1], expected[i]) << i;
    std::vector<bool> shown;
    testutil::ExpectKeptFramesArePictures(dir, kKept, expected, out, {}, 0, &shown);
    int predicted = 0;
    for (size_t i = 0; i < pictures; ++i)
        predicted += shown[i] && frames.Predicted(i);
    EXPECT_GE(predicted, 1) << "no P picture among the kept frames";
}

// 10 bits into the 10-bit packing, 12 bits into the 12-bit one; the 2160p slices (544 lines, about
// 300 KB) pass 255 packets and travel in grouped numbers. The groups: one I frame then three P
// frames of a pan (whole and half samples, residual, last/reference/field/bi regions), the 12-bit
// one in packets of 300 bytes, so in grouped numbers too.
INSTANTIATE_TEST_SUITE_P(Packings, Zolt5Keep,
                         ::testing::Values(KeepCase{"p1080_10bit_V210", 1920, 1080, 4, 10, 4, 1400, "V210", false},
                                           KeepCase{"p2160_12bit_R12L", 3840, 2160, 4, 12, 8, 1400, "R12L", true},
                                           KeepCase{"p1080_10bit_IPPP_V210", 1920, 1080, 4, 10, 4, 1400, "V210", false,
                                                    4},
                                           KeepCase{"p1080_12bit_IPPP_R12L", 1920, 1080, 4, 12, 8, 300, "R12L", true,
                                                    4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames decoded over the whole output: the status lines count from each pipeline start, so a
// count lower than the one before starts again from 0.
long TotalDecoded(const std::string& out)
{
    long total = 0, last = 0;
    size_t at = 0;
    while ((at = out.find("FRAMES: ", at)) != std::string::npos) {
        const size_t end = out.find('\n', at);
        const long now = LastCounts(out.substr(at, end == std::string::npos ? std::string::npos : end - at)).decoded;
        total += now >= last ? now - last : now;
        last = now;
        at += 8;
    }
    return total;
}

// One sender after another from the same address and port, each a stream of its own identifier as
// an encoder that changes codec starts one: ZOLT3, ZOLT5 at 10 bits, ZOLT5 at 12 bits (the same
// stream format: a ZOLT5 stream counts as 10 bits), ZOLT3 again. The decoder switches its codec
// library between the generations and decodes every part on the null output.
TEST(Zolt5Switch, GenerationsInTurnDecodeOnTheNullOutput)
{
    constexpr int kWidth = 1920, kHeight = 1080, kSlices = 4;
    streamsender::CWriterFrames zolt3;
    std::string why;
    ASSERT_TRUE(zolt3.Init(kWidth, kHeight, kSlices, 1, 6, 2, 1400, &why)) << why;
    streamsender::Zolt5FrameOptions fo;
    fo.slices = kSlices;
    streamsender::CZolt5Frames zolt5[2];
    fo.bits = 10;
    ASSERT_TRUE(zolt5[0].Init(fo, &why)) << why;
    fo.bits = 12;
    ASSERT_TRUE(zolt5[1].Init(fo, &why)) << why;

    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    const int source = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)}, {},
                     {{"decoder.xml", Profile(kWidth, kHeight, 8, 8)}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    const double seconds = kSanitized ? 8 : 4;
    uint32_t started = 1000;
    // each part (bits 0: ZOLT3): a restarted encoder toggles bit 0 of the stream identifier and
    // starts later; the part's frames are decoded, after the set-up of its library where named
    auto part = [&](uint8_t id, int bits, const char* library) {
        streamsender::SenderOptions o = StreamTo(port, id, kWidth, kHeight, kSlices);
        o.sourcePort = uint16_t(source);
        o.startTime = started += 100;
        const std::string before = p.Out();
        if (bits) {
            o.codecVersion = 5105;
            o.format.bits = bits;
            SendFor(o, zolt5[bits == 12], seconds);
        } else {
            SendFor(o, zolt3, seconds);
        }
        // the buffered part plays and a status line reports it
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const std::string out = p.Out();
        const std::string log = out.substr(before.size());
        if (library) {
            EXPECT_NE(log.find(library), std::string::npos) << library << "\n" << log;
        }
        EXPECT_GT(TotalDecoded(out), TotalDecoded(before) + 10) << bits << " bits\n" << log;
    };
    part(2, 0, "Init Lib v.3.205");
    part(3, 10, "Init Lib v.5.105");
    part(2, 12, nullptr);
    part(3, 0, "Init Lib v.3.205");
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(15000), 0);
    const std::string out = p.Out();
    EXPECT_EQ(DecoderProcess::Count(out, "Switch CoDec Lib"), 2) << out;
    EXPECT_EQ(out.find("decompression ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("NON ZOLT data frame"), std::string::npos) << out;
}

// A stream of groups (one I frame, seven P frames) on the null output: decoded throughout, no
// slice refused.
TEST(Zolt5Predicted, GroupsDecodeOnTheNullOutput)
{
    constexpr int kWidth = 1920, kHeight = 1080, kSlices = 4;
    streamsender::Zolt5FrameOptions fo;
    fo.slices = kSlices;
    fo.bits = 12;
    fo.gop = 8;
    streamsender::CZolt5Frames frames;
    std::string why;
    ASSERT_TRUE(frames.Init(fo, &why)) << why;
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)}, {},
                     {{"decoder.xml", Profile(kWidth, kHeight, 10, 10)}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    streamsender::SenderOptions o = StreamTo(port, 1, kWidth, kHeight, kSlices);
    o.codecVersion = 5105;
    o.format.bits = 12;
    SendFor(o, frames, kSanitized ? 8 : 4);
    // the buffered frames play and a status line reports them
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(15000), 0);
    const std::string out = p.Out();
    EXPECT_NE(out.find("Init Lib v.5.105"), std::string::npos) << out;
    EXPECT_GT(TotalDecoded(out), 10) << out;
    EXPECT_EQ(out.find("decompression ERROR"), std::string::npos) << out;
}

}  // namespace
