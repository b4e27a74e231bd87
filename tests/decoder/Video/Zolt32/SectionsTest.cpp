#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Video/Zolt32/Sections.h"
#include "decoder/Video/Zolt32/ExactBytes.h"

using namespace zolt3;

namespace {

// The frame bytes in a heap block of exactly their size.
using Frame = zolt3test::ExactBytes;

TEST(Sections, HeadsAndTheBytesTheyOccupy)
{
    struct Case {
        std::vector<uint8_t> bytes;  // the section and what follows it up to the frame end
        int capacity;
        int occupies;                // 0: refused
        int viewSize;                // io.size afterwards for a stored section
    } cases[] = {
        {{0x00, 0x80}, 16, 2, 0},                        // stored, 0 bytes
        {{0x00, 0x00}, 16, 2, 16},                       // empty packed
        {{0x03, 0x80, 1, 2, 3, 4, 5, 6}, 16, 8, 6},      // stored, 6 bytes
        {{0x03, 0x80, 1, 2, 3, 4, 5, 6, 7}, 16, 8, 6},   // followed by more of the frame
        {{0x03, 0x80, 1, 2, 3, 4, 5}, 16, 0, 0},         // runs past the frame end
        {{0x03, 0x80, 1, 2, 3, 4, 5, 6}, 5, 0, 0},       // larger than the reader's buffer
        {{0x00}, 16, 0, 0},                              // head cut by the frame end
        {{0xFF, 0xFF, 0}, 1 << 17, 0, 0},                // 65534 stored bytes announced, 1 there
    };
    for (const Case& c : cases) {
        Frame f(c.bytes);
        std::vector<uint8_t> own(size_t(c.capacity));
        BitIO io(own.data(), c.capacity);
        int got = DS::StreamSection(f.begin(), f.end(), io);
        EXPECT_EQ(got, c.occupies) << testing::PrintToString(c.bytes);
        if (got && DS::SectionHead(f.begin()) < 0) {
            EXPECT_EQ(io.data, f.begin() + 2);
            EXPECT_EQ(io.size, c.viewSize);
        }
        // Measuring knows no reader's buffer, so only the cases it does not refuse compare.
        if (c.bytes.size() < 2 || c.capacity >= DS::SectionBytes(DS::SectionHead(f.begin()))) {
            EXPECT_EQ(DS::SectionSize(f.begin(), f.end()), c.occupies);
        }
    }
}

TEST(Sections, PackedSectionDecodesAndCountsAtLeastFourBytes)
{
    // All-zero input keeps choosing the more probable symbol: two zero bytes from 3 input bytes,
    // which still occupy 2 + 4.
    Frame f({0x01, 0x00, 0, 0, 0, 0, 0xEE});
    uint8_t own[8];
    memset(own, 0x55, sizeof own);  // a reused buffer: bytes past the decoded ones must read 0
    BitIO io(own, 8);
    EXPECT_EQ(DS::StreamSection(f.begin(), f.end(), io), 6);
    EXPECT_EQ(DS::SectionSize(f.begin(), f.end()), 6);
    EXPECT_EQ(io.data, own);
    EXPECT_EQ(io.size, 8);
    for (uint8_t b : own)
        EXPECT_EQ(b, 0);

    // Packed to 4 bytes but only 2 room in the reader.
    Frame g({0x02, 0x00, 0, 0, 0, 0});
    uint8_t tiny[2];
    BitIO small(tiny, 2);
    EXPECT_EQ(DS::StreamSection(g.begin(), g.end(), small), 0);
}

TEST(Sections, PackedSectionMayNotRunPastTheFrame)
{
    // 2 * 300 bytes from noise need far more input than the 6 bytes the frame still has.
    Frame f({0x2C, 0x01, 0x9D, 0x3B, 0x77, 0xE1, 0x05, 0xC8});
    std::vector<uint8_t> own(600);
    BitIO io(own.data(), 600);
    EXPECT_EQ(DS::StreamSection(f.begin(), f.end(), io), 0);
    EXPECT_EQ(DS::SectionSize(f.begin(), f.end()), 0);
}

// Decision pinned here: a multi-bit field takes its least significant bit first.
TEST(BitIO, FieldsTakeTheirLowBitFirstAndReadZeroPastTheEnd)
{
    const uint8_t bytes[2] = {0xB5, 0x3C};
    BitIO io(const_cast<uint8_t*>(bytes), 2);
    EXPECT_EQ(io.GetBits(4), 0x5u);
    EXPECT_EQ(io.GetBits(4), 0xBu);
    EXPECT_EQ(io.GetBits(3), 0x4u);
    EXPECT_EQ(io.GetBits(5), 0x7u);
    EXPECT_EQ(io.GetBits(8), 0u);
    EXPECT_EQ(io.GetBit(), 0);

    io.Rewind();
    EXPECT_EQ(io.GetBit(), 1);
    EXPECT_EQ(io.GetBits(12), 0xE5Au);
    EXPECT_EQ(io.GetBits(12), 0x001u);  // 3 bits left, then zeros

    // A stored section of one byte, followed by more frame bytes that must not be read.
    Frame f({0x01, 0x80, 0xFF, 0x00, 0xAA, 0xAA});
    BitIO view(nullptr, 16);
    ASSERT_EQ(DS::StreamSection(f.begin(), f.end(), view), 4);
    EXPECT_EQ(view.GetBits(12), 0x0FFu);
    EXPECT_EQ(view.GetBits(8), 0u);
    EXPECT_EQ(view.GetBits(32), 0u);
}

TEST(Sections, OrderByFrameType)
{
    int n = 0;
    const uint8_t* s = FrameSequence(0, &n);
    EXPECT_EQ(std::vector<uint8_t>(s, s + n), (std::vector<uint8_t>{0, 1, 4, 5, 58, 7, 8, 9}));
    s = FrameSequence(1, &n);
    EXPECT_EQ(std::vector<uint8_t>(s, s + n), (std::vector<uint8_t>{0, 16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 58, 7, 8, 9}));
    s = FrameSequence(2, &n);
    EXPECT_EQ(std::vector<uint8_t>(s, s + n),
              (std::vector<uint8_t>{0, 62, 16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 58, 7, 8, 9}));
    s = FrameSequence(3, &n);
    EXPECT_EQ(std::vector<uint8_t>(s, s + n), (std::vector<uint8_t>{0}));
}

}  // namespace
