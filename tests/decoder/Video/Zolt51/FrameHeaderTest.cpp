#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Common/LeBytes.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt51/FrameHeader.h"

using namespace zolt5;

namespace {

// A frame of exactly size + 4 bytes (at least the header's), so that the sanitizers see any read
// past a short frame.
std::vector<uint8_t> Frame(uint32_t size, uint8_t kind, uint16_t flags, uint16_t second = 0, uint16_t third = 0)
{
    std::vector<uint8_t> f(size >= 3 && size <= 64 ? size + 4 : 11);
    WrLe32(f.data(), size);
    f[4] = kind;
    WrLe16(f.data() + 5, flags);
    if (f.size() >= 11) {
        WrLe16(f.data() + 7, second);
        WrLe16(f.data() + 9, third);
    }
    return f;
}

uint16_t Short(int type, int widthIndex, int heightIndex, int attribute = 0)
{
    return uint16_t(type << 14 | widthIndex << 8 | heightIndex << 2 | attribute << 1);
}

uint16_t Long(int type, int width, int attribute = 0)
{
    return uint16_t(type << 14 | (width / 16 - 1) << 2 | attribute << 1 | 1);
}

TEST(Zolt5FrameHeader, ReadsShortAndLongHeadersAndRefusesTheRest)
{
    struct Case {
        uint32_t size;
        uint8_t kind;
        uint16_t flags, second, third;
        int result;
        int type = 0, width = 0, height = 0, attributes = 0;
    } cases[] = {
        {3, 0xD7, 0xC000, 0, 0, 7, 3, 16, 16, 0},                    // the smallest frame: a skip
        {3, 0xD8, 0xC000, 0, 0, 7, 3, 16, 16, 0},                    // either type byte, either layout
        {510000, 0xD7, Short(0, 55, 39, 1), 0, 0, 7, 0, 1920, 576, 1},
        {100, 0xD7, Short(2, 40, 57), 0, 0, 7, 2, 2880, 3072, 0},   // this generation's table entries
        {100, 0xD7, Short(1, 63, 56), 0, 0, 7, 1, 4560, 1360, 0},
        {100, 0xD7, Short(0, 59, 60), 0, 0, 7, 0, 2720, 2560, 0},
        {7, 0xD8, 0x0001, 0, 0, 11, 0, 16, 16, 2},                   // long: 16 x 16, attribute base 2
        {7, 0xD7, 0xFFFD, 0x0FFF, 0, 11, 3, 65536, 65536, 2},        // the limits come later
        {100, 0xD8, Long(1, 3840, 1), 0x7000 | (2160 / 16 - 1), 5, 11, 1, 3840, 2160, 1 + 2 + 4 * 7 + 64 * 5},
        {2, 0xD7, 0, 0, 0, 0},                                       // size word out of range
        {510001, 0xD7, 0, 0, 0, 0},
        {0xFFFFFFFF, 0xD7, 0, 0, 0, 0},
        {6, 0xD8, 0x0001, 0, 0, 0},                                  // a long header past the frame's end
        {100, 0xD6, 0, 0, 0, 0},                                     // not a video frame
        {100, 0x00, 0, 0, 0, 0},
        // Table entries that are not multiples of 16 cannot be decoded in macroblocks.
        {100, 0xD7, Short(0, 1, 0), 0, 0, 0},                        // 24 wide
        {100, 0xD7, Short(0, 0, 4), 0, 0, 0},                        // 60 high
        {100, 0xD7, Short(0, 10, 9), 0, 0, 0},                       // 120 x 104
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " flags " << std::hex << c.flags);
        auto f = Frame(c.size, c.kind, c.flags, c.second, c.third);
        int type = -1, width = -1, height = -1, attributes = -1;
        EXPECT_EQ(CodecReadHeader(f.data(), &type, &width, &height, &attributes), c.result);
        if (c.result) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_EQ(attributes, c.attributes);
        } else {
            EXPECT_EQ(type, -1);  // outputs untouched on failure
            EXPECT_EQ(width, -1);
        }
    }
    auto ok = Frame(3, 0xD7, 0xC000);
    EXPECT_EQ(CodecReadHeader(ok.data(), nullptr, nullptr, nullptr, nullptr), 7);
}

// The table keeps the first generation's name; these entries are this generation's own.
TEST(Zolt5FrameHeader, ResolutionTableDiffersFromTheFirstGeneration)
{
    const int own[] = {40, 56, 57, 59, 60, 63};
    const uint32_t values[] = {2880, 1360, 3072, 2720, 2560, 4560};
    for (int i = 0; i < 64; ++i) {
        const int* at = std::find(std::begin(own), std::end(own), i);
        if (at == std::end(own))
            EXPECT_EQ(ZOLT3_Resolutions[i], zolt3::ZOLT3_Resolutions[i]) << i;
        else
            EXPECT_EQ(ZOLT3_Resolutions[i], values[at - own]) << i;
    }
}

TEST(Zolt5FrameHeader, NearestResolution)
{
    struct Case {
        int mode;
        unsigned value;
        unsigned ceil, floor;
    } cases[] = {
        {0, 100, 128, 96},    // 104 and 120 are never chosen
        {0, 2000, 2048, 1920},
        {0, 5000, 5008, 4992},  // beyond the table: multiples of 16
        {0, 10, 16, 0},
        {0, 16, 16, 16},
        {0, 1360, 1360, 1360},  // an exact entry stops the search
        {0, 2800, 2880, 2720},  // the unsorted entries take part
        {0, 4096, 4096, 4096},
        {0, 4097, 4112, 4096},
        {0, 0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFF0},
        {1, 1081, 1088, 1072},  // a mode above 0 always rounds to 16
        {1, 100, 112, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
        CodecMode = c.mode;
        EXPECT_EQ(CodecResolution(c.value, 1), c.ceil);
        EXPECT_EQ(CodecResolution(c.value, 0), c.floor);
    }
    CodecMode = 0;
    // Whatever the value, the choice is a multiple of 16.
    for (unsigned v = 1; v <= 4200; ++v) {
        ASSERT_EQ(CodecResolutionCeil(v) % 16, 0u) << v;
        ASSERT_EQ(CodecResolutionFloor(v) % 16, 0u) << v;
    }
}

}  // namespace
