// The decoder body the two generations share, held to this generation's description of it: the
// count updates, the byte tree into this generation's readers, and loads past the frame.
#include <gtest/gtest.h>

#include <vector>

#include "Video/Zolt32/Sections.h"
#include "Video/Zolt51/ArithmCode.h"
#include "Video/Zolt51/Sections.h"
#include "decoder/Video/Zolt32/ExactBytes.h"

using namespace zolt5;
using zolt3test::ExactBytes;

namespace {

TEST(Zolt5ArithmCode, CountsGrowHalveAndTieToZero)
{
    struct Case {
        uint16_t before;
        uint8_t input;  // fills the code register: 0x00 decides the lower part, 0xFF the upper
        int bit;
        uint16_t after;
    } cases[] = {
        {0x0000, 0x00, 0, 0x0100},  // fresh: 0 is the more probable symbol, with the lower 126
        {0x0000, 0x7D, 0, 0x0100},  // 125: the highest value of the lower part
        {0x0000, 0x7E, 1, 0x0001},  // 126: the less probable 1 takes the upper 129
        {0xFF00, 0x00, 0, 0x7F00},  // a full count halves both and adds nothing
        {0xFEFF, 0xFF, 0, 0xFFFF},  // 1 more probable, a 0 decided: 254 grows to 255, no halving
        {0xFFFF, 0x00, 0, 0x7F7F},  // a tie decides 0; its full count halves both
        {0xFFFF, 0xFF, 1, 0x7F7F},
        {0x0305, 0x00, 1, 0x0306},  // zeros < ones: 1 takes the lower part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " on " << int(c.input));
        const uint8_t data[2] = {c.input, c.input};
        ArithmCode ac;
        ac.DecodeInit(data, 2, 1, data + 2);
        ac.contexts[77] = c.before;
        EXPECT_EQ(ac.DecodeBit(77 + 1024), c.bit);  // contexts are taken mod 1024
        EXPECT_EQ(ac.contexts[77], c.after);
    }
}

// The byte tree stores only below the reader's capacity and still advances; a byte array of
// length 0 takes only the two start bytes.
TEST(Zolt5ArithmCode, ByteArrayIntoReader)
{
    const uint8_t data[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    uint8_t wide[16], narrow[2] = {0xEE, 0xEE};
    ArithmCode a, b;
    a.DecodeInit(data, 8, 0, data + 8);
    b.DecodeInit(data, 8, 0, data + 8);
    BitIO all(wide, 16), two(narrow, 2);
    const int readAll = a.DecodeByteArray(all, 5);
    EXPECT_EQ(b.DecodeByteArray(two, 5), readAll);
    EXPECT_EQ(all.pos, 5);
    EXPECT_EQ(two.pos, 5);
    EXPECT_EQ(narrow[0], wide[0]);
    EXPECT_EQ(narrow[1], wide[1]);

    ArithmCode c;
    c.DecodeInit(data, 8, 0, data + 8);
    BitIO none(wide, 16);
    EXPECT_EQ(c.DecodeByteArray(none, 0), 2);
    EXPECT_EQ(none.pos, 0);
}

// The last section of a frame reads on past its end (the byte at its limit, then the same byte
// again): past the frame those loads give 0, as if the frame were followed by zeros.
TEST(Zolt5ArithmCode, LoadsPastTheFrameGiveZero)
{
    const std::vector<uint8_t> body = {0x5A, 0xC3, 0x3C, 0xA5, 0x0F, 0xF0};
    std::vector<uint8_t> padded = body;
    padded.resize(body.size() + 64, 0);
    ExactBytes exact(body);
    ArithmCode cut, zeros;
    cut.DecodeInit(exact.begin(), int(body.size()), 1, exact.end());
    zeros.DecodeInit(padded.data(), int(body.size()), 1, padded.data() + padded.size());
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(cut.DecodeBit(i * 7), zeros.DecodeBit(i * 7)) << i;
    EXPECT_EQ(cut.ReadPosition(), int(body.size()));
}

}  // namespace
