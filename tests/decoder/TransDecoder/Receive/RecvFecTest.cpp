// FEC repair inside the receive buffer, on streams made by the test sender (its FEC encoder and
// interleaving), with chosen packets lost on the way.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <set>

#include "Common/LeBytes.h"
#include "LoopbackPort.h"
#include "StreamSender.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestUtil.h"

using namespace recvtest;

namespace {

constexpr uint16_t kFirstSeq = 65500;  // the streams cross the sequence wrap

struct Layout {
    int type, k, f, shuffle;
};

// Every packet the sender sent, in sending order (interleaved groups).
std::vector<Bytes> Stream(const Layout& l, int frames)
{
    streamsender::SenderOptions o;
    o.port = uint16_t(streamsender::FreeLoopbackPort(SOCK_DGRAM));  // nobody listens: only sent() counts
    o.keepSent = true;
    o.streamId = kStreamId;
    o.firstSeq = kFirstSeq;
    o.fecType = l.type;
    o.fecDistance = l.k;
    o.fecPackets = l.f;
    o.fecShuffle = l.shuffle;
    o.frameBytes = 3000;
    o.packetSize = 400;
    o.audioBytes = 150;
    o.settingsEvery = 1000;  // one at the start
    streamsender::CStreamSender s(o);
    EXPECT_TRUE(s.Open());
    for (int i = 0; i < frames; i++)
        s.SendFrame();
    s.Close();
    return s.sent();
}

uint16_t SeqOf(const Bytes& p) { return RdLe16(p.data()); }
bool IsFec(const Bytes& p) { return p[3] == PT_FEC_XOR || p[3] == PT_FEC_ERASURE; }

// Sequence number of symbol index within group g (index >= k: FEC packet index - k).
uint16_t GroupSeq(const Layout& l, int g, int index) { return uint16_t(kFirstSeq + g * (l.k + l.f) + index); }

// Data packets in sequence order.
std::vector<Bytes> Data(const std::vector<Bytes>& sent, const std::set<uint16_t>& without = {})
{
    std::vector<Bytes> d;
    for (const Bytes& p : sent)
        if (!IsFec(p) && !without.count(SeqOf(p)))
            d.push_back(p);
    std::sort(d.begin(), d.end(), [](const Bytes& a, const Bytes& b) { return SeqBefore(SeqOf(a), SeqOf(b)); });
    return d;
}

std::vector<Bytes> DrainedData()
{
    std::vector<Bytes> d;
    for (const QPacket& p : Drain())
        if (p.header.type != PT_FEC_XOR && p.header.type != PT_FEC_ERASURE)
            d.push_back(Whole(p));
    return d;
}

struct RepairCase {
    const char* name;
    Layout layout;
    std::vector<std::pair<int, int>> lost;  // group, symbol index
    bool repaired;
    const char* log;
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class Repair : public RecvStackTest, public testing::WithParamInterface<RepairCase> {};

TEST_P(Repair, LostPacketsComeBackInOrder)
{
    const RepairCase& c = GetParam();
    std::vector<Bytes> sent = Stream(c.layout, 12);
    std::set<uint16_t> lost, lostData;
    for (auto [g, i] : c.lost) {
        lost.insert(GroupSeq(c.layout, g, i));
        if (i < c.layout.k)
            lostData.insert(GroupSeq(c.layout, g, i));
    }
    nettest::LogMark log;
    for (const Bytes& p : sent)
        if (!lost.count(SeqOf(p)))
            Feed(p);
    std::vector<Bytes> got = DrainedData();
    // every repaired packet comes back byte for byte: its own header (sequence number, type,
    // time stamp) and payload
    EXPECT_EQ(got, Data(sent, c.repaired ? std::set<uint16_t>{} : lostData));
    EXPECT_EQ(StatPacketsRestored, c.repaired ? lostData.size() : 0u);
    if (c.log) {
        EXPECT_TRUE(log.Has(c.log)) << log.Since();
    }
    // the data already held that an erasure repair rebuilds again is dropped without a word
    EXPECT_FALSE(log.Has("Dublicated packet"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Repair,
    testing::Values(
        RepairCase{"XorOnePerGroup", {1, 10, 1, 1}, {{0, 3}, {2, 9}, {4, 0}, {5, 10}}, true, nullptr},
        RepairCase{"XorInterleaved", {1, 10, 1, 2}, {{1, 4}, {2, 4}, {3, 0}, {4, 9}}, true, nullptr},
        RepairCase{"XorTwoInAGroup", {1, 10, 1, 1}, {{1, 2}, {1, 5}}, false,
                   "FECP CANOT RESTORE, NUMBER OF LOST PACKETS IS 2 of 10"},
        RepairCase{"ErasureTwoOfTen", {2, 10, 2, 1}, {{1, 2}, {1, 7}}, true, "RESTORED (seq#"},
        RepairCase{"ErasureThreeOfTen", {2, 10, 2, 1}, {{1, 1}, {1, 2}, {1, 3}}, false, "NOT RESTORED YET"},
        RepairCase{"ErasureFourInterleaved", {2, 20, 4, 3}, {{1, 0}, {1, 7}, {1, 8}, {1, 19}, {2, 3}, {2, 4}, {2, 21}, {2, 22}},
                   true, nullptr},
        // with FEC symbol 2 lost, symbols 0, 1 and 3 cannot tell data 0, 10 and 21 apart
        RepairCase{"ErasureSingularPattern", {2, 22, 4, 1}, {{1, 0}, {1, 10}, {1, 21}, {1, 24}}, false,
                   "FEC ERASURE-ERROR"}),
    [](const testing::TestParamInfo<RepairCase>& i) { return i.param.name; });

TEST_F(RecvStackTest, XorWithImpossibleLengthRepairsNothing)
{
    const Layout l{1, 10, 1, 1};
    std::vector<Bytes> sent = Stream(l, 6);
    const uint16_t lostSeq = GroupSeq(l, 1, 4), fecSeq = GroupSeq(l, 1, 10);
    size_t lostLength = 0;
    for (const Bytes& p : sent)
        if (SeqOf(p) == lostSeq)
            lostLength = p.size();
    nettest::LogMark log;
    for (Bytes p : sent) {
        if (SeqOf(p) == lostSeq)
            continue;
        if (SeqOf(p) == fecSeq)
            WrLe16(p.data() + 8 + 3, uint16_t(RdLe16(p.data() + 8 + 3) ^ lostLength ^ 3));
        Feed(p);
    }
    EXPECT_EQ(DrainedData(), Data(sent, {lostSeq}));
    EXPECT_TRUE(log.Has("ACHTUNG: incorrect size restored (3)"));
}

// FEC packets from the network that are short, claim huge symbols or keep changing the layout
// are survived: nothing is read or written out of bounds and the scan ends.
TEST_F(RecvStackTest, MalformedFecPackets)
{
    Feed(Settings(0, 1000));
    ApplySettingsFEC(2, 10, 2, 1);
    uint16_t seq = 1;
    for (int i = 1; i < 10; i++, seq++)
        if (i != 3)
            Feed(Packet(seq, kVideo, 1000, 300));
    Bytes shortFec = {0, 0, 10};
    Feed(streamsender::MakePacket(seq++, kStreamId, PT_FEC_ERASURE, 1000, shortFec));
    Bytes huge;
    streamsender::PutLe16(huge, 0);
    huge.push_back(10);
    huge.push_back(0);
    streamsender::PutLe16(huge, 60000);  // symbol size beyond the slots
    huge.resize(1900, 0x5A);
    Feed(streamsender::MakePacket(seq++, kStreamId, PT_FEC_ERASURE, 1000, huge));
    huge[3] = 1;
    Feed(streamsender::MakePacket(seq++, kStreamId, PT_FEC_ERASURE, 1000, huge));
    nettest::LogMark log;
    std::vector<QPacket> out = Drain();
    EXPECT_GE(out.size(), 11u);
    EXPECT_TRUE(log.Has("too short")) << log.Since();

    // FEC packets whose group sizes alternate would make every scan start over
    ResetStack();
    Feed(Settings(0, 1000));
    ApplySettingsFEC(1, 10, 1, 1);
    Bytes x200 = {0, 0, 200, 0, 0}, x10 = {0, 0, 10, 0, 0};
    seq = 1;
    for (int i = 0; i < 6; i++)
        Feed(streamsender::MakePacket(seq++, kStreamId, PT_FEC_XOR, 1000, i % 2 ? x10 : x200));
    for (int i = 0; i < 20; i++)
        Feed(Packet(seq++, kVideo, 1000));
    EXPECT_EQ(Drain().size(), 27u);
}

// FEC packet of the group starting at seq 1 with 10 data packets; symbol bytes as given.
Bytes ErasurePacket(uint16_t seq, uint8_t k, uint8_t r, uint16_t size, const Bytes& symbol)
{
    Bytes body;
    streamsender::PutLe16(body, 1);
    body.push_back(k);
    body.push_back(r);
    streamsender::PutLe16(body, size);
    body.insert(body.end(), symbol.begin(), symbol.end());
    return streamsender::MakePacket(seq, kStreamId, PT_FEC_ERASURE, 1000, body);
}

// Symbol index k + r is only meaningful with the group's k: a second FEC packet claiming k = 2,
// r = 0 (index 2) would otherwise stand in for data packet 3 and put a forged packet into the stream.
TEST_F(RecvStackTest, ErasurePacketOfAnotherGroupSizeIsNotUsed)
{
    Feed(Settings(0, 1000));
    ApplySettingsFEC(2, 10, 2, 1);
    for (uint16_t seq = 1; seq <= 10; seq++)
        if (seq != 3 && seq != 7)
            Feed(Packet(seq, kVideo, 1000, 300));
    const Bytes forged = streamsender::MakePacket(3, kStreamId, kVideo, 1000, Bytes(300, 0xF0));
    Bytes symbol;
    streamsender::PutLe16(symbol, uint16_t(forged.size()));
    symbol.insert(symbol.end(), forged.begin(), forged.end());
    const uint16_t size = uint16_t(symbol.size());
    Feed(ErasurePacket(11, 10, 0, size, Bytes(size, 0)));
    Feed(ErasurePacket(12, 2, 0, size, symbol));

    std::vector<uint16_t> video;
    for (const QPacket& p : Drain())
        if (p.header.type == kVideo)
            video.push_back(p.header.seq);
    EXPECT_EQ(video, (std::vector<uint16_t>{1, 2, 4, 5, 6, 8, 9, 10}));
    EXPECT_EQ(StatPacketsRestored, 0u);
}

}  // namespace
