#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "StreamSender.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/NetInputState.h"
#include "Transport/QmRtp.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "support/TestUtil.h"

using namespace nettest;
using streamsender::CStreamSender;
using streamsender::SenderOptions;
using streamsender::Transport;

namespace {

IpModuleParams Unicast(int port, bool tcp = false)
{
    IpModuleParams p;
    p.mode = IpModeUnicast;
    p.port = port;
    p.tcp = tcp;
    return p;
}

class NetInput : public testing::Test {
protected:
    void SetUp() override { IP_RegisterCallback(&consumer, false); }
    void TearDown() override
    {
        StopAndForgetSources();
        IP_RegisterCallback(nullptr, false);
    }
    RecordingConsumer consumer;
};

TEST_F(NetInput, UdpUnicastDeliversEveryPacketInOrder)
{
    int port = FreePort(SOCK_DGRAM);
    IpModuleParams p = Unicast(port);
    ASSERT_TRUE(IP_Start(p));
    EXPECT_EQ(IP_ModuleMode(), IpModeUnicast);
    EXPECT_EQ(IP_LocalPort(), port);
    EXPECT_EQ(IP_ErrorState(), 0u);
    EXPECT_EQ(IP_ConnectionState(), 0u);

    SenderOptions o;
    o.port = uint16_t(port);
    o.keepSent = true;
    o.audioBytes = 300;
    o.slices = 4;
    o.frameBytes = 20000;
    o.rateKbps = 200000;  // paced: the socket buffer never overflows
    CStreamSender sender(o);
    ASSERT_TRUE(sender.Open());
    std::thread t([&] {
        for (int f = 0; f < 60; f++)
            sender.SendFrame();
    });
    t.join();
    ASSERT_TRUE(consumer.WaitPackets(sender.sent().size()));
    std::vector<Received> got = consumer.Packets();
    ExpectSame(sender.sent(), got);
    // the sender as the consumer sees it: address in network order, port in host order
    EXPECT_EQ(got[0].source.addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(got[0].source.port, sender.LocalPort());
}

TEST_F(NetInput, ShortDatagramsAreDroppedCountedAndLoggedOnce)
{
    int port = FreePort(SOCK_DGRAM);
    IpModuleParams p = Unicast(port);
    ASSERT_TRUE(IP_Start(p));
    LogLimitRestart();  // another test may have logged the same line within the second
    LogMark mark;
    uint64_t before = IP_ShortPackets();
    SenderOptions o;
    o.port = uint16_t(port);
    o.keepSent = true;
    CStreamSender sender(o);
    ASSERT_TRUE(sender.Open());
    sender.SendSettings(0);  // makes the sender the selected source
    for (size_t n = 0; n < 8; n++) {
        sender.SendRaw(streamsender::Bytes(n, 0xFD));
        sender.SendPayload(0xFD, streamsender::Bytes(20, uint8_t(n)), 0);
    }
    ASSERT_TRUE(consumer.WaitPackets(9));
    ASSERT_TRUE(WaitFor([&] { return IP_ShortPackets() - before == 8; }));
    // the sent list also holds the raw datagrams: only the stream packets arrive
    std::vector<streamsender::Bytes> packets;
    for (const streamsender::Bytes& b : sender.sent())
        if (b.size() >= QM_RTP::kSize)
            packets.push_back(b);
    ExpectSame(packets, consumer.Packets());
    std::string log = mark.Since();
    size_t lines = 0;
    for (size_t at = log.find("shorter than a header"); at != std::string::npos;
         at = log.find("shorter than a header", at + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << log;
}

// A plain UDP socket on loopback that sends whole stream packets.
struct RawSender {
    RawSender() : fd(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in a = Loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~RawSender() { close(fd); }
    void Send(const Bytes& b, int to) const
    {
        sockaddr_in a = Loopback(to);
        ASSERT_EQ(sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a), ssize_t(b.size()));
    }
    int fd;
    uint16_t port = 0;
};

// Datagrams wait in the socket while the receive thread is held, then are read in batches: every
// count (one, a batch less one, a batch, a batch and one, several with a partial last batch) comes
// out complete, in order, each with its own length, bytes and sender, two senders interleaved.
TEST_F(NetInput, BatchedReadsKeepEveryDatagramWithItsSender)
{
    const int port = FreePort(SOCK_DGRAM);
    IpModuleParams p = Unicast(port);
    ASSERT_TRUE(IP_Start(p));
    RawSender a, b;
    uint16_t seq = 0;
    for (size_t count : {1u, 31u, 32u, 33u, 97u, 300u}) {
        SCOPED_TRACE(count);
        StopAndForgetSources();
        consumer.Release();
        ASSERT_TRUE(IP_Start(p));
        const size_t before = consumer.Packets().size();
        consumer.Gate(0xFD);
        const Bytes metaA = MetaPacket(seq++, 1);
        a.Send(metaA, port);
        ASSERT_TRUE(consumer.WaitHeld());
        // queued behind the held one: b joins the source as a second flow, then both send
        std::vector<std::pair<Bytes, uint16_t>> sent{{metaA, a.port}, {MetaPacket(seq++, 1), b.port}};
        b.Send(sent.back().first, port);
        for (size_t i = 0; i < count; i++) {
            const RawSender& from = i % 3 == 1 ? b : a;
            Bytes payload(i * 37 % 1392, uint8_t(i));  // 0 to 1391 bytes after the header
            for (size_t k = 0; k < payload.size(); k += 97)
                payload[k] = uint8_t(k ^ i);
            sent.push_back({streamsender::MakePacket(seq++, 1, 0x50, uint32_t(i), payload), from.port});
            from.Send(sent.back().first, port);
        }
        consumer.Release();
        ASSERT_TRUE(consumer.WaitPackets(before + sent.size()));
        const std::vector<Received> got = consumer.Packets();
        ASSERT_EQ(got.size(), before + sent.size());
        for (size_t i = 0; i < sent.size(); i++) {
            ASSERT_EQ(got[before + i].packet, sent[i].first) << "datagram " << i;
            ASSERT_EQ(got[before + i].source.port, sent[i].second) << "datagram " << i;
        }
    }
}

// A stop while the receive thread hands over a batch: the rest of the batch is not delivered (the
// sockets close), the thread ends and IP_Stop returns; a restart reads new datagrams again.
TEST_F(NetInput, StopMidBatchEndsTheHandOver)
{
    const int port = FreePort(SOCK_DGRAM);
    IpModuleParams p = Unicast(port);
    ASSERT_TRUE(IP_Start(p));
    RawSender a;
    consumer.Gate(0xFD);
    a.Send(MetaPacket(0, 1), port);
    ASSERT_TRUE(consumer.WaitHeld());
    // twenty datagrams wait; the fifth of them stops the thread inside their batch
    for (uint16_t i = 1; i <= 20; i++)
        a.Send(streamsender::MakePacket(i, 1, i == 5 ? 0x53 : 0x50, i, Bytes(100, uint8_t(i))), port);
    consumer.Gate(0x53);
    ASSERT_TRUE(consumer.WaitHolds(2));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        IP_Stop();
        stopped = true;
    });
    ASSERT_TRUE(WaitFor([] { return moduleTerminated.load(); }));
    consumer.Release();
    ASSERT_TRUE(WaitFor([&] { return stopped.load(); }, 5000));
    stopper.join();
    std::vector<Received> got = consumer.Packets();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got.back().packet[3], 0x53);

    ASSERT_TRUE(IP_Start(p));
    a.Send(streamsender::MakePacket(21, 1, 0x50, 21, Bytes(100, 21)), port);
    ASSERT_TRUE(consumer.WaitPackets(7));
    EXPECT_EQ(consumer.Packets().back().packet[0], 21);
}

TEST_F(NetInput, UnchangedSettingsKeepTheSockets)
{
    int port = FreePort(SOCK_DGRAM);
    IpModuleParams p = Unicast(port);
    ASSERT_TRUE(IP_Start(p));
    int fd = TransportSocket[0].fd;
    HANDLE thread = recvHandle;
    LogMark mark;
    ASSERT_TRUE(IP_Start(p));
    EXPECT_TRUE(mark.Has("IP Module settings was not changed, reopen not required, continue operations"));
    EXPECT_EQ(TransportSocket[0].fd, fd);
    EXPECT_EQ(recvHandle, thread);

    // any change of the mode's own settings reopens
    IpModuleParams q = Unicast(FreePort(SOCK_DGRAM));
    LogMark reopen;
    ASSERT_TRUE(IP_Start(q));
    EXPECT_FALSE(reopen.Has("was not changed"));
    EXPECT_EQ(IP_LocalPort(), q.port);
    IpModuleParams tcp = Unicast(q.port, true);
    LogMark toTcp;
    ASSERT_TRUE(IP_Start(tcp));
    EXPECT_TRUE(toTcp.Has("TCP"));
    EXPECT_FALSE(toTcp.Has("was not changed"));

    // mode 0 stops everything
    IpModuleParams off;
    LogMark disabled;
    ASSERT_TRUE(IP_Start(off));
    EXPECT_TRUE(disabled.Has("IP Module disabled"));
    EXPECT_EQ(IP_ModuleMode(), 0);
    EXPECT_EQ(TransportSockNum, 0);
}

TEST_F(NetInput, BindFailureGivesErrorStateOneAndThePortHints)
{
    // a plain socket holds the port without address reuse, so the module cannot bind it
    int blocker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(1000);
    bool held = bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    LogMark mark;
    IpModuleParams p = Unicast(1000);
    EXPECT_FALSE(IP_Start(p));
    EXPECT_EQ(IP_ErrorState(), 1u);
    EXPECT_EQ(IP_ModuleMode(), 0);
    EXPECT_TRUE(mark.Has("Cannot bind to IP:0.0.0.0, port 1000"));
    EXPECT_TRUE(mark.Has("Unix systems require ROOT access for <1024 port number."));
    EXPECT_TRUE(mark.Has("Use /p XXXX option to change default port number."));
    (void)held;  // without privileges the bind fails for the module just the same
    close(blocker);
}

TEST_F(NetInput, HeartbeatWhileNothingArrives)
{
    IpModuleParams p = Unicast(FreePort(SOCK_DGRAM));
    IP_RegisterCallback(&consumer, true);
    ASSERT_TRUE(IP_Start(p));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(consumer.WaitHeartbeats(3));
    // at most one heartbeat per 100 ms
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 200);
    EXPECT_TRUE(consumer.Packets().empty());
    // the consumer's latency is taken every 100 ms for the acknowledgements
    EXPECT_TRUE(WaitFor([] { return Local_RlmxLatency.load() == 40; }));
}

TEST_F(NetInput, ModeSettingsInTheProfile)
{
    testutil::TempDir dir;
    XmlProfile profile(dir.file("p.xml").c_str(), REG_NAME, false);
    CProfSect sect(REG_NAME, &profile);
    struct Case {
        int stored;
        int loaded;
    } const cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        sect.SetInt("IpMode", c.stored);
        EXPECT_EQ(IpModuleParams::GetStoredMode(&sect), c.loaded) << c.stored;
        IpModuleParams p;
        p.LoadSettings(&sect);
        EXPECT_EQ(p.mode, c.loaded) << c.stored;
    }
    EXPECT_EQ(IpModuleParams::StoreMode(7, &sect), 0);
    EXPECT_EQ(sect.GetInt("IpMode", -5), 0);
    EXPECT_EQ(IpModuleParams::StoreMode(3, &sect), 3);
    sect.SetInt("TargetPort", 5004);
    sect.SetInt("TCP", 2);
    sect.SetStr("MulticastIP", "239.1.1.1");
    IpModuleParams p;
    p.LoadSettings(&sect);
    EXPECT_EQ(p.port, 5004);
    EXPECT_TRUE(p.tcp);
    EXPECT_STREQ(p.multicastIP, "239.1.1.1");
    p.CleanUp();
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.port, 1770);
    EXPECT_FALSE(p.tcp);

    const char* names[] = {"DISABLED", "IP UNICAST", "IP SERVER", "IP M-CAST", "IP SESSID"};
    for (int m = 0; m < 5; m++)
        EXPECT_STREQ(ToText(m), names[m]);
    EXPECT_STREQ(ToText(5), "UNKNOWN");
    EXPECT_STREQ(ToText(-1), "UNKNOWN");
    EXPECT_STREQ(ModeLogName(3), "Multicast");
    EXPECT_STREQ(ModeLogName(5), "UNKNOWN");
    EXPECT_STREQ(TextModuleMode[5], "TCP");
    EXPECT_STREQ(TextModuleMode[3], "Multicast");
}

}  // namespace
