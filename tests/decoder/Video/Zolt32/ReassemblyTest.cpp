#include <gtest/gtest.h>

#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Reassembly.h"
#include "Video/Zolt32/ZoltLib3.h"
#include "decoder/Video/Zolt32/PacketKit.h"

using namespace packetkit;
using zolt3::extCall;

namespace {

Bytes Fill(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// An I frame with every section present: a packed quantisation section of odd length, stored
// maps and streams.
std::vector<Section> IFrame(size_t scale = 1)
{
    return {
        Section{1, true, 40, Fill(13, 1)},
        Stored(4, Fill(20 * scale, 2)),
        Stored(5, Fill(64 * scale, 3)),
        Section{58, true, 8, Fill(5, 4)},
        Stored(7, Fill(100 * scale, 5)),
        Stored(8, Fill(100 * scale, 6)),
        Stored(9, Fill(300 * scale, 7)),
    };
}

std::vector<Section> PFrame()
{
    return {
        Stored(16, Fill(6, 10)), Stored(17, Fill(4, 11)), Stored(18, Fill(8, 12)), Stored(19, Fill(8, 13)),
        Stored(20, Fill(10, 14)), Section{1, true, 40, Fill(13, 1)}, Stored(2, Fill(30, 15)), Stored(3, Fill(12, 16)),
        Stored(4, Fill(20, 2)),  Stored(5, Fill(64, 3)),  Stored(58, Fill(6, 4)), Stored(7, Fill(40, 5)),
        Stored(8, Fill(40, 6)),  Stored(9, Fill(80, 7)),
    };
}

uint32_t SizeOf(uint16_t flags, const std::vector<Section>& s) { return uint32_t(Frame(flags, s).size() - 4); }

TEST(PacketEntries, NumberingLastAndCompatibility)
{
    Bytes p = Packet(0, 510000, 5, 4, {});
    auto* h = reinterpret_cast<const ZOLT_RTP_HEADER*>(p.data());
    EXPECT_EQ(extCall.CodecPacketNo(h), 4);
    EXPECT_TRUE(extCall.CodecPacketIsLast(h));
    EXPECT_TRUE(extCall.CodecIsCompatible(h));
    Bytes q = Packet(0, 510001, 5, 3, {});
    auto* g = reinterpret_cast<const ZOLT_RTP_HEADER*>(q.data());
    EXPECT_FALSE(extCall.CodecPacketIsLast(g));
    EXPECT_FALSE(extCall.CodecIsCompatible(g));
    EXPECT_EQ(extCall.CodecMaxNumPackets(), 255);
}

TEST(PacketEntries, ReassembleSize)
{
    Bytes p = Packet(0, 1000, 1, 0, {});
    const ZOLT_RTP_PACKET* packets[1] = {reinterpret_cast<const ZOLT_RTP_PACKET*>(p.data())};
    int l15[1] = {15}, l16[1] = {16};
    EXPECT_EQ(extCall.CodecReassembleSize(1, packets, l15), 0);
    EXPECT_EQ(extCall.CodecReassembleSize(0, packets, l16), 0);
    EXPECT_EQ(extCall.CodecReassembleSize(1, packets, l16), 1000 + 4 + kZoltFrameSlack);
    // Sizes the rebuilt header cannot describe: no buffer to reserve.
    for (uint32_t bad : {0u, 2u, 510001u, 0xFFFFFFFFu}) {
        Bytes b = Packet(0, bad, 1, 0, {});
        const ZOLT_RTP_PACKET* one[1] = {reinterpret_cast<const ZOLT_RTP_PACKET*>(b.data())};
        EXPECT_EQ(extCall.CodecReassembleSize(1, one, l16), 0) << bad;
    }
}

TEST(Reassembly, OnePacketSliceIsCopiedWhole)
{
    uint16_t flags = Flags(0, 5, 5);
    Bytes frame = Frame(flags, IFrame());
    uint32_t size = uint32_t(frame.size() - 4);
    Bytes payload(frame.begin() + 7, frame.end());  // size - 3 bytes
    Rebuilt r = Rebuild(extCall, {Packet(flags, size, 1, 0, payload)});
    ASSERT_EQ(r.result, int(size + 4));
    EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + r.result), frame);
    EXPECT_EQ(Bytes(r.out.begin() + r.result, r.out.end()), Bytes(kZoltFrameSlack, 0));

    // One byte short or one byte over fails; the size word then reads 0.
    Rebuilt shortR = Rebuild(extCall, {Packet(flags, size, 1, 0, Bytes(payload.begin(), payload.end() - 1))});
    EXPECT_EQ(shortR.result, 0);
    EXPECT_EQ(zolt3::CodecReadSize(shortR.out.data()), 0u);
    Bytes over = payload;
    over.push_back(0);
    EXPECT_EQ(Rebuild(extCall, {Packet(flags, size, 1, 0, over)}).result, 0);
}

// Any number of packets from 1 to 255 rebuilds the frame exactly.
TEST(Reassembly, EveryPacketCountRebuildsTheFrame)
{
    uint16_t iflags = Flags(0, 5, 5), pflags = Flags(1, 5, 5), rflags = Flags(2, 5, 5);
    std::vector<Section> i = IFrame(2), p = PFrame();
    std::vector<Section> r = p;
    r.insert(r.begin(), Section{62, true, 3, Fill(5, 20)});
    for (int count = 2; count <= 255; ++count) {
        for (auto [flags, sections] : {std::pair{iflags, &i}, std::pair{pflags, &p}, std::pair{rflags, &r}}) {
            Bytes want = Frame(flags, *sections);
            Rebuilt got = Rebuild(extCall, Spread(flags, *sections, count));
            ASSERT_EQ(got.result, int(want.size())) << count << " packets, flags " << flags;
            ASSERT_EQ(Bytes(got.out.begin(), got.out.begin() + got.result), want) << count;
        }
    }
}

// Losses and damage: every case fails and leaves the size word 0.
TEST(Reassembly, LossesFail)
{
    uint16_t flags = Flags(0, 5, 5);
    std::vector<Section> s = IFrame();
    std::vector<Bytes> full = Spread(flags, s, 5);
    ASSERT_EQ(Rebuild(extCall, full).result, int(SizeOf(flags, s) + 4));

    auto without = [&](size_t k) {
        std::vector<Bytes> v = full;
        v.erase(v.begin() + long(k));
        return v;
    };
    auto emptied = [&](size_t k) {
        std::vector<Bytes> v = full;
        v[k].resize(16);
        return v;
    };
    auto replaced = [&](size_t k, size_t by) {
        std::vector<Bytes> v = full;
        v[k] = v[by];
        return v;
    };
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
    } cases[] = {
        {"first missing", without(0)},
        {"middle missing", without(2)},
        {"last missing", without(4)},
        {"middle payload lost", emptied(2)},
        {"last payload lost", emptied(4)},
        {"duplicate instead of the next", replaced(3, 2)},
        {"duplicate appended", [&] { auto v = full; v.push_back(full[1]); return v; }()},
        {"order swapped", [&] { auto v = full; std::swap(v[1], v[3]); return v; }()},
    };
    for (const Case& c : cases) {
        Rebuilt r = Rebuild(extCall, c.packets);
        EXPECT_EQ(r.result, 0) << c.name;
        if (r.size) {
            EXPECT_EQ(zolt3::CodecReadSize(r.out.data()), 0u) << c.name;
        }
    }
}

TEST(Reassembly, CountMustMatchTheFirstPacket)
{
    uint16_t flags = Flags(0, 5, 5);
    std::vector<Bytes> three = Spread(flags, IFrame(), 3);
    Rebuilt r = Rebuild(extCall, three, 2);
    EXPECT_GT(r.size, 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(zolt3::CodecReadSize(r.out.data()), 0u);
}

// Sub-blocks that say more than their section still expects are passed over: a repeated piece
// leaves the frame whole.
TEST(Reassembly, SurplusSubBlocksAreSkipped)
{
    uint16_t flags = Flags(0, 5, 5);
    std::vector<Section> s = IFrame();
    std::vector<SubBlock> all = CutAll(s, 40);
    std::vector<SubBlock> first(all.begin(), all.begin() + 6), second(all.begin() + 6, all.end());
    // Section 7 (100 bytes) again after it is complete, and one piece longer than all of it.
    second.insert(second.begin() + 3, Cut(s[4], 40)[0]);
    second.insert(second.begin() + 4, SubBlock{7, false, 100, 50, Fill(120, 9)});
    uint32_t size = SizeOf(flags, s);
    Rebuilt r = Rebuild(extCall, Packets(flags, size, {first, second}));
    ASSERT_EQ(r.result, int(size + 4));
    EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + r.result), Frame(flags, s));
}

// A zero identifier ends the run for good: later packets are not read.
TEST(Reassembly, ZeroIdentifierEndsTheRebuilding)
{
    uint16_t flags = Flags(0, 5, 5);
    std::vector<Section> s = IFrame();
    std::vector<SubBlock> all = CutAll(s, 1000);
    uint32_t size = SizeOf(flags, s);
    auto withZero = [&](std::vector<Bytes> packets) {
        packets[1].push_back(0);  // the zero identifier after the second packet's sub-blocks
        packets[1].insert(packets[1].end(), 20, 0xAB);
        return packets;
    };
    // Everything before the zero: complete. The third packet names a section an I frame does not
    // have, which fails the frame whenever it is read.
    std::vector<std::vector<SubBlock>> complete = {{all.begin(), all.begin() + 3}, {all.begin() + 3, all.end()},
                                                   {SubBlock{62, true, 10, 5, Fill(10, 1)}}};
    EXPECT_EQ(Rebuild(extCall, Packets(flags, size, complete)).result, 0);
    EXPECT_EQ(Rebuild(extCall, withZero(Packets(flags, size, complete))).result, int(size + 4));
    // The last sections only come after the zero: short.
    std::vector<std::vector<SubBlock>> cut = {{all.begin(), all.begin() + 3}, {all.begin() + 3, all.end() - 1},
                                              {all.end() - 1, all.end()}};
    EXPECT_EQ(Rebuild(extCall, Packets(flags, size, cut)).result, int(size + 4));
    EXPECT_EQ(Rebuild(extCall, withZero(Packets(flags, size, cut))).result, 0);
}

// Sections that never came are stood in for by empty stored heads, in the order of the frame type.
TEST(Reassembly, MissingSectionsGetEmptyHeads)
{
    uint16_t flags = Flags(1, 5, 5);
    std::vector<Section> p = PFrame();
    // Sub-blocks for 16..20, then 4: 1, 2 and 3 never came.
    std::vector<SubBlock> run;
    for (const Section& x : p) {
        if (x.id == 1 || x.id == 2 || x.id == 3)
            continue;
        run.push_back(Cut(x, 1000)[0]);
    }
    std::vector<SubBlock> half1(run.begin(), run.begin() + 6), half2(run.begin() + 6, run.end());
    uint32_t size = SizeOf(flags, p);
    Rebuilt r = Rebuild(extCall, Packets(flags, size, {half1, half2}));
    EXPECT_EQ(r.result, 0);  // the frame falls short

    // With a size word that matches the rebuilt layout, the layout itself shows.
    std::vector<Section> expect;
    for (const Section& x : p)
        expect.push_back(x.id == 1 || x.id == 2 || x.id == 3 ? Stored(x.id, {}) : x);
    uint32_t shortSize = SizeOf(flags, expect);
    Rebuilt fitted = Rebuild(extCall, Packets(flags, shortSize, {half1, half2}));
    ASSERT_EQ(fitted.result, int(shortSize + 4));
    EXPECT_EQ(Bytes(fitted.out.begin(), fitted.out.begin() + fitted.result), Frame(flags, expect));
}

// Motion data that came only in part is dropped whole when the quantisation section starts.
TEST(Reassembly, IncompleteMotionBlockIsEmptied)
{
    uint16_t flags = Flags(1, 5, 5);
    std::vector<Section> p = PFrame();
    std::vector<SubBlock> run = CutAll(p, 1000);
    // Section 18 announces 8 bytes but brings 5.
    run[2].data.resize(5);

    std::vector<Section> expect = p;
    expect[2].bytes.resize(5);
    expect[2].bytes.push_back(0);  // odd and incomplete: padded before section 19 starts
    expect[4] = Stored(20, {});
    uint32_t size = SizeOf(flags, expect);
    Rebuilt r = Rebuild(extCall, Packets(flags, size, {{run.begin(), run.begin() + 4}, {run.begin() + 4, run.end()}}));
    ASSERT_EQ(r.result, int(size + 4));
    EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + r.result), Frame(flags, expect));

    // When the quantisation section is missing too, it is placed again after the emptied section 20.
    std::vector<SubBlock> noQuant = run;
    noQuant.erase(noQuant.begin() + 5);
    expect[5] = Stored(1, {});
    size = SizeOf(flags, expect);
    r = Rebuild(extCall, Packets(flags, size, {{noQuant.begin(), noQuant.begin() + 4}, {noQuant.begin() + 4, noQuant.end()}}));
    ASSERT_EQ(r.result, int(size + 4));
    EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + r.result), Frame(flags, expect));

    // An I frame has no motion block: the rule never applies there.
    std::vector<Section> i = IFrame();
    std::vector<SubBlock> irun = CutAll(i, 1000);
    uint32_t isize = SizeOf(flags, i);
    EXPECT_EQ(Rebuild(extCall, Packets(Flags(0, 5, 5), isize, {{irun.begin(), irun.begin() + 2}, {irun.begin() + 2, irun.end()}})).result,
              int(isize + 4));
}

TEST(Reassembly, DamagedSubBlocksFailWithoutWritingPastTheFrame)
{
    uint16_t flags = Flags(0, 5, 5);
    std::vector<Section> s = IFrame();
    uint32_t size = SizeOf(flags, s);
    std::vector<SubBlock> all = CutAll(s, 1000);
    std::vector<SubBlock> a(all.begin(), all.begin() + 3), b(all.begin() + 3, all.end());

    // A head that promises more data than the packet holds.
    std::vector<Bytes> pk = Packets(flags, size, {a, b});
    pk[1].resize(pk[1].size() - 10);
    EXPECT_EQ(Rebuild(extCall, pk).result, 0);

    // Sections that add up to more than the size word: refused before anything is written past it.
    Rebuilt r = Rebuild(extCall, Packets(flags, size - 100, {a, b}));
    EXPECT_EQ(r.result, 0);

    // A frame type without sections (skip) takes no sub-blocks.
    EXPECT_EQ(Rebuild(extCall, Packets(Flags(3), size, {a, b})).result, 0);
    // Nor does a frame whose rebuilt header is invalid (extended header bit).
    EXPECT_EQ(Rebuild(extCall, Packets(uint16_t(flags | 1), size, {a, b})).result, 0);

    // Trailing bytes too short for a head, or an identifier above 63, end that packet's walk only.
    std::vector<Bytes> tail = Packets(flags, size, {a, b});
    tail[0].insert(tail[0].end(), {5, 1, 2});
    std::vector<Bytes> high = Packets(flags, size, {a, b});
    high[0].insert(high[0].end(), {64, 0, 0, 0, 0, 0, 0, 0, 0xFF});
    EXPECT_EQ(Rebuild(extCall, tail).result, int(size + 4));
    EXPECT_EQ(Rebuild(extCall, high).result, int(size + 4));
}

TEST(Reassembly, BadArgumentsAreRefused)
{
    Bytes p = Packet(0, 100, 1, 0, Bytes(97, 0));
    const ZOLT_RTP_PACKET* packets[1] = {reinterpret_cast<const ZOLT_RTP_PACKET*>(p.data())};
    int lengths[1] = {int(p.size())};
    uint8_t out[4 + 100 + kZoltFrameSlack];
    EXPECT_EQ(extCall.CodecReassembleFrame(nullptr, 1, packets, lengths), 0);
    EXPECT_EQ(extCall.CodecReassembleFrame(out, 0, packets, lengths), 0);
    EXPECT_EQ(extCall.CodecReassembleFrame(out, 1, nullptr, lengths), 0);
    int shortLen[1] = {15};
    EXPECT_EQ(extCall.CodecReassembleFrame(out, 1, packets, shortLen), 0);
    Bytes huge = Packet(0, 0xFFFFFFF0u, 1, 0, {});
    const ZOLT_RTP_PACKET* hp[1] = {reinterpret_cast<const ZOLT_RTP_PACKET*>(huge.data())};
    int hl[1] = {16};
    uint8_t four[4] = {1, 2, 3, 4};
    EXPECT_EQ(extCall.CodecReassembleFrame(four, 1, hp, hl), 0);  // touches only the size word
    EXPECT_EQ(zolt3::CodecReadSize(four), 0u);
}

}  // namespace
