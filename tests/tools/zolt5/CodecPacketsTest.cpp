/*
 * Checks the packet writer against a reference reassembly: packets are built, put in collector
 * order, reassembled, and the result is compared with the frame the writer promised. Two shared
 * checks do most of the work, one for the rebuild and one for the packet headers. The tests go
 * from header bytes and single packets through random cuts, exact counts and groups to left-out
 * sections, network faults and hand-made plans. Random tests use fixed seeds and count the paths
 * they reach, so that a path that is no longer drawn shows up as a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Common/LeBytes.h"
#include "RefReassembly.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// The reference rebuild from the packets as a collector hands them over (by number) gives what
// the packetisation promises: its expected frame, or a failure when that is empty.
::testing::AssertionResult RebuildsExpected(const Packetisation& p)
{
    // A result of 0 stands for a failed rebuild, otherwise it is the frame's length. The length is
    // compared before the bytes, so that a mismatch in size is reported as such.
    const ref::Rebuilt r = ref::Reassemble(p.List().InIndexOrder());
    if (p.expected.empty())
        return r.result == 0 ? ::testing::AssertionSuccess()
                             : ::testing::AssertionFailure() << "rebuilt " << r.result << " bytes, expected a failure";
    if (r.result != int(p.expected.size()))
        return ::testing::AssertionFailure() << "result " << r.result << ", expected " << p.expected.size();
    if (r.frame != p.expected) {
        size_t i = 0;
        while (i < r.frame.size() && r.frame[i] == p.expected[i])
            ++i;
        return ::testing::AssertionFailure() << "rebuilt frame differs at byte " << i;
    }
    return ::testing::AssertionSuccess();
}

// What every packetisation promises about its packets: the size limit, the frame's header fields
// in every packet, numbers 0..n-1 in order, the last one marked, and the group fields.
::testing::AssertionResult WellFormed(const Packetisation& p, const SliceFrame& f, const PacketOptions& o)
{
    const size_t n = p.packets.size();
    const bool grouped = f.header.longForm;
    for (size_t i = 0; i < n; ++i) {
        const std::vector<uint8_t>& b = p.packets[i].bytes;
        auto fail = [&]() { return ::testing::AssertionFailure() << "packet " << i << " of " << n << ": "; };
        // Comes first because the checks below read up to byte 15.
        if (b.size() < 16 || b.size() > size_t(o.maxPacketBytes))
            return fail() << b.size() << " bytes";
        if (RdLe16(b.data()) != f.header.Flags() || b[10] != o.marker || b[15] != 0)
            return fail() << "header fields";
        // Compared with the first packet and not with the frame, since patchSize puts the rebuilt
        // frame's length there.
        if (RdLe32(b.data() + 4) != RdLe32(p.packets[0].bytes.data() + 4))
            return fail() << "size field";
        if (PacketNumber(p.packets[i]) != int(i) || IsLastPacket(p.packets[i]) != (i + 1 == n))
            return fail() << "number " << PacketNumber(p.packets[i]);
        if (grouped) {
            // The last group may be short: of 300 packets, group 0 holds 255 and group 1 holds 45.
            const size_t group = i / kPacketsPerGroup, inGroup = std::min(n - group * kPacketsPerGroup, size_t(255));
            if (b[8] != (n - 1) / kPacketsPerGroup || b[11] != inGroup || RdLe16(b.data() + 2) != f.header.Second() ||
                RdLe16(b.data() + 13) != f.header.Third())
                return fail() << "group fields";
        } else if (b[11] != n || b[8] || b[9] || b[2] || b[3] || b[13] || b[14]) {
            return fail() << "count or unused fields";
        }
    }
    return ::testing::AssertionSuccess();
}

// The helper returns a frame, so it checks with EXPECT: ASSERT needs a function that returns void.
// A failure is recorded and the test goes on with what was made. A type or longForm of -1 is
// passed on as it is.
SliceFrame RandomFrame(uint32_t seed, int type = -1, int longForm = -1, size_t maxSectionBytes = 500)
{
    RandomFrameOptions o;
    o.type = type;
    o.longForm = longForm;
    o.maxSectionBytes = maxSectionBytes;
    SliceFrame f;
    EXPECT_EQ(MakeRandomFrame(o, seed, f), kWriterOk);
    return f;
}

// The frame with some sections as empty raw heads, for expectations made by hand.
std::vector<uint8_t> WithEmptied(const SliceFrame& f, const std::vector<uint8_t>& ids, size_t dropFrom = SIZE_MAX)
{
    SliceFrameBuilder b;
    b.Start(f.header);
    for (size_t i = 0; i < f.sections.size() && i < dropFrom; ++i) {
        const Section& s = f.sections[i];
        const bool empty = std::find(ids.begin(), ids.end(), s.id) != ids.end();
        EXPECT_EQ(b.Add(empty ? EmptySection(s.id) : s), kWriterOk);
    }
    SliceFrame out;
    EXPECT_EQ(b.Build(out), kWriterOk);
    return out.bytes;
}

TEST(CodecPackets, HeaderAndNumbering)
{
    PacketHeader h;
    h.flags = 0x37AD;
    h.second = 0x1234;
    h.sizeWord = 0x00054321;
    h.lastGroup = 2;
    h.group = 1;
    h.marker = 9;
    h.count = 255;
    h.index = 4;
    h.third = 0xCAFE;
    CodecPacket p;
    p.bytes.resize(16);
    WritePacketHeader(p.bytes.data(), h);
    // Words are little-endian: flags 0x37AD come out as AD 37, and the third word sits at the odd
    // offset 13.
    EXPECT_EQ(p.bytes, (std::vector<uint8_t>{0xAD, 0x37, 0x34, 0x12, 0x21, 0x43, 0x05, 0, 2, 1, 9, 255, 4, 0xFE,
                                             0xCA, 0}));

    struct Case {
        uint8_t flags, lastGroup, group, count, index;
        int number;
        bool last;
    };
    // Flag bit 0 decides whether the group bytes count. The third row is last although its groups
    // 0 and 5 differ, and the fifth is not last although its index 7 ends a count of 8.
    const Case cases[] = {
        {0x01, 3, 2, 255, 7, 517, false}, // grouped: 255 x group + index
        {0x00, 3, 2, 9, 7, 7, false},     // not grouped: the group bytes mean nothing
        {0x00, 0, 5, 8, 7, 7, true},
        {0x01, 2, 2, 8, 7, 517, true},
        {0x01, 2, 1, 8, 7, 262, false},   // last of a group that is not the last group
        {0x01, 0, 0, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        CodecPacket q;
        q.bytes.assign(16, 0);
        q.bytes[0] = c.flags;
        q.bytes[8] = c.lastGroup;
        q.bytes[9] = c.group;
        q.bytes[11] = c.count;
        q.bytes[12] = c.index;
        EXPECT_EQ(PacketNumber(q), c.number) << c.number;
        EXPECT_EQ(IsLastPacket(q), c.last) << c.number;
    }
    CodecPacket cut;
    // Twelve bytes end just before byte 12, the longest cut that still has no number.
    cut.bytes.assign(12, 1);
    EXPECT_EQ(PacketNumber(cut), -1);
    EXPECT_FALSE(IsLastPacket(cut));
}

TEST(CodecPackets, SubBlockLayout)
{
    Section s;
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(PackedSection(58, data.data(), data.size(), s), kWriterOk);
    // Cuts from the middle of the body, to show that the head still gives the sizes of the whole
    // section: `sent` is the packed body's size and the length is the 10 bytes before packing.
    SubBlock b = SectionChunk(s, 1, 3);
    std::vector<uint8_t> out;
    AppendSubBlock(b, out);
    const uint32_t sent = uint32_t(s.body.size());
    EXPECT_EQ(out, (std::vector<uint8_t>{uint8_t(sent), 0, 0, 0, 10, 0, 0, 0, 3, 0, 58, kSubBlockPacked, s.body[1],
                                         s.body[2], s.body[3]}));
    // An empty raw section may be cut at 0 with no bytes, and the packed flag stays off.
    EXPECT_EQ(SectionChunk(EmptySection(9), 0, 0).flags, 0);
}

// One packet carries the bytes after the 7-byte header as they are; a reassembly writes its own
// type byte.
TEST(CodecPackets, SinglePacketForm)
{
    FrameHeader h;
    ASSERT_EQ(ShortHeader(kFrameS, 1920, 1088, h), kWriterOk);
    SliceFrame skip;
    // Size field 3 means 7 bytes in all, a header without sections, so the packet is its 16 header
    // bytes and nothing else.
    ASSERT_EQ(MakeFrameOfSize(h, 3, skip), kWriterOk);
    Packetisation p;
    PacketOptions o;
    o.marker = 3;
    ASSERT_EQ(Packetise(skip, o, p), kWriterOk);
    ASSERT_EQ(p.packets.size(), 1u);
    EXPECT_EQ(p.packets[0].bytes.size(), 16u);
    EXPECT_EQ(p.expected, skip.bytes);
    EXPECT_TRUE(WellFormed(p, skip, o));
    EXPECT_TRUE(RebuildsExpected(p));

    SliceFrame f = RandomFrame(5, kFrameI, 0, 40);
    // The type byte is changed in the header and in the bytes, to keep the two views of the frame
    // the same.
    f.header.typeByte = 0xD8;
    f.bytes[4] = 0xD8;
    ASSERT_EQ(Packetise(f, o, p), kWriterOk);
    ASSERT_EQ(p.packets.size(), 1u);
    // The frame has SizeField + 4 bytes, of which the 7 of the header are not sent, leaving
    // SizeField - 3.
    EXPECT_EQ(p.packets[0].bytes.size(), 16 + f.SizeField() - 3);
    EXPECT_EQ(p.expected[4], 0xD7);
    EXPECT_TRUE(std::equal(p.expected.begin() + 5, p.expected.end(), f.bytes.begin() + 5));
    EXPECT_TRUE(RebuildsExpected(p));
}

// A thousand frames, each cut by another path, rebuild byte for byte: all frame types, both
// header forms, sizes up to a few hundred kilobytes.
TEST(CodecPackets, RandomPacketisationsRebuildTheFrame)
{
    // Counts how often each path was taken. Without it the test could pass while the random
    // choices had stopped reaching, say, tails or second groups.
    struct Seen {
        int single = 0, grouped = 0, pastSlots = 0, subBlocks = 0, tails = 0, emptyPackets = 0, leftOut = 0;
    } seen;
    std::mt19937 pick(77);
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE(seed);
        // Every 25th frame is of type kFrameS and made with a size field of Bytes() - 4, so it
        // consists of its header alone.
        const int type = seed % 25 == 0 ? kFrameS : -1;
        SliceFrame f;
        if (type == kFrameS) {
            FrameHeader h;
            ASSERT_EQ(HeaderFor(kFrameS, 16 * (1 + pick() % 256), 16 * (1 + pick() % 36), h), kWriterOk);
            ASSERT_EQ(MakeFrameOfSize(h, uint32_t(h.Bytes()) - 4, f), kWriterOk);
        } else {
            const size_t sizes[] = {30000, 3000, 3000, 100};
            // Seeds divisible by 40 may have sections of up to 30000 bytes. Of the others, those
            // with seed % 3 == 2 stay within 100 and the rest within 3000.
            f = RandomFrame(seed, -1, -1, 1 + pick() % sizes[seed % 40 == 0 ? 0 : 1 + seed % 3]);
        }
        PacketOptions o;
        // Small packets for small frames (or grouped ones): a short header allows 255 packets.
        const bool small = pick() % 4 == 0 && (f.header.longForm || f.bytes.size() < 1000);
        // The small limit lies between 49 and 248 bytes, header included.
        o.maxPacketBytes = small ? int(kMinPacketBytes + 20 + pick() % 200) : kDefaultMaxPacketBytes;
        o.marker = uint8_t(seed);
        Packetisation p;
        ASSERT_EQ(RandomPacketise(f, seed, o, p), kWriterOk);
        // Nothing is omitted by request, so the promise must be the frame itself: sections left
        // out at random are empty raw ones that come back the same.
        ASSERT_EQ(p.expected, f.bytes);
        ASSERT_TRUE(WellFormed(p, f, o));
        ASSERT_TRUE(RebuildsExpected(p));

        // In any arrival order the collector's order rebuilds the same.
        std::vector<size_t> order(p.packets.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorting by packet number has to undo the shuffle, across groups as well.
        std::shuffle(order.begin(), order.end(), pick);
        PacketList shuffled = p.List();
        shuffled.Reorder(order);
        const ref::Rebuilt again = ref::Reassemble(shuffled.InIndexOrder());
        EXPECT_EQ(again.frame, p.expected);

        seen.single += p.packets.size() == 1 && !f.header.longForm;
        seen.grouped += f.header.longForm;
        seen.pastSlots += p.packets.size() > 255;
        seen.subBlocks += !p.plan.empty();
        seen.leftOut += !p.plan.empty() && p.sent.size() < f.sections.size();
        // The plan is empty outside the sub-block form, so this counts tails and bare headers in
        // that form alone. Packets and plan entries match by position.
        for (size_t i = 0; i < p.plan.size(); ++i) {
            seen.tails += !p.plan[i].tail.empty();
            seen.emptyPackets += p.packets[i].bytes.size() == 16;
        }
    }
    // The bounds ask that a path was reached, not how often it should be; paths that are seldom
    // drawn need just one hit.
    EXPECT_GT(seen.single, 10);
    EXPECT_GT(seen.grouped, 300);
    EXPECT_GT(seen.pastSlots, 0);
    EXPECT_GT(seen.subBlocks, 300);
    EXPECT_GT(seen.tails, 100);
    EXPECT_GT(seen.emptyPackets, 0);
    EXPECT_GT(seen.leftOut, 10);
}

TEST(CodecPackets, ExactCounts)
{
    const SliceFrame shortFrame = RandomFrame(31, kFrameP, 0, 3000);
    const SliceFrame longFrame = RandomFrame(32, kFrameR, 1, 30000);
    struct Case {
        const SliceFrame* frame;
        int count;
        int result;
    };
    // Covers both sides of the limits: 255 is the most a short frame's one-byte count can hold,
    // while for a long frame 256 opens a second group. Too few packets fail on size, and counts of
    // 0 or 256 fail on the argument.
    const Case cases[] = {
        {&shortFrame, 1, kWriterTooLong}, // does not fit one packet
        {&shortFrame, 2, kWriterTooLong},
        {&shortFrame, 30, kWriterOk},
        {&shortFrame, 254, kWriterOk},
        {&shortFrame, 255, kWriterOk},
        {&shortFrame, 256, kWriterBadArgument},
        {&longFrame, 255, kWriterOk},     // one full group
        {&longFrame, 256, kWriterOk},     // a second group of one
        {&longFrame, 600, kWriterOk},
        {&longFrame, 2, kWriterTooLong},
        {&shortFrame, 0, kWriterBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.frame->header.longForm ? " long" : " short"));
        Packetisation p;
        PacketOptions o;
        ASSERT_EQ(PacketiseInto(*c.frame, c.count, o, p), c.result);
        // A refused call promises nothing about its output, so there is nothing more to check.
        if (c.result != kWriterOk)
            continue;
        EXPECT_EQ(int(p.packets.size()), c.count);
        EXPECT_EQ(p.expected, c.frame->bytes);
        EXPECT_TRUE(WellFormed(p, *c.frame, o));
        EXPECT_TRUE(RebuildsExpected(p));
    }
    // Small frames: one packet, or more packets than bytes (some carry nothing).
    const SliceFrame tiny = RandomFrame(33, kFrameI, 0, 3);
    for (int count : {1, 2, 200}) {
        Packetisation p;
        ASSERT_EQ(PacketiseInto(tiny, count, PacketOptions(), p), kWriterOk) << count;
        EXPECT_EQ(int(p.packets.size()), count);
        EXPECT_TRUE(RebuildsExpected(p)) << count;
        EXPECT_EQ(p.expected, tiny.bytes);
    }
}

// A frame of nearly the largest size in packets of 1400 bytes needs two groups.
TEST(CodecPackets, GroupedFramesPastTheSlotLimit)
{
    FrameHeader h;
    ASSERT_EQ(LongHeader(kFrameI, 4096, 576, h), kWriterOk);
    h.attribute4 = 5;
    h.attribute16 = 0x1234;
    SliceFrameBuilder b;
    b.Start(h);
    for (uint8_t id : SectionOrder(kFrameI)) {
        std::vector<uint8_t> data(70000);
        // The pattern depends on place and section id, so bytes that land in the wrong place or
        // section change the frame.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + id);
        ASSERT_EQ(b.AddRaw(id, data), kWriterOk);
    }
    SliceFrame f;
    ASSERT_EQ(b.Build(f), kWriterOk);
    PacketOptions o;
    o.maxPacketBytes = 1400;
    Packetisation p;
    ASSERT_EQ(Packetise(f, o, p), kWriterOk);
    // The payload after the 11-byte header, divided by the 1384 bytes a packet holds behind its
    // 16-byte header, rounded up.
    EXPECT_EQ(p.packets.size(), (f.bytes.size() - 11 + 1383) / 1384);
    EXPECT_GT(p.packets.size(), 255u);
    EXPECT_TRUE(WellFormed(p, f, o));
    EXPECT_TRUE(RebuildsExpected(p));
    // The first packet of the second group: group 1, index 0, number 255 x 1 + 0.
    EXPECT_EQ(PacketNumber(p.packets[255]), 255);
    EXPECT_EQ(p.packets[255].bytes[9], 1);
    EXPECT_EQ(p.packets[255].bytes[12], 0);

    // Numbered by byte 12 alone, the groups would interleave and the frame would not rebuild.
    PacketList reversed = p.List();
    std::vector<size_t> back(p.packets.size());
    // Full reversal makes the list depend on sorting, with groups arriving last to first.
    for (size_t i = 0; i < back.size(); ++i)
        back[i] = back.size() - 1 - i;
    reversed.Reorder(back);
    EXPECT_EQ(ref::Reassemble(reversed.InIndexOrder()).frame, f.bytes);
    // Made without PacketNumber, unlike List(), so that the order comes from the index byte.
    PacketList byIndex(p.packets);
    EXPECT_NE(ref::Reassemble(byIndex.InIndexOrder(false)).frame, f.bytes);
}

// Sections not sent are rebuilt as empty raw heads when a later one arrives; in P and R frames a
// non-empty section 20 goes too when the motion block is not whole.
TEST(CodecPackets, SectionsLeftOut)
{
    // Makes a frame with every section of the type, 40 bytes each filled with the section's id
    // unless `sizes` says otherwise. Size 0 makes an empty section, raw unless its id is in
    // packedEmpty.
    auto frame = [](int type, std::vector<std::pair<uint8_t, size_t>> sizes, std::vector<uint8_t> packedEmpty = {}) {
        FrameHeader h;
        EXPECT_EQ(ShortHeader(type, 720, 288, h), kWriterOk);
        SliceFrameBuilder b;
        b.Start(h);
        for (uint8_t id : SectionOrder(type)) {
            size_t n = 40;
            for (auto [i, s] : sizes)
                if (i == id)
                    n = s;
            const bool packed = std::find(packedEmpty.begin(), packedEmpty.end(), id) != packedEmpty.end();
            EXPECT_EQ(n == 0 ? b.AddEmpty(id, !packed) : b.AddRaw(id, std::vector<uint8_t>(n, id)), kWriterOk);
        }
        SliceFrame f;
        EXPECT_EQ(b.Build(f), kWriterOk);
        return f;
    };
    const SliceFrame i45 = frame(kFrameI, {{4, 0}, {5, 0}});
    const SliceFrame p = frame(kFrameP, {});
    const SliceFrame p17 = frame(kFrameP, {{17, 0}});
    const SliceFrame p20 = frame(kFrameP, {{20, 0}});
    const SliceFrame r = frame(kFrameR, {});
    const SliceFrame i4 = frame(kFrameI, {{4, 0}}, {4});

    std::vector<uint8_t> packedAsRaw = i4.bytes;
    // A 40-byte section takes 43 bytes with its 3-byte head, so this is the last byte of section
    // 4's head. The rebuild writes a raw head for a section that was not sent, and that is the one
    // byte in which it differs from the frame.
    packedAsRaw[7 + 43 + 2] = 0x80; // section 4's head after the 7-byte header and section 1

    struct Case {
        const char* name;
        const SliceFrame* f;
        std::vector<uint8_t> omit;
        bool omitEmptyRaw, patch;
        std::vector<uint8_t> expected;
    };
    // An empty `expected` means the rebuild must fail. Losing 58 without patching does, because
    // the size field still counts its 40 bytes; an empty section lost, as in the last row, keeps
    // the length and passes without patching.
    const Case cases[] = {
        {"empty 4 and 5 not sent", &i45, {}, true, false, i45.bytes},
        {"58 lost", &i45, {58}, false, false, {}},
        {"58 lost, size follows", &i45, {58}, false, true, WithEmptied(i45, {58})},
        {"17 lost empties 20", &p, {17}, false, true, WithEmptied(p, {17, 20})},
        {"empty 17 in front of 20 is sent", &p17, {}, true, false, p17.bytes},
        {"17 lost, 20 empty anyway", &p20, {17}, false, true, WithEmptied(p20, {17})},
        {"20 itself lost", &p, {20}, false, true, WithEmptied(p, {20})},
        {"recycle lost", &r, {62}, false, true, WithEmptied(r, {62})},
        {"last section lost: no head", &i45, {9}, false, true, WithEmptied(i45, {}, 6)},
        {"empty packed comes back raw", &i4, {4}, false, false, packedAsRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketOptions o;
        o.omit = c.omit;
        o.omitEmptyRaw = c.omitEmptyRaw;
        o.patchSize = c.patch;
        // Leaves 84 payload bytes, so a 40-byte section with its head takes 52 and the next
        // section is split across packets.
        o.maxPacketBytes = 100;
        Packetisation pk;
        ASSERT_EQ(Packetise(*c.f, o, pk), kWriterOk);
        EXPECT_EQ(pk.expected, c.expected);
        EXPECT_TRUE(RebuildsExpected(pk));
        for (uint8_t id : c.omit)
            EXPECT_EQ(std::count(pk.sent.begin(), pk.sent.end(), id), 0);
        // A small frame still goes in several packets so that it can leave sections out.
        EXPECT_GE(pk.packets.size(), 2u);
    }
    PacketOptions o;
    // The same frame at the default packet size: leaving out 4 and 5 rules out the single packet,
    // and the ids sent keep the section order.
    o.omitEmptyRaw = true;
    Packetisation pk;
    ASSERT_EQ(Packetise(i45, o, pk), kWriterOk);
    EXPECT_EQ(pk.sent, (std::vector<uint8_t>{1, 58, 7, 8, 9}));
}

// The writer's account of left-out sections agrees with a rebuild by the rules, for any choice.
TEST(CodecPackets, RandomOmissionsMatchTheRules)
{
    std::mt19937 rng(5);
    int rebuilt = 0, refused = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        const SliceFrame f = RandomFrame(seed, int(seed % 3), 0, 300);
        PacketOptions o;
        o.patchSize = rng() % 2 == 0;
        // Draws 1 to 3 ids. The same id can come up twice, which changes nothing, as `omit` is
        // only searched.
        for (int k = 1 + int(rng() % 3); k > 0; --k)
            o.omit.push_back(f.sections[rng() % f.sections.size()].id);
        // Between 93 and 892 bytes, header included.
        o.maxPacketBytes = int(kMinPacketBytes + 64 + rng() % 800);
        Packetisation p;
        // Odd seeds take the greedy plan and even ones the random plan, so both writers meet the
        // omission rules.
        ASSERT_EQ(seed % 2 ? Packetise(f, o, p) : RandomPacketise(f, seed, o, p), kWriterOk);
        ASSERT_TRUE(WellFormed(p, f, o));
        ASSERT_TRUE(RebuildsExpected(p)) << "omit " << testing::PrintToString(o.omit) << " patch " << o.patchSize
                                         << " type " << f.Type();
        (p.expected.empty() ? refused : rebuilt)++;
    }
    EXPECT_GT(rebuilt, 100);
    EXPECT_GT(refused, 30);
}

TEST(CodecPackets, NetworkFaults)
{
    const SliceFrame f = RandomFrame(40, kFrameP, 0, 2000);
    Packetisation p;
    ASSERT_EQ(PacketiseInto(f, 6, PacketOptions(), p), kWriterOk);
    struct Case {
        const char* name;
        void (*apply)(PacketList&);
        bool rebuilds;
    };
    // Faults that only repeat or reorder packets must be undone by sorting, while lost bytes must
    // make the rebuild fail. Even one byte cut from the last packet counts as lost.
    const Case cases[] = {
        {"as sent", [](PacketList&) {}, true},
        {"duplicate", [](PacketList& l) { l.Duplicate(2); }, true},
        {"late first packet", [](PacketList& l) { l.Move(0, 5); }, true},
        {"first lost", [](PacketList& l) { l.DropIndex(0); }, false},
        {"middle lost", [](PacketList& l) { l.DropIndex(3); }, false},
        {"last cut short", [](PacketList& l) { l.Truncate(5, l[5].bytes.size() - 1); }, false},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so that faults do not add up.
        PacketList l = p.List();
        c.apply(l);
        const ref::Rebuilt r = ref::Reassemble(l.InIndexOrder());
        EXPECT_EQ(r.result != 0, c.rebuilds) << c.name;
        if (c.rebuilds) {
            EXPECT_EQ(r.frame, f.bytes) << c.name;
        }
    }
    // Grouped frames: a lost packet leaves the frame short.
    const SliceFrame g = RandomFrame(41, kFrameI, 1, 3000);
    // 300 packets make groups of 255 and 45, so the packet dropped below is in the second group,
    // not the first.
    ASSERT_EQ(PacketiseInto(g, 300, PacketOptions(), p), kWriterOk);
    PacketList l = p.List();
    l.DropIndex(256);
    EXPECT_EQ(l.size(), 299u);
    EXPECT_EQ(ref::Reassemble(l.InIndexOrder()).result, 0);
}

// Plans made by hand travel as they are.
TEST(CodecPackets, HandMadePlans)
{
    FrameHeader h;
    ASSERT_EQ(ShortHeader(kFrameI, 64, 64, h), kWriterOk);
    SliceFrameBuilder b;
    b.Start(h);
    ASSERT_EQ(b.AddRaw(1, {1, 2, 3, 4, 5}), kWriterOk); // padded: 6 bytes, the last one 0
    ASSERT_EQ(b.AddRaw(4, {6, 7}), kWriterOk);
    SliceFrame f;
    ASSERT_EQ(b.Build(f), kWriterOk);
    const Section& s1 = f.sections[0];
    const Section& s4 = f.sections[1];

    // The chunk holding section 1's final zero byte is lost: with an odd count received, the
    // rebuild pads the section with a zero byte when section 4 starts.
    PacketPlan plan(2);
    // Five of six bytes are sent while the head still says 6, so the section is one byte short
    // when section 4 begins.
    plan[0].blocks = {SectionChunk(s1, 0, 5)};
    plan[1].blocks = {SectionChunk(s4, 0, 2)};
    Packetisation p;
    ASSERT_EQ(BuildPackets(f, plan, PacketOptions(), p), kWriterOk);
    ASSERT_EQ(p.packets.size(), 2u);
    EXPECT_EQ(p.packets[0].bytes.size(), 16 + 12 + 5u);
    EXPECT_EQ(p.sent, (std::vector<uint8_t>{1, 4}));
    // BuildPackets makes no promise, so the rebuild is compared with the frame directly.
    EXPECT_TRUE(p.expected.empty());
    EXPECT_EQ(ref::Reassemble(p.List()).frame, f.bytes);

    // A chunk longer than its section still expects is stepped over.
    plan[1].blocks.insert(plan[1].blocks.begin(), SectionChunk(s1, 0, 6));
    ASSERT_EQ(BuildPackets(f, plan, PacketOptions(), p), kWriterOk);
    EXPECT_EQ(ref::Reassemble(p.List()).frame, f.bytes);

    FrameHeader lh;
    ASSERT_EQ(LongHeader(kFrameI, 64, 64, lh), kWriterOk);
    SliceFrame lf;
    ASSERT_EQ(MakeFrameOfSize(lh, 20, lf), kWriterOk);
    // Hand-made plans consist of sub-blocks, a form that long-header frames do not have.
    EXPECT_EQ(BuildPackets(lf, plan, PacketOptions(), p), kWriterBadArgument);
}

} // namespace
} // namespace zolt5w
