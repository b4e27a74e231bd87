// The virtual-audio output against a device end run by the test over a real local socket: the
// device's record, the feed records (sizes, sample conversion, stamps), the reconnect after a
// lost link, a device that stops reading, and the video half's pacing and status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioLinkPaths.h"
#include "Common/LogLimiter.h"
#include "Drivers/AHalAudio.h"
#include "Drivers/AHalOut.h"
#include "Drivers/AHalVideo.h"
#include "Drivers/OutputDrivers.h"
#include "LinkClient.h"
#include "MachTime.h"
#include "decoder/Common/MediaTestUtil.h"
#include "decoder/TransDecoder/Audio/AudioTestUtil.h"
#include "support/TestUtil.h"

using audiotest::TestSection;
using mediatest::CaptureOut;
using testing::HasSubstr;

namespace {

// The host clock of these tests: ticks that only the test moves.
std::atomic<uint64_t> gTicks{0};
uint64_t Ticks() { return gTicks.load(); }

struct Record {
    AudioLinkHeader h;
    std::vector<uint8_t> payload;
};

// The device's end of the feed socket: answers each feeder with its record and keeps what the
// feeder sends, or (stalled) never reads.
class TestDevice {
public:
    TestDevice(const std::string& path, AudioLinkHeader record, bool reads = true)
        : listen_(linktest::Listen(path)), record_(record), reads_(reads)
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~TestDevice()
    {
        stop_ = true;
        thread_.join();
        if (feeder_ >= 0)
            close(feeder_);
        close(listen_);
    }
    bool Listening() const { return listen_ >= 0; }
    std::vector<Record> Records()
    {
        std::lock_guard<std::mutex> l(mutex_);
        return records_;
    }

private:
    void Run()
    {
        while (!stop_) {
            pollfd p{feeder_ >= 0 ? feeder_ : listen_, POLLIN, 0};
            if (feeder_ >= 0 && !reads_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (poll(&p, 1, 20) != 1)
                continue;
            if (feeder_ < 0) {
                feeder_ = accept(listen_, nullptr, nullptr);
                if (feeder_ >= 0 && !linktest::SendRecord(feeder_, record_, nullptr, 0)) {
                    close(feeder_);
                    feeder_ = -1;
                }
                continue;
            }
            Record r;
            if (!linktest::ReadRecord(feeder_, &r.h, &r.payload, 2000)) {
                close(feeder_);
                feeder_ = -1;
                continue;
            }
            std::lock_guard<std::mutex> l(mutex_);
            records_.push_back(std::move(r));
        }
    }

    int listen_;
    int feeder_ = -1;
    AudioLinkHeader record_;
    bool reads_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Record> records_;
    std::thread thread_;
};

AudioLinkHeader DeviceRecord(int rate, int channels, int format)
{
    AudioLinkHeader h;
    h.sampleRate = rate;
    h.channels = channels;
    h.sampleFormat = format;
    return h;
}

// The audio half without the engine's thread: the test turns it (StartOutput calls DevStart).
class CTurnedAHal : public CAHalAudio {
public:
    explicit CTurnedAHal(CMachTime* clock = nullptr) : CAHalAudio(clock) {}
    ~CTurnedAHal() override { CloseOutput(); }
    bool DevCanPull() override { return true; }
    int Chunk() const { return chunkFrames_; }
};

class AHal : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv(kAudioLinkDirVariable, dir.path().c_str(), 1);
        MachClockSetTimebase(125, 3);
        SetNow(1000.0);
        MachClockSetSource(Ticks);
        LogLimitOff = true;
        s.Set("DisableDownmix", "1");
    }
    void TearDown() override
    {
        MachClockSetSource(nullptr);
        MachClockSetTimebase(1, 1);
        unsetenv(kAudioLinkDirVariable);
        LogLimitOff = false;
    }
    // Host seconds, exactly: ticks of 125/3 ns.
    static void SetNow(double seconds) { gTicks = uint64_t(std::llround(seconds * 1e9)) * 3 / 125; }
    static void Advance(double seconds) { SetNow(double(gTicks.load()) * 125 / 3 * 1e-9 + seconds); }

    // Turns until the link is up (a loaded machine may miss the 10 ms connect wait; the driver
    // then retries every 0.5 s).
    static bool ConnectWithin(CAHalAudio& a)
    {
        return testutil::Eventually(
            [&] {
                a.DevWaitSync();
                return a.ConnStatus();
            },
            30000);
    }
    // Opens the audio half for a stream of that many channels, waits for the link and starts it.
    bool Start(CTurnedAHal& a, int channels)
    {
        return a.OpenOutput(&s.section, 48000, channels, 25000, 0, 2, 256) == 0 && ConnectWithin(a) &&
               a.StartOutput() == 0;
    }
    // Queues 1000 frames of one value at a stream time and turns once: the records hold the fed
    // channels of 32-bit samples, the value shifted up by 16.
    static void ExpectFedAs(TestDevice& dev, CTurnedAHal& a, int channels, int16_t value, int fed)
    {
        std::vector<int16_t> in(size_t(1000) * channels, value);
        ASSERT_EQ(0, a.AudioOut(channels, 48000, 2, in.data(), 1000, 20.0));
        a.DevPlayback();
        ASSERT_TRUE(testutil::Eventually([&] { return !dev.Records().empty(); }));
        const Record r = dev.Records()[0];
        EXPECT_EQ(fed, r.h.channels);
        ASSERT_EQ(size_t(r.h.frameCount) * size_t(fed) * 4, r.payload.size());
        EXPECT_EQ(value * 65536, int32_t(RdLe32(&r.payload[0])));
    }
    // Frames of all records after the first `from`, and those records' headers.
    static std::vector<uint8_t> Payloads(const std::vector<Record>& rs, size_t from = 0)
    {
        std::vector<uint8_t> all;
        for (size_t i = from; i < rs.size(); ++i)
            all.insert(all.end(), rs[i].payload.begin(), rs[i].payload.end());
        return all;
    }

    testutil::TempDir dir;
    std::string feed = dir.file(kAudioLinkFeedName);
    TestSection s;
};

TEST(AHalRecord, DeviceRecordIsCheckedBeforeItSizesAnything)
{
    struct Case {
        int rate, channels, format;
        bool ok;
    } cases[] = {
        {48000, 16, 1, true}, {44100, 2, 0, true},  {96000, 64, 3, true},  {48000, 0, 1, false},
        {48000, 16, 4, false}, {0, 16, 1, false},   {-48000, 16, 1, false}, {48000, -2, 1, false},
        {48000, 16, -1, false}, {1 << 30, 16, 1, false},
    };
    for (const Case& c : cases) {
        uint8_t rec[kAudioLinkHeaderSize];
        AudioLinkPack(DeviceRecord(c.rate, c.channels, c.format), rec);
        AHalDeviceFormat f;
        EXPECT_EQ(c.ok, AHalReadDeviceRecord(rec, &f)) << c.rate << " " << c.channels << " " << c.format;
        if (c.ok) {
            EXPECT_EQ(c.rate, f.rate);
            EXPECT_EQ(c.channels, f.channels);
            EXPECT_EQ(c.format, f.format);
        }
    }
}

TEST(AHalRecord, SizesAndChannels)
{
    struct Size {
        int frames, channels, format;
        size_t bytes;
    } sizes[] = {{960, 2, 1, 32 + 960 * 8}, {480, 2, 0, 32 + 480 * 4}, {480, 16, 2, 32 + 480 * 64},
                 {1, 32, 3, 32 + 256},      {0, 2, 1, 32},            {480, 2, 4, 0}};
    for (const Size& c : sizes)
        EXPECT_EQ(c.bytes, AHalRecordBytes(c.frames, c.channels, c.format)) << c.frames << "x" << c.channels;
    struct Channels {
        int device, stream, fed;
    } channels[] = {{16, 2, 2}, {16, 40, 16}, {48, 40, 32}, {1, 2, 1}, {16, 1, 1}, {16, 0, 1}};
    for (const Channels& c : channels)
        EXPECT_EQ(c.fed, AHalFeedChannels(c.device, c.stream)) << c.device << " " << c.stream;
}

// Each device format gets the engine's 16-bit samples converted, in records of the right size,
// stamped in host nanoseconds from the clock's start.
TEST_F(AHal, RecordsCarrySamplesInTheDeviceFormat)
{
    for (int format = 0; format < 4; ++format) {
        SCOPED_TRACE(format);
        TestDevice dev(feed, DeviceRecord(48000, 16, format));
        ASSERT_TRUE(dev.Listening());
        CTurnedAHal a;
        ASSERT_EQ(0, a.OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
        ASSERT_TRUE(ConnectWithin(a));
        EXPECT_EQ(format, a.DeviceFormat().format);
        ASSERT_EQ(0, a.StartOutput());
        std::vector<int16_t> in(1000 * 2);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = int16_t(int(i) * 37 - 32000);
        ASSERT_EQ(0, a.AudioOut(2, 48000, 2, in.data(), 1000, 10.0));
        a.DevPlayback();
        ASSERT_TRUE(testutil::Eventually([&] { return dev.Records().size() >= 2; }));
        const auto rs = dev.Records();
        const size_t size = AudioLinkSampleSize(format);
        uint64_t frames = 0;
        for (const Record& r : rs) {
            EXPECT_EQ(1000000000000ull + frames * 1000000000ull / 48000, r.h.timeNs);
            EXPECT_EQ(48000, r.h.sampleRate);
            EXPECT_EQ(2, r.h.channels);
            EXPECT_EQ(format, r.h.sampleFormat);
            EXPECT_EQ(size_t(r.h.frameCount) * 2 * size, r.payload.size());
            EXPECT_LE(r.h.frameCount, 2 * a.Chunk()) << "two chunks at most";
            frames += uint64_t(r.h.frameCount);
        }
        ASSERT_EQ(1000u, frames);
        const std::vector<uint8_t> all = Payloads(rs);
        for (size_t i = 0; i < in.size(); ++i) {
            const uint8_t* p = &all[i * size];
            switch (format) {
            case 0: ASSERT_EQ(in[i], int16_t(RdLe16(p))) << i; break;
            case 1: ASSERT_EQ(int32_t(in[i]) * 65536, int32_t(RdLe32(p))) << i; break;
            case 2: {
                float v;
                memcpy(&v, p, 4);
                ASSERT_EQ(in[i] / 65536.0f, v) << i;
                break;
            }
            default: {
                double v;
                memcpy(&v, p, 8);
                ASSERT_EQ(in[i] / 65536.0, v) << i;
            }
            }
        }
    }
}

TEST_F(AHal, ChannelsFollowTheDeviceAndTheStream)
{
    struct Case {
        int device, stream, fed;
    } cases[] = {{16, 2, 2}, {16, 40, 16}, {48, 40, 32}, {1, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " " << c.stream);
        TestDevice dev(feed, DeviceRecord(48000, c.device, 1));
        CTurnedAHal a;
        ASSERT_EQ(0, a.OpenOutput(&s.section, 48000, c.stream, 25000, 0, 2, 256));
        ASSERT_TRUE(ConnectWithin(a));
        EXPECT_EQ(c.fed, a.DevChannels());
        ASSERT_EQ(0, a.StartOutput());
        ExpectFedAs(dev, a, c.stream, 1, c.fed);
    }
}

// A stream that changes its channel count is followed at the feed's next turn: the records carry
// the new count (held to the device's) once the engine's pool is rebuilt for it.
TEST_F(AHal, AChannelChangeOfTheStreamIsFollowedAtTheNextTurn)
{
    struct Case {
        int device, to, fed;
    } cases[] = {{16, 6, 6}, {4, 6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " " << c.to);
        TestDevice dev(feed, DeviceRecord(48000, c.device, 1));
        CTurnedAHal a;
        ASSERT_TRUE(Start(a, 2));
        EXPECT_EQ(2, a.DevChannels());
        std::vector<int16_t> in(size_t(1000) * c.to, 3);
        ASSERT_EQ(0, a.AudioOut(c.to, 48000, 2, in.data(), 1000, 20.0));
        EXPECT_EQ(2, a.DevChannels()) << "until the feed's next turn";
        a.DevWaitSync();
        EXPECT_EQ(c.fed, a.DevChannels());
        ExpectFedAs(dev, a, c.to, 3, c.fed);
    }
}

TEST_F(AHal, AnUnusableDeviceRecordLeavesTheLinkDown)
{
    for (AudioLinkHeader rec : {DeviceRecord(48000, 0, 1), DeviceRecord(48000, 16, 4), DeviceRecord(-1, 16, 1)}) {
        TestDevice dev(feed, rec);
        CTurnedAHal a;
        std::string log = CaptureOut([&] {
            ASSERT_EQ(0, a.OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
            testutil::Eventually([&] {
                a.DevWaitSync();
                return false;
            }, 1200);
        });
        EXPECT_FALSE(a.ConnStatus());
        EXPECT_THAT(log, HasSubstr("Incorrect sound setup from DRV!"));
        EXPECT_EQ(48000, a.DeviceFormat().rate) << "the defaults stay";
    }
}

// A turn that comes 1.5 s after the start stamps its record start + 1.5 s: absolute host time. The
// frames whose time passed meanwhile are not sent late; the feed goes on from the present.
TEST_F(AHal, StampsAreAbsoluteHostTimeAndALateTurnSkipsToThePresent)
{
    TestDevice dev(feed, DeviceRecord(48000, 16, 1));
    CTurnedAHal a;
    ASSERT_TRUE(Start(a, 2));
    Advance(1.5);
    EXPECT_DOUBLE_EQ(1.5, a.DevPlayTime());
    a.DevPlayback();
    EXPECT_EQ(72000u, a.SkippedFrames());
    ASSERT_TRUE(testutil::Eventually([&] { return !dev.Records().empty(); }));
    EXPECT_EQ(1001500000000ull, dev.Records()[0].h.timeNs);
    EXPECT_EQ(72000u + 480u, a.SamplePoint()) << "one chunk of silence ahead";
}

// The device goes away: the next sends break the link, samples go on being consumed at the
// device rate, and a device that is back is reconnected within 0.5 s; the feed then resumes at the
// present play time, without the gap's samples.
TEST_F(AHal, ReconnectAfterTheDeviceCameBackLosesOnlyTheGap)
{
    CTurnedAHal a;
    auto first = std::make_unique<TestDevice>(feed, DeviceRecord(48000, 16, 1));
    ASSERT_TRUE(Start(a, 2));
    for (int i = 0; i < 5; ++i) {
        Advance(0.01);
        a.DevPlayback();
    }
    ASSERT_TRUE(testutil::Eventually([&] { return first->Records().size() >= 5; }));
    first.reset();
    unlink(feed.c_str());
    for (int i = 0; i < 200 && a.ConnStatus(); ++i) {
        Advance(0.01);
        a.DevPlayback();
    }
    ASSERT_FALSE(a.ConnStatus()) << "sends to a closed device break the link";
    const uint64_t before = a.SamplePoint();
    Advance(0.01);
    a.DevPlayback();
    EXPECT_EQ(before + 480, a.SamplePoint()) << "a broken link still consumes samples";

    Advance(2.0);  // the gap
    const uint64_t skipped = a.SkippedFrames();
    TestDevice second(feed, DeviceRecord(48000, 16, 1));
    std::string log = CaptureOut([&] { ASSERT_TRUE(ConnectWithin(a)); });
    EXPECT_THAT(log, HasSubstr("Try to reconnect"));
    EXPECT_THAT(log, HasSubstr("New connection established"));
    const double play = a.DevPlayTime();
    EXPECT_EQ(uint64_t(48000 * play), a.SamplePoint());
    a.DevPlayback();
    ASSERT_TRUE(testutil::Eventually([&] { return !second.Records().empty(); }));
    const uint64_t resumeNs = uint64_t((1000.0 + double(uint64_t(48000 * play)) / 48000) * 1e9);
    EXPECT_NEAR(double(second.Records()[0].h.timeNs), double(resumeNs), 2.0);
    EXPECT_EQ(skipped, a.SkippedFrames()) << "nothing skipped: the reconnect restarted at the present";
}

// A device that accepts but never reads: the 100 ms send time-out breaks the link, and no turn of
// the feed blocks for long.
TEST_F(AHal, AStalledDeviceNeverBlocksTheFeed)
{
    TestDevice dev(feed, DeviceRecord(48000, 16, 1), false);
    CTurnedAHal a;
    ASSERT_TRUE(Start(a, 2));
    double longest = 0;
    int turns = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (; turns < 20000 && a.ConnStatus(); ++turns) {
        Advance(0.02);
        const auto t0 = std::chrono::steady_clock::now();
        a.DevPlayback();
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    EXPECT_FALSE(a.ConnStatus());
    EXPECT_GT(turns, 1);
    EXPECT_LT(longest, 3.0) << "one send waits 100 ms at most (generous for a loaded machine)";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 20.0);
    const uint64_t before = a.SamplePoint();
    Advance(0.02);
    a.DevPlayback();
    EXPECT_GT(a.SamplePoint(), before);
}

TEST_F(AHal, WithoutTheDeviceThereIsNoDriver)
{
    EXPECT_EQ(nullptr, OpenAHalVideo());
    EXPECT_EQ(nullptr, OpenAHalAudio());
    EXPECT_EQ(0, AHalOut.Probe(nullptr));
    EXPECT_EQ(0, AHalOut.DeviceCount());
    EXPECT_STREQ("AHAL", AHalOut.DrvName());
    EXPECT_STREQ("VoltaneAudio", AHalOut.DrvDesc());
    CAHalVideo video;
    VideoFmt fmt = mediatest::MakeFmt(1920, 1080);
    EXPECT_EQ(-1, video.OpenOutput(fmt, fmt, {}));
    char text[256];
    video.StatusString(text, sizeof text);
    EXPECT_STREQ("Voltane Audio Device Input not found", text);
    EXPECT_EQ(-1, video.CableState());
    CTurnedAHal audio;
    EXPECT_EQ(1, audio.OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
}

// Both halves on one host clock; the status line and cable state follow the link.
TEST_F(AHal, VideoHalfPacesOnTheSharedClockAndReportsTheLink)
{
    auto dev = std::make_unique<TestDevice>(feed, DeviceRecord(48000, 16, 1));
    EXPECT_EQ(1, AHalOut.Probe(nullptr));
    EXPECT_EQ(1, AHalOut.DeviceCount());
    std::unique_ptr<CVideoOutputComponent> v(OpenAHalVideo());
    ASSERT_NE(nullptr, v);
    auto* video = static_cast<CAHalVideo*>(v.get());
    EXPECT_EQ(video, CAHalVideo::inst);
    std::unique_ptr<CAudioOutputComponent> au(OpenAHalAudio());
    ASSERT_NE(nullptr, au);
    auto* audio = static_cast<CAHalAudio*>(au.get());
    VideoFmt fmt = mediatest::MakeFmt(1920, 1080);
    ASSERT_EQ(0, video->OpenOutput(fmt, fmt, {}));
    char text[256];
    video->StatusString(text, sizeof text);
    EXPECT_STREQ("Voltane Audio Device not connected", text);
    EXPECT_EQ(-1, video->CableState());

    ASSERT_EQ(0, audio->OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
    ASSERT_TRUE(ConnectWithin(*audio));
    video->StatusString(text, sizeof text);
    EXPECT_STREQ("Voltane Audio Device Input:2x48K", text);
    EXPECT_EQ(1, video->CableState());

    // The clock starts with the first half to start; the video counts frames from the present.
    EXPECT_TRUE(video->StartDevice());
    Advance(1.0);
    EXPECT_DOUBLE_EQ(1.0, video->GetPlayTime());
    EXPECT_TRUE(video->StartDevice());
    EXPECT_DOUBLE_EQ(1.0, video->GetTailTime());
    audio->DevStart();
    EXPECT_DOUBLE_EQ(1.0, audio->DevPlayTime());
    EXPECT_EQ(48000u, audio->SamplePoint());
    video->Send2Device();
    EXPECT_DOUBLE_EQ(1.04, video->GetTailTime());
    EXPECT_EQ(0, video->GetFramesInBuffer());

    dev.reset();
    unlink(feed.c_str());
    for (int i = 0; i < 200 && audio->ConnStatus(); ++i) {
        Advance(0.01);
        audio->DevPlayback();
    }
    video->StatusString(text, sizeof text);
    EXPECT_STREQ("Voltane Audio Device not connected", text);
    EXPECT_EQ(-1, video->CableState());
    au.reset();
    EXPECT_EQ(-1, video->CableState()) << "the audio half unbinds itself";
}

}  // namespace
