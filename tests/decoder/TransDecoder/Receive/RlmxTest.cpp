// Multi-path reception: the source table, selection, acknowledgements and the dead-source sweep,
// driven datagram by datagram on a virtual clock, and two paths of one stream over loopback.
#include <gtest/gtest.h>
#include <poll.h>

#include <map>
#include <set>
#include <thread>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "LossRelay.h"
#include "PacketWriter.h"
#include "StreamSender.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/NetInputState.h"
#include "TransDecoder/Receive/Rlmx.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"

using namespace nettest;
using streamsender::MakePacket;
using streamsender::PutTag;
using streamsender::PutTag32;
using streamsender::RlmxWrap;

namespace {

constexpr uint8_t kF6 = 0xF6, kF7 = 0xF7;
// The virtual clock's zero: the system's milliseconds are never 0, and "last metadata 0" means none.
constexpr int64_t kT0 = 1000000;

// A buffer-settings packet with the given tag list.
Bytes Settings(uint8_t stream, const Bytes& tags, uint32_t stamp = 0, uint16_t seq = 0)
{
    return MakePacket(seq, stream, 0xFD, stamp, streamsender::SettingsPayload({}, tags));
}

Bytes StartTag(uint32_t start, uint8_t kind = 0)
{
    Bytes t;
    PutTag32(t, 0x30, start);
    if (kind)
        PutTag(t, 0xAD, {kind});
    return t;
}

Bytes Video(uint8_t stream, uint16_t seq) { return MakePacket(seq, stream, 80, 0, Bytes(40, uint8_t(seq))); }

struct Peer {
    int fd = -1;
    sockaddr_in addr{};
};

class Rlmx : public testing::Test {
protected:
    void SetUp() override
    {
        decoder = Open().fd;
        IP_RegisterCallback(&consumer, false);
        LogLimitOff = true;  // these tests read the lines a flood would have limited
        Local_RlmxLatency = 0x123456;
    }
    void TearDown() override
    {
        StopAndForgetSources();
        IP_RegisterCallback(nullptr, false);
        ModParams.mode = IpModeDisabled;
        LogLimitOff = false;
        for (const Peer& p : peers)
            close(p.fd);
        close(decoder);
    }
    // A loopback socket of its own: a sender (and the receiver of its acknowledgements).
    Peer Open()
    {
        Peer p;
        p.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        p.addr = Loopback(0);
        bind(p.fd, reinterpret_cast<sockaddr*>(&p.addr), sizeof p.addr);
        socklen_t len = sizeof p.addr;
        getsockname(p.fd, reinterpret_cast<sockaddr*>(&p.addr), &len);
        peers.push_back(p);
        return p;
    }
    void Feed(const Peer& from, Bytes datagram, int64_t now)
    {
        RLMX_Process(decoder, true, datagram.data(), datagram.size(), from.addr, kT0 + now);
    }
    // The acknowledgement a peer got, empty when none came within ms.
    static Bytes Ack(const Peer& p, int ms = 300)
    {
        pollfd q{p.fd, POLLIN, 0};
        if (poll(&q, 1, ms) != 1)
            return {};
        Bytes b(600);
        ssize_t n = recv(p.fd, b.data(), b.size(), 0);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    }
    size_t Delivered() { return consumer.Packets().size(); }
    int Selected() const { return IP_Src_Selected; }

    int decoder = -1;
    std::vector<Peer> peers;
    RecordingConsumer consumer;
};

TEST(RlmxChecksum, OverTagValuesLastToFirst)
{
    const Bytes title(reinterpret_cast<const uint8_t*>("orvel test stream"),
                      reinterpret_cast<const uint8_t*>("orvel test stream") + 17);
    auto tags = [](std::initializer_list<std::pair<uint8_t, Bytes>> list) {
        Bytes b;
        for (const auto& [id, v] : list)
            PutTag(b, id, v);
        return b;
    };
    // expected sums computed apart, by a short script over the same rule
    struct Case {
        const char* what;
        Bytes packet;
        uint32_t crc;
    } const cases[] = {
        {"start time only", Settings(1, tags({{0x30, {1, 2, 3, 4}}})), 0x671},
        {"value bytes taken last to first", Settings(1, tags({{0x30, {4, 3, 2, 1}}})), 0x65A},
        {"identity tags only when the start time is there", Settings(1, tags({{0x30, {1, 2, 3, 4}}, {0x26, {0x80, 7}}})),
         0x671},
        {"a full list as the test sender writes it",
         Settings(1, tags({{0x30, {0x39, 0x30, 0, 0}}, {0x71, {8}}, {0x72, {0x85, 0x0C}}, {0x26, {0x80, 7}}, {0x91, title}})),
         0x6FE013AF},
        {"every tag without a start time", Settings(1, tags({{0x26, {0x80, 7}}})), 0x1C6},
        {"path tags stay out of the full sum",
         Settings(1, tags({{0x26, {0x80, 7}}, {0x91, title}, {0xA3, {1, 2}}, {0xAD, {1}}})), 0x11681393},
        {"an id of 0 ends the list", Settings(1, Bytes{0x26, 2, 0x80, 7, 0, 3, 9, 9, 9, 0x30, 1, 5}), 0x1C6},
        {"a value past the end ends the list", Settings(1, Bytes{0x26, 2, 0x80, 7, 0x30, 9, 1, 2}), 0x1C6},
        {"no tags", Settings(1, {}), 0},
        {"not a settings packet", MakePacket(0, 1, 80, 0, Bytes(30, 0x12)), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RLMX_TagChecksum(c.packet.data(), c.packet.size()), c.crc) << c.what;
}

// "%9u" of a source identifier, as the log lines write it.
std::string Id(uint32_t id)
{
    char text[16];
    snprintf(text, sizeof text, "%9u", id);
    return text;
}

TEST_F(Rlmx, PlainSenderIsDeliveredOnlyAfterItsSettings)
{
    Peer a = Open();
    LogMark mark;
    for (uint16_t s = 0; s < 5; s++)
        Feed(a, Video(1, s), 10 * s);
    ASSERT_EQ(IP_Src_Accepted, 1);
    const uint32_t first = IP_Src[0].id;
    EXPECT_GE(first, 100u);
    EXPECT_EQ(IP_Src[0].lastMeta, 0);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Delivered(), 0u);
    EXPECT_TRUE(mark.Has("New UDP stream arrived:[ 0] - ID:" + Id(first))) << mark.Since();

    // its first settings packet registers it again, now selectable: selected and delivered
    Feed(a, Settings(1, StartTag(9)), 60);
    Feed(a, Video(1, 6), 70);
    ASSERT_EQ(IP_Src_Accepted, 1);
    const uint32_t second = IP_Src[0].id;
    EXPECT_NE(second, first);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Delivered(), 2u);
    EXPECT_EQ(consumer.Packets()[0].source.port, ntohs(a.addr.sin_port));
    EXPECT_TRUE(mark.Has("Re-registering stream after metadata:[ 0] - ID:" + Id(first))) << mark.Since();
    // the checksum of a lone start time of 9, worked out by hand: 0x640 + 9
    EXPECT_TRUE(mark.Has("Registering stream:[ 0] - ID:" + Id(second) + " CRC 00000649")) << mark.Since();
    EXPECT_TRUE(mark.Has("New Source selected:[ 0] - ID:" + Id(second))) << mark.Since();
    EXPECT_EQ(consumer.Drops(), 0);  // it was never the selected source
}

TEST_F(Rlmx, SelectionPrefersTheLatestRegisteredOfThoseJustHeard)
{
    Peer a = Open(), b = Open();
    Feed(a, Settings(1, StartTag(1)), 0);  // A: selected at once
    Feed(b, Settings(2, StartTag(2)), 10);  // B: another encoder, kept in the background
    Feed(b, Video(2, 1), 20);
    ASSERT_EQ(Selected(), 0);
    EXPECT_EQ(Delivered(), 1u);  // only A's settings

    struct Case {
        const char* what;
        int64_t lastA, lastB;  // when each was heard before the selection
        int64_t at;            // the selection, on a datagram of A
        int selected;          // 0 A, 1 B, -1 none
    } const cases[] = {
        {"only A was heard within 49 ms", 1000, 500, 1040, 0},
        {"both were heard: the later registered wins", 2000, 2010, 2020, 1},
        {"B heard 49 ms before is too old", 3000, 2971, 3020, 0},
    };
    for (const Case& c : cases) {
        IP_Src[0].lastReceived = kT0 + c.lastA;
        IP_Src[1].lastReceived = kT0 + c.lastB;
        IP_Src_Unselect();
        size_t before = Delivered();
        Feed(a, Video(1, 5), c.at);
        EXPECT_EQ(Selected(), c.selected) << c.what;
        EXPECT_EQ(Delivered() - before, c.selected == 0 ? 1u : 0u) << c.what;
    }
}

TEST_F(Rlmx, ServerModesSelectOnlyWhatComesThroughTheServer)
{
    Peer a = Open(), b = Open();
    ModParams.mode = IpModeLiveSrv;
    ServerAddress = b.addr;
    // A comes from another address than the server's (the address counts, not the port)
    sockaddr_in other = a.addr;
    inet_pton(AF_INET, "127.0.0.2", &other.sin_addr);
    Bytes meta = Settings(1, StartTag(1));
    RLMX_Process(decoder, true, meta.data(), meta.size(), other, kT0);
    EXPECT_EQ(Selected(), -1);
    Feed(b, Settings(2, StartTag(2)), 100000);  // heard long after: the server's own is chosen
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(Delivered(), 1u);
}

TEST_F(Rlmx, ChangedSettingsReplaceTheSource)
{
    struct Case {
        const char* what;
        Bytes next;  // the next settings datagram from the selected sender
        const char* line;
        bool dropped;  // the selected source was erased (and the stream dropped)
    } const cases[] = {
        {"same settings", Settings(1, StartTag(7)), nullptr, false},
        {"protocol", RlmxWrap(kF7, 1, 0, 0, Settings(1, StartTag(7))), "Protocol changed UDP -> RLMX", true},
        {"start time", Settings(1, StartTag(8)), "Start Time  7 -> 8", true},
        {"identity", Settings(1, [] { Bytes t = StartTag(7); PutTag(t, 0x91, {'x'}); return t; }()),
         "CRC changed 00000647 -> ", true},
        {"a new stream from the same sender", Settings(0, StartTag(7)),
         "It's a new stream from same source, remove previous registration", true},
        {"another stream of the same sender", Settings(3, StartTag(7)), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StopAndForgetSources();
        Peer a = Open();
        Feed(a, Settings(1, StartTag(7)), 1000);
        ASSERT_EQ(Selected(), 0);
        const uint32_t id = IP_Src[0].id;
        int drops = consumer.Drops();
        size_t before = Delivered();
        LogMark mark;
        Feed(a, c.next, 1010);
        EXPECT_EQ(consumer.Drops() - drops, c.dropped ? 1 : 0);
        if (c.line) {
            EXPECT_TRUE(mark.Has(c.line)) << mark.Since();
        }
        if (c.dropped) {
            // registered again from the same packet, selected and delivered
            ASSERT_GE(Selected(), 0);
            EXPECT_NE(IP_Src[Selected()].id, id);
            EXPECT_EQ(Delivered() - before, 1u);
        } else {
            EXPECT_EQ(IP_Src[Selected()].id, id);
        }
    }
}

TEST_F(Rlmx, DeadSourcesAreErasedUnlessTheDecoderStillTakesData)
{
    Peer a = Open(), b = Open();
    Feed(a, Settings(1, StartTag(1)), 0);
    Feed(b, Settings(2, StartTag(2)), 5000);
    ASSERT_EQ(Selected(), 0);
    IP_Src_EraseDead(0, kT0 + 9999);
    EXPECT_EQ(IP_Src_Accepted, 2);
    // A is silent for 10 s, but the decoder took data 500 ms ago: kept
    IP_Src_EraseDead(500, kT0 + 10000);
    EXPECT_EQ(IP_Src_Accepted, 2);
    LogMark mark;
    IP_Src_EraseDead(501, kT0 + 10000);
    ASSERT_EQ(IP_Src_Accepted, 1);
    EXPECT_EQ(IP_Src[0].streamId, 2);
    EXPECT_EQ(consumer.Drops(), 1);
    EXPECT_TRUE(mark.Has("erasing stream from IP_Src_Find (DEAD TIME OUT)"));
    EXPECT_TRUE(mark.Has("Current stream deleted"));
    IP_Src_EraseDead(0, kT0 + 15000);
    EXPECT_EQ(IP_Src_Accepted, 0);
    EXPECT_EQ(consumer.Drops(), 1);  // B was in the background
}

TEST_F(Rlmx, AcknowledgementBytes)
{
    Peer a = Open();
    // registered by its first datagram (settings, no acknowledgement asked)
    Feed(a, RlmxWrap(kF7, 0x0100, 0, 0x11, Settings(1, StartTag(1))), 0);
    ASSERT_EQ(Selected(), 0);
    EXPECT_TRUE(Ack(a, 50).empty());
    struct Case {
        uint8_t form;
        uint16_t seq;
        uint8_t flags;
        Bytes ack;  // expected, empty: none
        bool delivered;
    } const cases[] = {
        {kF7, 0x0201, 1, {0x01, 0x02, 0x01, 0xF4, 0x22, 0x56, 0x34, 0x12, 1, 0x00, 0x01}, true},
        {kF6, 0x0302, 3, {0x02, 0x03, 0x03, 0xF4, 0x22, 0x56, 0x34, 0x12, 2, 0x00, 0x01, 0x01, 0x02}, false},
        {kF7, 0x0403, 0, {}, true},
        {kF6, 0x0504, 5, {}, true},
        {kF7, 0x0605, 2, {}, false},
        {kF7, 0x0706, 1,
         {0x06, 0x07, 0x01, 0xF4, 0x22, 0x56, 0x34, 0x12, 6, 0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x05,
          0x05, 0x06},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " seq " << c.seq);
        size_t before = Delivered();
        Feed(a, RlmxWrap(c.form, c.seq, c.flags, 0x22, Video(1, c.seq)), 10);
        EXPECT_EQ(Ack(a, c.ack.empty() ? 50 : 1000), c.ack);
        EXPECT_EQ(Delivered() - before, c.delivered ? 1u : 0u);
    }

    // 32 numbers are kept: the 33rd pushes out the oldest; each acknowledgement carries those kept
    // before the datagram it answers
    for (uint16_t s = 8; s < 40; s++)
        Feed(a, RlmxWrap(kF7, s, 0, 0, Video(1, s)), 20);
    EXPECT_EQ(IP_Src[0].ackCount, 32);
    Feed(a, RlmxWrap(kF7, 0xAAAA, 1, 0, Video(1, 1)), 30);
    Bytes ack = Ack(a, 1000);
    ASSERT_EQ(ack.size(), 9u + 64u);
    EXPECT_EQ(ack[8], 32);
    EXPECT_EQ(RdLe16(ack.data() + 9), 8u);  // 0x0100 .. 0x0706 were pushed out, oldest first
    EXPECT_EQ(RdLe16(ack.data() + 9 + 62), 39u);
    EXPECT_EQ(RdLe16(IP_Src[0].ackSeq[31]), 0xAAAAu);

    // a sender the table does not know gets the 5-byte form; a probe of it goes no further
    Peer stranger = Open();
    Feed(stranger, RlmxWrap(kF6, 0x0C0B, 3, 0x33, Video(1, 1)), 40);
    EXPECT_EQ(Ack(stranger, 1000), (Bytes{0x0B, 0x0C, 0x03, 0xF4, 0x33}));
    EXPECT_EQ(IP_Src_Accepted, 1);
}

TEST_F(Rlmx, ForwardOnlyPathsAreAcknowledgedOverTheReturnPath)
{
    Peer a = Open(), fwd = Open(), ret = Open();
    Feed(a, RlmxWrap(kF7, 1, 0, 0, Settings(1, StartTag(4))), 0);
    // a forward-only path (kind 1) joins the source with the same settings
    Feed(fwd, RlmxWrap(kF7, 1, 0, 0, Settings(1, StartTag(4, 1))), 10);
    ASSERT_EQ(IP_Src_Accepted, 1);
    ASSERT_EQ(IP_Src[0].flowCount, 2);
    Feed(fwd, RlmxWrap(kF7, 2, 1, 0, Video(1, 2)), 20);
    EXPECT_TRUE(Ack(fwd, 100).empty());  // no return path yet: no acknowledgement at all
    EXPECT_TRUE(Ack(a, 50).empty());
    Feed(ret, RlmxWrap(kF7, 1, 0, 0, Settings(1, StartTag(4, 2))), 30);
    Feed(fwd, RlmxWrap(kF7, 3, 1, 0x44, Video(1, 3)), 40);
    Bytes ack = Ack(ret, 1000);
    ASSERT_GE(ack.size(), 9u);
    EXPECT_EQ(ack[4], 0x44);
    EXPECT_TRUE(Ack(fwd, 50).empty());
    // a forward-only path never registers a source of its own, nor is it answered without one
    Peer lone = Open();
    Feed(lone, RlmxWrap(kF7, 9, 1, 0, Settings(7, StartTag(5, 1))), 50);
    EXPECT_EQ(IP_Src_Accepted, 1);
    EXPECT_TRUE(Ack(lone, 100).empty());
}

TEST_F(Rlmx, FullTablesAndTheTwentyFirstFlow)
{
    Peer a = Open();
    // 20 flows of one source (ports made up: nothing is sent back without an acknowledgement)
    Bytes meta = Settings(1, StartTag(1));
    for (int f = 0; f < 21; f++) {
        sockaddr_in from = a.addr;
        from.sin_port = htons(uint16_t(20000 + f));
        RLMX_Process(decoder, true, meta.data(), meta.size(), from, kT0 + f);
    }
    ASSERT_EQ(IP_Src_Accepted, 1);
    EXPECT_EQ(IP_Src[0].flowCount, 20);
    EXPECT_EQ(Delivered(), 21u);  // the 21st flow's settings still join and are delivered
    Bytes video = Video(1, 1);
    sockaddr_in from21 = a.addr;
    from21.sin_port = htons(20020);
    RLMX_Process(decoder, true, video.data(), video.size(), from21, kT0 + 30);
    EXPECT_EQ(Delivered(), 21u);  // its other datagrams find no source
    EXPECT_EQ(IP_Src_Accepted, 2);  // ... and register a plain sender of their own

    // 256 sources at most; then nothing more registers, and RLMX senders still get the short form
    for (int s = IP_Src_Accepted; s < 256; s++) {
        sockaddr_in from = a.addr;
        from.sin_port = htons(uint16_t(30000 + s));
        RLMX_Process(decoder, true, video.data(), video.size(), from, kT0 + 40);
    }
    ASSERT_EQ(IP_Src_Accepted, 256);
    Peer late = Open();
    Feed(late, Settings(9, StartTag(9)), 50);
    EXPECT_EQ(IP_Src_Accepted, 256);
    Feed(late, RlmxWrap(kF7, 5, 1, 0, Settings(9, StartTag(9))), 60);
    EXPECT_EQ(Ack(late, 1000).size(), 5u);
}

TEST_F(Rlmx, DatagramsTooShortForTheirHeaderAreDroppedAndCounted)
{
    Peer a = Open();
    Feed(a, Settings(1, StartTag(1)), 0);
    const uint64_t before = IP_ShortPackets();
    const Bytes packet = Video(1, 1);  // 48 bytes
    struct Case {
        Bytes datagram;
        bool counted;
    } const cases[] = {
        {Bytes(3, 0xF6), true},
        {Bytes(7, 0), true},
        {Bytes{0, 0, 0, 0xF7, 0, 1, 2, 3, 4, 5, 6, 7}, true},            // 12 bytes: 5 + 8 needed
        {RlmxWrap(kF6, 1, 0, 0, Bytes(packet.begin(), packet.begin() + 7)), true},  // 20 bytes
        {RlmxWrap(kF6, 1, 0, 0, Bytes(packet.begin(), packet.begin() + 8)), false},  // 21: a bare header
        {RlmxWrap(kF7, 1, 0, 0, Bytes(packet.begin(), packet.begin() + 8)), false},
    };
    uint64_t counted = 0;
    for (const Case& c : cases) {
        Feed(a, c.datagram, 10);
        counted += c.counted;
        EXPECT_EQ(IP_ShortPackets() - before, counted) << c.datagram.size();
    }
    EXPECT_EQ(Delivered(), 3u);  // the settings and the two bare headers
}

// One stream over two loopback paths, each losing its own datagrams in the loss relay: the
// consumer gets every packet that either path delivered, from one source with two flows.
TEST(RlmxPaths, TwoLossyPathsMakeOneSource)
{
    RecordingConsumer consumer;
    IP_RegisterCallback(&consumer, false);
    IpModuleParams p;
    p.mode = IpModeUnicast;
    p.port = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(IP_Start(p));

    lossrelay::RelayOptions ro;
    ro.targetPort = uint16_t(p.port);
    ro.lossRate = 0.15;
    ro.protectFirst = 1;  // each path's first datagram (the settings) arrives
    ro.seed = 11;
    lossrelay::CLossRelay pathA(ro);
    ro.seed = 29;
    lossrelay::CLossRelay pathB(ro);
    ASSERT_TRUE(pathA.Start());
    ASSERT_TRUE(pathB.Start());

    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in toA = Loopback(pathA.Port()), toB = Loopback(pathB.Port());
    std::vector<Bytes> sent;
    // path sequence numbers: A counts from 0, B from 1000, so the relays' losses tell them apart
    std::map<uint16_t, size_t> lostToPacket;
    const int kPackets = 600;
    for (int i = 0; i < kPackets; i++) {
        Bytes packet = i % 100 == 0 ? Settings(1, StartTag(77), uint32_t(i), uint16_t(i)) : Video(1, uint16_t(i));
        sent.push_back(packet);
        for (int path = 0; path < 2; path++) {
            uint16_t seq = uint16_t(path * 1000 + i);
            lostToPacket[seq] = size_t(i);
            Bytes d = RlmxWrap(path ? kF6 : kF7, seq, 0, 0, packet);
            const sockaddr_in& to = path ? toB : toA;
            sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        if (i % 20 == 19)
            usleep(2000);  // paced: the relays and the decoder keep up
    }
    ASSERT_TRUE(pathA.WaitQuiet(300, 10000));
    ASSERT_TRUE(pathB.WaitQuiet(300, 10000));
    std::set<size_t> lostA, lostB, lostBoth;
    for (uint16_t s : pathA.LostSeqs())
        lostA.insert(lostToPacket[s]);
    for (uint16_t s : pathB.LostSeqs())
        lostB.insert(lostToPacket[s]);
    for (size_t i : lostA)
        if (lostB.count(i))
            lostBoth.insert(i);
    ASSERT_GT(lostA.size(), 20u);
    ASSERT_GT(lostB.size(), 20u);
    const size_t expected = 2 * size_t(kPackets) - lostA.size() - lostB.size();
    ASSERT_TRUE(consumer.WaitPackets(expected, 10000)) << consumer.Packets().size() << " of " << expected;
    usleep(100000);
    IP_Stop();  // the table is read once the receive thread has ended
    EXPECT_EQ(IP_Src_Accepted, 1);
    EXPECT_EQ(IP_Src[0].flowCount, 2);
    StopAndForgetSources();
    IP_RegisterCallback(nullptr, false);
    close(fd);

    std::vector<Received> got = consumer.Packets();
    EXPECT_EQ(got.size(), expected);  // both paths' copies arrive (the receive buffer drops twins)
    std::set<uint16_t> ports;
    std::set<size_t> unique;
    for (const Received& r : got) {
        ports.insert(r.source.port);
        unique.insert(RdLe16(r.packet.data()));
        EXPECT_EQ(r.packet, sent[RdLe16(r.packet.data())]);
    }
    EXPECT_EQ(ports.size(), 2u);
    EXPECT_EQ(unique.size(), size_t(kPackets) - lostBoth.size());
    for (size_t i : lostBoth)
        EXPECT_EQ(unique.count(i), 0u);
}

}  // namespace
