// The channel-order and downmix plug-ins and the channel mapping of queued frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TransDecoder/Audio/AudioChannels.h"
#include "TransDecoder/Audio/ChanSwap.h"
#include "TransDecoder/Audio/DownMixer.h"

namespace {

// Feeds small interleaved 16-bit frames through the channel copy, the channel-swap plug-in and the
// down-mixer, and compares the results with exact numbers. Each plug-in is checked first by the
// table it builds (map or coefficients) and then with samples. Samples take the path Open,
// InsertInterleaved, Process, then FrameData or ExtractInterleaved. A plug-in holds one block, 64
// frames for the swap and 128 for the mixer, and takes no more input until Process has emptied it.
TEST(ChannelMapping, EveryShape)
{
    const int16_t src[2 * 6] = {10, 20, 30, 40, 50, 60, 11, 21, 31, 41, 51, 61};
    struct Case {
        int s;
        int d;
        std::vector<int16_t> first;  // the first destination frame
    } cases[] = {
        {2, 2, {10, 20}},
        {2, 1, {15}},               // (10 + 20 + 1) >> 1
        {6, 2, {10, 20}},           // the first channels
        {1, 2, {10, 10}},           // both sides: a stereo frame has no third channel
        {1, 6, {0, 0, 10, 0, 0, 0}},  // centre
        {2, 4, {10, 20, 0, 0}},
    };
    for (const Case& c : cases) {
        // Two frames of room plus one guard sample. The 777 in the guard must survive, which shows
        // that the copy stops after exactly two frames.
        std::vector<int16_t> dst(size_t(c.d) * 2 + 1, 777);
        CopyInterleaved(dst.data(), c.d, src, c.s, 2);
        std::vector<int16_t> first(dst.begin(), dst.begin() + c.d);
        EXPECT_EQ(c.first, first) << c.s << " -> " << c.d;
        EXPECT_EQ(777, dst[size_t(c.d) * 2]) << "nothing past the frames, " << c.s << " -> " << c.d;
    }
    // Rounding at the negative limit: (-32768 - 32767 + 1) >> 1 = -32767, where leaving out the +
    // 1 would give -32768. The sum does not fit in 16 bits, so it has to be formed in a wider
    // type.
    int16_t odd[1] = {-32768};
    int16_t two[2] = {-32768, -32767};
    CopyInterleaved(odd, 1, two, 2, 1);
    EXPECT_EQ(-32767, odd[0]);
}

std::vector<int> MapOf(const char* text)
{
    CChanSwap c(text);
    // Map entries are zero-based source channels while the text counts from 1, and -1 stands for
    // silence. Outputs the text does not reach keep their own index, so "2 1" gives 1, 0 and then
    // 2, 3. The entries are copied out while c still exists.
    return std::vector<int>(c.Map(), c.Map() + 4);
}

TEST(ChanSwap, MapText)
{
    EXPECT_EQ((std::vector<int>{1, 0, 2, 3}), MapOf("2 1"));
    EXPECT_EQ((std::vector<int>{1, 1, 2, 3}), MapOf("2,1"));  // a comma ends the list
    EXPECT_EQ((std::vector<int>{0, 1, -1, 3}), MapOf("1 2 0"));
    EXPECT_EQ((std::vector<int>{2, 1, 2, 3}), MapOf("-3"));
    EXPECT_EQ((std::vector<int>{3, 2, 2, 3}), MapOf(" 4\t3\n"));
    // A text that does not start with a number leaves the whole map as it was; the 2 behind the x
    // is not used.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), MapOf("x 2"));
    EXPECT_EQ(nullptr, std::unique_ptr<CAudioOutputPlugin>(CreateChanSwap("")));
    EXPECT_EQ(nullptr, std::unique_ptr<CAudioOutputPlugin>(CreateChanSwap(nullptr)));
}

TEST(ChanSwap, FramesWidenToSixteenChannels)
{
    CChanSwap c("2 1 0 -3");
    ASSERT_TRUE(c.Open());
    AudioFmt fmt;
    ASSERT_TRUE(c.SetInputConfig(fmt));
    EXPECT_EQ(16, c.OutputConfig()->channels);
    std::vector<int16_t> in;
    // Left counts up and right counts down, so the sign of an output sample tells which input
    // channel it came from.
    for (int f = 0; f < 200; ++f) {
        in.push_back(int16_t(f));
        in.push_back(int16_t(-f));
    }
    // The return value is the number of frames taken, 64 of the 200 offered. The caller has to
    // offer the remainder again after Process.
    EXPECT_EQ(64, c.InsertInterleaved(in.data(), 2, 200));
    EXPECT_EQ(0, c.InsertInterleaved(in.data(), 2, 200)) << "full until processed";
    EXPECT_EQ(64, c.Process());
    EXPECT_EQ(64, c.SamplesPerFrame());
    const int16_t* out = static_cast<const int16_t*>(c.FrameData());
    // output 1 takes channel 2, output 2 channel 1, output 3 is silenced, output 4 asks for a
    // channel the stream does not have.
    for (int f = 0; f < 64; ++f) {
        ASSERT_EQ(-f, out[f * 16 + 0]);
        ASSERT_EQ(f, out[f * 16 + 1]);
        for (int j = 2; j < 16; ++j)
            ASSERT_EQ(0, out[f * 16 + j]);
    }
    // The block was used up by the first Process, so a second one without new input yields
    // nothing.
    EXPECT_EQ(0, c.Process());
}

// Expected weights for one mode and channel count, one per input channel in stream order. The
// vectors may be shorter than the channel count: 7 channels have 6 weights, 5 have 4 and 3 have 2,
// and the last channel then has no part in the mix.
struct MixCase {
    int mode;
    int channels;
    std::vector<int32_t> left;
    std::vector<int32_t> right;
};

TEST(DownMixer, CoefficientsByModeAndChannels)
{
    const MixCase cases[] = {
        {1, 6, {1083, 0, 766, 766, 938, 541}, {0, 1083, 766, 766, 541, 938}},
        {0, 6, {1083, 766, 0, 938, 541, 766}, {0, 766, 1083, 541, 938, 766}},
        {2, 6, {1083, 0, 938, 541, 766, 766}, {0, 1083, 541, 938, 766, 766}},
        {1, 7, {1083, 0, 766, 766, 938, 541}, {0, 1083, 766, 766, 541, 938}},
        {0, 8, {795, 562, 0, 689, 397, 689, 397, 562}, {0, 562, 795, 397, 689, 397, 689, 562}},
        {1, 8, {795, 0, 562, 562, 689, 397, 689, 397}, {0, 795, 562, 562, 397, 689, 397, 689}},
        {2, 8, {795, 0, 689, 397, 562, 562, 689, 397}, {0, 795, 397, 689, 562, 562, 397, 689}},
        {1, 4, {1199, 0, 848, 848}, {0, 1199, 848, 848}},
        {0, 5, {1199, 848, 0, 848}, {0, 848, 1199, 848}},
        {2, 4, {865, 0, 749, 432}, {0, 865, 432, 749}},
        {2, 3, {2048, 0}, {0, 2048}},
        {0, 1, {2048}, {2048}},
    };
    for (const MixCase& c : cases) {
        CDownMixer m(c.mode);
        AudioFmt fmt;
        fmt.channels = uint8_t(c.channels);
        ASSERT_TRUE(m.SetInputConfig(fmt));
        // An assertion rather than an expectation, since the vectors below are built from
        // CoefCount elements behind the Left and Right pointers.
        ASSERT_EQ(int(c.left.size()), m.CoefCount()) << c.mode << "/" << c.channels;
        EXPECT_EQ(c.left, std::vector<int32_t>(m.Left(), m.Left() + m.CoefCount())) << c.mode << "/" << c.channels;
        EXPECT_EQ(c.right, std::vector<int32_t>(m.Right(), m.Right() + m.CoefCount())) << c.mode << "/" << c.channels;
        EXPECT_EQ(2, m.OutputConfig()->channels);
    }
}

TEST(DownMixer, MixesSaturatesAndPasses)
{
    CDownMixer m(1);
    ASSERT_TRUE(m.Open());
    // SMPTE order L R C LFE Ls Rs: the channel count comes with the data.
    const int16_t six[12] = {1000, 2000, 300, 400, 500, 600, 32767, 32767, 32767, 32767, 32767, 32767};
    EXPECT_EQ(2, m.InsertInterleaved(six, 6, 2));
    EXPECT_EQ(2, m.Process());
    const int16_t* out = static_cast<const int16_t*>(m.FrameData());
    // The weights are fixed point with 2048 as one, hence the shift by 11. For the left side the
    // sum is 2412800, and 2412800 >> 11 = 1178.
    EXPECT_EQ((1083 * 1000 + 766 * 300 + 766 * 400 + 938 * 500 + 541 * 600) >> 11, out[0]);
    EXPECT_EQ((1083 * 2000 + 766 * 300 + 766 * 400 + 541 * 500 + 938 * 600) >> 11, out[1]);
    // The left weights add up to 4094, nearly twice unity, so full-scale input gives 4094 * 32767
    // >> 11 = 65502. That is beyond 16 bits and has to stop at 32767.
    EXPECT_EQ(32767, out[2]) << "clipped, not wrapped";
    EXPECT_EQ(32767, out[3]);

    const int16_t stereo[4] = {-32768, 32767, 5, -6};
    m.InsertInterleaved(stereo, 2, 2);
    m.Process();
    // Stereo passes through unscaled, extremes included. The out pointer dates from the first
    // Process, so this check and the mono one below also rely on the plug-in keeping the same
    // output buffer from block to block.
    EXPECT_EQ((std::vector<int16_t>{-32768, 32767, 5, -6}), std::vector<int16_t>(out, out + 4));

    const int16_t mono[2] = {-7, 123};
    m.InsertInterleaved(mono, 1, 2);
    m.Process();
    EXPECT_EQ((std::vector<int16_t>{-7, -7, 123, 123}), std::vector<int16_t>(out, out + 4));
    int16_t down[3] = {0, 0, 99};
    // The result is the block size of 128 although only two frames were put in. Just those two are
    // written, as the 99 behind them shows.
    EXPECT_EQ(128, m.ExtractInterleaved(down, 1));
    EXPECT_EQ((std::vector<int16_t>{-7, 123, 99}), std::vector<int16_t>(down, down + 3));
}

TEST(DownMixer, RoomNamesAndModes)
{
    std::vector<int16_t> in(200 * 2, 1);
    CDownMixer m(0);
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(128, m.InsertInterleaved(in.data(), 2, 200));
    // The block is full, so even 72 frames are refused whole. After Process the same 72, the rest
    // of the 200, fit.
    EXPECT_EQ(0, m.InsertInterleaved(in.data(), 2, 72));
    EXPECT_EQ(128, m.Process());
    EXPECT_EQ(72, m.InsertInterleaved(in.data(), 2, 72));

    struct Case {
        int mode;
        const char* name;
    } cases[] = {{0, "DownMix Film"}, {1, "DownMix SMPTE"}, {2, "DownMix PC/DTS"}, {5, "DownMix PC/DTS"},
                 {-1, "DownMix Film"}};
    // Modes outside 0 to 2 take the nearest end: 5 is named like 2, and -1 like 0.
    for (const Case& c : cases) {
        std::unique_ptr<CAudioOutputPlugin> p(CreateDownMix(c.mode));
        EXPECT_STREQ(c.name, p->Name()) << c.mode;
    }
}

}  // namespace
