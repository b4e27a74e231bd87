// The host program runs the device's I/O cycles on the host clock: what a feeder sends reaches
// the input on its channels at the time its stamps say, and the host's output reaches a capture
// reader, checked with sox.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "AudioLinkPaths.h"
#include "HostRun.h"
#include "IOCycles.h"
#include "LinkClient.h"
#include "WavFile.h"

namespace {

// Feeds `seconds` of a signal stamped from startNs on, 10 ms a record, keeping 150 ms ahead of the
// host clock (inside the device's 341 ms ring, beyond what a loaded machine delays the feeder) and
// the link alive with empty records while it waits.
template <class F>
bool Feed(const std::string& dir, int channels, uint64_t startNs, double seconds, F sample)
{
    int fd = -1;
    testutil::Eventually([&] { return (fd = linktest::Connect(dir + "/" + kAudioLinkFeedName)) >= 0; }, 5000);
    if (fd < 0)
        return false;
    AudioLinkHeader h;
    std::vector<uint8_t> p;
    bool ok = linktest::ReadRecord(fd, &h, &p, 3000) && h.channels == 16 && h.sampleRate == 48000;
    const int total = int(seconds * 48000), chunk = 480;
    for (int sent = 0; ok && sent < total; sent += chunk) {
        uint64_t at = startNs + uint64_t((unsigned __int128)sent * 1000000000u / 48000);
        while (ok && linktest::HostNowNs() + 150000000 < at) {
            ok = linktest::SendRecord(fd, AudioLinkDeviceRecord(), nullptr, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto payload = linktest::Samples(channels, chunk, [&](int f, int c) { return sample(sent + f, c); });
        ok = ok && linktest::SendRecord(fd, linktest::FeedHeader(at, channels, chunk), payload.data(), payload.size());
    }
    close(fd);
    return ok;
}

struct FeedCase {
    const char* timebase;
    int channels;
};

class AudioHostFeed : public ::testing::TestWithParam<FeedCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, AudioHostFeed,
                         ::testing::Values(FeedCase{"1/1", 2}, FeedCase{"125/3", 2}, FeedCase{"1/1", 20}),
                         [](const auto& info) {
                             return std::string(info.param.timebase[0] == '1' && info.param.timebase[1] == '/'
                                                    ? "Timebase1"
                                                    : "Timebase125_3") +
                                    "_" + std::to_string(info.param.channels) + "ch";
                         });

}  // namespace

TEST_P(AudioHostFeed, FedSignalIsReadOnItsChannelsAtItsTime)
{
    if (!testutil::HaveTool("sox"))
        GTEST_SKIP() << "sox missing";
    const FeedCase c = GetParam();
    hosttest::Host host;
    const std::string wav = host.dir.file("in.wav");
    // Channel 1 a 1 kHz cosine at half scale, channel 2 a 3 kHz one at a quarter (non-zero from the
    // first frame, so the start is seen); with 20 channels, each a level of its own.
    auto sample = [&c](int f, int ch) -> int32_t {
        if (c.channels > 2)
            return (ch + 1) * 1000000;
        double amp = ch == 0 ? 0.5 : 0.25, hz = ch == 0 ? 1000 : 3000;
        return int32_t(std::lround(std::cos(2 * M_PI * hz * f / 48000) * amp * 2147483647.0));
    };
    auto run = std::async(std::launch::async, [&] {
        // The input starts at volume 0 on a fresh load: raised to full first.
        return host.Run(std::string("run --set 5/lcsv=1 --seconds 2 --timebase ") + c.timebase + " --wav '" + wav + "'");
    });
    // The signal starts 200 ms after the host's I/O has started, however long the host took to load.
    ASSERT_TRUE(testutil::Eventually(
        [&] { return testutil::ReadFile(host.dir.file("voltdrv.txt")).find("StartIO") != std::string::npos; }));
    const uint64_t startNs = linktest::HostNowNs() + 200000000;
    ASSERT_TRUE(Feed(host.dir.path(), c.channels, startNs, 0.8, sample));
    const std::string json = run.get();
    ASSERT_NE(json.find("\"status\":\"ok\""), std::string::npos) << json;

    std::vector<int32_t> frames = hosttest::WavFrames(wav);
    size_t first = 0;
    while (first * 16 < frames.size() && frames[first * 16] == 0)
        ++first;
    ASSERT_LT(first * 16, frames.size()) << "nothing fed reached the input";
    const double expected = (double(startNs) - double(hosttest::RunField(json, "first_ns"))) * 48000 / 1e9;
    // A host that missed cycles on a loaded machine is off by at most the frames it dropped.
    EXPECT_NEAR(double(first), expected, 1.0 + double(hosttest::RunField(json, "dropout_frames"))) << json;

    const size_t span = 24000;  // half a second inside the fed signal
    ASSERT_GE(frames.size() / 16, first + span + 100);
    // Records that reached a loaded host too late leave silent frames in the span (a gap, never
    // other values); a few are allowed.
    size_t silent = 0;
    for (size_t f = first + 100; f < first + 100 + span; ++f)
        silent += frames[f * 16] == 0 && frames[f * 16 + 1] == 0;
    EXPECT_LT(silent, span / 10);
    if (c.channels == 2) {
        // Silent frames lower the level by exactly their share, which the tolerance allows.
        const double tol = 0.05 - 10 * std::log10(1 - double(silent) / span);
        EXPECT_NEAR(std::stod(hosttest::RmsDb(wav, 1, first + 100, span)), 20 * std::log10(0.5 / std::sqrt(2.0)), tol)
            << silent << " silent frames";
        EXPECT_NEAR(std::stod(hosttest::RmsDb(wav, 2, first + 100, span)), 20 * std::log10(0.25 / std::sqrt(2.0)), tol)
            << silent << " silent frames";
        for (int ch : {3, 9, 16})
            EXPECT_EQ(hosttest::RmsDb(wav, ch, first + 100, span), "-inf") << "channel " << ch;
    } else {
        for (size_t f = first; f < first + span; f += 997) {
            if (frames[f * 16] == 0 && frames[f * 16 + 1] == 0)
                continue;  // in a gap
            for (int ch = 0; ch < 16; ++ch)
                ASSERT_EQ(frames[f * 16 + ch], (ch + 1) * 1000000) << "frame " << f << " channel " << ch + 1;
        }
    }
}

TEST(AudioHostCapture, HostToneReachesAReader)
{
    if (!testutil::HaveTool("sox"))
        GTEST_SKIP() << "sox missing";
    hosttest::Host host;
    auto run = std::async(std::launch::async, [&] { return host.Run("run --seconds 1.5 --tone 1000:1:0.5"); });

    int fd = -1;
    ASSERT_TRUE(testutil::Eventually(
        [&] { return (fd = linktest::Connect(host.dir.file(kAudioLinkCaptureName))) >= 0; }, 5000));
    CWavWriter wav;
    const std::string path = host.dir.file("capture.wav");
    ASSERT_TRUE(wav.Open(path, 48000, 16));
    AudioLinkHeader h;
    std::vector<uint8_t> p;
    uint64_t lastNs = 0, frames = 0, keepAlives = 0;
    while (linktest::ReadRecord(fd, &h, &p, 1500)) {
        if (h.frameCount == 0) {
            ++keepAlives;
            continue;
        }
        ASSERT_EQ(h.channels, 16);
        ASSERT_EQ(h.sampleFormat, 1);
        ASSERT_EQ(h.frameCount, 512);
        if (lastNs) {
            EXPECT_NEAR(double(h.timeNs - lastNs), 512e9 / 48000, 1.0) << "records follow each other";
        }
        lastNs = h.timeNs;
        std::vector<int32_t> samples(p.size() / 4);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int32_t(RdLe32(&p[i * 4]));
        wav.Write(samples.data(), 512);
        frames += 512;
    }
    close(fd);
    ASSERT_TRUE(wav.Close());
    run.get();
    EXPECT_GE(keepAlives, 1u);
    ASSERT_GE(frames, 24000u) << "half a second of the host's output at least";
    EXPECT_NEAR(std::stod(hosttest::RmsDb(path, 1, 0, frames)), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.05);
    EXPECT_EQ(hosttest::RmsDb(path, 2, 0, frames), "-inf");
    std::string stat = testutil::RunTool("sox '" + path + "' -n remix 1 stat 2>&1");
    size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    EXPECT_NEAR(std::stod(stat.substr(at + 18)), 1000, 20);
}
