// The null audio output: device format, chunk size, pacing by the monotonic clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/SysClock.h"
#include "Drivers/FakeAudio.h"
#include "Drivers/OutputDrivers.h"
#include "decoder/TransDecoder/Audio/AudioTestUtil.h"

namespace {

using audiotest::TestSection;

// Without the engine's thread: the test turns the driver's wheel itself, on a clock that only the
// test moves (every pause of the driver lasts one millisecond).
class CTurnedFake : public CFakeAudio {
public:
    bool DevCanPull() override { return true; }
    int Chunk() const { return chunkFrames_; }
    int Channels() const { return devChannels_; }
    int Rate() const { return devRate_; }

    uint32_t clock = 0xFFFFFF80;  // the 32-bit clock wraps 128 ms into a test
    // One turn of the "AudioOut" thread; returns the clock when the chunk was played.
    uint32_t Turn()
    {
        DevWaitSync();
        DevPlayback();
        return clock;
    }

protected:
    uint32_t ClockMs() override { return clock; }
    void Pause() override { ++clock; }
};

TEST(FakeAudio, DeviceFormatAndChunk)
{
    struct Case {
        int rate;
        int channels;
        int devChannels;
        int chunk;
    } cases[] = {{48000, 2, 2, 960}, {44100, 2, 2, 882}, {48000, 1, 1, 960}, {48000, 0, 1, 960}, {48000, 6, 6, 960}};
    for (const Case& c : cases) {
        TestSection s;
        s.Set("DisableDownmix", "1");
        CTurnedFake fake;
        ASSERT_EQ(0, fake.OpenOutput(&s.section, c.rate, c.channels, 25000, 0, 2, 256));
        EXPECT_EQ(c.devChannels, fake.Channels()) << c.channels;
        EXPECT_EQ(c.chunk, fake.Chunk()) << c.rate;
    }
    TestSection s;
    CTurnedFake fake;
    ASSERT_EQ(0, fake.OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
    EXPECT_EQ(0, fake.DevSwitchRate(44100, 2, 2));
    EXPECT_EQ(44100, fake.Rate());
    EXPECT_EQ(960, fake.Chunk()) << "the chunk stays";
}

// Chunks are due at absolute times 20 ms apart, also across the wrap of the clock: after a stall
// the late turns follow back to back until the output has caught up.
TEST(FakeAudio, OneChunkEvery20msAndLateTurnsCatchUp)
{
    TestSection s;
    s.Set("DisableDownmix", "1");
    CTurnedFake fake;
    ASSERT_EQ(0, fake.OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
    ASSERT_EQ(0, fake.StartOutput());
    std::vector<int16_t> pcm(2 * 9600, 1);
    fake.AudioOut(2, 48000, 2, pcm.data(), 9600, 10.0);
    int queued = fake.QueuedFrames();
    const uint32_t t0 = fake.clock;
    EXPECT_EQ(fake.Turn(), t0);  // the first chunk at once
    EXPECT_EQ(queued - 960, fake.QueuedFrames());
    for (uint32_t k = 1; k < 4; ++k)
        EXPECT_EQ(fake.Turn() - t0, 20 * k - 1);  // then one every 20 ms
    fake.clock += 100;  // a stall of 100 ms
    const uint32_t late = fake.clock;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(fake.Turn(), late) << "turn " << k << " after the stall, at once";
    EXPECT_EQ(fake.Turn() - t0, 20 * 9 - 1);  // caught up: the next chunk at its own time again
    EXPECT_EQ(queued - 10 * 960, fake.QueuedFrames());
}

TEST(FakeAudio, ThreadConsumesAtTheStreamRate)
{
    TestSection s;
    std::unique_ptr<CAudioOutputComponent> out(OpenFakeAudio());
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(0, out->OpenOutput(&s.section, 48000, 2, 25000, 0, 2, 256));
    ASSERT_EQ(0, out->StartOutput());
    std::vector<int16_t> pcm(2 * 4800, 3);
    ASSERT_EQ(0, out->AudioOut(2, 48000, 2, pcm.data(), 4800, 5.0));
    uint64_t end = GetTicks() + 5000;
    while (out->QueuedFrames() > 0 && GetTicks() < end)
        Sleep(5);
    EXPECT_EQ(0, out->QueuedFrames());
    out->CloseOutput();
}

}  // namespace
