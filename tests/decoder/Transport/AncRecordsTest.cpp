/*
 * Checks the unpacking of ancillary packets and time codes, and the walk over the records that
 * carry them, mostly against bodies built by the test sender's packet writer. The unpackers return
 * the number of bytes used, or 0 for a refusal that leaves the target as it was. CAncRecords only
 * splits a payload into kind and body, so a caller picks the unpacker by kind.
 */
#include <gtest/gtest.h>

#include "PacketWriter.h"
#include "Transport/AncRecords.h"

using namespace streamsender;

namespace {

TEST(AncRecords, AncillaryPacketByHand)
{
    // flags 0x0A (two-byte line, flag bits 2), line 200 + 100, DID 0x41, SDID 0x05, 4 ten-bit words
    // 0x3FF, 0x001, 0x2AA, 0x155 packed four in five bytes
    const uint8_t body[] = {0x0A, 200, 100, 0x41, 0x05, 4, 0xFF, 0x07, 0xA0, 0x6A, 0x55};
    VideoAnc anc;
    ASSERT_EQ(AncUnpack(anc, body, sizeof body), 11u);
    EXPECT_EQ(anc.line, 300);
    EXPECT_EQ(anc.did, 0x41);
    EXPECT_EQ(anc.sdid, 0x05);
    EXPECT_EQ(anc.count, 4);
    EXPECT_EQ(anc.flags & 7, 2);
    EXPECT_FALSE(anc.Is8Bit());
    // Words are packed from the lowest bit up: 0xFF and the low two bits of 0x07 give 0x3FF, the
    // rest of 0x07 and the low four bits of 0xA0 give 0x001. Unpacking accepts 0x3FF, although
    // AncInitUdw10 refuses it.
    const uint16_t words[] = {0x3FF, 0x001, 0x2AA, 0x155};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(anc.data[i], words[i]) << i;
    // the same packet on a line below 256 is one byte shorter
    anc.line = 255;
    EXPECT_EQ(AncPackedSize(anc), 10u);
}

TEST(AncRecords, AncillaryPacketRefusals)
{
    VideoAnc anc;
    anc.did = 0x77;
    Bytes good = AncBody(9, 0x61, 0x02, {0x100, 0x200, 0x3FC}, false);
    // Three ten-bit words are 30 bits and so take 4 bytes, which follow a 5-byte header. A count
    // of 0 is a valid packet of just the header, not a refusal.
    struct Case {
        const char* name;
        Bytes body;
        size_t expect;
    } cases[] = {
        {"bit 7", Bytes{0x80, 9, 0x61, 0x02, 0}, 0},
        {"empty", Bytes{}, 0},
        {"header cut", Bytes{0x00, 9, 0x61, 0x02}, 0},
        {"two-byte line cut", Bytes{0x08, 1, 9, 0x61, 0x02}, 0},
        {"data cut", Bytes(good.begin(), good.end() - 1), 0},
        {"count 0", Bytes{0x00, 9, 0x61, 0x02, 0}, 5},
        {"good", good, 5 + 4},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoAnc a = anc;
        EXPECT_EQ(AncUnpack(a, c.body.empty() ? nullptr : c.body.data(), c.body.size()), c.expect);
        if (!c.expect) {
            EXPECT_EQ(a.did, 0x77);  // untouched
        }
    }
    // The size function refuses bit 7 as AncUnpack does, with 0.
    VideoAnc refused;
    refused.flags = 0x80;
    EXPECT_EQ(AncPackedSize(refused), 0u);
}

TEST(AncRecords, EightBitDataAndTenBitWords)
{
    std::vector<uint16_t> bytes = {0x00, 0x01, 0x03, 0xFF, 0x80};
    Bytes body = AncBody(21, 0x45, 0x01, bytes, true, 5);
    VideoAnc anc;
    ASSERT_EQ(AncUnpack(anc, body.data(), body.size()), 5u + 5);
    ASSERT_TRUE(anc.Is8Bit());
    EXPECT_EQ(anc.Bytes()[3], 0xFF);
    EXPECT_TRUE(AncRepackTo10b(anc));
    EXPECT_FALSE(anc.Is8Bit());
    // Bit 8 makes the number of ones in bits 0-8 even and bit 9 is its inverse: 0x01 has one set
    // bit and becomes 0x101, 0x03 has two and becomes 0x203.
    const uint16_t expect[] = {0x200, 0x101, 0x203, 0x2FF, 0x180};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(anc.data[i], expect[i]) << i;
    EXPECT_EQ(AncGet10bOf(0x00), 0x200);
    EXPECT_EQ(AncGet10bOf(0x01), 0x101);
    EXPECT_EQ(AncGet10bOf(0x03), 0x203);

    // ten-bit packing of every count from 1 to 255 against the writer
    for (int n = 1; n <= 255; n++) {
        std::vector<uint16_t> words;
        for (int i = 0; i < n; i++)
            words.push_back(uint16_t((i * 37 + n) & 0x3FF));
        // The line runs from 3 to 765, so it falls on both sides of 256.
        Bytes b = AncBody(uint16_t(n * 3), 1, 2, words, false);
        VideoAnc a;
        ASSERT_EQ(AncUnpack(a, b.data(), b.size()), b.size()) << n;
        for (int i = 0; i < n; i++)
            ASSERT_EQ(a.data[i], words[size_t(i)]) << n << " " << i;
    }
}

TEST(AncRecords, InitLegality)
{
    VideoAnc anc;
    anc.flags = 0x38 | 0x40;
    // 0x004 and 0x3FB are the ends of the legal range; the values outside it are reserved for sync
    // words. A false result still leaves the words copied, unlike a refused unpack.
    const uint16_t legal[] = {0x004, 0x3FB, 0x200};
    EXPECT_TRUE(AncInitUdw10(anc, 0x61, 0x01, legal, 3, 9, 0x0F));
    EXPECT_EQ(anc.flags, 0x38 | 0x07);  // bits 3-5 kept, 8-bit flag cleared, bits 0-2 set
    for (uint16_t bad : {uint16_t(0x3FF), uint16_t(0x002), uint16_t(0x000), uint16_t(0x3FC)}) {
        const uint16_t words[] = {0x200, bad};
        EXPECT_FALSE(AncInitUdw10(anc, 0x61, 0x01, words, 2, 9, 0)) << bad;
        EXPECT_EQ(anc.data[1], bad);  // copied all the same
    }
    const uint8_t ok[] = {0x01, 0xFE};
    EXPECT_TRUE(AncInitBytes(anc, 0x45, 0x01, ok, 2, 9, 1));
    EXPECT_TRUE(anc.Is8Bit());
    // In eight-bit data 0x00 and 0xFF are the illegal values, while their neighbours 0x01 and 0xFE
    // pass.
    const uint8_t zero[] = {0x01, 0x00};
    const uint8_t full[] = {0xFF};
    EXPECT_FALSE(AncInitBytes(anc, 0x45, 0x01, zero, 2, 9, 1));
    EXPECT_FALSE(AncInitBytes(anc, 0x45, 0x01, full, 1, 9, 1));
}

TEST(AncRecords, TimeCodes)
{
    // The kind sits in flags from bit 5 up, and bit 0 is set in each case: kind 3 gives 0x60 +
    // 0x01 = 0x61. User bits add four bytes to the body, hence 8 used instead of 4.
    struct Case {
        Bytes body;
        size_t used;
        int h, m, s, f, kind;
        uint8_t flags;
        uint32_t user;
    } const cases[] = {
        {TimeCodeBody(12, 34, 56, 7, 0), 4, 12, 34, 56, 7, 0, 0x01, 0},
        {TimeCodeBody(1, 2, 3, 127, 3), 4, 1, 2, 3, 127, 3, 0x61, 0},   // kind 3 keeps 7 frame bits
        {TimeCodeBody(1, 2, 3, 127, 2), 4, 1, 2, 3, 31, 2, 0x41, 0},    // other kinds 5
        {TimeCodeBody(23, 59, 59, 29, 1, true, 0xDEADBEEF, true, true), 8, 23, 59, 59, 29, 1, 0x2F, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        VideoTimeCode tc;
        ASSERT_EQ(TimeCodeUnpack(tc, c.body.data(), c.body.size()), c.used);
        EXPECT_EQ(tc.hours, c.h);
        EXPECT_EQ(tc.minutes, c.m);
        EXPECT_EQ(tc.seconds, c.s);
        EXPECT_EQ(tc.frames, c.f);
        EXPECT_EQ(tc.Kind(), c.kind);
        EXPECT_EQ(tc.flags, c.flags);
        EXPECT_EQ(tc.userBits, c.user);
        // cut short: untouched
        VideoTimeCode keep;
        // With user bits this leaves 7 bytes, enough for the time itself, yet the whole body is
        // refused.
        EXPECT_EQ(TimeCodeUnpack(keep, c.body.data(), c.used - 1), 0u);
        EXPECT_FALSE(keep.IsValid());
    }
    VideoTimeCode tc;
    Bytes b = TimeCodeBody(12, 34, 56, 7, 0);
    TimeCodeUnpack(tc, b.data(), b.size());
    // Two decimal digits per byte, from hours down to frames.
    EXPECT_EQ(tc.GetBD(), 0x12345607u);
}

TEST(AncRecords, RecordWalkStopsAtTheEnd)
{
    Bytes payload;
    PutAncRecord(payload, 0x10, AncBody(9, 0x61, 0x01, {0x200}, false));
    PutAncRecord(payload, 0x01, TimeCodeBody(1, 2, 3, 4, 2));
    PutAncRecord(payload, 0x05, Bytes(300, 0xEE));  // unknown kind, two-byte varint
    PutAncRecord(payload, 0x01, TimeCodeBody(5, 6, 7, 8, 0));
    std::vector<uint8_t> kinds;
    CAncRecords walk(payload.data(), payload.size());
    AncRecord r;
    while (walk.Next(r))
        kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0x10, 0x01, 0x05, 0x01}));

    // a body longer than what remains ends the walk before it
    Bytes cut(payload.begin(), payload.end() - 1);
    // The last time code now has 3 of its 4 bytes; the records before it are still delivered.
    kinds.clear();
    CAncRecords walk2(cut.data(), cut.size());
    while (walk2.Next(r))
        kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0x10, 0x01, 0x05}));

    // a header whose varint is cut, and a length of 2^64 - 1
    Bytes bad = {0x00, 0xF9, 0x01};
    CAncRecords walk3(bad.data(), bad.size());
    EXPECT_FALSE(walk3.Next(r));
    Bytes huge = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    CAncRecords walk4(huge.data(), huge.size());
    EXPECT_FALSE(walk4.Next(r));
    // The header alone unpacks, as one kind byte and nine varint bytes; checking the length
    // against the remaining bytes is left to the walk. That check must not add first: 10 + (2^64 -
    // 1) wraps to 9, which would seem to fit.
    AncHdr h;
    EXPECT_EQ(h.Unpack(huge.data(), huge.size()), 10u);
    EXPECT_EQ(h.length, ~0ull);
}

}  // namespace
