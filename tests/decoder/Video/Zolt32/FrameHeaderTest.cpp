/*
 * Checks how the 7-byte frame header is parsed and how picture sizes are limited to multiples of
 * 16. Two small builders pack header fields into bytes, and a table of cases runs them through the
 * parser. The remaining tests tie the resolution table to its bit mask, then check the rounding of
 * arbitrary sizes to entries the mask allows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Video/Zolt32/FrameHeader.h"

using namespace zolt3;

namespace {

// Little-endian layout: size in bytes 0-3, kind in byte 4, flags in bytes 5-6. The size excludes
// its own four bytes, so a bare header has size 3.
std::vector<uint8_t> Header(uint32_t size, uint8_t kind, uint16_t flags)
{
    std::vector<uint8_t> f(7);
    WrLe32(f.data(), size);
    f[4] = kind;
    WrLe16(f.data() + 5, flags);
    return f;
}

// Bit 0 stays clear, since setting it marks an extended header, which is refused. Arguments are
// not masked: an index above 63 would spill into the next field. Flags(0, 55, 39, 1) gives 0x3700
// | 0x9C | 2 = 0x379E.
uint16_t Flags(int type, int widthIndex, int heightIndex, int spare = 0)
{
    return uint16_t(type << 14 | widthIndex << 8 | heightIndex << 2 | spare << 1);
}

TEST(FrameHeader, ReadsValidHeadersAndRefusesTheRest)
{
    struct Case {
        uint32_t size;
        uint8_t kind;
        uint16_t flags;
        int result;
        int type = 0, width = 0, height = 0, spare = 0;
    } cases[] = {
        {3, 0xD7, 0xC000, 7, 3, 16, 16, 0},                  // skip frame, both indices 0
        {510000, 0xD7, Flags(0, 55, 39, 1), 7, 0, 1920, 576, 1},
        {100, 0xD7, Flags(1, 62, 39), 7, 1, 4096, 576, 0},
        {100, 0xD7, Flags(2, 59, 2), 7, 2, 2704, 32, 0},
        {2, 0xD7, 0, 0},                                     // size word out of range
        {510001, 0xD7, 0, 0},
        {0xFFFFFFFF, 0xD7, 0, 0},
        {100, 0xD8, 0, 0},                                   // not ZOLT3
        {100, 0xD7, 0x0001, 0},                              // extended header
        {100, 0xD7, uint16_t(Flags(0, 5, 5) | 1), 0},
        // Table entries that are not multiples of 16 cannot be decoded in macroblocks.
        {100, 0xD7, Flags(0, 63, 0), 0},                     // 4520 wide
        {100, 0xD7, Flags(0, 0, 1), 0},                      // 24 high
        {100, 0xD7, Flags(0, 56, 5), 0},                     // 1366 wide
        {100, 0xD7, Flags(0, 5, 40), 0},                     // 600 high
    };
    for (const Case& c : cases) {
        auto f = Header(c.size, c.kind, c.flags);
        // No valid header yields -1, so a surviving -1 shows the parser left that output alone.
        int type = -1, width = -1, height = -1, spare = -1;
        EXPECT_EQ(CodecReadHeader(f.data(), &type, &width, &height, &spare), c.result) << std::hex << c.flags;
        if (c.result) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_EQ(spare, c.spare);
        } else {
            EXPECT_EQ(type, -1);  // outputs untouched on failure
            EXPECT_EQ(width, -1);
        }
    }
    // Each output pointer may be null when only the validity of the header matters.
    auto ok = Header(3, 0xD7, 0xC000);
    EXPECT_EQ(CodecReadHeader(ok.data(), nullptr, nullptr, nullptr, nullptr), 7);
}

TEST(FrameHeader, ResolutionTableAndMask)
{
    EXPECT_EQ(ZOLT3_Resolutions[0], 16u);
    EXPECT_EQ(ZOLT3_Resolutions[39], 576u);
    EXPECT_EQ(ZOLT3_Resolutions[55], 1920u);
    EXPECT_EQ(ZOLT3_Resolutions[63], 4520u);
    // The mask allows exactly the entries that are multiples of 16 (4520 is not).
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bool((kResolutionMask >> i) & 1), ZOLT3_Resolutions[i] % 16 == 0) << i;
}

// Up gives the smallest allowed entry not below the value, down the largest not above it, and 0
// means there is none. 4097 up gives 0 because 4520 is masked out.
TEST(FrameHeader, NearestAllowedResolution)
{
    struct Case {
        unsigned value;
        int up;
        unsigned result;
    } cases[] = {
        {1366, 1, 1440}, {1366, 0, 1280}, {5000, 1, 0},    {10, 0, 0},       {4096, 1, 4096},
        {4096, 0, 4096}, {16, 0, 16},     {17, 1, 32},     {17, 0, 16},      {0, 1, 16},
        {2600, 1, 2704}, {2600, 0, 2048}, {600, 1, 640},   {600, 0, 576},    {4520, 0, 4096},
        {4097, 1, 0},    {1080, 1, 1088}, {1080, 0, 1024}, {3000, 1, 3840},  {24, 1, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodecResolution(c.value, c.up), c.result) << c.value << " up " << c.up;
}

}  // namespace
