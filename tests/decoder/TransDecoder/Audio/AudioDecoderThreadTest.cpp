// The "AudioDecoder" thread: packets queued from the receive side reach the audio output; a full
// record pool drops packets instead of blocking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Common/SysClock.h"
#include "TransDecoder/Audio/AudioDecoder.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "decoder/TransDecoder/Audio/AudioTestUtil.h"
#include "support/TestUtil.h"

namespace {

using testutil::Eventually;

class CGatedDevice : public CAudioOutputComponent {
public:
    ~CGatedDevice() override { CloseOutput(); }
    int DevSwitchRate(int rate, int channels, int bytes) override
    {
        entered = true;
        while (!release)
            Sleep(1);
        return CAudioOutputComponent::DevSwitchRate(rate, channels, bytes);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{true};
};

class AudioDecoderThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.Set("DisableDownmix", "1");
        ASSERT_EQ(0, dev.OpenOutput(&settings.section, 48000, 2, 25000, 0, 2, 256));
        dev.StartOutput();
        ASSERT_EQ(0, AudioDecoder_Open(&dev));
    }
    void TearDown() override { AudioDecoder_Close(); }

    audiotest::TestSection settings;
    CGatedDevice dev;
};

TEST_F(AudioDecoderThread, QueuedPacketsReachTheOutput)
{
    std::vector<uint8_t> pcm(1 + 4 * 480, 0);
    pcm[0] = 0x01;
    EXPECT_EQ(0, AudioDecoder_ProcessAudioPacket(0xB5, pcm.data(), int(pcm.size()), 0)) << "ignored, not refused";
    EXPECT_EQ(0, AudioDecoder_ProcessAudioPacket(0xB4, pcm.data(), int(pcm.size()), 1000));
    EXPECT_EQ(0, AudioDecoder_ProcessAudioPacket(0xB4, pcm.data(), kAudioPayloadMax + 1, 1000));
    ASSERT_TRUE(Eventually([&] { return dev.QueuedFrames() == 480; }));
    EXPECT_DOUBLE_EQ(1.0, dev.OutputTime());
}

TEST_F(AudioDecoderThread, FullPoolDropsThePacket)
{
    // The first packet changes the rate and holds the thread in the device until released.
    dev.release = false;
    const uint8_t one[5] = {0x01, 1, 0, 2, 0};
    ASSERT_EQ(0, AudioDecoder_ProcessAudioPacket(0xA4, one, 5, 1000));
    ASSERT_TRUE(Eventually([&] { return dev.entered.load(); }));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0, AudioDecoder_ProcessAudioPacket(0xA4, one, 5, 1000));
    dev.release = true;
    ASSERT_TRUE(Eventually([&] { return dev.QueuedFrames() >= 1000; }));
    Sleep(50);
    AudioDecoder_Close();
    EXPECT_EQ(1000, dev.QueuedFrames()) << "1000 records: the 1001st packet was dropped";
}

// Packets keep arriving from the receive side while the decoder closes: none is decoded against
// the codecs and the output that the close is clearing (a sanitizer build sees the race), and none
// reaches the output once the close has returned.
TEST_F(AudioDecoderThread, PacketsDuringCloseNeverReachAClosedOutput)
{
    std::vector<uint8_t> pcm(1 + 4 * 480, 0);
    pcm[0] = 0x01;
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread feeder([&] {
        for (unsigned t = 0; !stop; t += 10)
            if (AudioDecoder_ProcessAudioPacket(0xB4, pcm.data(), int(pcm.size()), t) != 0)
                ++refused;
    });
    ASSERT_TRUE(Eventually([&] { return dev.QueuedFrames() > 0; }));
    AudioDecoder_Close();
    const int closed = dev.QueuedFrames();
    Sleep(30);
    stop = true;
    feeder.join();
    EXPECT_EQ(closed, dev.QueuedFrames());
    EXPECT_EQ(0, refused.load());
}

}  // namespace
