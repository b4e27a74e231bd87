#include <gtest/gtest.h>

#include "Common/SysClock.h"
#include "TransDecoder/Receive/AutoJitter.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestUtil.h"
#include "support/TestUtil.h"

using namespace recvtest;

namespace {

struct Arrival {
    uint16_t seq;
    uint32_t stamp;
};

struct OrderCase {
    const char* name;
    Arrival settings;
    std::vector<Arrival> arrivals;
    std::vector<uint16_t> order;  // extracted, oldest first (the settings packet included)
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class Ordering : public RecvStackTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(Ordering, ExtractsInSequenceOrder)
{
    const OrderCase& c = GetParam();
    Feed(Settings(c.settings.seq, c.settings.stamp));
    for (const Arrival& a : c.arrivals)
        Feed(Packet(a.seq, kVideo, a.stamp));
    EXPECT_EQ(Seqs(Drain()), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ordering,
    testing::Values(
        OrderCase{"InOrderAcrossWrap", {65533, 1000}, {{65534, 1000}, {65535, 1000}, {0, 1040}, {1, 1040}},
                  {65533, 65534, 65535, 0, 1}},
        OrderCase{"ReorderedAcrossWrap", {65533, 1000}, {{0, 1040}, {65535, 1000}, {2, 1080}, {65534, 1000}, {1, 1040}},
                  {65533, 65534, 65535, 0, 1, 2}},
        OrderCase{"DuplicateDropped", {9, 1000}, {{10, 1000}, {11, 1000}, {10, 1000}, {12, 1000}, {12, 1000}},
                  {9, 10, 11, 12}},
        // a held packet more than a second newer is passed before sequence numbers are compared
        OrderCase{"MoreThanASecondNewerPassed", {9, 8000}, {{10, 10000}, {11, 8500}}, {9, 11, 10}},
        OrderCase{"WithinASecondBySequence", {9, 8000}, {{10, 9000}, {11, 8500}}, {9, 10, 11}}),
    [](const testing::TestParamInfo<OrderCase>& i) { return i.param.name; });

TEST_F(RecvStackTest, NothingEntersBeforeSettingsAndForeignStreamsStayOut)
{
    Feed(Packet(1, kVideo, 1000));
    Feed(Packet(2, kVideo, 1000));
    EXPECT_EQ(Held(), 0u);
    EXPECT_EQ(Stream.streamId, -1);
    Feed(Settings(3, 1000));
    EXPECT_EQ(Stream.streamId, kStreamId);
    Feed(Packet(4, kVideo, 1000));
    Feed(Packet(5, kVideo, 1000, 100, kStreamId + 2));  // another stream's packet
    EXPECT_EQ(Held(), 2u);
    // the stream's start resets the counters; packets of any stream are counted from then on
    EXPECT_EQ(StatTBytesIn, 2u * 108);
}

TEST_F(RecvStackTest, IdleTickAndOversizedPackets)
{
    Feed(Settings(1, 1000));
    Feed(Bytes(7, 0));  // shorter than a header: the network input's idle tick
    EXPECT_EQ(Held(), 1u);
    nettest::LogMark log;
    Feed(Packet(2, kVideo, 1000, 2100));
    ASSERT_EQ(Held(), 2u);
    EXPECT_TRUE(log.Has("Too big packet was received(2108), Max size=2000!"));
    std::vector<QPacket> out = Drain();
    EXPECT_EQ(out[1].length, 1992);
}

TEST_F(RecvStackTest, RestartRequestFromTheEncoder)
{
    Feed(Settings(1, 1000));
    TransportType = kTransportFile;
    Feed(Packet(2, PT_RESTART, 1000));
    EXPECT_EQ(EmergencyExit, 0);
    TransportType = 1;
    Feed(Packet(3, PT_RESTART, 1000));
    EXPECT_EQ(EmergencyExit, kAppRestart);
}

struct LateCase {
    uint8_t type;
    uint32_t stamp;
    bool accepted;
};

// Once video stamped 2000 and audio stamped 1000 have left, older packets of the same class are late.
TEST_F(RecvStackTest, LatePacketsOfEachClassAreDropped)
{
    Feed(Settings(1, 1000));
    Feed(Packet(2, kVideo, 2000));
    Feed(Packet(3, kAudio, 1000));
    Drain();
    const LateCase cases[] = {
        {kVideo, 1999, false}, {kVideo, 2000, true}, {kVideo, 2500, true}, {kAudio, 999, false},
        {kAudio, 1000, true},  {0x21, 1500, false},  {PT_FEC_XOR, 10, true}, {PT_PATH_INFO, 10, true},
    };
    uint16_t seq = 10;
    nettest::LogMark log;
    for (const LateCase& c : cases) {
        size_t before = Held();
        Feed(Packet(seq++, c.type, c.stamp));
        EXPECT_EQ(Held(), before + (c.accepted ? 1 : 0)) << int(c.type) << " " << c.stamp;
    }
    EXPECT_TRUE(log.Has("---------> DELAYED Vpacket! PL=33 TS=1999 OutTS=2000 dif=-1 src=127.0.0.1:5000"));
}

TEST_F(RecvStackTest, ReleaseWindowHoldsJitterPlusFec)
{
    // NETWORK_JITTER 5 and FEC off: the window is 6, so the 7th packet lets the first go
    Feed(Settings(1, 1000));
    QPacket p;
    for (uint16_t s = 2; s <= 6; s++) {
        Feed(Packet(s, kVideo, 1000));
        EXPECT_FALSE(PacketExtract(p)) << s;
    }
    Feed(Packet(7, kVideo, 1000));
    ASSERT_TRUE(PacketExtract(p));
    EXPECT_EQ(p.header.seq, 1);
    EXPECT_FALSE(PacketExtract(p));
    // XOR FEC of 10 packets, two groups interleaved: 2 * 11 + 2 more packets held back
    ApplySettingsFEC(1, 10, 1, 2);
    PosixLock lock(RecvCS);
    EXPECT_EQ(FEC_Block, 11);
    EXPECT_EQ(FEC_BUFF, 24);
    EXPECT_EQ(ReleaseWindow(), 29u);
}

// The release time is when a packet crossed into the releasable part of the buffer.
TEST_F(RecvStackTest, ReleaseStamps)
{
    PosixLock lock(RecvCS);
    NETWORK_JITTER = 2;  // window 3
    auto add = [](uint16_t seq, uint32_t arrival, bool repaired = false) {
        QM_RTP h{seq, kStreamId, PT_PATH_INFO, 0};
        uint8_t payload[4] = {};
        return AddPacket2ThreadBuffer(h, payload, 4, arrival, nullptr, repaired);
    };
    auto release = [](size_t pos) { return PacketQue.At(pos)->release; };
    add(10, 100);
    add(11, 200);
    add(12, 300);
    EXPECT_EQ(release(0), 100u);
    add(13, 400);  // the 4th packet pushes the oldest into the releasable part
    EXPECT_EQ(release(0), 400u);
    EXPECT_EQ(release(3), 400u);
    add(9, 500);  // lands in the releasable part itself
    EXPECT_EQ(release(0), 500u);
    add(14, 600);  // now position 2 (seq 11) crosses
    EXPECT_EQ(release(2), 600u);
    // a repaired packet inside the releasable part takes its older neighbour's release
    add(8, 0, true);  // position 0: nothing older, takes the newer neighbour's
    EXPECT_EQ(release(0), release(1));
    PacketQue.Clear();
    BytesInPacketBuffer = 0;
}

TEST_F(RecvStackTest, DuplicateAndLateLogsOnlyFromLogLevel2)
{
    LogLevel = 1;
    Feed(Settings(1, 1000));
    nettest::LogMark log;
    Feed(Packet(2, kVideo, 1000));
    Feed(Packet(2, kVideo, 1000));
    EXPECT_EQ(Held(), 2u);
    EXPECT_FALSE(log.Has("Dublicated packet"));
}

TEST_F(RecvStackTest, FullBufferDropsUncountedAndAsksForRestart)
{
    NetworkSetJitter1(kJitterMax);
    Feed(Settings(0, 1000));
    {
        PosixLock lock(RecvCS);
        uint8_t payload[16] = {};
        for (size_t i = 1; i < kQueMaxHeld; i++) {
            QM_RTP h{uint16_t(i), kStreamId, kVideo, 1000};
            ASSERT_EQ(AddPacket2ThreadBuffer(h, payload, 16, 1, nullptr, false), 1);
        }
    }
    ASSERT_EQ(Held(), kQueMaxHeld);
    uint64_t bytes = BytesInPacketBuffer, video = StatVBytesIn;
    Feed(Packet(uint16_t(kQueMaxHeld), kVideo, 1000));
    EXPECT_EQ(Held(), kQueMaxHeld);
    EXPECT_EQ(BytesInPacketBuffer, bytes);
    EXPECT_EQ(StatVBytesIn, video);
    EXPECT_EQ(EmergencyExit, kAppRestart);
}

TEST_F(RecvStackTest, AbnStreamIsCountedNeverHeld)
{
    SettingsOptions o;
    o.abn = true;
    Feed(Settings(1, 1000, o));
    Feed(Packet(2, kVideo, 1000));
    EXPECT_EQ(Held(), 0u);
    EXPECT_EQ(BytesInPacketBuffer, 0u);
    EXPECT_EQ(StatVBytesIn, 100u);
}

TEST_F(RecvStackTest, DropStreamForgetsEverything)
{
    DefSection->SetInt("NETWORK_JITTER", 9);
    Feed(Settings(1, 1000));
    Feed(Packet(2, kVideo, 1000));
    Feed(Packet(3, kAudio, 1000));
    {
        PosixLock lock(TzwSync.mx);
        TzwSync.reportedLatencyMs = 77;
    }
    DropStream();
    EXPECT_EQ(Stream.streamId, -1);
    EXPECT_EQ(Held(), 0u);
    EXPECT_EQ(BytesInPacketBuffer, 0u);
    EXPECT_EQ(InpVTime.local, 0u);
    EXPECT_EQ(InpATime.local, 0u);
    EXPECT_EQ(NetworkGetJitter1(), 9);
    EXPECT_EQ(NetStackRecv.ReportLatency(), 0);
    EXPECT_TRUE(NetwInRebuffer());
    // nothing of the old stream gets in until settings come again
    Feed(Packet(4, kVideo, 1000));
    EXPECT_EQ(Held(), 0u);
}

TEST_F(RecvStackTest, JitterSetters)
{
    {
        PosixLock lock(RecvCS);
        NeedRebuffer = 1;
    }
    // a larger value takes effect at once, held to the limit, and starts a rebuffer
    EXPECT_TRUE(NetworkSetJitter1(70000));
    EXPECT_EQ(DefSection->GetInt("NETWORK_JITTER", 0), 70000);
    EXPECT_EQ(NetworkGetJitter1(), kJitterMax);
    // a smaller one waits for the next stream drop
    NeedRebuffer = 1;
    EXPECT_FALSE(NetworkSetJitter1(3));
    EXPECT_EQ(NetworkGetJitter1(), kJitterMax);
    DropStream();
    EXPECT_EQ(NetworkGetJitter1(), 3);
    // both together stay within the sum limit
    NetworkSetJitter2(70000);
    EXPECT_EQ(NetworkGetJitter2(), kJitterSumMax - 3);
    EXPECT_EQ(DefSection->GetInt("NETWORK_JITTER2", 0), 70000);
}

// Gate: at least j packets, (latency or bytes enough), and the buffer time spent (not for files).
TEST_F(RecvStackTest, RebufferGateNeedsPacketsThenLatencyOrBytes)
{
    SettingsOptions o;
    o.bufferKB = 1;       // 1024 bytes
    o.bufferTime = 50;    // 500 ms
    Feed(Settings(1, 1000, o));
    TransportType = kTransportFile;  // no minimum time in the rebuffer
    // first rebuffer: j = 5 + 1 + 5 = 11 (the settings packet counts)
    for (uint16_t s = 2; s <= 10; s++)
        Feed(Packet(s, kVideo, 1000, 100));
    EXPECT_FALSE(RebufferGate());  // 10 held
    Feed(Packet(11, kVideo, 1000, 100));
    EXPECT_FALSE(RebufferGate());  // 11 held, but nothing beyond j: no bytes, no latency
    for (uint16_t s = 12; s <= 22; s++)
        Feed(Packet(s, kVideo, 1000, 100));
    // 22 held: the oldest 11 hold 23 + 10 * 100 payload bytes, all of one time stamp
    EXPECT_FALSE(RebufferGate());
    Feed(Packet(23, kVideo, 1000, 100));
    EXPECT_TRUE(RebufferGate());  // 1123 bytes of 1024 beyond j
    EXPECT_FALSE(NetwInRebuffer());
    EXPECT_TRUE(NeedResyncStream.exchange(false));
    // later rebuffers leave out NETWORK_JITTER2: j = 6, and 500 ms of stream time is enough
    StartRebuffer();
    Drain();
    Feed(Packet(30, kVideo, 2000, 10));
    Feed(Packet(31, kVideo, 2500, 10));
    for (uint16_t s = 32; s <= 36; s++)
        Feed(Packet(s, kVideo, 2600, 10));
    EXPECT_FALSE(RebufferGate());  // 7 held: the one beyond j spans no time
    Feed(Packet(37, kVideo, 2600, 10));
    EXPECT_TRUE(RebufferGate());   // the oldest 2 span 500 ms
}

TEST_F(RecvStackTest, RebufferGateWaitsTheBufferTimeForLiveStreams)
{
    SettingsOptions o;
    o.bufferKB = 1;
    o.bufferTime = 5;  // 50 ms
    Feed(Settings(1, 1000, o));
    for (uint16_t s = 2; s <= 30; s++)
        Feed(Packet(s, kVideo, 1000, 500));
    uint64_t start = GetTicks();
    EXPECT_FALSE(RebufferGate());
    EXPECT_TRUE(testutil::Eventually([] { return RebufferGate(); }, 5000));
    EXPECT_GE(GetTicks() - start, 50u);
}

TEST_F(RecvStackTest, StarvedBufferStartsARebufferAfterASecond)
{
    Feed(Settings(1, 1000));
    NeedRebuffer = 1;
    EXPECT_FALSE(NetworkStarved());  // the timer starts
    EXPECT_FALSE(NetworkStarved());
    EXPECT_TRUE(testutil::Eventually([] { return NetworkStarved(); }, 3000));
    EXPECT_TRUE(NetwInRebuffer());
}

TEST_F(RecvStackTest, VideoLatencyOfTheHeldPackets)
{
    Feed(Settings(1, 1000));
    const uint32_t stamps[] = {1000, 1040, 1080, 1120, 1160, 1200, 1240, 1280};
    uint16_t seq = 2;
    for (uint32_t s : stamps) {
        Feed(Packet(seq++, kAudio, s + 5));
        Feed(Packet(seq++, kVideo, s));
    }
    EXPECT_EQ(NetworkLastVideoTimeStamp(false), 1280u);
    EXPECT_EQ(NetworkGetVideoLatency(false), 280u);
    // beyond the window (6 packets): the newest video among the oldest 11 of 17 is 1160
    EXPECT_EQ(NetworkLastVideoTimeStamp(true), 1160u);
    EXPECT_EQ(NetworkGetVideoLatency(true), 160u);
}

TEST_F(RecvStackTest, AutomaticJitterTakesTheLargestDisplacement)
{
    DefSection->SetInt("AUTOJITTER", 1);
    DropStream();
    EXPECT_EQ(NetworkGetJitter1(), 5);
    EXPECT_EQ(AUTOJITTER_TIME_LEFT, 10);
    Feed(Settings(1, 1000));
    for (uint16_t s = 2; s <= 40; s++)
        if (s != 10 && s != 20)
            Feed(Packet(s, kVideo, 1000));
    Feed(Packet(20, kVideo, 1000));  // 20 packets held after it
    Feed(Packet(10, kVideo, 1000));  // 30 held after it
    EXPECT_EQ(NetworkGetJitter1(), 30);
    EXPECT_EQ(MaxJitterDetected, 30);
    // a packet measured before (same sequence number and time stamp) is not measured again
    Drain();
    for (uint16_t s = 41; s <= 80; s++)
        Feed(Packet(s, kVideo, 1000));
    Feed(Packet(5, kVideo, 1000));  // 40 held after it, but seen before
    EXPECT_EQ(Held(), 41u);
    EXPECT_EQ(MaxJitterDetected, 30);
    // after the measuring time one more rebuffer follows and measuring stops
    DefSection->SetInt("AUTOJITTERTIMEOUT", 0);
    {
        PosixLock lock(RecvCS);
        AUTOJITTERTIMEOUT = 0;
        NeedRebuffer = 1;
        FirstRebufferAfterCRC = true;
    }
    uint16_t seq = 100;
    EXPECT_TRUE(testutil::Eventually([&] {
        Feed(Packet(seq++, kVideo, 1000));
        return AUTOJITTER == 0;
    }));
    EXPECT_TRUE(NetwInRebuffer());
    EXPECT_FALSE(FirstRebufferAfterCRC);
    EXPECT_EQ(NetworkGetJitter1(), 30);
}

// Each period logs one line per source: its displacements over this and the previous period and
// over the whole measurement. A repaired packet beyond the largest displacement ends a period.
TEST_F(RecvStackTest, AutomaticJitterPeriodLinesPerSource)
{
    DefSection->SetInt("AUTOJITTER", 1);
    DropStream();
    // The whole-measurement figures of a source last for the process: senders no other test uses.
    const NetIpInfo a = Sender(5100), b = Sender(6000);
    Feed(Settings(1, 1000), Sender(7000));
    auto endPeriod = [](uint16_t seq) {
        QM_RTP h{seq, kStreamId, kVideo, 1000};
        uint8_t body[10] = {};
        PosixLock lock(RecvCS);
        AddPacket2ThreadBuffer(h, body, sizeof body, timeGetTime(), nullptr, true);
    };
    // a: 0, 0, 0, 3, 4; b: 0, 0, 2
    for (uint16_t s : {4, 5, 6, 3, 2})
        Feed(Packet(s, kVideo, 1000), a);
    for (uint16_t s : {12, 13, 11})
        Feed(Packet(s, kVideo, 1000), b);
    nettest::LogMark first;
    endPeriod(0);
    EXPECT_TRUE(first.Has("127.0.0.1:5100 || AVG_10=1|PEAK_10=4 || AVG=1|PEAK=4 || LAST_JITTER=4 ||")) << first.Since();
    EXPECT_TRUE(first.Has("127.0.0.1:6000 || AVG_10=0|PEAK_10=2 || AVG=0|PEAK=2 || LAST_JITTER=2 ||")) << first.Since();
    // a: 0, 0, 2 more; the previous period still counts
    for (uint16_t s : {15, 16, 14})
        Feed(Packet(s, kVideo, 1000), a);
    nettest::LogMark second;
    endPeriod(65535);
    EXPECT_TRUE(second.Has("127.0.0.1:5100 || AVG_10=1|PEAK_10=4 || AVG=1|PEAK=4 || LAST_JITTER=2 ||")) << second.Since();
    EXPECT_TRUE(second.Has("127.0.0.1:6000 || AVG_10=0|PEAK_10=2 || AVG=0|PEAK=2 || LAST_JITTER=2 ||")) << second.Since();
    // nothing new: the second period alone, and b has gone quiet for two
    nettest::LogMark third;
    endPeriod(65534);
    EXPECT_TRUE(third.Has("127.0.0.1:5100 || AVG_10=0|PEAK_10=2 || AVG=1|PEAK=4 || LAST_JITTER=2 ||")) << third.Since();
    EXPECT_FALSE(third.Has("127.0.0.1:6000")) << third.Since();
}

}  // namespace
