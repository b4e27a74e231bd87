#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Video/Zolt51/ArithmCode.h"
#include "Video/Zolt51/Sections.h"
#include "decoder/Video/Zolt32/ExactBytes.h"
#include "decoder/Video/Zolt51/SectionKit.h"

using namespace zolt5;
using zolt3test::ExactBytes;
using namespace zolt5test;

namespace {

TEST(Zolt5Sections, HeadBytes)
{
    struct Case {
        bool raw;
        uint32_t length;
        Bytes bytes;
    } cases[] = {
        {true, 0, {0x00, 0x00, 0x80}},  // the empty raw head of a section that did not come
        {false, 0, {0x00, 0x00, 0x00}},
        {true, 2, {0x01, 0x00, 0x80}},
        {false, 0x20000, {0x00, 0x00, 0x01}},  // bits 0..6 of the third byte are the high bits
        {true, 2 * 0x7FFFFF, {0xFF, 0xFF, 0xFF}},
        {false, 7, {0x03, 0x00, 0x00}},  // the head holds half the length, rounded down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Head(c.raw, c.length), c.bytes) << c.length;
        const SectionHead h = ReadSectionHead(c.bytes.data());
        EXPECT_EQ(h.raw, c.raw);
        EXPECT_EQ(h.length, c.length & ~1u);
    }
}

TEST(Zolt5Sections, BitsComeLeastSignificantFirstAndEndInZeros)
{
    uint8_t data[6] = {0xB5, 0x6C, 0xFF, 0x01, 0x80, 0x7E};
    BitIO io(nullptr, 0);
    io.data = data;
    io.size = 5;  // data[5] lies past the body
    struct Read {
        int n;
        uint32_t value;
        int pos, bit;  // after the read
    } reads[] = {
        {0, 0, 0, 0},
        {1, 1, 0, 1},          // 0xB5 = 1011 0101
        {3, 2, 0, 4},
        {8, 0xCB, 1, 4},       // high nibble of 0xB5, low nibble of 0x6C
        {32, 0x8001FF6, 5, 4}, // the four bytes at pos shifted by 4: 28 bits, the rest 0
        {12, 0, 7, 0},         // 0x7E lies past the body
        {32, 0, 11, 0},
    };
    for (const Read& r : reads) {
        EXPECT_EQ(io.GetBits(r.n), r.value) << r.n;
        EXPECT_EQ(io.pos, r.pos);
        EXPECT_EQ(io.bit, r.bit);
    }
    io.Rewind();
    EXPECT_EQ(io.GetByte(), 0xB5u);
    io.pos = 4;
    EXPECT_EQ(io.GetByte(), 0x80u);
    EXPECT_EQ(io.GetByte(), 0u);
    EXPECT_EQ(io.pos, 6);
}

// The readers on sections of every kind, each at the end of an exact frame so that the
// sanitizers see any read past it.
TEST(Zolt5Sections, StreamSectionOpensEveryKind)
{
    std::mt19937 rng(5);
    Bytes data(300);
    for (uint8_t& b : data)
        b = uint8_t(rng() % 7);  // skewed, so that the packed form is short
    int read300 = 0;
    const Bytes packed300 = Packed(data, &read300);
    // Two bytes whose coding takes only three input bytes: the section still occupies 7.
    Bytes packed2, two;
    for (int b = 0; b < 256 && packed2.empty(); ++b) {
        int read = 0;
        Bytes s = Packed({uint8_t(b), 0}, &read);
        if (read == 3) {
            packed2 = s;
            two = {uint8_t(b), 0};
        }
    }
    ASSERT_EQ(packed2.size(), 7u);

    struct Case {
        const char* what;
        Bytes frame;
        int capacity;
        int used;           // StreamSection's result
        int measured;       // SectionSize's result
        Bytes content;      // what the reader then holds
    } cases[] = {
        {"raw, read in place", Cat({Raw({1, 2, 3, 4}), {9, 9}}), 64, 7, 7, {1, 2, 3, 4}},
        {"raw at the reader's capacity", Raw(Bytes(16, 5)), 16, 19, 19, Bytes(16, 5)},
        {"raw longer than the reader", Raw(Bytes(18, 5)), 16, 0, 21, {}},
        {"raw past the frame", Bytes{0x03, 0x00, 0x80, 1, 2, 3, 4, 5}, 64, 0, 0, {}},
        {"head cut by the frame's end", Bytes{0x03, 0x00}, 64, 0, 0, {}},
        {"empty packed", Cat({Head(false, 0), {7, 7}}), 64, 3, 3, {}},
        {"empty raw", Cat({Head(true, 0), {7, 7}}), 64, 3, 3, {}},
        {"packed", packed300, 4610, 3 + read300, 3 + read300, data},
        {"packed longer than the reader", packed300, 299, 0, 3 + read300, {}},
        {"packed past the frame", Bytes(packed300.begin(), packed300.end() - 1), 4610, 0, 0, {}},
        {"packed, 3 bytes read", packed2, 64, 7, 7, two},
    };
    uint8_t own[4612];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExactBytes frame(c.frame);
        std::memset(own, 0xFF, sizeof own);  // what the reader held before
        BitIO io(own, c.capacity);
        io.pos = 9;
        io.bit = 3;
        EXPECT_EQ(DS::StreamSection(frame.begin(), frame.end(), io), c.used);
        EXPECT_EQ(DS::SectionSize(frame.begin(), frame.end()), c.measured);
        if (!c.used)
            continue;
        EXPECT_EQ(io.pos, 0);
        EXPECT_EQ(io.bit, 0);
        EXPECT_EQ(io.size, int(c.content.size()));
        for (size_t i = 0; i < c.content.size(); ++i)
            ASSERT_EQ(io.GetByte(), c.content[i]) << i;
        // Past the section's L bytes a reader reads zeros, whatever lies there.
        EXPECT_EQ(io.GetBits(32), 0u);
        EXPECT_EQ(io.GetByte(), 0u);
    }
}

TEST(Zolt5Sections, PredictSectionStartsTheDecoderOnRawSectionsOnly)
{
    const Bytes body = {0x91, 0x4C, 0x07, 0xE2, 0x55, 0x18};
    const Bytes frameBytes = Cat({Raw(body), {0x33}});
    ExactBytes frame(frameBytes);
    ArithmCode ac, direct;
    ac.contexts[900] = 0x1234;
    EXPECT_EQ(DS::PredictSection(frame.begin(), frame.end(), ac), 9);
    EXPECT_EQ(ac.contexts[900], 0);  // every context reset
    direct.DecodeInit(frame.begin() + 3, 6, 1, frame.end());
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(ac.DecodeBit(i % 1024), direct.DecodeBit(i % 1024)) << i;

    const Bytes notRaw[] = {Packed({1, 2}), Cat({Head(false, 0), {1, 2, 3}}), {0x04, 0x00, 0x80, 1, 2, 3, 4, 5, 6, 7}};
    for (const Bytes& b : notRaw) {
        ExactBytes f(b);
        EXPECT_EQ(DS::PredictSection(f.begin(), f.end(), ac), 0);  // packed, empty or past the frame
    }
}

// A packed head may claim any length: measuring never decodes more than a reader could take.
TEST(Zolt5Sections, HostilePackedLengthsAreRefusedCheaply)
{
    Bytes frameBytes(400000, 0);
    WriteSectionHead(frameBytes.data(), false, 2 * 0x7FFFFF);
    EXPECT_EQ(DS::SectionSize(frameBytes.data(), frameBytes.data() + frameBytes.size()), 0);
    WriteSectionHead(frameBytes.data(), false, kLargestReader);
    EXPECT_GT(DS::SectionSize(frameBytes.data(), frameBytes.data() + frameBytes.size()), 0);
}

TEST(Zolt5Sections, MotionBlockSizeSumsItsFiveSections)
{
    const Bytes five = Cat({Raw({1, 2}), Packed({4, 4, 4, 4}), Cat({Head(false, 0)}), Raw({}), Raw(Bytes(10, 3)), {0xAA}});
    ExactBytes frame(five);
    EXPECT_EQ(MvDataBlockSize(frame.begin(), frame.end()), int(five.size()) - 1);
    ExactBytes cut(Bytes(five.begin(), five.end() - 2));  // the fifth runs past the frame
    EXPECT_EQ(MvDataBlockSize(cut.begin(), cut.end()), 0);
}

}  // namespace
