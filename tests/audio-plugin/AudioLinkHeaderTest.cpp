// The audio link record: its byte layout and the checks every received header passes first.
#include <gtest/gtest.h>

#include <vector>

#include "AudioLinkHeader.h"

// Each byte of timeNs has a different value, so a swapped or shifted byte shows up in the
// comparison. The negative frame count checks that the sign survives both packing and unpacking.
TEST(AudioLinkHeader, PacksLittleEndianAtTheFixedOffsets)
{
    AudioLinkHeader h;
    h.timeNs = 0x0102030405060708ull;
    h.sampleRate = 48000;
    h.channels = 16;
    h.sampleFormat = 1;
    h.frameCount = -2;
    // Left uninitialised on purpose of the check below: the eight reserved zeros have to be
    // written by AudioLinkPack itself.
    uint8_t out[kAudioLinkHeaderSize];
    AudioLinkPack(h, out);
    const std::vector<uint8_t> want = {8, 7,    6,    5,    4,    3,    2,    1,  // timeNs
                                       0x80, 0xBB, 0, 0,                          // 48000
                                       16, 0, 0, 0,                               // channels
                                       1, 0, 0, 0,                                // format
                                       0xFE, 0xFF, 0xFF, 0xFF,                    // -2 frames
                                       0, 0, 0, 0, 0, 0, 0, 0};                   // reserved
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out), want);

    AudioLinkHeader back = AudioLinkUnpack(out);
    EXPECT_EQ(back.timeNs, h.timeNs);
    EXPECT_EQ(back.sampleRate, 48000);
    EXPECT_EQ(back.channels, 16);
    EXPECT_EQ(back.sampleFormat, 1);
    EXPECT_EQ(back.frameCount, -2);
}

// The frame count is 0, so by the rules checked in the next test this record passes with no
// payload after it.
TEST(AudioLinkHeader, DeviceRecordTellsTheDeviceFormat)
{
    AudioLinkHeader h = AudioLinkDeviceRecord();
    EXPECT_EQ(h.timeNs, 0u);
    EXPECT_EQ(h.sampleRate, 48000);
    EXPECT_EQ(h.channels, 16);
    EXPECT_EQ(h.sampleFormat, kAudioLinkInt32);
    EXPECT_EQ(h.frameCount, 0);
}

// The cases sit on both sides of each limit: 16384 frames pass and 16385 fail, 32 channels pass
// and 33 fail. An accepted payload is frames × channels × bytes per sample, so 10 frames of 2
// channels in 16-bit form give 40. A refused header must report a payload of 0.
TEST(AudioLinkHeader, CheckBoundsEveryLengthBeforeItIsTrusted)
{
    struct Case {
        int32_t frames, channels, format;
        EAudioLinkCheck check;
        size_t payload;
    } cases[] = {
        {0, 0, 9, EAudioLinkCheck::Ok, 0},  // keep-alive or configuration: nothing follows, nothing else read
        {1, 1, kAudioLinkInt32, EAudioLinkCheck::Ok, 4},
        {10, 2, kAudioLinkInt16, EAudioLinkCheck::Ok, 40},
        {10, 2, kAudioLinkFloat32, EAudioLinkCheck::Ok, 80},
        {16384, 32, kAudioLinkFloat64, EAudioLinkCheck::Ok, 16384u * 32 * 8},  // the largest record: 4 MiB
        {16385, 2, kAudioLinkInt32, EAudioLinkCheck::BadFrames, 0},
        {-1, 2, kAudioLinkInt32, EAudioLinkCheck::BadFrames, 0},
        {INT32_MIN, 2, kAudioLinkInt32, EAudioLinkCheck::BadFrames, 0},
        {10, 0, kAudioLinkInt32, EAudioLinkCheck::BadChannels, 0},
        {10, 33, kAudioLinkInt32, EAudioLinkCheck::BadChannels, 0},
        {10, -16, kAudioLinkInt32, EAudioLinkCheck::BadChannels, 0},
        {10, 2, 4, EAudioLinkCheck::BadFormat, 0},
        {10, 2, -1, EAudioLinkCheck::BadFormat, 0},
    };
    for (const Case& c : cases) {
        AudioLinkHeader h;
        h.frameCount = c.frames;
        h.channels = c.channels;
        h.sampleFormat = c.format;
        // No case expects 99, so a check that returned without storing a payload would fail here,
        // for refused headers too.
        size_t payload = 99;
        EXPECT_EQ(AudioLinkCheck(h, &payload), c.check) << c.frames << " frames, " << c.channels << " channels";
        EXPECT_EQ(payload, c.payload) << c.frames << " frames, " << c.channels << " channels";
    }
}
