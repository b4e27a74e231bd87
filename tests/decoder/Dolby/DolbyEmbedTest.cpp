// Metadata in the low bits of R10L and R12L frames: what the outside reader recovers from the
// written lines (raw bytes and whole packet streams), the line capacity, the held component
// ranges, padded pitches, frames too small, and the embedded-record size probe.
#include <gtest/gtest.h>

#include <vector>

#include "Common/VideoFrame.h"
#include "Dolby/DolbyEmbed.h"
#include "Dolby/DolbyInfo.h"
#include "Dolby/DolbyPacket.h"
#include "decoder/Dolby/DolbyOracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

using dvoracle::RandomBytes;

// A packed frame over our own memory: pitch may be wider than the line.
struct PackedFrame {
    Bytes mem;
    VideoPacked frame;

    PackedFrame(VideoPack pack, int width, int height, int padding, unsigned seed)
    {
        const int lineBytes = pack == VP_R12L ? width * 36 / 8 : width * 4;
        mem = RandomBytes(size_t(lineBytes + padding) * size_t(height), seed);
        VideoFmt fmt;
        fmt.width = width, fmt.height = height, fmt.bits = pack == VP_R12L ? 12 : 10;
        fmt.sampling = SAMPLING_444, fmt.encoding = ENCODING_RGB;
        frame.SetPacked(fmt, pack, mem.data(), lineBytes + padding, lineBytes, nullptr, 0);
    }
    // The first `lines` lines, without their padding, one after the other.
    Bytes Lines(int lines) const
    {
        Bytes out;
        for (int n = 0; n < lines; ++n)
            out.insert(out.end(), frame.lineY(n), frame.lineY(n) + frame.lineBytes);
        return out;
    }
};

struct EmbedCase {
    VideoPack pack;
    int width, padding;
};
class DolbyEmbedPacks : public testing::TestWithParam<EmbedCase> {};

// Bytes embedded into a frame come back from its lines; 3840 pixels take 480 groups (1440 bytes)
// a line in both packings, so the 1441st byte opens line 1. The padding between lines is not touched.
TEST_P(DolbyEmbedPacks, BytesComeBackFromTheLines)
{
    const EmbedCase c = GetParam();
    const bool r12 = c.pack == VP_R12L;
    const size_t perLine = size_t(c.width / 8) * 3;
    const Bytes data = RandomBytes(perLine * 2 + 5, 7);
    PackedFrame f(c.pack, c.width, 4, c.padding, 1);
    const Bytes before = f.mem;
    ASSERT_EQ(DolbyAddPackedData(&f.frame, data.data(), data.size()), data.size());
    EXPECT_EQ(DolbyInfo_Present, 2);
    EXPECT_EQ(DolbyInfo_size, int(data.size()));

    Bytes line0 = dvoracle::LowBits(f.frame.lineY(0), size_t(f.frame.lineBytes), r12);
    ASSERT_EQ(line0.size(), perLine);
    EXPECT_TRUE(std::equal(line0.begin(), line0.end(), data.begin()));
    const Bytes line2 = dvoracle::LowBits(f.frame.lineY(2), size_t(f.frame.lineBytes), r12);
    EXPECT_TRUE(std::equal(data.begin() + long(2 * perLine), data.end(), line2.begin()));
    // The last group is completed with zero bits; the rest of that line is the picture as it was.
    EXPECT_EQ(line2[5], 0);
    const size_t untouched = size_t(f.frame.lineY(2) - f.mem.data()) + 2 * (r12 ? 36 : 32);
    EXPECT_TRUE(std::equal(f.mem.begin() + long(untouched), f.mem.end(), before.begin() + long(untouched)));
    for (int n = 0; n < 3 && c.padding; ++n) {
        const uint8_t* pad = f.frame.lineY(n) + f.frame.lineBytes;
        EXPECT_TRUE(std::equal(pad, pad + c.padding, before.begin() + (pad - f.mem.data()))) << n;
    }
    // The decoder's own reader agrees.
    Bytes back(perLine);
    EXPECT_EQ(DolbyExtractBytes(back.data(), back.size(), f.frame.lineY(0), size_t(f.frame.lineBytes), r12 ? 12 : 10),
              perLine);
    EXPECT_EQ(back, line0);
}

// A whole multi-packet stream, three copies of each packet, as in output mode 2.
TEST_P(DolbyEmbedPacks, PacketStreamComesBack)
{
    const EmbedCase c = GetParam();
    const Bytes block = RandomBytes(400, 11);  // four packets
    Bytes packets(36096);
    const size_t n = DolbyPacketizeData(block, packets.data(), packets.size(), 3);
    ASSERT_EQ(n, 4u * 3 * 128);
    PackedFrame f(c.pack, c.width, 8, c.padding, 2);
    ASSERT_EQ(DolbyAddPackedData(&f.frame, packets.data(), n), n);
    const Bytes bits = dvoracle::LowBits(f.Lines(8).data(), size_t(f.frame.lineBytes) * 8, c.pack == VP_R12L);
    const dvoracle::Unpacked u = dvoracle::Unpacketize(bits.data(), bits.size(), 3);
    EXPECT_EQ(u.error, "");
    EXPECT_EQ(u.block, block);
}

INSTANTIATE_TEST_SUITE_P(Packs, DolbyEmbedPacks,
                         testing::Values(EmbedCase{VP_R10L, 3840, 0}, EmbedCase{VP_R12L, 3840, 0},
                                         EmbedCase{VP_R10L, 1920, 256}, EmbedCase{VP_R12L, 1928, 100}));

// Components are held so that the data bit never pushes them out of the legal codes; R10L
// components keep their high bits (only word bits 0-1 are cleared).
TEST(DolbyEmbed, ComponentRanges)
{
    const struct {
        VideoPack pack;
        uint8_t fill;
        int bit;
        std::vector<int> expect;  // the first three components
    } cases[] = {
        {VP_R12L, 0x00, 0, {16, 16, 16}},   {VP_R12L, 0x00, 1, {20, 20, 20}},
        {VP_R12L, 0xFF, 0, {4075, 4075, 4075}}, {VP_R12L, 0xFF, 1, {4079, 4079, 4079}},
        {VP_R10L, 0x00, 0, {4, 4, 4}},      {VP_R10L, 0x00, 1, {5, 5, 5}},
        {VP_R10L, 0xFF, 0, {1018, 1018, 1018}}, {VP_R10L, 0xFF, 1, {1019, 1019, 1019}},
    };
    for (const auto& c : cases) {
        PackedFrame f(c.pack, 8, 1, 0, 0);
        std::fill(f.mem.begin(), f.mem.end(), c.fill);
        const uint8_t ones[3] = {0xFF, 0xFF, 0xFF}, zeros[3] = {0, 0, 0};
        DolbyAddPackedData(&f.frame, c.bit ? ones : zeros, 3);
        const uint8_t* p = f.mem.data();
        std::vector<int> got;
        if (c.pack == VP_R12L) {
            const uint32_t t0 = p[0] | p[1] << 8 | p[2] << 16, t1 = p[3] | p[4] << 8 | p[5] << 16;
            got = {int(t0 & 0xFFF), int(t0 >> 12), int(t1 & 0xFFF)};
        } else {
            const uint32_t w = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
            got = {int(w >> 22), int(w >> 12 & 0x3FF), int(w >> 2 & 0x3FF)};
            EXPECT_EQ(w & 3, 0u);
        }
        EXPECT_EQ(got, c.expect) << TextVideoPack(c.pack) << " fill " << int(c.fill) << " bit " << c.bit;
    }
}

// Bytes past the frame's last line are dropped (and nothing is written past it); other packings
// are left alone but still mark the status.
TEST(DolbyEmbed, FrameLimits)
{
    PackedFrame small(VP_R10L, 64, 2, 0, 3);  // 24 bytes a line
    const Bytes data = RandomBytes(100, 4);
    const size_t size = small.mem.size();
    small.mem.resize(size + 64, 0x5A);
    small.frame.Y = small.mem.data();
    EXPECT_EQ(DolbyAddPackedData(&small.frame, data.data(), data.size()), 48u);
    EXPECT_TRUE(std::all_of(small.mem.begin() + long(size), small.mem.end(), [](uint8_t v) { return v == 0x5A; }));

    PackedFrame other(VP_BGRA, 64, 2, 0, 5);
    other.frame.pack = VP_BGRA;
    const Bytes before = other.mem;
    DolbyDecoderReset();
    EXPECT_EQ(DolbyAddPackedData(&other.frame, data.data(), data.size()), 0u);
    EXPECT_EQ(other.mem, before);
    EXPECT_EQ(DolbyInfo_Present, 2);
    EXPECT_EQ(DolbyInfo_size, 100);
    EXPECT_EQ(DolbyAddPackedData(nullptr, data.data(), data.size()), 0u);
}

// The reader takes whole R10L words and whole bytes only, and never more than asked.
TEST(DolbyEmbed, ExtractBounds)
{
    const Bytes s = RandomBytes(64, 8);
    uint8_t out[16];
    const struct {
        size_t sampleBytes;
        int bits;
        size_t maxBytes, expect;
    } cases[] = {
        {64, 10, 16, 6},   // 16 words, 48 components
        {62, 10, 16, 5},   // 15 whole words: 45 components
        {64, 12, 16, 5},   // 42 components
        {64, 12, 2, 2},    {64, 8, 16, 0}, {64, 16, 16, 0}, {3, 12, 16, 0},
    };
    for (const auto& c : cases) {
        Bytes copy(s.begin(), s.begin() + long(c.sampleBytes));  // its own buffer for ASan
        EXPECT_EQ(DolbyExtractBytes(out, c.maxBytes, copy.data(), copy.size(), c.bits), c.expect)
            << c.sampleBytes << " " << c.bits;
    }
}

// The size of a content-mapping record embedded in a line: found by its mark, its size field
// 16 bits wide for versions 0, 2 and 3 and 32 bits for the others; refused when the line cannot
// hold it, the mark is missing, or the samples are 8-bit.
TEST(DolbyEmbed, EmbeddedRecordSize)
{
    const struct {
        int version;
        uint32_t size;
        int bits;
        size_t expect;
        int expectVersion;
    } cases[] = {
        {2, 500, 10, 500, 2},    {3, 146, 12, 146, 3},   {0, 10, 10, 10, 0},     {4, 600, 10, 600, 4},
        {4, 0x10000 + 200, 10, 0, 0},  // more than the line holds
        {2, 9, 10, 0, 0},        {4, 11, 12, 0, 0},      {2, 500, 8, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t head[12] = {uint8_t(c.version), 0x4C, 0x1B, 0xD0, 1, 2, 3, 4};
        const bool narrow = c.version == 0 || c.version == 2 || c.version == 3;
        for (int i = 0; i < (narrow ? 2 : 4); ++i)
            head[8 + i] = uint8_t(c.size >> (8 * i));
        PackedFrame f(c.bits == 12 ? VP_R12L : VP_R10L, 1920, 1, 0, 9);
        DolbyAddPackedData(&f.frame, head, sizeof head);
        int version = -1;
        EXPECT_EQ(DolbyGetPacketDataSizeRaw(f.frame.lineY(0), size_t(f.frame.lineBytes), c.bits, &version), c.expect)
            << c.version << " " << c.size;
        EXPECT_EQ(version, c.expectVersion) << c.version << " " << c.size;
    }
    // No mark; too few samples for the 12 header bytes.
    PackedFrame f(VP_R10L, 1920, 1, 0, 10);
    const uint8_t wrong[12] = {2, 0x4C, 0x1B, 0xD1, 0, 0, 0, 0, 100, 0};
    DolbyAddPackedData(&f.frame, wrong, sizeof wrong);
    EXPECT_EQ(DolbyGetPacketDataSizeRaw(f.frame.lineY(0), size_t(f.frame.lineBytes), 10, nullptr), 0u);
    EXPECT_EQ(DolbyGetPacketDataSizeRaw(f.frame.lineY(0), 127, 10, nullptr), 0u);
}

}  // namespace
