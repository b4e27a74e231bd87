// The virtual-audio output end to end with real programs: orvel-decoder on its AHAL output, fed by
// the test sender, and the audio host running the virtual audio device, whose input is written to
// a WAV file. The stream's sound arrives on its channel at its time, a test tone reaches the
// device, and a host that goes away and comes back loses only the gap.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AudioLinkPaths.h"
#include "Drivers/AHalAudio.h"
#include "Drivers/AHalVideo.h"
#include "Drivers/OutputDrivers.h"
#include "LinkClient.h"
#include "LoopbackPort.h"
#include "StreamSender.h"
#include "WriterFrames.h"
#include "decoder/Common/MediaTestUtil.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"
#include "support/NeedRealTime.h"
#include "decoder/TransDecoder/Audio/AudioTestUtil.h"
#include "platform/AudioServer/HostRun.h"

namespace {

using streamsender::Bytes;
using testutil::DecoderProcess;

constexpr int kRate = 48000;
constexpr int kPeriod = kRate / 2;     // a burst every 500 ms of stream time
constexpr int kBurst = kRate / 10;     // 100 ms long
constexpr int kTolerance = kRate / 500;  // 2 ms
constexpr int32_t kBurstPeak = 1 << 30;  // half scale as the device's 32-bit samples

// The stream's sound: channel 1 a 1 kHz burst at half scale for the first 100 ms of every 500 ms
// of stream time, channel 2 silent.
int16_t Signal(uint64_t frame, int channel)
{
    const uint64_t in = frame % kPeriod;
    if (channel != 0 || in >= kBurst)
        return 0;
    return int16_t(std::lround(16384 * std::sin(2 * M_PI * 1000 * double(in) / kRate)));
}

std::string Profile()
{
    return testutil::StreamProfile(1920, 1080, 25000, false, "StandbyDelayTimeSec=\"2\" OutputDriver=\"AHAL\"");
}

// Audio packets of the stream: payload type, stream time in frames, payload.
struct AudioPacket {
    uint8_t type;
    uint64_t frame;
    Bytes payload;
};

std::vector<AudioPacket> PcmPackets(double seconds)
{
    std::vector<AudioPacket> out;
    for (uint64_t f = 0; f < uint64_t(seconds * kRate); f += 480) {
        AudioPacket p{0xB4, f, Bytes{0x01}};  // two channels, 10 ms
        for (uint64_t i = f; i < f + 480; ++i)
            for (int c = 0; c < 2; ++c) {
                const uint16_t v = uint16_t(Signal(i, c));
                p.payload.push_back(uint8_t(v));
                p.payload.push_back(uint8_t(v >> 8));
            }
        out.push_back(std::move(p));
    }
    return out;
}

// The same signal through ffmpeg's AAC encoder, one ADTS frame (1024 frames) a packet.
std::vector<AudioPacket> AacPackets(double seconds, const testutil::TempDir& dir)
{
    std::string raw;
    for (uint64_t f = 0; f < uint64_t(seconds * kRate); ++f)
        for (int c = 0; c < 2; ++c) {
            const uint16_t v = uint16_t(Signal(f, c));
            raw.push_back(char(v & 0xFF));
            raw.push_back(char(v >> 8));
        }
    testutil::WriteFile(dir.file("in.raw"), raw);
    testutil::RunTool("ffmpeg -nostdin -loglevel error -y -f s16le -ar 48000 -ac 2 -i '" + dir.file("in.raw") +
                      "' -c:a aac -b:a 256k -f adts '" + dir.file("in.aac") + "' 2>&1");
    const std::string aac = testutil::ReadFile(dir.file("in.aac"));
    std::vector<AudioPacket> out;
    for (size_t at = 0; at + 7 <= aac.size();) {
        const auto* h = reinterpret_cast<const uint8_t*>(aac.data() + at);
        const size_t length = size_t((h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5);
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0 || length < 7 || at + length > aac.size())
            break;
        out.push_back({0xB1, uint64_t(out.size()) * 1024, Bytes(h, h + length)});
        at += length;
    }
    return out;
}

// Sends 25 fps writer-made frames in real time with the audio packets of each frame's span.
bool SendStream(int port, int audioCodec, const std::vector<AudioPacket>& audio, double seconds)
{
    streamsender::SenderOptions o;
    o.port = uint16_t(port);
    o.format.rate = 25000;
    o.audioCodec = audioCodec;
    streamsender::CWriterFrames frames;
    std::string why;
    if (!frames.Init(1920, 1080, 2, 1, -1, 4, o.packetSize, &why)) {
        ADD_FAILURE() << why;
        return false;
    }
    o.buffer.bitrate = uint16_t(uint64_t(frames.FrameBytes(0)) * 8 * 25 / 1000);
    o.rateKbps = 0;
    streamsender::CStreamSender sender(o);
    if (!sender.Open())
        return false;
    const auto start = std::chrono::steady_clock::now();
    size_t next = 0;
    for (long f = 0; f < long(seconds * 25); ++f) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(f * 40));
        const uint64_t end = uint64_t(f + 1) * kRate / 25;
        for (; next < audio.size() && audio[next].frame < end; ++next)
            sender.SendPayload(audio[next].type, audio[next].payload,
                               o.firstStamp + uint32_t(audio[next].frame * 1000 / kRate));
        sender.SendFrame(&frames.Frame(uint64_t(f)));
    }
    sender.Close();
    return true;
}

// One run of the host: the device's input in a WAV file and the run's summary.
struct HostRun {
    std::string wav;
    std::string json;
    std::vector<int32_t> frames;  // 16 channels
    size_t Frames() const { return frames.size() / 16; }
    // Host time in ns of a frame of the WAV file (the first frame's time plus the frames before).
    double Ns(size_t frame) const { return double(hosttest::RunField(json, "first_ns")) + double(frame) * 1e9 / kRate; }
};

std::future<HostRun> StartHost(const hosttest::Host& host, const std::string& name, double seconds)
{
    return std::async(std::launch::async, [&host, name, seconds] {
        HostRun r;
        r.wav = host.dir.file(name);
        // The input starts at volume 0 on a fresh load: raised to full first.
        r.json = host.Run("run --set 5/lcsv=1 --timebase 125/3 --seconds " + std::to_string(seconds) + " --wav '" +
                          r.wav + "'");
        r.frames = hosttest::WavFrames(r.wav);
        return r;
    });
}

// Frames of the WAV file where a whole burst starts on channel 1: the first sample above half its
// peak in a rise that came after 50 ms of quiet, in a burst that lasts its 100 ms (a burst that the
// link joined midway is shorter).
std::vector<size_t> Onsets(const HostRun& r)
{
    std::vector<size_t> out;
    size_t quiet = 0, start = 0, lastLoud = 0;
    bool rising = false, inBurst = false;
    auto close = [&] {
        if (inBurst && lastLoud - start >= size_t(kBurst * 95 / 100))
            out.push_back(start);
        inBurst = false;
    };
    for (size_t f = 0; f < r.Frames(); ++f) {
        const int64_t v = std::llabs(int64_t(r.frames[f * 16]));
        if (v < kBurstPeak / 16) {
            if (++quiet == size_t(kRate / 20))
                close();
            continue;
        }
        rising |= quiet >= size_t(kRate / 20);
        quiet = 0;
        lastLoud = f;
        if (rising && v > kBurstPeak / 2) {
            start = f;
            inBurst = true;
            rising = false;
        }
    }
    return out;
}

std::string Lines(const std::string& log, const char* text)
{
    std::string out;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        const size_t begin = log.rfind('\n', at) + 1;
        out += log.substr(begin, log.find('\n', at) - begin + 1);
    }
    return out;
}

void StopDecoder(DecoderProcess& p)
{
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(15000), 0) << p.Out();
}

class AHalStream : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Codecs, AHalStream, ::testing::Values(int(CODEC_PCM), int(CODEC_AAC)),
                         [](const auto& info) { return std::string(TextECodec(info.param)); });

}  // namespace

// The bursts reach the device's first channel, spaced by their stream times within 2 ms (beyond
// cycles the host itself missed), at their level; every other channel stays silent.
TEST_P(AHalStream, SoundReachesTheDeviceOnItsChannelAtItsTime)
{
    NEED_REAL_TIME();
    if (!testutil::HaveTool("sox") || !testutil::HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox or ffmpeg missing";
    const bool aac = GetParam() == CODEC_AAC;
    hosttest::Host host;
    const double seconds = 8;
    const std::vector<AudioPacket> audio = aac ? AacPackets(seconds, host.dir) : PcmPackets(seconds);
    ASSERT_GT(audio.size(), 100u);

    auto run = StartHost(host, "in.wav", 20);
    ASSERT_TRUE(testutil::Eventually(
        [&] { return testutil::ReadFile(host.dir.file("voltdrv.txt")).find("StartIO") != std::string::npos; }));
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)},
                     {{"ORVEL_AUDIO_LINK_DIR", host.dir.path()}, {"ORVEL_MACH_TIMEBASE", "125/3"}},
                     {{"decoder.xml", Profile()}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    EXPECT_NE(p.Out().find("AHAL Audio Device selected"), std::string::npos);
    ASSERT_TRUE(p.WaitFor("Sound setup from DRV  16x48000Hz", 30000)) << p.Out();
    ASSERT_TRUE(SendStream(port, GetParam(), audio, seconds));
    const HostRun r = run.get();
    const std::string log = p.Out();
    StopDecoder(p);
    ASSERT_NE(r.json.find("\"status\":\"ok\""), std::string::npos) << r.json;

    const std::vector<size_t> on = Onsets(r);
    ASSERT_GE(on.size(), 10u) << "of 16 bursts\n" << log;
    const double slack = kTolerance;  // a frame of the WAV file is a frame of host time
    for (size_t k = 1; k < on.size(); ++k)
        EXPECT_NEAR(double(on[k] - on[0]), double(std::lround(double(on[k] - on[0]) / kPeriod) * kPeriod), slack)
            << "burst " << k << "\n" << Lines(log, "PlaySync") << Lines(log, "behind the host clock") << r.json;
    const size_t start = on[1] + kBurst / 10, span = kBurst * 8 / 10;
    EXPECT_NEAR(std::stod(hosttest::RmsDb(r.wav, 1, start, span)), 20 * std::log10(0.5 / std::sqrt(2.0)),
                aac ? 0.5 : 0.05);
    const std::string right = hosttest::RmsDb(r.wav, 2, on[0], on.back() - on[0]);
    EXPECT_TRUE(right == "-inf" || std::stod(right) < -60) << right;
    for (size_t f = on[0]; f < on.back(); f += 7)
        for (int ch = 2; ch < 16; ++ch)
            ASSERT_EQ(0, r.frames[f * 16 + ch]) << "frame " << f << " channel " << ch + 1;
}

// The decoder starts without a device and runs on; the host comes, ends (its sockets go with its
// process) and comes back: each time the link is made again, and the second run's bursts keep the
// first run's phase on the host clock: only the gap is lost.
TEST(AHalHost, HostGoingAndComingBackLosesOnlyTheGap)
{
    NEED_REAL_TIME();
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    hosttest::Host host;
    // A socket file that nobody serves yet stands for the device being installed but not loaded.
    close(linktest::Listen(host.dir.file(kAudioLinkFeedName)));
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)},
                     {{"ORVEL_AUDIO_LINK_DIR", host.dir.path()}, {"ORVEL_MACH_TIMEBASE", "125/3"}},
                     {{"decoder.xml", Profile()}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    EXPECT_NE(p.Out().find("AHAL Audio Device selected"), std::string::npos) << p.Out();

    const double seconds = 20;
    auto stream = std::async(std::launch::async, [&] { return SendStream(port, CODEC_PCM, PcmPackets(seconds), seconds); });
    // The first run also covers the decoder's start (link, buffering), which a loaded machine
    // stretches: it is longer, and one whole burst of it is enough to fix the phase.
    HostRun first = StartHost(host, "first.wav", 6).get();
    HostRun second = StartHost(host, "second.wav", 4).get();
    EXPECT_TRUE(stream.get());
    const std::string log = p.Out();
    StopDecoder(p);
    EXPECT_GE(DecoderProcess::Count(log, "New connection established"), 2) << log;

    const std::vector<size_t> a = Onsets(first), b = Onsets(second);
    ASSERT_GE(a.size(), 1u) << log << first.json;
    ASSERT_GE(b.size(), 3u) << log << second.json;
    // A host that missed cycles on a loaded machine places later frames early by what it dropped.
    const double dropped = double(hosttest::RunField(first.json, "dropout_frames") +
                                  hosttest::RunField(second.json, "dropout_frames"));
    const double slackNs = (kTolerance + dropped) * 1e9 / kRate;
    const double periodNs = double(kPeriod) * 1e9 / kRate;
    for (size_t on : b) {
        const double d = second.Ns(on) - first.Ns(a[0]);
        EXPECT_NEAR(d, std::round(d / periodNs) * periodNs, slackNs) << Lines(log, "PlaySync") << first.json
                                                                      << second.json;
    }
}

// A test tone of the output engine reaches the device: 1 kHz on the chosen channel at its level
// (22826 x 10^(-7/20) = 10196 of 32768), in-process, on the engine's own "AudioOut" thread.
TEST(AHalHost, TestToneReachesTheDevice)
{
    if (!testutil::HaveTool("sox"))
        GTEST_SKIP() << "sox missing";
    hosttest::Host host;
    setenv(kAudioLinkDirVariable, host.dir.path().c_str(), 1);
    auto run = StartHost(host, "tone.wav", 8);
    ASSERT_TRUE(testutil::Eventually(
        [&] { return testutil::ReadFile(host.dir.file("voltdrv.txt")).find("StartIO") != std::string::npos; }));
    ASSERT_TRUE(testutil::Eventually([&] { return AHalFeedPathUsable(); }));
    std::unique_ptr<CVideoOutputComponent> video(OpenAHalVideo());
    std::unique_ptr<CAudioOutputComponent> audio(OpenAHalAudio());
    ASSERT_NE(nullptr, video);
    ASSERT_NE(nullptr, audio);
    audiotest::TestSection s;
    ASSERT_EQ(0, audio->OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
    ASSERT_EQ(0, audio->StartOutput());
    ASSERT_TRUE(testutil::Eventually([&] { return static_cast<CAHalAudio*>(audio.get())->ConnStatus(); }, 20000));
    audio->TestOutputChannel(1000, 1, 1000, -7);
    const HostRun r = run.get();
    audio.reset();
    video.reset();
    unsetenv(kAudioLinkDirVariable);
    ASSERT_NE(r.json.find("\"status\":\"ok\""), std::string::npos) << r.json;

    size_t first = 0;
    while (first < r.Frames() && r.frames[first * 16 + 1] == 0)
        ++first;
    ASSERT_LT(first + 24000, r.Frames()) << "the tone did not reach the device in time";
    // Cycles a loaded machine left the engine late for reach the device as silence: a gap lowers
    // the level by exactly its share, which the tolerance allows (a sine's own zero samples never
    // run for three frames).
    size_t gap = 0, run0 = 0;
    for (size_t f = first + 1000; f < first + 21000; ++f) {
        run0 = r.frames[f * 16 + 1] == 0 ? run0 + 1 : 0;
        gap += run0 == 3 ? 3 : run0 > 3;
    }
    EXPECT_LT(gap, 2000u);
    const double level = 20 * std::log10(10196.0 / 32768 / std::sqrt(2.0));
    EXPECT_NEAR(std::stod(hosttest::RmsDb(r.wav, 2, first + 1000, 20000)), level,
                0.1 - 10 * std::log10(1 - gap / 20000.0))
        << gap << " frames of gaps";
    EXPECT_EQ(hosttest::RmsDb(r.wav, 1, first, 20000), "-inf");
    const std::string stat =
        testutil::RunTool("sox '" + r.wav + "' -n trim " + std::to_string(first) + "s 20000s remix 2 stat 2>&1");
    const size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    EXPECT_NEAR(std::stod(stat.substr(at + 18)), 1000, 20);
}
