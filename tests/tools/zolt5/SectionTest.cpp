/*
 * Checks the section and bit writers by reading their output back through the ref readers, and
 * against exact bytes where a case is small enough to spell out. Bytes turns a section into what
 * stands in a frame, and the tests then hand that buffer to a reader along with the limit it must
 * respect. Most inputs come from Skewed, whose spread sets how well they pack. The generators have
 * fixed seeds, so a failing case comes back with the same data.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RefReader.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

std::vector<uint8_t> Bytes(const Section& s)
{
    std::vector<uint8_t> out;
    AppendSection(s, out);
    return out;
}

// Values lie in 0..spread-1: a spread of 2 leaves about one bit of information per byte and packs
// well, while 256 gives uniform bytes that packing cannot shorten. The spread is a modulus, so it
// must not be 0.
std::vector<uint8_t> Skewed(size_t n, int spread, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& x : v)
        x = uint8_t(rng() % uint32_t(spread));
    return v;
}

TEST(SectionHead, Layout)
{
    struct Case {
        uint32_t value;
        bool raw;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, true, {0x00, 0x00, 0x80}},
        {0, false, {0x00, 0x00, 0x00}},
        {1, true, {0x01, 0x00, 0x80}},
        {0x123456, false, {0x56, 0x34, 0x12}},
        {0x7FFFFF, true, {0xFF, 0xFF, 0xFF}},
        {0x7FFFFF, false, {0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> head;
        AppendHead(c.value, c.raw, head);
        EXPECT_EQ(head, c.bytes) << c.value;
        const ref::Head h = ref::ReadHead(head.data());
        EXPECT_EQ(h.raw, c.raw);
        EXPECT_EQ(h.length, int(2 * c.value));
    }
    // The ids 5 and 4 leave no trace in the bytes: a head holds only the value and the raw flag,
    // so a reader has to know from the order which section it is looking at.
    EXPECT_EQ(Bytes(EmptySection(5)), (std::vector<uint8_t>{0x00, 0x00, 0x80}));
    EXPECT_EQ(Bytes(EmptySection(4, false)), (std::vector<uint8_t>{0x00, 0x00, 0x00}));
}

TEST(SectionWriter, RawSections)
{
    Section s;
    const uint8_t odd[] = {1, 2, 3};
    ASSERT_EQ(RawSection(9, odd, 3, s), kWriterOk);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x02, 0x00, 0x80, 1, 2, 3, 0})); // padded to even
    EXPECT_EQ(s.content, s.body);
    EXPECT_EQ(s.Occupied(), 7u);

    // 2 x 0x7FFFFF = 16777214 bytes is the longest array a head can describe. One byte more would
    // need the value 0x800000, which is the raw flag's bit, so both forms refuse it on its length
    // before any coding starts.
    std::vector<uint8_t> big(2 * size_t(kMaxHeadValue), 7);
    ASSERT_EQ(RawSection(3, big.data(), big.size(), s), kWriterOk);
    EXPECT_EQ(s.value, kMaxHeadValue);
    big.push_back(7);
    EXPECT_EQ(RawSection(3, big.data(), big.size(), s), kWriterTooLong);
    EXPECT_EQ(PackedSection(3, big.data(), big.size(), s), kWriterTooLong);
}

// A packed body is exactly what the unpacker takes (at least 4 bytes): it unpacks to the content
// whatever follows it, and read with nothing after it, nothing is taken from beyond.
TEST(SectionWriter, PackedBodyIsWhatTheUnpackerTakes)
{
    // The odd sizes exercise the padding byte, and the smallest ones the minimum body of four
    // bytes.
    for (size_t n : {1u, 2u, 3u, 5u, 64u, 1000u, 13826u, 30001u}) {
        for (int spread : {2, 17, 256}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, spread " << spread);
            const std::vector<uint8_t> data = Skewed(n, spread, uint32_t(n * 7 + unsigned(spread)));
            Section s;
            ASSERT_EQ(PackedSection(58, data.data(), data.size(), s), kWriterOk);
            EXPECT_FALSE(s.raw);
            // Rounds up to even: 5 bytes give 6, 64 stay 64.
            EXPECT_EQ(s.Length(), (n + 1) & ~size_t(1));
            std::vector<uint8_t> padded = data;
            padded.resize(s.Length(), 0);
            EXPECT_EQ(s.content, padded);
            EXPECT_GE(s.body.size(), 4u);
            // The same section is read with two different fillers behind it. If the unpacker let a
            // byte from beyond the body influence its result, one of the two would be likely to
            // show it.
            for (uint8_t after : {0x00, 0xFF}) {
                std::vector<uint8_t> frame = Bytes(s);
                const size_t exact = frame.size();
                frame.resize(exact + 32, after);
                // The limit is `exact`, although 32 more bytes exist in the buffer, so a read past
                // the body counts as an overrun instead of leaving the buffer. SectionSize below
                // gets the whole buffer and must find the section's end by itself.
                const ref::Opened o = ref::StreamSection(frame.data(), exact, int(s.Length()));
                EXPECT_EQ(o.occupied, int(s.Occupied()));
                EXPECT_EQ(o.content, s.content);
                EXPECT_EQ(o.overruns, 0);
                EXPECT_EQ(ref::SectionSize(frame.data(), frame.size()), int(s.Occupied()));
            }
        }
    }
    Section empty;
    ASSERT_EQ(PackedSection(2, nullptr, 0, empty), kWriterOk);
    EXPECT_EQ(Bytes(empty), (std::vector<uint8_t>{0, 0, 0}));
}

// When the unpacker takes only three bytes the section still occupies 3 + 4.
TEST(SectionWriter, ThreeBytesTakenStillOccupySeven)
{
    bool found = false;
    // Searches the two-byte arrays for one whose coded form the unpacker finishes after three
    // bytes. The encoder is driven just as PackedSection drives it, so the count seen here is the
    // one that function meets.
    for (int v = 0; v < 65536 && !found; ++v) {
        const uint8_t data[2] = {uint8_t(v), uint8_t(v >> 8)};
        ArithEncoder enc;
        enc.Start(false);
        enc.EncodeByteArray(data, 2);
        if (enc.ReadCount() != 3)
            continue;
        found = true;
        Section s;
        ASSERT_EQ(PackedSection(4, data, 2, s), kWriterOk);
        // The three-byte body is filled up to four, and the head adds 3.
        EXPECT_EQ(s.Occupied(), 7u);
        std::vector<uint8_t> frame = Bytes(s);
        frame.resize(frame.size() + 8, 0xEE);
        const ref::Opened o = ref::StreamSection(frame.data(), frame.size(), 2);
        EXPECT_EQ(o.occupied, 7);
        EXPECT_EQ(o.content, std::vector<uint8_t>(data, data + 2));
    }
    EXPECT_TRUE(found);
}

TEST(SectionWriter, ByteArraysTakeTheShorterForm)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool raw;
    };
    // The empty array is a tie, since both forms are a head alone of 3 bytes, and a tie goes to
    // raw.
    const Case cases[] = {
        {"repetitive", std::vector<uint8_t>(1000, 0), false},
        {"uniform", Skewed(1000, 256, 3), true},
        {"single byte", {9}, true}, // 3 + 2 raw against 3 + 4 packed
        {"empty", {}, true},
    };
    for (const Case& c : cases) {
        Section s;
        ASSERT_EQ(ByteArraySection(1, c.data.data(), c.data.size(), s), kWriterOk);
        EXPECT_EQ(s.raw, c.raw) << c.name;
        Section other;
        // Builds the form that was not chosen, so that the sizes themselves are compared and not
        // just the flag.
        if (c.raw)
            PackedSection(1, c.data.data(), c.data.size(), other);
        else
            RawSection(1, c.data.data(), c.data.size(), other);
        EXPECT_LE(s.Occupied(), other.Occupied()) << c.name;
    }
}

// A packed body that would take the unpacker past its read limit is refused.
TEST(SectionWriter, PackedReadLimit)
{
    // 140000 bytes are far below what a head can describe, so the refusal can only come from the
    // read limit of 131070: uniform bytes do not shrink when coded.
    const std::vector<uint8_t> noise = Skewed(140000, 256, 11);
    Section s;
    EXPECT_EQ(PackedSection(1, noise.data(), noise.size(), s), kWriterTooLong);
    ASSERT_EQ(PackedSection(1, noise.data(), 120000, s), kWriterOk);
    EXPECT_LE(s.body.size(), size_t(kPackedReadLimit));
    // The body is longer than its content, which shows that PackedSection itself does not weigh
    // packing against storing; that choice belongs to ByteArraySection.
    EXPECT_GT(s.body.size(), 120000u);
    // Falls back to raw.
    ASSERT_EQ(ByteArraySection(1, noise.data(), noise.size(), s), kWriterOk);
    EXPECT_TRUE(s.raw);
}

// Context-coded sections are raw; a decoder started on one with its length as the limit gives
// every decision back.
TEST(SectionWriter, ContextCodedSectionsDecodeWithinTheirLength)
{
    for (size_t n : {0u, 1u, 9u, 5000u}) {
        const std::vector<Decision> d = MixedSource(n, uint32_t(n) + 1);
        ArithEncoder enc;
        for (const Decision& x : d)
            enc.EncodeBit(x.context, x.bit);
        Section s;
        ASSERT_EQ(ArithSection(7, enc, s), kWriterOk);
        EXPECT_TRUE(s.raw);
        std::vector<uint8_t> frame = Bytes(s);
        frame.push_back(0x77); // the byte at the limit, read once the section is used up
        ref::ArithmCode dec;
        ASSERT_EQ(ref::PredictSection(frame.data(), frame.size(), dec), int(s.Occupied()));
        // The first wrong decision ends the test, because the decoder's state depends on all
        // earlier ones and later mismatches would say nothing new.
        for (size_t i = 0; i < d.size(); ++i)
            ASSERT_EQ(dec.DecodeBit(d[i].context), d[i].bit) << n << " " << i;
        EXPECT_EQ(dec.in.overruns, 0);
    }
}

// Fields come back through a reader that takes a little-endian word at the byte position and
// shifts out the bit offset: least significant bit first, up to 25 bits per read.
TEST(BitWriter, FieldsReadBackLeastSignificantFirst)
{
    // 5 fills bits 0-2 and 0x1F bits 3-7, giving 0xF8 | 0x05 = 0xFD; 2 then starts the next byte
    // as 0x02.
    BitWriter w;
    w.PutBits(0x5, 3);
    w.PutBits(0x1F, 5);
    w.PutBits(0x2, 2);
    EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0xFD, 0x02}));

    std::mt19937 rng(8);
    std::vector<std::pair<uint32_t, int>> fields;
    BitWriter all;
    for (int i = 0; i < 5000; ++i) {
        // Widths run from 1 to 25. With a bit offset of up to 7, 25 bits are the most that a
        // 32-bit word is sure to hold.
        const int n = 1 + int(rng() % 25);
        const uint32_t v = rng() & ((1u << n) - 1);
        fields.push_back({v, n});
        all.PutBits(v, n);
    }
    ref::BitIO r{all.bytes().data(), all.bytes().size()};
    for (size_t i = 0; i < fields.size(); ++i)
        ASSERT_EQ(r.Bits(fields[i].second), fields[i].first) << i;
    // The reader must end on the very bit where the writer stopped, so no field took up more or
    // fewer bits than asked.
    EXPECT_EQ(r.pos * 8 + size_t(r.offset), all.BitCount());
}

} // namespace
} // namespace zolt5w
