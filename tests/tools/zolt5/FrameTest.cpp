/*
 * Checks the bytes the frame writer produces, partly against values worked out by hand and partly
 * by giving them to the separate reader in namespace ref. The tests go from the resolution table
 * to single headers, then to frames of a chosen size, frames built section by section and random
 * frames. A header goes into MakeFrameOfSize or SliceFrameBuilder, and the resulting SliceFrame
 * holds the bytes that the reader takes apart again. Each test makes its own objects, so the tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Common/LeBytes.h"
#include "RefReader.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// The table keeps ZOLT3's name but not all its values: exactly these entries differ.
TEST(Resolutions, DifferFromZolt3AtSixEntries)
{
    // Index and value are collected as pairs and compared as one list, so a changed value, an
    // extra difference and a missing one each fail.
    std::vector<std::pair<int, uint32_t>> differ;
    for (int i = 0; i < 64; ++i)
        if (kResolutions[i] != zolt3w::kResolutions[i])
            differ.push_back({i, kResolutions[i]});
    EXPECT_EQ(differ, (std::vector<std::pair<int, uint32_t>>{
                          {40, 2880}, {56, 1360}, {57, 3072}, {59, 2720}, {60, 2560}, {63, 4560}}));
    std::vector<uint32_t> excluded;
    for (int i = 0; i < 64; ++i) {
        // The shift binds tighter than the mask, so this reads bit i. The low 16 bits, 0xF96D,
        // have bits 1, 4, 7, 9 and 10 clear, which gives the five excluded entries in index order.
        if (kResolutionChoosable >> i & 1)
            EXPECT_EQ(kResolutions[i] % 16, 0u) << i;
        else
            excluded.push_back(kResolutions[i]);
    }
    EXPECT_EQ(excluded, (std::vector<uint32_t>{24, 60, 88, 104, 120}));
    EXPECT_EQ(ResolutionIndex(2880), 40);
    EXPECT_EQ(ResolutionIndex(600), -1);
}

std::vector<uint8_t> HeaderBytes(const FrameHeader& h, uint32_t size)
{
    // WriteHeader writes h.Bytes() bytes through a bare pointer, so the vector needs its full 7 or
    // 11 bytes before the call.
    std::vector<uint8_t> b(h.Bytes());
    WriteHeader(h, size, b.data());
    return b;
}

TEST(FrameHeader, Layouts)
{
    FrameHeader s;
    ASSERT_EQ(ShortHeader(kFrameP, 720, 576, s), kWriterOk); // indices 43 and 39
    s.attributeBit = true;
    // The height index 39 shifted by 2 is 0x9C, and the attribute bit makes it 0x9E. The width
    // index 43 is 0x2B, and type 1 in bits 14-15 makes it 0x6B. The low byte comes first.
    EXPECT_EQ(HeaderBytes(s, 0x012345),
              (std::vector<uint8_t>{0x45, 0x23, 0x01, 0x00, 0xD7, 0x9E, 0x6B}));

    // The long form's extremes: flags 0x0001 with second word 0 is 16 x 16; flags 0xFFFD with
    // 0x0FFF is 65536 x 65536 (an S frame).
    FrameHeader small, huge;
    ASSERT_EQ(LongHeader(kFrameI, 16, 16, small), kWriterOk);
    EXPECT_EQ(small.Flags(), 0x0001);
    EXPECT_EQ(small.Second(), 0);
    ASSERT_EQ(LongHeader(kFrameS, 65536, 65536, huge), kWriterOk);
    // 65536 / 16 - 1 is 4095, which shifted by 2 is 0x3FFC; the long-form bit adds 1 and type 3
    // adds 0xC000.
    EXPECT_EQ(huge.Flags(), 0xFFFD);
    EXPECT_EQ(huge.Second(), 0x0FFF);
    huge.attribute4 = 0xA;
    huge.attribute16 = 0xBEEF;
    // The 4-bit attribute shares the second word with the height: 0xA000 and 0x0FFF give 0xAFFF,
    // stored as FF AF.
    EXPECT_EQ(HeaderBytes(huge, 7),
              (std::vector<uint8_t>{7, 0, 0, 0, 0xD8, 0xFD, 0xFF, 0xFF, 0xAF, 0xEF, 0xBE}));
    EXPECT_EQ(huge.Attributes(), 0 + 2 + 4 * 0xA + 64 * 0xBEEF);

    struct Pick {
        uint32_t width, height;
        int result;
        bool longForm;
    };
    // The refused rows fail both forms: 1080 and 104 leave 8 when divided by 16, and 65552 is one
    // step past the largest long dimension. 4576 is 286 x 16, so the long form takes it.
    const Pick picks[] = {
        {720, 576, kWriterOk, false},
        {2880, 1360, kWriterOk, false},
        {4560, 16, kWriterOk, false},
        {1920, 1072, kWriterOk, true},
        {1920, 1080, kWriterBadDimension, false}, // no multiple of 16
        {4576, 16, kWriterOk, true},
        // Entries an encoder may not choose are no multiples of 16: no long form either.
        {24, 16, kWriterBadDimension, false},
        {96, 104, kWriterBadDimension, false},
        {65552, 16, kWriterBadDimension, false},
    };
    for (const Pick& p : picks) {
        FrameHeader h;
        EXPECT_EQ(HeaderFor(kFrameI, p.width, p.height, h), p.result) << p.width << "x" << p.height;
        if (p.result == kWriterOk) {
            EXPECT_EQ(h.longForm, p.longForm) << p.width << "x" << p.height;
            EXPECT_EQ(h.Width(), p.width);
            EXPECT_EQ(h.Height(), p.height);
        }
    }
    FrameHeader any;
    EXPECT_EQ(ShortHeader(kFrameI, 24, 60, any), kWriterOk); // by hand any entry
    EXPECT_EQ(ShortHeader(kFrameI, 1080, 60, any), kWriterBadDimension);
}

// Every header the writer makes reads back as it describes itself.
TEST(FrameHeader, ReadsBack)
{
    std::vector<FrameHeader> headers;
    for (int wi = 0; wi < 64; ++wi)
        for (int hi = 0; hi < 64; ++hi) {
            FrameHeader h;
            h.type = (wi + hi) & 3;
            h.widthIndex = wi;
            h.heightIndex = hi;
            h.attributeBit = (wi ^ hi) & 1;
            headers.push_back(h);
        }
    std::mt19937 rng(4);
    for (int i = 0; i < 2000; ++i) {
        FrameHeader h;
        // 1 + rng() % 4096 is 1..4096, so the dimensions cover 16..65536. C++ leaves the order of
        // argument evaluation open, so compilers may draw different headers; the checks hold for
        // whichever come out.
        ASSERT_EQ(LongHeader(int(rng() % 4), 16 * (1 + rng() % 4096), 16 * (1 + rng() % 4096), h), kWriterOk);
        h.attributeBit = rng() & 1;
        h.attribute4 = uint8_t(rng() % 16);
        h.attribute16 = uint16_t(rng());
        headers.push_back(h);
    }
    for (const FrameHeader& h : headers) {
        SliceFrame f;
        // The size field does not count its own 4 bytes, so this leaves seven bytes after either
        // header: 10 + 4 - 7 for the short form, 14 + 4 - 11 for the long one.
        ASSERT_EQ(MakeFrameOfSize(h, 3 + uint32_t(h.Bytes()), f), kWriterOk);
        const ref::HeaderRead r = ref::ReadHeader(f.bytes.data());
        ASSERT_EQ(r.length, int(h.Bytes()));
        EXPECT_EQ(r.type, h.type);
        EXPECT_EQ(uint32_t(r.width), h.Width());
        EXPECT_EQ(uint32_t(r.height), h.Height());
        EXPECT_EQ(r.attributes, h.Attributes());
    }
}

TEST(FrameHeader, SizeAndTypeByteLimits)
{
    FrameHeader shortS, longS;
    ASSERT_EQ(ShortHeader(kFrameS, 64, 64, shortS), kWriterOk);
    ASSERT_EQ(LongHeader(kFrameS, 64, 64, longS), kWriterOk);
    struct Case {
        const FrameHeader* header;
        uint32_t size;
        int result;
        int readLength; // what a header reader makes of it
    };
    // The smallest size is the header less the 4 bytes of the size field: 3 for the short form, 7
    // for the long one. MakeFrameOfSize refuses less, but it lets 510001 through, and there the
    // reader answers with length 0.
    const Case cases[] = {
        {&shortS, 3, kWriterOk, 7},         // a whole S frame: 7 bytes
        {&shortS, 2, kWriterBadArgument, 0},
        {&shortS, 4, kWriterOk, 7},
        {&shortS, 510000, kWriterOk, 7},
        {&shortS, 510001, kWriterOk, 0},    // made on purpose, refused by a reader
        {&longS, 7, kWriterOk, 11},
        {&longS, 6, kWriterBadArgument, 0},
        {&longS, 509999, kWriterOk, 11},
    };
    for (const Case& c : cases) {
        SliceFrame f;
        ASSERT_EQ(MakeFrameOfSize(*c.header, c.size, f), c.result) << c.size;
        if (c.result != kWriterOk)
            continue;
        EXPECT_EQ(f.bytes.size(), size_t(c.size) + 4);
        EXPECT_EQ(RdLe32(f.bytes.data()), c.size);
        EXPECT_EQ(ref::ReadHeader(f.bytes.data()).length, c.readLength) << c.size;
    }
    // Readers take either type byte with either layout, and nothing else.
    FrameHeader h = shortS;
    for (int byte : {0xD8, 0xD7, 0xD9}) {
        // This changes only the byte written. The layout follows flag bit 0, so the reader still
        // finds 7 bytes under 0xD8.
        h.typeByte = byte;
        SliceFrame f;
        ASSERT_EQ(MakeFrameOfSize(h, 3, f), kWriterOk);
        EXPECT_EQ(f.bytes[4], byte);
        EXPECT_EQ(ref::ReadHeader(f.bytes.data()).length, byte == 0xD9 ? 0 : 7) << byte;
    }
}

TEST(SliceFrameBuilder, SectionOrders)
{
    const std::vector<std::vector<int>> orders = {
        {1, 4, 5, 58, 7, 8, 9},
        {16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 58, 7, 8, 9},
        {62, 16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 58, 7, 8, 9},
        {},
    };
    for (int type = 0; type < 4; ++type) {
        FrameHeader h;
        ASSERT_EQ(ShortHeader(type, 64, 64, h), kWriterOk);
        SliceFrameBuilder b;
        b.Start(h);
        std::vector<int> seen;
        // NextId turns negative once the type's order is used up. An S frame has no sections, so
        // the loop never runs and the AddEmpty after it is refused at once.
        for (int id = b.NextId(); id >= 0; id = b.NextId()) {
            seen.push_back(id);
            ASSERT_EQ(b.AddEmpty(uint8_t(id)), kWriterOk);
        }
        EXPECT_EQ(seen, orders[size_t(type)]) << type;
        EXPECT_EQ(b.AddEmpty(1), kWriterBadOrder);
    }
    FrameHeader h;
    ASSERT_EQ(ShortHeader(kFrameI, 64, 64, h), kWriterOk);
    SliceFrameBuilder b;
    b.Start(h);
    EXPECT_EQ(b.AddEmpty(4), kWriterBadOrder);
    EXPECT_EQ(b.AddRaw(1, {1, 2, 3, 4}), kWriterOk);
    // A frame may stop after any section; malformed ones are made on purpose.
    SliceFrame f;
    ASSERT_EQ(b.Build(f), kWriterOk);
    // The size of 10 is 3 header bytes after the size field, 3 bytes ahead of the section's
    // content and its 4 content bytes.
    EXPECT_EQ(f.bytes, (std::vector<uint8_t>{10, 0, 0, 0, 0xD7, 0x14, 0x05, 2, 0, 0x80, 1, 2, 3, 4}));
    b.AddUnordered(EmptySection(9, false));
    b.AddTrailing({0xAB});
    // Neither of the two calls above moves the order on. The second Build keeps the earlier
    // section and adds 3 bytes for the empty one and 1 trailing byte, so 10 becomes 14.
    EXPECT_EQ(b.NextId(), 4);
    ASSERT_EQ(b.Build(f), kWriterOk);
    EXPECT_EQ(f.SizeField(), 14u);
    EXPECT_EQ(std::vector<uint8_t>(f.bytes.end() - 4, f.bytes.end()), (std::vector<uint8_t>{0, 0, 0, 0xAB}));
    ASSERT_NE(f.Find(9), nullptr);
    EXPECT_EQ(f.Find(5), nullptr);

    // The size field may not pass 510000 unless asked.
    SliceFrameBuilder big;
    big.Start(h);
    // 3 + 3 + 509990 gives 509996; the next section adds 3 + 4 and passes the limit. Build checks
    // the total, not AddRaw, and a refused Build can be repeated with the limit lifted.
    ASSERT_EQ(big.AddRaw(1, std::vector<uint8_t>(509990, 1)), kWriterOk);
    ASSERT_EQ(big.Build(f), kWriterOk);
    EXPECT_EQ(f.SizeField(), 509996u);
    ASSERT_EQ(big.AddRaw(4, std::vector<uint8_t>(4, 1)), kWriterOk);
    EXPECT_EQ(big.Build(f), kWriterTooLong);
    EXPECT_EQ(big.Build(f, true), kWriterOk);
    EXPECT_EQ(f.SizeField(), 510003u);
}

// Random frames are well formed: their sections, each as long as a reader finds it, fill the
// frame to its last byte, and byte-array sections unpack to their content.
TEST(SliceFrameBuilder, RandomFramesWalkToTheirEnd)
{
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        SliceFrame f;
        RandomFrameOptions o;
        o.maxSectionBytes = seed % 10 == 0 ? 20000 : 500;
        ASSERT_EQ(MakeRandomFrame(o, seed, f), kWriterOk);
        const ref::HeaderRead r = ref::ReadHeader(f.bytes.data());
        ASSERT_EQ(r.length, int(f.header.Bytes()));
        EXPECT_EQ(uint32_t(r.width), f.header.Width());
        size_t at = size_t(r.length);
        const std::vector<uint8_t>& order = SectionOrder(f.Type());
        ASSERT_EQ(f.sections.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(f.sections[i].id, order[i]);
            const ref::Opened o2 = ref::StreamSection(&f.bytes[at], f.bytes.size() - at, 1 << 24);
            ASSERT_EQ(o2.occupied, int(f.sections[i].Occupied())) << "section " << int(order[i]);
            EXPECT_EQ(o2.content, f.sections[i].content);
            // The offset moves by the length the reader found, so a wrong length would also
            // misplace the sections after it.
            at += size_t(o2.occupied);
        }
        EXPECT_EQ(at, f.bytes.size());
    }
}

} // namespace
} // namespace zolt5w
