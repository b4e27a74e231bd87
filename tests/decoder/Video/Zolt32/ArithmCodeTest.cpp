#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/Sections.h"
#include "tools/zolt3/RefArithDecoder.h"

using namespace zolt3;

namespace {

// A heap copy of exactly the given bytes, so the sanitizers see any read past them.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<uint8_t[]> p(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), p.get());
    return p;
}

TEST(ArithmTables, EntriesFollowTheirFormulas)
{
    for (int x = 0; x < 512; ++x)
        ASSERT_EQ(AC_xLog[x], int(std::floor(98.0 * std::log(x + 1.0)))) << x;
    for (int y = 0; y < 545; ++y)
        ASSERT_EQ(AC_xExp[y], int(std::floor(std::exp((y - 68) / 98.0))) + 1) << y;
    EXPECT_EQ(AC_xLog[511], 611);
    EXPECT_EQ(AC_xExp[67], 1);
    EXPECT_EQ(AC_xExp[68], 2);
    EXPECT_EQ(AC_xExp[544], 129);

    AC_StaticInit();
    for (int i = 1; i <= 8192; ++i)
        ASSERT_EQ(AC_ExpN[i], 31 - __builtin_clz(unsigned(i))) << i;
    EXPECT_EQ(AC_ExpN[8192], 13);
}

// A fresh context at R = 255 gives the less probable symbol 1 the upper 129 of the 255 values.
TEST(ArithmCode, FreshContextSplitsAt126)
{
    struct Case {
        uint8_t first;
        int bit;
        int range;  // after the decision and its renormalisation
        uint32_t low;
    } cases[] = {
        {126, 1, 129, 126},  // lowest value of the upper part
        {255, 1, 129, 126},
        {125, 0, 252, 0},    // highest value of the lower part: R = 126, doubled once
        {0, 0, 252, 0},
    };
    for (const Case& c : cases) {
        uint8_t data[4] = {c.first, 0xA5, 0, 0};
        ArithmCode ac;
        ac.DecodeInit(data, 4, 1, data + 4);
        EXPECT_EQ(ac.DecodeBit(7), c.bit) << int(c.first);
        EXPECT_EQ(ac.range, c.range) << int(c.first);
        EXPECT_EQ(ac.low, c.low) << int(c.first);
        EXPECT_EQ(ac.contexts[7], c.bit ? 0x0001 : 0x0100);
    }
}

// Counts grow by one; a count of 255 halves both instead.
TEST(ArithmCode, ContextCountsHalveAtFull)
{
    struct Case {
        uint16_t before;
        int bit;  // the symbol the test makes the decoder read
        uint16_t after;
    } cases[] = {
        {0x28FF, 1, 0x147F},  // 1-count 255, 0-count 40, another 1: 20 and 127
        {0xFF00, 0, 0x7F00},  // 0-count 255 and another 0
        {0xFEFF, 0, 0xFFFF},  // 254 grows to 255 without halving
        {0xFFFF, 0, 0x7F7F},  // and the next 0 halves both
        {0x0305, 1, 0x0306},
        {0x0305, 0, 0x0405},
    };
    for (const Case& c : cases) {
        uint16_t z = c.before >> 8, o = c.before & 255;
        bool lpsIsOne = !(z < o);
        bool wantLps = (c.bit == 1) == lpsIsOne;
        // V = 0 decodes the more probable symbol, V = 255 the less probable one.
        uint8_t data[2] = {uint8_t(wantLps ? 255 : 0), 0};
        ArithmCode ac;
        ac.DecodeInit(data, 2, 1, data + 2);
        ac.contexts[33] = c.before;
        ASSERT_EQ(ac.DecodeBit(33), c.bit) << std::hex << c.before;
        EXPECT_EQ(ac.contexts[33], c.after) << std::hex << c.before;
    }
}

TEST(ArithmCode, ContextIndexWrapsAt1024)
{
    uint8_t data[2] = {0, 0};
    ArithmCode ac;
    ac.DecodeInit(data, 2, 1, data + 2);
    ac.DecodeBit(1024 + 5);
    EXPECT_EQ(ac.contexts[5], 0x0100);
}

TEST(ArithmCode, PartialClearKeepsUpperContexts)
{
    uint8_t data[2] = {0, 0};
    ArithmCode ac;
    for (auto& c : ac.contexts)
        c = 0x1234;
    ac.DecodeInit(data, 2, 0, data + 2);
    EXPECT_EQ(ac.contexts[0], 0);
    EXPECT_EQ(ac.contexts[255], 0);
    EXPECT_EQ(ac.contexts[256], 0x1234);
    EXPECT_EQ(ac.contexts[1023], 0x1234);
    ac.DecodePrepare(1);
    EXPECT_EQ(ac.contexts[1023], 0);
}

// Loads stop advancing at the limit and re-read the byte there; nothing past end is touched.
TEST(ArithmCode, LoadsAtTheLimit)
{
    auto buf = Exact({0x00, 0x00, 0x00, 0xC3});
    ArithmCode ac;
    ac.DecodeInit(buf.get(), 3, 1, buf.get() + 4);
    EXPECT_EQ(ac.ReadPosition(), 2);
    for (int i = 0; i < 200; ++i)
        ac.DecodeBit(i);
    EXPECT_EQ(ac.ReadPosition(), 3);
    EXPECT_EQ(ac.pending, 0xC3u);  // the byte at the limit, taken again and again

    // The same section when the frame ends right after it: the byte at the limit reads as 0.
    auto tight = Exact({0x00, 0x00, 0x00});
    ArithmCode bounded;
    bounded.DecodeInit(tight.get(), 3, 1, tight.get() + 3);
    for (int i = 0; i < 200; ++i)
        bounded.DecodeBit(i);
    EXPECT_EQ(bounded.ReadPosition(), 3);
    EXPECT_EQ(bounded.pending, 0u);
}

TEST(ArithmCode, EmptyInputIsNeverRead)
{
    ArithmCode ac;
    ac.DecodeInit(nullptr, 65534, 1, nullptr);
    for (int i = 0; i < 100; ++i)
        ac.DecodeBit(i);
    EXPECT_GT(ac.ReadPosition(), 2);
}

// Decisions against the step-by-step decoder of the test writer, for sections of every short
// length and frame ends before, at and after the section end: the decoder switches from its
// fast loads to the careful ones there, and renormalises in one step or across a byte boundary.
TEST(ArithmCode, MatchesTheStepByStepDecoderAroundTheInputEnd)
{
    std::mt19937 rng(11);
    for (int size = 0; size <= 24; ++size)
        for (int endDelta : {-3, -1, 0, 1, 4}) {
            const int avail = std::max(0, size + endDelta);
            SCOPED_TRACE(testing::Message() << "size " << size << ", frame end " << avail);
            // Random bytes, or long runs of 0x00 and 0xFF that keep the interval at one end.
            std::vector<uint8_t> in(size_t(std::max(avail, size + 1)));
            const int style = size % 3;
            for (uint8_t& b : in)
                b = style == 0 ? uint8_t(rng()) : style == 1 ? uint8_t(rng() % 4 ? 0 : rng()) : uint8_t(0xFF);
            auto exact = Exact(std::vector<uint8_t>(in.begin(), in.begin() + avail));
            // The writer's decoder re-reads the byte at the limit; past the frame end it reads 0.
            std::vector<uint8_t> padded(in.begin(), in.begin() + size + 1);
            for (int i = avail; i <= size; ++i)
                padded[size_t(i)] = 0;

            ArithmCode ac;
            ac.DecodeInit(exact.get(), size, 1, exact.get() + avail);
            zolt3w::ref::ArithDecoder ref;
            ref.Init(padded.data(), size, true);
            for (int i = 0; i < 600; ++i) {
                // A few busy contexts grow skewed counts (long less probable runs), the rest stay fresh.
                const int context = i % 3 ? int(rng() % 6) : int(rng() % 2048);
                ASSERT_EQ(ac.DecodeBit(context), ref.DecodeBit(context)) << "decision " << i;
                ASSERT_EQ(ac.range, ref.range) << "decision " << i;
                ASSERT_EQ(ac.low, ref.low) << "decision " << i;
                ASSERT_EQ(ac.value, ref.value) << "decision " << i;
                ASSERT_EQ(ac.bitCounter, ref.bitCounter) << "decision " << i;
                ASSERT_EQ(ac.ReadPosition(), ref.pos) << "decision " << i;
            }
            ASSERT_EQ(0, std::memcmp(ac.contexts, ref.ctx, sizeof ac.contexts));

            // A run of decisions held in registers: the byte tree of DecodeBytes.
            uint8_t out[40];
            int position = 0;
            std::vector<uint8_t> expect;
            const int read = ac.DecodeBytes(out, 40, position, 40);
            EXPECT_EQ(read, ref.DecodeByteArray(expect, 40, 40));
            EXPECT_EQ(std::vector<uint8_t>(out, out + 40), expect);
            EXPECT_EQ(ac.range, ref.range);
            EXPECT_EQ(ac.value, ref.value);
            EXPECT_EQ(ac.bitCounter, ref.bitCounter);
        }
}

// A byte array decoded into a view of size 0 stores nothing and still measures the input.
TEST(ArithmCode, ByteArrayWithoutRoomStillCountsInput)
{
    std::vector<uint8_t> in(64);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 37 + 11);
    auto data = Exact(in);

    uint8_t out[10] = {};
    BitIO full(out, 10);
    ArithmCode a;
    a.DecodeInit(data.get(), kPackedInputLimit, 0, data.get() + in.size());
    int readFull = a.DecodeByteArray(full, 10);

    BitIO none(nullptr, 0);
    ArithmCode b;
    b.DecodeInit(data.get(), kPackedInputLimit, 0, data.get() + in.size());
    int readNone = b.DecodeByteArray(none, 10);

    EXPECT_EQ(readFull, readNone);
    EXPECT_EQ(none.pos, 10);
    EXPECT_EQ(full.pos, 10);

    // Into a smaller view: the first bytes are the same, the rest are not stored.
    uint8_t part[4] = {};
    BitIO small(part, 4);
    ArithmCode c;
    c.DecodeInit(data.get(), kPackedInputLimit, 0, data.get() + in.size());
    EXPECT_EQ(c.DecodeByteArray(small, 10), readFull);
    EXPECT_EQ(0, memcmp(part, out, 4));
}

}  // namespace
