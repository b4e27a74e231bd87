/*
 * Checks the variable-length integer reader against byte strings written by hand, then against the
 * test writer's own output. The hand-written forms matter because a mistake shared by writer and
 * reader would pass the second test.
 */
#include <gtest/gtest.h>

#include "PacketWriter.h"
#include "Transport/VarInt.h"

namespace {

// With a first byte of 0xF1 to 0xF8 the value is 240 + 256 * (first - 0xF1) + second, so 0xF8 0xFF
// is 240 + 1792 + 255 = 2287. After 0xF9 it is 2288 plus a big-endian 16-bit number. Longer than
// necessary forms are accepted: 0xF1 0x00 is 240 again.
TEST(VarInt, PublishedFormsAndTruncation)
{
    struct Case {
        std::vector<uint8_t> bytes;
        size_t used;
        uint64_t value;
    } const cases[] = {
        {{0x00}, 1, 0},
        {{240}, 1, 240},
        {{0xF1, 0x00}, 2, 240},
        {{0xF8, 0xFF}, 2, 2287},
        {{0xF9, 0x01, 0x00}, 3, 2544},
        {{0xF9, 0xFF, 0xFF}, 3, 67823},
        {{0xFA, 0x01, 0x02, 0x03}, 4, 0x010203},
        {{0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 0x0102030405060708ull},
        // cut short: nothing read past the end
        {{0xF1}, 0, 0},
        {{0xF9, 0x01}, 0, 0},
        {{0xFA, 0x01, 0x02}, 0, 0},
        {{0xFF, 1, 2, 3, 4, 5, 6, 7}, 0, 0},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        // 99 shows that a failed read sets the value to 0.
        uint64_t v = 99;
        // an exact-size heap copy lets the sanitizer catch a read past the end
        std::vector<uint8_t> exact(c.bytes);
        EXPECT_EQ(ReadVarInt(exact.empty() ? nullptr : exact.data(), exact.size(), &v), c.used);
        EXPECT_EQ(v, c.value);
    }
}

TEST(VarInt, WriterAndReaderAgreeAtEveryBoundary)
{
    const uint64_t values[] = {0,      1,       239,       240,        241,        2287,         2288,
                               67823,  67824,   0xFFFFFF,  0x1000000,  0xFFFFFFFF, 0x100000000ull, ~0ull};
    for (uint64_t value : values) {
        streamsender::Bytes b = streamsender::VarInt(value);
        uint64_t v = 0;
        EXPECT_EQ(ReadVarInt(b.data(), b.size(), &v), b.size()) << value;
        EXPECT_EQ(v, value);
    }
}

}  // namespace
