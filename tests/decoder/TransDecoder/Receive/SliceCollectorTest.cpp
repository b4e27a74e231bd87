// The slice collector with the libraries' packet entries, and the side data a frame gathers.
#include <gtest/gtest.h>

#include "Video/Zolt32/ZoltLib3.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestRig.h"

using namespace recvtest;

namespace {

constexpr uint8_t kType422x2 = 74;  // 4:2:2, two slices, slice 0
constexpr uint32_t kStamp = 5000;

int Process(SlColl& c, const Bytes& p, uint8_t type = kType422x2, uint32_t stamp = kStamp)
{
    return c.ProcessPacket(type, stamp, p.data(), p.size());
}

class SliceCollector : public testing::Test {
protected:
    void SetUp() override
    {
        coll.Init(&zolt3::extCall);
        frame = MakeFrame(1, 7, 3000, 600);
        packets = frame.packets[0];
        ASSERT_GE(packets.size(), 4u);
    }
    SlColl coll;
    TestFrame frame;
    std::vector<Bytes> packets;
};

TEST_F(SliceCollector, CompletesOnceEveryPacketUpToTheLastIsThere)
{
    // the last packet first fixes the count; a duplicate is counted but not taken for a missing one
    std::vector<Bytes> order = {packets.back(), packets[0], packets[0]};
    for (size_t i = 1; i + 1 < packets.size(); i++)
        order.push_back(packets[i]);
    for (size_t i = 0; i < order.size(); i++) {
        ASSERT_FALSE(coll.Complete()) << "after " << i << " packets";
        ASSERT_EQ(Process(coll, order[i]), SlColl::kStored);
    }
    ASSERT_TRUE(coll.Complete());
    EXPECT_EQ(coll.Slices(), 2);
    EXPECT_EQ(coll.SliceIndex(), 0);
    EXPECT_EQ(coll.Sampling(), SAMPLING_422);
    EXPECT_EQ(coll.Stamp(), kStamp);
    EXPECT_EQ(Process(coll, packets[1]), SlColl::kComplete);

    VideoAssembled a;
    uint32_t n = coll.Reassemble(a);
    const Bytes& want = frame.slices[0].bytes;
    ASSERT_EQ(n, want.size());
    EXPECT_EQ(memcmp(a.slice[0], want.data(), n), 0);
    EXPECT_GE(a.sliceCapacity[0], n + uint64_t(kZoltFrameSlack));

    coll.Reset();
    EXPECT_FALSE(coll.Complete());
    EXPECT_FALSE(coll.Started());
    EXPECT_EQ(Process(coll, packets[0]), SlColl::kStored);
}

struct Refusal {
    const char* name;
    bool started;  // a first packet was taken before
    Bytes packet;
    uint8_t type;
    uint32_t stamp;
    int want;
};

TEST_F(SliceCollector, PacketsThatBreakTheSlicesRules)
{
    Bytes oversize = packets[0];
    WrLe32(oversize.data() + 4, 510001);  // size word the library refuses
    Bytes numberOutOfRange = packets[1];
    numberOutOfRange[12] = 255;
    Bytes otherMarker = packets[1];
    otherMarker[10] = 9;
    const Refusal cases[] = {
        {"size word above 510000", false, oversize, kType422x2, kStamp, SlColl::kRefused},
        {"payload type without slice geometry", false, packets[0], 48, kStamp, SlColl::kNoSlice},
        {"packet number beyond the slots", false, numberOutOfRange, kType422x2, kStamp, SlColl::kRefused},
        {"shorter than a codec header", false, Bytes(packets[0].begin(), packets[0].begin() + 15), kType422x2, kStamp,
         SlColl::kRefused},
        {"another time stamp", true, packets[1], kType422x2, kStamp + 20, SlColl::kNewStamp},
        {"another slice marker", true, otherMarker, kType422x2, kStamp, SlColl::kNewSlice},
        {"another slice of the frame", true, packets[1], kType422x2 + 1, kStamp, SlColl::kNewSlice},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        coll.Reset();
        if (c.started) {
            ASSERT_EQ(Process(coll, packets[0]), SlColl::kStored);
        }
        EXPECT_EQ(Process(coll, c.packet, c.type, c.stamp), c.want);
        EXPECT_FALSE(coll.Complete());
    }
    SlColl none;
    EXPECT_EQ(Process(none, packets[0]), SlColl::kNoSlice);
}

// A library that numbers packets in groups gets slots for whole groups beyond its 255: a grouped
// frame of more than 255 packets completes and rebuilds.
TEST(SliceCollectorGrouped, FramesOfMorePacketsThanOneGroup)
{
    SlColl coll;
    coll.Init(&zolt5::extCall);
    const GroupedSlice g = MakeGroupedSlice(3, 300500, 1000);  // 301 packets: two groups
    ASSERT_EQ(g.packets.size(), 301u);
    for (size_t i = g.packets.size(); i-- > 0;) {
        ASSERT_FALSE(coll.Complete()) << i;
        ASSERT_EQ(Process(coll, g.packets[i]), SlColl::kStored) << i;
    }
    ASSERT_TRUE(coll.Complete());
    VideoAssembled a;
    ASSERT_EQ(coll.Reassemble(a), g.frame.size());
    EXPECT_EQ(memcmp(a.slice[0], g.frame.data(), g.frame.size()), 0);

    // The largest frame in packets of 512 bytes still has its slots; a number past them has none.
    Bytes beyond = g.packets[0];
    beyond[9] = 4;  // group 4: number 1020
    coll.Reset();
    EXPECT_EQ(Process(coll, beyond), SlColl::kRefused);
    beyond[9] = 3;
    beyond[12] = 254;  // number 1019
    EXPECT_EQ(Process(coll, beyond), SlColl::kStored);

    // Without grouping the slots stay the library's 255.
    coll.Init(&zolt3::extCall);
    Bytes ungrouped = g.packets[0];
    ungrouped[0] = 0;
    ungrouped[12] = 254;
    EXPECT_EQ(Process(coll, ungrouped), SlColl::kStored);
}

// The side data of a frame stays within the frame's limits; what does not fit is dropped.
class SideData : public testing::Test {
protected:
    bool Add(uint8_t type, const Bytes& payload, uint32_t stamp = kStamp)
    {
        return frame.AddSideData(type, stamp, payload.data(), payload.size());
    }
    FrameReceived frame;
};

TEST_F(SideData, CaptionsAndWordsStopAtTheFramesLimits)
{
    nettest::LogMark mark;
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(Add(PT_LINE21, Bytes(400, uint8_t(i))));
    EXPECT_EQ(frame.captionCount, 1024u);
    EXPECT_EQ(frame.captions[1023], 2);
    EXPECT_TRUE(mark.Has("Caption bytes over 1024 a frame, 176 dropped"));
    EXPECT_TRUE(Add(PT_LINE21, {}));  // empty: nothing

    Bytes words;
    for (int i = 0; i < 1364; i++)
        streamsender::PutLe32(words, uint32_t(i & 0x3FF) | 0x3FFu << 20);
    EXPECT_TRUE(Add(PT_ANC_WORDS, words));
    EXPECT_EQ(frame.ancWordCount, 4092u);
    EXPECT_TRUE(Add(PT_ANC_WORDS, Bytes(10, 0x11)));  // one more group fits, the tail is ignored
    EXPECT_EQ(frame.ancWordCount, 4095u);
    EXPECT_EQ(frame.ancWords[4093], 0x044u);
    EXPECT_EQ(frame.ancWords[4094], 0x111u);
    EXPECT_TRUE(Add(PT_ANC_WORDS, Bytes(8, 0)));
    EXPECT_EQ(frame.ancWordCount, 4095u);
    EXPECT_TRUE(mark.Has("Ancillary words over 4095 a frame, 3 dropped"));

    // words and captions of another frame's time stamp are not this frame's
    frame.Reset();
    EXPECT_TRUE(Add(PT_ANC_WORDS, Bytes(4, 1), kStamp + 40));
    EXPECT_TRUE(Add(PT_LINE21, {1, 2}, kStamp));
    EXPECT_EQ(frame.captionCount, 0u);
    EXPECT_EQ(frame.ancStamp, int32_t(kStamp + 40));
    EXPECT_FALSE(Add(0x25, {1, 2, 3}));
}

Bytes DolbyPiece(uint16_t total, uint16_t offset, uint16_t length, size_t bytes)
{
    Bytes p = {5};
    streamsender::PutLe16(p, total);
    streamsender::PutLe16(p, offset);
    streamsender::PutLe16(p, length);
    p.resize(7 + bytes, 0xC3);
    return p;
}

TEST_F(SideData, DolbyPiecesStayInsideTheBlockAndThePacket)
{
    nettest::LogMark mark;
    Add(PT_DOLBY, DolbyPiece(49152, 49000, 200, 200));  // past the block
    Add(PT_DOLBY, DolbyPiece(49153, 0, 10, 10));        // block too large
    Add(PT_DOLBY, DolbyPiece(1000, 0, 300, 200));       // longer than the packet holds
    EXPECT_EQ(frame.dolbySize, 0u);
    EXPECT_TRUE(mark.Has("Dolby metadata piece refused"));
    Add(PT_DOLBY, DolbyPiece(49152, 48952, 200, 200));
    EXPECT_EQ(frame.dolbySize, 49152u);
    EXPECT_EQ(frame.dolbyKind, 5u);
    EXPECT_EQ(frame.dolby[49151], 0xC3);
}

TEST_F(SideData, SixteenAncillaryPacketsAndTimeCodesAFrame)
{
    nettest::LogMark mark;
    Bytes records;
    for (int i = 0; i < 17; i++) {
        streamsender::PutAncRecord(records, uint8_t(i << 4), streamsender::AncBody(uint16_t(9 + i), 0x60, 0x60, {0x101}, false));
        streamsender::PutAncRecord(records, 0x11, streamsender::TimeCodeBody(1, 2, 3, i, 1));
    }
    streamsender::PutAncRecord(records, 0x00, {0x80, 1, 2, 3, 4});  // refused body: bit 7 of the flags
    frame.ancPacketCount = 0;
    EXPECT_TRUE(Add(PT_ANC_RECORDS, records, kStamp + 1));
    EXPECT_EQ(frame.ancPacketCount, 16u);
    EXPECT_EQ(frame.timeCodeCount, 16u);
    EXPECT_EQ(frame.ancPackets[15].line, 24);
    EXPECT_EQ(frame.ancPacketKinds[15], 15u);
    EXPECT_EQ(frame.timeCodes[15].frames, 15);
    EXPECT_EQ(frame.ancStamp, int32_t(kStamp + 1));  // taken from the first ancillary packet kept
    EXPECT_TRUE(mark.Has("More than 16 ancillary packets in a frame, dropped"));
    EXPECT_TRUE(mark.Has("More than 16 time codes in a frame, dropped"));
}

}  // namespace
