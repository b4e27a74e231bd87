#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RefReader.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// Decodes the stream with the reference decoder, its input running on into `after` bytes: every
// decision must come back and exactly the coded bytes must be taken.
::testing::AssertionResult DecodesBack(const CodedDecisions& c, uint8_t after)
{
    std::vector<uint8_t> buf = c.bytes;
    buf.resize(buf.size() + 16, after);
    ref::ArithmCode dec;
    dec.DecodeInit(buf.data(), buf.size(), 1 << 30, true);
    for (size_t i = 0; i < c.decisions.size(); ++i)
        if (dec.DecodeBit(c.decisions[i].context) != c.decisions[i].bit)
            return ::testing::AssertionFailure() << "decision " << i << " of " << c.decisions.size();
    if (size_t(dec.in.p) != c.bytes.size())
        return ::testing::AssertionFailure() << "took " << dec.in.p << " of " << c.bytes.size() << " bytes";
    return ::testing::AssertionSuccess();
}

TEST(ArithTables, ListedEntries)
{
    const ref::Tables& r = ref::RefTables();
    const zolt3w::ArithTables& w = zolt3w::Tables();
    const int logs[][2] = {{0, 0}, {1, 67}, {2, 107}, {3, 135}, {4, 157}, {5, 175}, {6, 190}, {511, 611}};
    for (auto [i, v] : logs) {
        EXPECT_EQ(r.xLog[i], v) << i;
        EXPECT_EQ(w.xLog[i], v) << i;
    }
    const int exps[][2] = {{0, 1}, {67, 1}, {68, 2}, {544, 129}};
    for (auto [j, v] : exps) {
        EXPECT_EQ(r.xExp[j], v) << j;
        EXPECT_EQ(w.xExp[j], v) << j;
    }
    // The writer's table agrees with the reader's everywhere.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(w.xLog[i], r.xLog[i]) << i;
    for (int j = 0; j < 545; ++j)
        ASSERT_EQ(w.xExp[j], r.xExp[j]) << j;
}

// The model's own examples, watched in the coder and in the reference decoder run on its output.
TEST(ArithCoder, WorkedExamples)
{
    // A fresh context at R = 255: t = 543 - 67 + 68 = 544 and r = 129; 0 is the more probable
    // symbol but gets the lower 126 values, 1 the upper 129.
    for (int bit : {0, 1}) {
        CodedDecisions c;
        EncodeDecisions({{9, bit}, {9, 0}}, c);
        ref::ArithmCode dec;
        std::vector<uint8_t> buf = c.bytes;
        buf.resize(buf.size() + 4, 0);
        dec.DecodeInit(buf.data(), buf.size(), 1 << 20, true);
        ASSERT_EQ(dec.DecodeBit(9), bit);
        EXPECT_EQ(dec.R, bit ? 129 : 2 * 126) << bit; // 126 is doubled once
        EXPECT_EQ(dec.L, bit ? 126u : 0u) << bit;
        EXPECT_EQ(dec.contexts[9], bit ? 0x0001 : 0x0100);
        ArithEncoder enc;
        enc.EncodeBit(9, bit);
        EXPECT_EQ(enc.Range(), dec.R);
        EXPECT_EQ(enc.Low(), dec.L);
    }

    // Count updates: 255/0 coding another 0 halves to 127/0; 254/255 coding a 0 becomes 255/255
    // without halving, and the next decision, into a full count, halves to 127/127.
    struct Case {
        const char* name;
        std::vector<int> bits; // in context 40
        uint16_t before, after;
    };
    std::vector<int> zeros255(255, 0), run(254, 0);
    run.insert(run.end(), 255, 1);
    const Case cases[] = {
        {"255/0 then 0", zeros255, 0xFF00, 0x7F00},
        {"254/255 then 0", run, 0xFEFF, 0xFFFF},
    };
    for (const Case& k : cases) {
        std::vector<Decision> d;
        for (int b : k.bits)
            d.push_back({40, b});
        d.push_back({40, 0});
        d.push_back({40, 1});
        CodedDecisions c;
        EncodeDecisions(d, c);
        ref::ArithmCode dec;
        dec.DecodeInit(c.bytes.data(), c.bytes.size(), int(c.bytes.size()), true);
        for (size_t i = 0; i + 2 < d.size(); ++i)
            ASSERT_EQ(dec.DecodeBit(40), d[i].bit) << k.name << " " << i;
        EXPECT_EQ(dec.contexts[40], k.before) << k.name;
        EXPECT_EQ(dec.DecodeBit(40), 0) << k.name;
        EXPECT_EQ(dec.contexts[40], k.after) << k.name;
        if (k.after == 0xFFFF) {
            EXPECT_EQ(dec.DecodeBit(40), 1);
            EXPECT_EQ(dec.contexts[40], 0x7F7F);
        }
    }

    // A byte array of no bytes takes the two start bytes only.
    const uint8_t two[] = {0x12, 0x34, 0x56};
    ref::ArithmCode dec;
    dec.DecodeInit(two, 3, 3, false);
    std::vector<uint8_t> out;
    EXPECT_EQ(dec.DecodeByteArray(out, 16, 0), 2);
    EXPECT_EQ(ArithEncoder().ReadCount(), 2);
}

TEST(ArithCoder, MillionDecisionsRoundTrip)
{
    CodedDecisions c;
    EncodeDecisions(MixedSource(1000000, 2024), c);
    ASSERT_EQ(c.decisions.size(), 1000000u);
    EXPECT_TRUE(DecodesBack(c, 0x00));
    EXPECT_TRUE(DecodesBack(c, 0xFF));

    // The source reaches the coder's rarer paths: trims after a cut and count halvings.
    ArithEncoder enc;
    for (const Decision& d : c.decisions)
        enc.EncodeBit(d.context, d.bit);
    EXPECT_GT(enc.stats().trims, 0);
    EXPECT_GT(enc.stats().halvings, 0);
    EXPECT_EQ(enc.Finish(), c.bytes);
}

// A fixed source in one context costs at most about 2 % more than its entropy.
TEST(ArithCoder, CodedLengthNearIdeal)
{
    for (double p : {0.5, 0.3, 0.1, 0.05}) {
        const size_t n = 400000;
        CodedDecisions c;
        EncodeDecisions(FixedSource(n, 3, p, 7), c);
        size_t ones = 0;
        for (const Decision& d : c.decisions)
            ones += size_t(d.bit);
        const double q = double(ones) / double(n);
        const double ideal = double(n) * -(q * std::log2(q) + (1 - q) * std::log2(1 - q));
        const double bits = 8.0 * double(c.bytes.size());
        EXPECT_LT(bits, 1.02 * ideal) << "p " << p << ": " << bits / ideal;
        EXPECT_GT(bits, 0.99 * ideal) << "p " << p;
        EXPECT_TRUE(DecodesBack(c, 0xA5)) << p;
    }
}

} // namespace
} // namespace zolt5w
