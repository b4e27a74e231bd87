/*
 * Checks the audio format's defaults and short text, the lookups for sample rates and codec names,
 * and the widening of 16-bit samples. Most checks run from tables of input and expected output.
 * Each format is printed both into a caller's buffer and through Text(), and the two must agree.
 */
#include "Common/AudioFmt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>

namespace {

TEST(AudioFmt, StartsAsTheStreamDefault)
{
    AudioFmt f;
    EXPECT_EQ(f.rate, 48000u);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bits, 16);
    EXPECT_EQ(f.codec, CODEC_AAC);
    EXPECT_STREQ(f.Text(), "2x48K");
}

TEST(AudioFmt, TextsAndRateMasks)
{
    // Known rates are cut to whole K, so 44100 gives 44K and 11025 gives 11K, while others such as
    // 44000 are written out in Hz. The bit depth is added only when it is not 16.
    struct Case {
        uint32_t rate;
        int channels, bits;
        const char* text;
    } cases[] = {
        {48000, 2, 16, "2x48K"},     {48000, 6, 24, "6x48K-24b"}, {44100, 2, 16, "2x44K"},
        {11025, 1, 16, "1x11K"},     {192000, 8, 32, "8x192K-32b"}, {12345, 2, 16, "2x12345Hz"},
        {44000, 255, 8, "255x44000Hz-8b"}, {0, 0, 0, "0x0Hz-0b"},
    };
    for (const Case& c : cases) {
        AudioFmt f;
        f.rate = c.rate;
        f.channels = uint8_t(c.channels);
        f.bits = uint8_t(c.bits);
        char buf[64];
        EXPECT_EQ(PrintAudioFmt(buf, sizeof buf, f), int(strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
        EXPECT_STREQ(f.Text(), c.text);
    }
    char small[4];
    // The result counts the characters stored, 3 here, not the 5 of the full "2x48K".
    EXPECT_EQ(PrintAudioFmt(small, sizeof small, AudioFmt{}), 3);
    EXPECT_STREQ(small, "2x4");
    EXPECT_EQ(PrintAudioFmt(nullptr, 8, AudioFmt{}), 0);

    // The highest of the low nine bits decides: 0x41 has bits 0 and 6 and gives 48000. Bits from 9
    // up are ignored, so 0x3FF still gives 192000.
    struct {
        uint32_t mask, hz;
    } masks[] = {{0x41, 48000}, {0x200, 0}, {0, 0}, {1, 8000}, {0x100, 192000}, {0x3FF, 192000}, {0x20, 44100}, {0xFFFFFE00, 0}};
    for (auto m : masks)
        EXPECT_EQ(RateMaskToHz(m.mask), m.hz) << std::hex << m.mask;

    EXPECT_STREQ(TextECodec(0), "AAC");
    EXPECT_STREQ(TextECodec(1), "GSM");
    EXPECT_STREQ(TextECodec(2), "SPX");
    EXPECT_STREQ(TextECodec(3), "PCM");
    EXPECT_STREQ(TextECodec(4), "N/A");
    EXPECT_STREQ(TextECodec(-1), "N/A");
}

TEST(AudioFmt, TextIsPerThread)
{
    AudioFmt f;
    const char* mine = f.Text();
    std::thread([] {
        AudioFmt g;
        g.rate = 8000;
        g.Text();
    }).join();
    // The other thread has ended after writing its own text, so a shared buffer would show here.
    EXPECT_STREQ(mine, "2x48K");
}

TEST(AudioFmt, SixteenBitSamplesWiden)
{
    const int16_t in[] = {-32768, -1, 0, 1, 16384, 32767};
    // The seventh slot holds a marker that a write past the count would destroy.
    int32_t i32[7] = {};
    float f32[7] = {};
    double f64[7] = {};
    i32[6] = 77;
    f32[6] = 77;
    f64[6] = 77;
    AudioInt16toInt32(i32, in, 6);
    AudioInt16toFloat32(f32, in, 6);
    AudioInt16toFloat64(f64, in, 6);
    const int32_t want32[] = {INT32_MIN, -65536, 0, 65536, 0x40000000, 0x7FFF0000};
    // Floats are the sample divided by 65536, so full scale is half: -32768 gives -0.5. These
    // fractions are exact in binary, which allows comparing for equality.
    const double wantF[] = {-0.5, -1.0 / 65536, 0, 1.0 / 65536, 0.25, 32767.0 / 65536};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(i32[i], want32[i]) << i;
        EXPECT_EQ(f32[i], float(wantF[i])) << i;
        EXPECT_EQ(f64[i], wantF[i]) << i;
    }
    EXPECT_EQ(i32[6], 77);  // count respected
    // A zero or negative count writes nothing, so the earlier results remain.
    AudioInt16toInt32(i32, in, 0);
    AudioInt16toFloat32(f32, in, -5);
    EXPECT_EQ(i32[0], INT32_MIN);
    EXPECT_EQ(f32[0], -0.5f);
}

}  // namespace
