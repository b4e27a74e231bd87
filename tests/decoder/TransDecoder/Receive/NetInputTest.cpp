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
