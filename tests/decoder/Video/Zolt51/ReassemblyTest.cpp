#include <gtest/gtest.h>

#include <random>

#include "Video/Zolt51/Reassembly.h"
#include "Video/Zolt51/Sections.h"
#include "decoder/Video/Zolt51/PacketKit.h"
#include "decoder/Video/Zolt51/SectionKit.h"

using namespace zolt5;
using namespace zolt5test;

namespace {

const Bytes kEmpty = {0x00, 0x00, 0x80};

Bytes Fill(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + 13 * i);
    return b;
}

// Flags of a short header with the frame type and a 128 x 32 picture.
uint16_t ShortFlags(int type) { return uint16_t(type << 14 | 11 << 8 | 2 << 2); }

Bytes ShortHeader(uint32_t size, uint16_t flags)
{
    Bytes h(7);
    WrLe32(h.data(), size);
    h[4] = 0xD7;
    WrLe16(h.data() + 5, flags);
    return h;
}

// Packets of one ungrouped frame: heads numbered 0..n-1 with the count n, payloads as given.
std::vector<Bytes> Ungrouped(uint16_t flags, uint32_t size, const std::vector<Bytes>& payloads, int count = -1)
{
    std::vector<Bytes> packets;
    for (size_t i = 0; i < payloads.size(); ++i) {
        CodecHead h;
        h.flags = flags;
        h.size = size;
        h.count = uint8_t(count < 0 ? payloads.size() : size_t(count));
        h.number = uint8_t(i);
        Bytes p = h.Bytes16();
        p.insert(p.end(), payloads[i].begin(), payloads[i].end());
        packets.push_back(p);
    }
    return packets;
}

void ExpectRebuilt(const Rebuilt& r, const Bytes& frame)
{
    ASSERT_EQ(r.size, int(frame.size()) + kZoltFrameSlack);
    ASSERT_EQ(r.result, int(frame.size()));
    EXPECT_EQ(Bytes(r.frame.begin(), r.frame.begin() + r.result), frame);
    EXPECT_EQ(Bytes(r.frame.begin() + r.result, r.frame.end()), Bytes(kZoltFrameSlack, 0));  // zeroed slack
}

void ExpectFailed(const Rebuilt& r)
{
    EXPECT_EQ(r.result, 0);
    if (r.size > 0) {
        EXPECT_EQ(RdLe32(r.frame.data()), 0u);  // the size word says so
    }
}

TEST(Zolt5Packets, NumberingAndChecks)
{
    struct Case {
        uint8_t flags, lastGroup, group, count, number;
        int no;
        bool last;
    } cases[] = {
        {0, 0, 0, 10, 3, 3, false},
        {0, 0, 0, 10, 9, 9, true},
        {0, 5, 2, 10, 9, 9, true},   // without grouping bytes 8 and 9 are not read
        {1, 2, 2, 8, 7, 517, true},  // group 2, packet 7: 2 x 255 + 7
        {1, 3, 2, 8, 7, 517, false}, // the last packet of a group that is not the last
        {1, 3, 3, 255, 254, 1019, true},
        {1, 0, 0, 1, 0, 0, true},
        {3, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        CodecHead h;
        h.flags = c.flags;
        h.lastGroup = c.lastGroup;
        h.group = c.group;
        h.count = c.count;
        h.number = c.number;
        const Bytes b = h.Bytes16();
        const auto* header = reinterpret_cast<const ZOLT_RTP_HEADER*>(b.data());
        EXPECT_EQ(extCall.CodecPacketNo(header), c.no);
        EXPECT_EQ(extCall.CodecPacketIsLast(header), c.last) << c.no;
    }
    EXPECT_EQ(extCall.CodecMaxNumPackets(), 255);
    for (uint32_t size : {0u, 3u, 510000u, 510001u, 0xFFFFFFFFu}) {
        CodecHead h;
        h.size = size;
        const Bytes b = h.Bytes16();
        EXPECT_EQ(extCall.CodecIsCompatible(reinterpret_cast<const ZOLT_RTP_HEADER*>(b.data())), size <= 510000) << size;
    }
}

TEST(Zolt5Packets, ReassembleSizeAsksForTheFrameAndItsSlack)
{
    struct Case {
        int count;
        size_t firstLength;
        uint32_t size;
        int asked;
    } cases[] = {
        {1, 16, 3, 3 + 4 + kZoltFrameSlack},
        {4, 2000, 510000, 510004 + kZoltFrameSlack},
        {0, 16, 100, 0},
        {-1, 16, 100, 0},
        {1, 15, 100, 0},        // too short for its codec header
        {1, 16, 2, 0},          // one packet must never be able to ask for more than a frame
        {1, 16, 510001, 0},
        {1, 16, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        CodecHead h;
        h.size = c.size;
        Bytes p = h.Bytes16();
        p.resize(c.firstLength);
        const auto* packet = reinterpret_cast<const ZOLT_RTP_PACKET*>(p.data());
        const int length = int(c.firstLength);
        EXPECT_EQ(extCall.CodecReassembleSize(c.count, &packet, &length), c.asked) << c.size;
    }
    EXPECT_EQ(extCall.CodecReassembleSize(1, nullptr, nullptr), 0);
}

TEST(Zolt5Packets, OnePacketCarriesTheFrameBody)
{
    const Bytes body = Cat({Head(true, 4), Fill(4, 1)});
    const uint32_t size = uint32_t(3 + body.size());
    ExpectRebuilt(Rebuild(Ungrouped(ShortFlags(0), size, {body})), Cat({ShortHeader(size, ShortFlags(0)), body}));
    // The count in byte 11 must be the packets given, and the body must fill the frame exactly.
    ExpectFailed(Rebuild(Ungrouped(ShortFlags(0), size, {body}, 2)));
    ExpectFailed(Rebuild(Ungrouped(ShortFlags(0), size + 1, {body})));
    ExpectFailed(Rebuild(Ungrouped(ShortFlags(0), size - 1, {body})));
    // A skip frame is its header alone.
    ExpectRebuilt(Rebuild(Ungrouped(ShortFlags(3), 3, {{}})), ShortHeader(3, ShortFlags(3)));
}

// An I frame in three packets whose sections 4 and 5 were not sent: they come back as empty heads.
// Pieces of a section continue across packets; an id 0 ends the reading.
TEST(Zolt5Packets, SectionsNotSentBecomeEmptyHeads)
{
    const Bytes s1 = Fill(4, 1), s58 = Fill(2, 2), s7 = Fill(4, 3), s8 = Fill(5, 4), s9 = Fill(6, 5);
    const Bytes body = Cat({Head(true, 4), s1, kEmpty, kEmpty, Head(true, 2), s58, Head(true, 4), s7,
                            Head(false, 10), s8, Head(true, 6), s9});
    const uint32_t size = uint32_t(3 + body.size());
    Bytes p0, p1, p2;
    AddPiece(p0, 1, 4, 4, s1);
    AddPiece(p0, 58, 2, 2, s58);
    AddPiece(p0, 7, 4, 4, Bytes(s7.begin(), s7.begin() + 2));
    AddPiece(p1, 7, 4, 4, Bytes(s7.begin() + 2, s7.end()));
    AddPiece(p1, 8, 5, 11, s8, true);  // packed; the head keeps half the length, rounded down
    AddPiece(p1, 9, 6, 6, Bytes(s9.begin(), s9.begin() + 3));
    AddPiece(p2, 9, 6, 6, Bytes(s9.begin() + 3, s9.end()));
    AddPiece(p2, 0, 0, 0, {});
    AddPiece(p2, 5, 9, 9, Fill(9, 9));  // after the end: not read
    ExpectRebuilt(Rebuild(Ungrouped(ShortFlags(0), size, {p0, p1, p2})), Cat({ShortHeader(size, ShortFlags(0)), body}));
}

// Pieces the section does not expect are skipped; a piece of an odd byte count leaves a section
// that still expects bytes padded to even when the next section starts.
TEST(Zolt5Packets, SkippedPiecesAndPadding)
{
    const Bytes s1 = Fill(4, 1), s4 = Fill(3, 2), s5 = Fill(2, 3);
    const Bytes body = Cat({Head(true, 4), s1, Head(true, 4), s4, {0}, Head(true, 2), s5, kEmpty, kEmpty, kEmpty,
                            kEmpty});
    const uint32_t size = uint32_t(3 + body.size());
    Bytes p0, p1;
    AddPiece(p0, 1, 4, 4, s1);
    AddPiece(p0, 1, 4, 4, Fill(2, 7));  // section 1 expects nothing more
    AddPiece(p0, 4, 4, 4, s4);          // 3 of 4: the 0 byte follows when section 5 starts
    AddPiece(p1, 5, 2, 2, s5);
    AddPiece(p1, 9, 0, 0, {});
    ExpectRebuilt(Rebuild(Ungrouped(ShortFlags(0), size, {p0, p1})), Cat({ShortHeader(size, ShortFlags(0)), body}));
}

// In P and R frames the motion block is dropped from section 20 on when it is incomplete and
// section 20 announced bytes: the frame goes on with an empty section 20.
TEST(Zolt5Packets, IncompleteMotionBlockDropsSection20)
{
    struct Case {
        const char* what;
        int type;
        uint32_t sent18;  // announced; 4 bytes come
        bool with20;
        uint32_t sent20;  // announced; 5 bytes come
        bool dropped;
    } cases[] = {
        {"section 18 short", 1, 6, true, 5, true},
        {"section 18 short, R frame", 2, 6, true, 5, true},
        {"complete motion block", 1, 4, true, 5, false},
        {"section 20 announced no bytes", 1, 6, true, 0, false},
        {"section 20 not sent", 1, 6, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes s16 = Fill(2, 1), s17 = Fill(2, 2), s18 = Fill(4, 3), s19 = Fill(2, 4), s20 = Fill(5, 5),
                    s1 = Fill(4, 6), s9 = Fill(2, 7);
        Bytes motion = Cat({Head(true, 2), s16, Head(true, 2), s17, Head(true, 6), s18, Head(true, 2), s19});
        if (!c.with20 || c.dropped)
            motion = Cat({motion, kEmpty});
        else if (c.sent20 == 0)
            motion = Cat({motion, Head(true, 6)});  // no bytes announced: the pieces are skipped
        else
            motion = Cat({motion, Head(true, 6), s20});
        Bytes sections = Cat({motion, Head(true, 4), s1});
        for (int i = 0; i < 7; ++i)
            sections = Cat({sections, kEmpty});  // 2, 3, 4, 5, 58, 7, 8
        sections = Cat({sections, Head(true, 2), s9});
        const Bytes body = c.type == 2 ? Cat({kEmpty, sections}) : sections;  // R: the recycle section
        const uint32_t size = uint32_t(3 + body.size());

        Bytes p0, p1;
        AddPiece(p0, 16, 2, 2, s16);
        AddPiece(p0, 17, 2, 2, s17);
        AddPiece(p0, 18, c.sent18, 6, s18);
        AddPiece(p0, 19, 2, 2, s19);
        if (c.with20)
            AddPiece(p1, 20, c.sent20, 6, s20);
        AddPiece(p1, 1, 4, 4, s1);
        AddPiece(p1, 9, 2, 2, s9);
        ExpectRebuilt(Rebuild(Ungrouped(ShortFlags(c.type), size, {p0, p1})),
                      Cat({ShortHeader(size, ShortFlags(c.type)), body}));
    }
}

// Whatever the packets say, nothing is written past size + 4 bytes, and a frame that cannot be
// rebuilt has its size word zeroed.
TEST(Zolt5Packets, MalformedSectionPacketsFail)
{
    const uint16_t iFlags = ShortFlags(0);
    struct Case {
        const char* what;
        std::vector<Bytes> payloads;
        uint32_t size;
    };
    auto two = [](std::initializer_list<std::pair<uint8_t, Bytes>> first, std::initializer_list<std::pair<uint8_t, Bytes>> second) {
        std::vector<Bytes> p(2);
        for (const auto& [id, b] : first)
            AddPiece(p[0], id, uint32_t(b.size()), uint32_t(b.size()), b);
        for (const auto& [id, b] : second)
            AddPiece(p[1], id, uint32_t(b.size()), uint32_t(b.size()), b);
        return p;
    };
    std::vector<Case> cases = {
        {"more bytes than the frame", two({{1, Fill(40, 1)}}, {{9, Fill(40, 2)}}), 60},
        {"sections out of order", two({{5, Fill(2, 1)}}, {{4, Fill(2, 2)}, {9, Fill(2, 3)}}), 3 + 3 * 5 + 3 * 5},
        {"an id the frame type has not", two({{1, Fill(2, 1)}}, {{30, Fill(2, 2)}}), 3 + 5 + 5},
        {"a section the order has passed", two({{9, Fill(2, 1)}}, {{1, Fill(2, 2)}}), 100},
        {"bytes missing at the end", two({{1, Fill(2, 1)}}, {{9, Fill(2, 2)}}), 100},
    };
    Bytes claims;
    AddPiece(claims, 1, 40, 40, Fill(10, 1), false, 40);  // a piece longer than its packet
    cases.push_back({"error payload", {claims, {}}, 3 + 43});
    Bytes huge;
    AddPiece(huge, 1, 2, 0x01000000, Fill(2, 1));  // a length the head cannot hold
    cases.push_back({"length beyond the head", {huge, {}}, 3 + 5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFailed(Rebuild(Ungrouped(iFlags, c.size, c.payloads)));
    }
    EXPECT_EQ(Rebuild({}).size, 0);
}

// Pieces that end a packet early: an id above 63, or fewer than 12 bytes left.
TEST(Zolt5Packets, ShortOrForeignPiecesEndTheirPacket)
{
    const Bytes s1 = Fill(4, 1), s9 = Fill(2, 2);
    const Bytes body = Cat({Head(true, 4), s1, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, Head(true, 2), s9});
    const uint32_t size = uint32_t(3 + body.size());
    Bytes p0, p1;
    AddPiece(p0, 1, 4, 4, s1);
    AddPiece(p0, 64, 2, 2, Fill(2, 7));
    AddPiece(p0, 9, 2, 2, Fill(2, 8));  // behind the foreign piece: not read
    AddPiece(p1, 9, 2, 2, s9);
    p1.insert(p1.end(), {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});  // 11 bytes: no piece
    ExpectRebuilt(Rebuild(Ungrouped(ShortFlags(0), size, {p0, p1})), Cat({ShortHeader(size, ShortFlags(0)), body}));
}

// Grouped numbering: the long header from the first packet, then every group's payloads in turn.
TEST(Zolt5Packets, GroupedFramesOfManyPackets)
{
    std::mt19937 rng(31);
    const int groups[] = {255, 255, 90};
    std::vector<Bytes> packets;
    Bytes payloadAll;
    std::vector<Bytes> payloads;
    for (int g = 0; g < 3; ++g) {
        for (int k = 0; k < groups[g]; ++k) {
            payloads.push_back(Fill(1 + rng() % 900, uint8_t(rng())));
            payloadAll.insert(payloadAll.end(), payloads.back().begin(), payloads.back().end());
        }
    }
    const uint32_t size = uint32_t(7 + payloadAll.size());
    const uint16_t flags = uint16_t(1 << 14 | (1920 / 16 - 1) << 2 | 1 << 1 | 1);
    auto make = [&](uint32_t announced, int trimLast) {
        std::vector<Bytes> out;
        size_t i = 0;
        for (int g = 0; g < 3; ++g) {
            for (int k = 0; k < groups[g]; ++k, ++i) {
                CodecHead h;
                h.flags = flags;
                h.second = 0x3000 | (1080 / 16);  // 1088 lines, attribute 3
                h.size = announced;
                h.lastGroup = 2;
                h.group = uint8_t(g);
                h.count = uint8_t(groups[g]);
                h.number = uint8_t(k);
                h.third = 0xBEEF;
                Bytes p = h.Bytes16();
                const Bytes& pl = payloads[i];
                p.insert(p.end(), pl.begin(), pl.end() - (i + 1 == payloads.size() ? trimLast : 0));
                out.push_back(p);
            }
        }
        return out;
    };
    Bytes header(11);
    WrLe32(header.data(), size);
    header[4] = 0xD8;
    WrLe16(header.data() + 5, flags);
    WrLe16(header.data() + 7, 0x3000 | (1080 / 16));
    WrLe16(header.data() + 9, 0xBEEF);
    ExpectRebuilt(Rebuild(make(size, 0)), Cat({header, payloadAll}));

    ExpectFailed(Rebuild(make(size - 1, 0)));  // the last payload would pass the frame's end
    ExpectFailed(Rebuild(make(size, 1)));      // a byte short
    std::vector<Bytes> lost = make(size, 0);
    lost.pop_back();
    ExpectFailed(Rebuild(lost));
    // A packet cut inside its codec header, where a group starts (its count is read there) or
    // inside a group, fails the frame and is never read past.
    for (size_t at : {size_t(255), size_t(300)}) {
        for (size_t keep : {size_t(0), size_t(11), size_t(15)}) {
            std::vector<Bytes> cut = make(size, 0);
            cut[at].resize(keep);
            ExpectFailed(Rebuild(cut));
        }
    }
}

TEST(Zolt5Packets, GroupedHeaderOnlyAndTooShortFrames)
{
    CodecHead h;
    h.flags = 1;
    h.size = 7;
    h.count = 0;  // a group without packets is passed over
    Bytes header(11, 0);
    WrLe32(header.data(), 7);
    header[4] = 0xD8;
    header[5] = 1;
    ExpectRebuilt(Rebuild({h.Bytes16()}), header);
    for (uint32_t size : {3u, 6u}) {  // the long header alone would not fit
        h.size = size;
        ExpectFailed(Rebuild({h.Bytes16()}));
    }
}

}  // namespace
