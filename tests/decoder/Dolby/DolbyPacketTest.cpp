// Packets of a display-management block: the CRC against its published check value, the packet
// flags by block length, the payload placement read back by the outside reader, copies, and the
// refusals (a block over 12032 bytes, a buffer too small).
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Dolby/DolbyBlock.h"
#include "Dolby/DolbyPacket.h"
#include "decoder/Dolby/DolbyOracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

using dvoracle::RandomBytes;

TEST(DolbyPacket, CrcMpeg2CheckValue)
{
    const char* check = "123456789";
    EXPECT_EQ(DolbyCrc32(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);
    const Bytes b = RandomBytes(1000, 3);
    for (size_t n : {0u, 1u, 124u, 999u})
        EXPECT_EQ(DolbyCrc32(b.data(), n), dvoracle::Crc32Mpeg2(b.data(), n)) << n;
}

// Byte 0 of each packet, and the length in bytes 3-4 of the first, by block length.
TEST(DolbyPacket, FlagsByLength)
{
    const struct {
        size_t length;
        std::vector<int> flags;
    } cases[] = {
        {1, {0x00}},
        {101, {0x00}},  // the static block: one packet
        {119, {0x00}},
        {120, {0x40, 0xC0}},
        {139, {0x40, 0xC0}},  // three trims: 119 + 20
        {240, {0x40, 0xC0}},
        {241, {0x40, 0x80, 0xC0}},
        {12032, {}},  // 100 packets: checked below
    };
    for (const auto& c : cases) {
        const Bytes block = RandomBytes(c.length, unsigned(c.length));
        Bytes buf(200 * 128);
        const size_t n = DolbyPacketizeData(block, buf.data(), buf.size(), 1);
        ASSERT_EQ(n, DolbyPacketCount(c.length) * 128) << c.length;
        EXPECT_EQ(buf[3] << 8 | buf[4], int(c.length));
        for (size_t k = 0; k < c.flags.size(); ++k)
            EXPECT_EQ(buf[128 * k], c.flags[k]) << c.length << " packet " << k;
        const dvoracle::Unpacked u = dvoracle::Unpacketize(buf.data(), n, 1);
        EXPECT_EQ(u.error, "") << c.length;
        EXPECT_EQ(u.block, block) << c.length;
    }
    EXPECT_EQ(DolbyPacketCount(12032), 100u);
}

// The packet of the static block: 0x00, length 0x00 0x65, the block from byte 5, zeros, the CRC.
TEST(DolbyPacket, StaticBlockPacket)
{
    Bytes block;
    DolbyCreateStaticData(block);
    uint8_t p[128];
    ASSERT_EQ(DolbyPacketizeData(block, p, sizeof p, 1), 128u);
    EXPECT_EQ(p[0], 0x00);
    EXPECT_EQ(p[1] | p[2], 0);
    EXPECT_EQ(p[3], 0x00);
    EXPECT_EQ(p[4], 0x65);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), p + 5));
    EXPECT_TRUE(std::all_of(p + 106, p + 124, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(dvoracle::Be32(p + 124), dvoracle::Crc32Mpeg2(p, 124));
}

// The three-trim block: the second packet carries 20 bytes from byte 3 (the placement chosen for
// later packets: 121 bytes in 3..123, right up to the CRC).
TEST(DolbyPacket, LaterPacketPayloadFromByte3)
{
    const Bytes block = RandomBytes(139, 9);
    uint8_t p[256];
    ASSERT_EQ(DolbyPacketizeData(block, p, sizeof p, 1), 256u);
    EXPECT_EQ(p[128], 0xC0);
    EXPECT_EQ(p[129] | p[130], 0);
    EXPECT_TRUE(std::equal(block.begin() + 119, block.end(), p + 128 + 3));
    EXPECT_TRUE(std::all_of(p + 128 + 23, p + 128 + 124, [](uint8_t v) { return v == 0; }));
    // A full later packet fills 3..123.
    const Bytes big = RandomBytes(119 + 121 + 1, 10);
    uint8_t q[384];
    ASSERT_EQ(DolbyPacketizeData(big, q, sizeof q, 1), 384u);
    EXPECT_EQ(q[128], 0x80);
    EXPECT_TRUE(std::equal(big.begin() + 119, big.begin() + 240, q + 128 + 3));
    EXPECT_EQ(q[256 + 3], big.back());
}

TEST(DolbyPacket, CopiesFollowEachOther)
{
    const Bytes block = RandomBytes(500, 4);  // 5 packets
    Bytes buf(36096);
    const size_t n = DolbyPacketizeData(block, buf.data(), buf.size(), 3);
    ASSERT_EQ(n, 5u * 3 * 128);
    const dvoracle::Unpacked u = dvoracle::Unpacketize(buf.data(), n, 3);
    EXPECT_EQ(u.error, "");
    EXPECT_EQ(u.packets, 5u);
    EXPECT_EQ(u.block, block);
}

// Refused: nothing written, not even past the capacity.
TEST(DolbyPacket, Refusals)
{
    const Bytes max = RandomBytes(12032, 5), over = RandomBytes(12033, 6);
    Bytes buf(100 * 3 * 128 + 64, 0xAA);
    EXPECT_EQ(DolbyPacketizeData(over, buf.data(), buf.size(), 1), 0u);
    EXPECT_EQ(DolbyPacketizeData(Bytes{}, buf.data(), buf.size(), 1), 0u);
    EXPECT_EQ(DolbyPacketizeData(max, buf.data(), buf.size(), 0), 0u);
    // 100 packets three times need 38400 bytes: the band packer's 36096 do not hold them.
    EXPECT_EQ(DolbyPacketizeData(max, buf.data(), 36096, 3), 0u);
    EXPECT_EQ(DolbyPacketizeData(max, buf.data(), 38399, 3), 0u);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t v) { return v == 0xAA; }));
    EXPECT_EQ(DolbyPacketizeData(max, buf.data(), 38400, 3), 38400u);
    EXPECT_TRUE(std::all_of(buf.begin() + 38400, buf.end(), [](uint8_t v) { return v == 0xAA; }));
    EXPECT_EQ(dvoracle::Unpacketize(buf.data(), 38400, 3).block, max);
}

}  // namespace
