// The audio output engine against a pulling test device whose clock the test sets. Samples are
// ramp-coded (channel 0 carries the frame number, channel 1 its complement), so every drop and
// insert shows in the frames that come out.
#include <gtest/gtest.h>

#include <vector>

#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Audio/AudioPlugin.h"
#include "TransDecoder/Base/AppControl.h"
#include "decoder/TransDecoder/Audio/AudioTestUtil.h"

namespace {

using audiotest::TestSection;

class CPullDevice : public CAudioOutputComponent {
public:
    ~CPullDevice() override { CloseOutput(); }
    double DevTailTime() override { return tail; }
    double DevPlayTime() override { return tail; }
    int DevSwitchRate(int rate, int channels, int bytes) override
    {
        ++switches;
        if (switchResult != 0)
            return switchResult;
        if (keepLayout) {
            devRate_ = rate;
            return 0;
        }
        return CAudioOutputComponent::DevSwitchRate(rate, channels, bytes);
    }

    double tail = 2.0;
    int switchResult = 0;
    bool keepLayout = false;  // a device that keeps its channel count whatever the stream has
    int switches = 0;
};

std::vector<int16_t> Ramp(int first, int frames, int channels = 2)
{
    std::vector<int16_t> s;
    for (int i = first; i < first + frames; ++i) {
        s.push_back(int16_t(i % 30000));
        if (channels > 1)
            s.push_back(int16_t(~(i % 30000)));
        for (int c = 2; c < channels; ++c)
            s.push_back(0);
    }
    return s;
}

std::vector<int16_t> Pull(CAudioOutputComponent& dev, int required, int maximum, double deviceTime)
{
    std::vector<int16_t> out(size_t(maximum) * 2, 12345);
    int n = dev.GetSamples(out.data(), required, maximum, deviceTime);
    out.resize(size_t(n) * 2);
    return out;
}

// Frame number of channel 0, -1 for silence.
int FrameAt(const std::vector<int16_t>& s, int frame)
{
    int16_t v = s[size_t(frame) * 2];
    return v == 0 && s[size_t(frame) * 2 + 1] == 0 ? -1 : v;
}

// Opens a 48 kHz output of the given channels and starts it.
::testing::AssertionResult OpenStarted(CAudioOutputComponent& d, TestSection& s, int channels = 2, int volume = 256)
{
    if (d.OpenOutput(&s.section, 48000, channels, 25000, 0, 2, volume) != 0)
        return ::testing::AssertionFailure() << "OpenOutput failed";
    d.StartOutput();
    return ::testing::AssertionSuccess();
}

class AudioEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenStarted(dev, settings.Set("DisableDownmix", "1"))); }
    int Feed(int first, int frames, double ts)
    {
        std::vector<int16_t> s = Ramp(first, frames);
        return dev.AudioOut(2, 48000, 2, s.data(), frames, ts);
    }

    TestSection settings;
    CPullDevice dev;
};

TEST(AudioPool, BlocksFollowRateAndPrebuffer)
{
    struct Case {
        int rate;
        double prebuffer;
        int blocks;
    } cases[] = {{48000, 0.1, 30}, {48000, 0.05, 30}, {44100, 0.1, 30}, {48000, 0.5, 110}, {32000, 0.25, 60}};
    for (const Case& c : cases) {
        TestSection s;
        s.Set("DisableDownmix", "1");
        CPullDevice dev;
        ASSERT_EQ(0, dev.OpenOutput(&s.section, c.rate, 2, 25000, 0, 2, 256));
        dev.SetPrebuffer(c.prebuffer);
        EXPECT_EQ(c.blocks, dev.PoolBlocks()) << c.rate << " Hz, " << c.prebuffer << " s";
    }
}

TEST_F(AudioEngine, PoolHoldsItsBlocksAndNoMore)
{
    // 30 blocks of 480 frames: the frame after them does not fit.
    EXPECT_EQ(0, Feed(0, 30 * 480, 10.0));
    EXPECT_EQ(30 * 480, dev.QueuedFrames());
    EXPECT_EQ(1, Feed(30 * 480, 1, 10.0));
    EXPECT_EQ(30 * 480, dev.QueuedFrames());
}

TEST_F(AudioEngine, InputIsRefusedUntilStartedAndAfterClose)
{
    CPullDevice fresh;
    settings.Set("DisableDownmix", "1");
    std::vector<int16_t> s = Ramp(0, 10);
    EXPECT_EQ(-1, fresh.AudioOut(s.data(), 10, 1.0));
    ASSERT_EQ(0, fresh.OpenOutput(&settings.section, 48000, 2, 25000, 0, 2, 256));
    EXPECT_EQ(-1, fresh.AudioOut(s.data(), 10, 1.0));
    fresh.StartOutput();
    EXPECT_EQ(0, fresh.AudioOut(s.data(), 10, 1.0));
    fresh.CloseOutput();
    EXPECT_EQ(-1, fresh.AudioOut(s.data(), 10, 1.0));
}

TEST_F(AudioEngine, RebufferingEndsAtTheThresholdAndFixesTheShift)
{
    Feed(0, 479, 10.0);
    EXPECT_TRUE(dev.IsRebuffering());
    EXPECT_TRUE(Pull(dev, 480, 480, 2.0).empty());
    Feed(479, 1, 10.0 + 479 / 48000.0);
    EXPECT_FALSE(dev.IsRebuffering());
    EXPECT_DOUBLE_EQ(10.0 - 2.0, dev.StreamShift());
}

TEST_F(AudioEngine, DeviceOnTimeGetsContinuousFrames)
{
    Feed(0, 1920, 10.0);
    for (int k = 0; k < 3; ++k) {
        std::vector<int16_t> out = Pull(dev, 480, 480, 2.0 + k * 0.010);
        ASSERT_EQ(480u * 2, out.size());
        EXPECT_EQ(k * 480, FrameAt(out, 0));
        EXPECT_EQ(k * 480 + 479, FrameAt(out, 479));
    }
}

TEST_F(AudioEngine, LateRequestDropsTheFramesBehindTheDevice)
{
    Feed(0, 1920, 10.0);
    std::vector<int16_t> out = Pull(dev, 480, 480, 2.010);
    ASSERT_EQ(480u * 2, out.size());
    EXPECT_EQ(480, FrameAt(out, 0));
    EXPECT_EQ(959, FrameAt(out, 479));
    EXPECT_NEAR(10.020, dev.OutputTime(), 1e-9);
    EXPECT_EQ(1920 - 960, dev.QueuedFrames());
}

TEST_F(AudioEngine, EarlyRequestGetsSilenceBeforeTheData)
{
    Feed(0, 1920, 10.0);
    EXPECT_TRUE(Pull(dev, 0, 480, 1.995).empty());  // optional: nothing
    EXPECT_TRUE(Pull(dev, 480, 480, 1.980).empty());  // 20 ms early: no real frame in reach
    std::vector<int16_t> out = Pull(dev, 480, 480, 1.995);
    ASSERT_EQ(480u * 2, out.size());
    for (int f = 0; f < 240; ++f)
        ASSERT_EQ(-1, FrameAt(out, f)) << f;
    EXPECT_EQ(0, FrameAt(out, 240));
    EXPECT_EQ(239, FrameAt(out, 479));
    EXPECT_EQ(1920 - 240, dev.QueuedFrames());
}

TEST_F(AudioEngine, TimeOverflowDropsTheExcessFromTheHead)
{
    Feed(0, 7200, 10.0);
    Feed(7200, 480, 10.2);
    EXPECT_NEAR(10.1, dev.OutputTime(), 1e-9);
    EXPECT_EQ(7200 + 480 - 4800, dev.QueuedFrames());
    std::vector<int16_t> out = Pull(dev, 480, 480, 10.1 - dev.StreamShift());
    ASSERT_EQ(480u * 2, out.size());
    EXPECT_EQ(4800, FrameAt(out, 0));
}

// A stream time stamp that jumps hours ahead: more frames than an int holds at 48 kHz must not
// wrap the counts of the overflow drop or of the silence before future data.
TEST(AudioEngineStamps, FarJumpDropsTheOldFramesAndWaitsForTheNewOnes)
{
    for (double jump : {1000.0, 50000.0, 4000000.0}) {
        TestSection s;
        CPullDevice dev;
        ASSERT_TRUE(OpenStarted(dev, s.Set("DisableDownmix", "1")));
        std::vector<int16_t> old = Ramp(0, 1920);
        dev.AudioOut(2, 48000, 2, old.data(), 1920, 10.0);
        ASSERT_EQ(480u * 2, Pull(dev, 480, 480, 2.0).size());
        std::vector<int16_t> later = Ramp(1920, 960);
        dev.AudioOut(2, 48000, 2, later.data(), 960, 10.0 + jump);
        EXPECT_EQ(960, dev.QueuedFrames()) << jump;
        std::vector<int16_t> out = Pull(dev, 480, 480, 2.04);
        ASSERT_EQ(480u * 2, out.size()) << jump;
        EXPECT_EQ(1920, FrameAt(out, 0)) << jump;
        // The next block carries its own far key: nothing of it is in reach.
        EXPECT_TRUE(Pull(dev, 480, 480, 2.05).empty()) << jump;
        EXPECT_EQ(480, dev.QueuedFrames()) << jump;
    }
}

TEST_F(AudioEngine, PlaySyncMovesTheShiftAndDropsWhatFellBehind)
{
    Feed(0, 1920, 10.0);
    unsigned late = 99;
    unsigned long long under = 99;
    dev.PlaySync(10.0005);
    EXPECT_DOUBLE_EQ(8.0, dev.StreamShift());
    dev.GetStats(false, &late, &under);
    EXPECT_EQ(99u, late) << "not synchronised: no statistics";

    dev.PlaySync(10.010);
    EXPECT_NEAR(8.010, dev.StreamShift(), 1e-12);
    EXPECT_EQ(1920 - 384, dev.QueuedFrames());  // 8 ms
    dev.GetStats(false, &late, &under);
    EXPECT_EQ(0u, late);
    EXPECT_EQ(0u, under);

    // Input behind the device's tail is late; a short pull is an underflow, counted once.
    Feed(1920, 480, 9.0);
    dev.GetStats(false, &late, nullptr);
    EXPECT_EQ(1u, late);
    Pull(dev, 4800, 4800, 2.005);
    Pull(dev, 4800, 4800, 2.1);
    dev.GetStats(true, &late, &under);
    EXPECT_GT(under, 0u);
    EXPECT_LT(under, 4800u) << "one shortage is counted once";
    dev.GetStats(false, &late, &under);
    EXPECT_EQ(0u, late);
    EXPECT_EQ(0u, under);
}

TEST_F(AudioEngine, TestTonePlaysOnlyWhileRebuffering)
{
    dev.TestOutputChannel(1000, 0, 1000, -7);
    std::vector<int16_t> ch0;
    int16_t other = 0;
    for (int guard = 0; guard < 100; ++guard) {
        std::vector<int16_t> out = Pull(dev, 4800, 4800, 2.0);
        if (out.empty())
            break;
        for (size_t f = 0; f < out.size() / 2; ++f) {
            ch0.push_back(out[f * 2]);
            other |= out[f * 2 + 1];
        }
    }
    EXPECT_EQ(48000u, ch0.size());
    EXPECT_EQ(0, other) << "channel 1 stays silent";
    EXPECT_NEAR(10196, audiotest::GoertzelAmplitude(ch0, 1000, 48000), 15);
    int peak = 0;
    for (int16_t v : ch0)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(10196, peak, 2);

    dev.TestOutputChannel(1000, 0, 1000, -7);
    dev.TestOutputChannel(0, 0, 1000, -7);
    EXPECT_TRUE(Pull(dev, 480, 480, 2.0).empty());

    dev.TestOutputChannel(1000, 1, 440, 0);
    Feed(0, 480, 10.0);
    std::vector<int16_t> out = Pull(dev, 480, 480, 2.0);
    ASSERT_EQ(480u * 2, out.size());
    EXPECT_EQ(7, FrameAt(out, 7)) << "stream audio, not the tone";
}

TEST_F(AudioEngine, LevelMetersEvery100msOfAudio)
{
    dev.SetLevelCompute(true);
    std::vector<int16_t> s;
    for (int f = 0; f < 4801; ++f) {
        s.push_back(-32768);
        s.push_back(f == 100 ? 32 : -5);
    }
    dev.AudioOut(2, 48000, 2, s.data(), 4800, 10.0);
    int levels[16];
    dev.GetLevels(levels);
    EXPECT_EQ(0, levels[0]) << "4800 frames are not yet more than 100 ms";
    dev.AudioOut(2, 48000, 2, s.data() + 2 * 4800, 1, 10.1);
    dev.GetLevels(levels);
    EXPECT_EQ(237, levels[0]);
    EXPECT_EQ(0, levels[1]);
    EXPECT_EQ(0, levels[2]);
}

TEST_F(AudioEngine, AvOffsetDelaysEveryInput)
{
    dev.SetAvOffset(0.5);
    Feed(0, 480, 10.0);
    EXPECT_DOUBLE_EQ(10.5, dev.OutputTime());
    EXPECT_DOUBLE_EQ(10.5 - 2.0, dev.StreamShift());
}

TEST(AudioEngineOpen, VolumeScalesTheOutput)
{
    TestSection s;
    s.Set("DisableDownmix", "1");
    CPullDevice dev;
    ASSERT_TRUE(OpenStarted(dev, s, 2, 128));
    std::vector<int16_t> in = Ramp(0, 480);
    in[3] = -3;
    dev.AudioOut(2, 48000, 2, in.data(), 480, 10.0);
    std::vector<int16_t> out = Pull(dev, 480, 480, 2.0);
    ASSERT_EQ(in.size(), out.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(int16_t((128 * in[i]) >> 8), out[i]) << i;
}

TEST(AudioEngineOpen, FormatSwitches)
{
    TestSection s;
    s.Set("DisableDownmix", "1");
    {
        // The device keeps two channels: a mono stream fills both.
        CPullDevice dev;
        dev.keepLayout = true;
        ASSERT_TRUE(OpenStarted(dev, s));
        std::vector<int16_t> mono = Ramp(1, 480, 1);
        ASSERT_EQ(0, dev.AudioOut(1, 48000, 2, mono.data(), 480, 10.0));
        std::vector<int16_t> out = Pull(dev, 480, 480, 2.0);
        ASSERT_EQ(960u, out.size());
        for (int f = 0; f < 480; ++f)
            ASSERT_TRUE(out[f * 2] == f + 1 && out[f * 2 + 1] == f + 1) << f;
    }
    {
        // A device that follows the stream gets blocks of the new layout.
        CPullDevice dev;
        ASSERT_TRUE(OpenStarted(dev, s));
        std::vector<int16_t> mono = Ramp(1, 480, 1);
        ASSERT_EQ(0, dev.AudioOut(1, 44100, 2, mono.data(), 480, 10.0));
        EXPECT_EQ(1, dev.OutputFormat().channels);
        EXPECT_EQ(44100u, dev.OutputFormat().rate);
        std::vector<int16_t> out(480, 0);
        ASSERT_EQ(441, dev.GetSamples(out.data(), 441, 441, 2.0));
        EXPECT_EQ(1, out[0]);
        EXPECT_EQ(441, out[440]);
    }
    {
        // A refused switch asks for a restart.
        CPullDevice dev;
        dev.switchResult = -1;
        ASSERT_TRUE(OpenStarted(dev, s));
        std::vector<int16_t> in = Ramp(0, 10);
        ClearRestartRequest();
        EXPECT_EQ(-1, dev.AudioOut(2, 44100, 2, in.data(), 10, 10.0));
        EXPECT_EQ(kAppRestart, EmergencyExit.load());
        ClearRestartRequest();
    }
}

TEST(AudioEnginePlugin, ProfileChoosesThePlugin)
{
    struct Case {
        const char* key;
        const char* value;
        const char* name;  // null: none
    } cases[] = {{"DownmixForce", "1", "DownMix Film"},
                 {"AudioOrder", "2 1", "ChannelSwap"},
                 {"DisableDownmix", "0", "DownMix Film"},
                 {"DisableDownmix", "1", nullptr}};
    for (const Case& c : cases) {
        TestSection s;
        s.Set(c.key, c.value);
        CPullDevice dev;
        ASSERT_EQ(0, dev.OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
        if (c.name) {
            ASSERT_NE(nullptr, dev.Plugin()) << c.key;
            EXPECT_STREQ(c.name, dev.Plugin()->Name());
        } else {
            EXPECT_EQ(nullptr, dev.Plugin()) << c.key;
        }
    }
    TestSection s;
    s.Set("DownmixForce", "1").Set("SwapRC", "1");
    CPullDevice dev;
    ASSERT_EQ(0, dev.OpenOutput(&s.section, 48000, 6, 25000, 0, 2, 256));
    ASSERT_NE(nullptr, dev.Plugin());
    EXPECT_STREQ("DownMix SMPTE", dev.Plugin()->Name());
    EXPECT_EQ(2, dev.InputFormat().channels);
}

TEST(AudioEnginePlugin, DownmixPathQueuesMixedFramesWithTheirTimes)
{
    TestSection s;
    s.Set("SwapRC", "1");
    CPullDevice dev;
    ASSERT_TRUE(OpenStarted(dev, s));
    // 6 channels L R C LFE Ls Rs; the plug-in takes 128 frames at a time.
    std::vector<int16_t> in;
    for (int f = 0; f < 352; ++f) {
        int16_t v[6] = {int16_t(f), 0, 0, 0, 0, int16_t(1000)};
        in.insert(in.end(), v, v + 6);
    }
    ASSERT_EQ(0, dev.AudioOut(6, 48000, 2, in.data(), 352, 10.0));
    EXPECT_EQ(352, dev.QueuedFrames());
    // 200 more frames stamped 10.05: 128 fill the first block, the other 72 start a block whose
    // key is the stamp of their own output frame.
    ASSERT_EQ(0, dev.AudioOut(6, 48000, 2, in.data(), 200, 10.05));
    EXPECT_EQ(552, dev.QueuedFrames());
    EXPECT_FALSE(dev.IsRebuffering());
    std::vector<int16_t> out = Pull(dev, 0, 200, 2.0);
    ASSERT_EQ(400u, out.size());
    for (int f = 0; f < 200; ++f) {
        ASSERT_EQ((1083 * f + 541 * 1000) >> 11, out[f * 2]) << f;
        ASSERT_EQ((938 * 1000) >> 11, out[f * 2 + 1]) << f;
    }
    dev.RemoveSamples(280);
    EXPECT_NEAR(10.05 + 128 / 48000.0, dev.OutputTime(), 1e-12);
}

TEST(AudioEnginePlugin, RateChangeReachesThePluginAndTheDevice)
{
    TestSection s;
    CPullDevice dev;
    ASSERT_TRUE(OpenStarted(dev, s));
    std::vector<int16_t> in = Ramp(0, 441);
    ASSERT_EQ(0, dev.AudioOut(2, 44100, 2, in.data(), 441, 10.0));
    EXPECT_EQ(1, dev.switches);
    EXPECT_EQ(44100u, dev.Plugin()->InputConfig()->rate);
    EXPECT_EQ(44100u, dev.InputFormat().rate);
    EXPECT_EQ(44100u, dev.OutputFormat().rate);
    ASSERT_EQ(0, dev.AudioOut(2, 44100, 2, in.data(), 441, 10.01));
    EXPECT_EQ(1, dev.switches) << "the same rate again switches nothing";
}

}  // namespace
