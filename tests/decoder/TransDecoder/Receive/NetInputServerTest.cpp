/*
 * Checks how the decoder talks to a relay server: the START and STOP requests it sends, their
 * timing, the local port they leave from, and the wait when no server can be resolved. Live()
 * builds settings that point the decoder at the fixture's UDP socket, IP_Start makes it send, and
 * Receive() takes one request with its arrival time. A test can answer to the address Receive()
 * filled in, and the packets then come out at the recording consumer. Module state and profile
 * keys are shared by the whole process, so each test has to leave them stopped and reset.
 */
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstring>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "PacketWriter.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/NetInputState.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"

using namespace nettest;

namespace {

// A relay server stand-in on loopback: it records what the decoder sends it.
class NetInputServer : public testing::Test {
protected:
    void SetUp() override
    {
        server = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(0);
        ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        // The bind asked for port 0, so the kernel chose one; it is read back for Live() to use.
        getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
        serverPort = ntohs(a.sin_port);
        IP_RegisterCallback(&consumer, false);
    }
    void TearDown() override
    {
        // Stopping comes first, so the consumer is not unregistered under a running receive
        // thread.
        StopAndForgetSources();
        IP_RegisterCallback(nullptr, false);
        // Resets the keys that RandomPortOnlyWhenAllowed sets. Done here, it also happens when an
        // assertion ends that test early.
        DefSection->SetStr("RandomizeUDP", nullptr);
        DefSection->SetStr("DisableAnyPort", nullptr);
        close(server);
    }
    // p.port is the decoder's own local port, p.live.port the server's. An empty host gives the
    // unresolved case.
    IpModuleParams Live(const char* host)
    {
        IpModuleParams p;
        p.mode = IpModeLiveSrv;
        p.port = FreePort(SOCK_DGRAM);
        sstrcpy(p.live.server, host);
        p.live.port = serverPort;
        sstrcpy(p.live.login, "tester");
        sstrcpy(p.live.net1, "cam1");
        return p;
    }
    // One datagram within ms; its bytes and sender, or false.
    bool Receive(Bytes* out, sockaddr_in* from, int ms)
    {
        pollfd p{server, POLLIN, 0};
        // Anything but 1 is a timeout or an error; both count as no datagram.
        if (poll(&p, 1, ms) != 1)
            return false;
        out->resize(9000);
        socklen_t len = sizeof *from;
        ssize_t n = recvfrom(server, out->data(), out->size(), 0, reinterpret_cast<sockaddr*>(from), &len);
        if (n < 0)
            return false;
        out->resize(size_t(n));
        // the kernel's arrival time, so a test thread scheduled late on a loaded machine
        // does not shorten the measured gaps
        timeval tv{};
        // SIOCGSTAMP describes the packet last read, so it must follow recvfrom. 12 s and 345678
        // us become 12345 ms.
        arrivedMs = ioctl(server, SIOCGSTAMP, &tv) == 0 ? long(tv.tv_sec) * 1000 + tv.tv_usec / 1000 : NowMs();
        return true;
    }
    // Uses the wall clock, like the kernel's stamp, so the fallback value can be compared with
    // stamped ones.
    static long NowMs()
    {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    int server = -1;
    int serverPort = 0;
    long arrivedMs = 0;  // wall-clock ms of the last datagram's arrival
    RecordingConsumer consumer;
};

TEST_F(NetInputServer, StartRequestsDataFromTheServerAndStop)
{
    IpModuleParams p = Live("127.0.0.1");
    LogMark mark;
    ASSERT_TRUE(IP_Start(p));
    EXPECT_EQ(IP_ErrorState(), 0u);
    // The connection state is 1 while the server has not answered, 2 once its stream arrives and 0
    // after the stop.
    EXPECT_EQ(IP_ConnectionState(), 1u);
    EXPECT_TRUE(mark.Has("Server mode: 127.0.0.1:" + std::to_string(serverPort) + " Login \"tester\""));

    Bytes start;
    sockaddr_in decoder{};
    ASSERT_TRUE(Receive(&start, &decoder, 5000));
    EXPECT_EQ(ntohs(decoder.sin_port), p.port);
    // 34 is the length of the text without its terminating zero, so only the start of the request
    // is compared.
    EXPECT_EQ(memcmp(start.data(), "QUILLMARK_TRANSPORT_CLIENT_REQUEST", 34), 0);
    EXPECT_TRUE(mark.WaitFor("Sending START request to server 127.0.0.1 : " + std::to_string(serverPort)));

    // the server answers with the stream
    std::vector<Bytes> sent;
    // Packet 0 carries the settings; packets 1 to 19 have payloads of 101 to 119 bytes, so a
    // swapped or cut packet shows up.
    for (int i = 0; i < 20; i++) {
        sent.push_back(i ? streamsender::MakePacket(uint16_t(i), 1, 80, 40, Bytes(100 + i, uint8_t(i)))
                         : MetaPacket(0, 1, 1, 40));
        sendto(server, sent.back().data(), sent.back().size(), 0, reinterpret_cast<sockaddr*>(&decoder),
               sizeof decoder);
    }
    ASSERT_TRUE(consumer.WaitPackets(sent.size()));
    for (size_t i = 0; i < sent.size(); i++)
        EXPECT_EQ(consumer.Packets()[i].packet, sent[i]);
    EXPECT_EQ(IP_ConnectionState(), 2u);

    // stopping sends 32 rounds of two STOP requests
    IP_Stop();
    int stops = 0;
    Bytes d;
    sockaddr_in from;
    // Half a second of silence ends the count. START repeats may still be queued from before the
    // stop, so datagrams equal to the first one are skipped.
    while (Receive(&d, &from, 500))
        if (d != start)
            stops++;
    EXPECT_EQ(stops, 64);
    EXPECT_EQ(IP_ConnectionState(), 0u);
}

TEST_F(NetInputServer, StartWindowOfFifteenSecondsThenStopThenANewWindow)
{
    IpModuleParams p = Live("127.0.0.1");
    LogMark mark;
    ASSERT_TRUE(IP_Start(p));
    Bytes first;
    sockaddr_in from;
    ASSERT_TRUE(Receive(&first, &from, 5000));
    // The steady clock only limits the loop; the measured gaps use arrival times relative to the
    // first START.
    auto t0 = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    };
    const long a0 = arrivedMs;
    auto arrived = [&] { return arrivedMs - a0; };
    std::vector<long> startsAt{0};
    // -1 means not seen yet, here and in restartAt; the loop uses both to tell which phase it is
    // in.
    long stopAt = -1;
    int stops = 0;
    long restartAt = -1;
    Bytes d;
    // The server stays silent on purpose. The new START is due after about 18 s (15 + 3), so 25 s
    // leaves room for a slow machine.
    while (since() < 25000 && restartAt < 0) {
        if (!Receive(&d, &from, 1000))
            continue;
        if (d == first) {
            if (stopAt < 0)
                startsAt.push_back(arrived());
            else
                restartAt = arrived();
        } else {
            // Only the first STOP sets the time; the rest of the burst is just counted.
            if (stopAt < 0)
                stopAt = arrived();
            stops++;
        }
    }
    // START every 3 s while the window lasts, then one STOP burst, then a new START 3 s later
    ASSERT_GE(startsAt.size(), 5u);
    // STARTs at 0, 3, 6, 9 and 12 s make five; one more may fall right at the 15 s edge.
    ASSERT_LE(startsAt.size(), 6u);
    for (size_t i = 1; i < startsAt.size(); i++)
        EXPECT_GE(startsAt[i] - startsAt[i - 1], 2900);
    EXPECT_GE(stopAt, 14900);
    EXPECT_EQ(stops, 64);
    ASSERT_GT(restartAt, 0);
    EXPECT_GE(restartAt - stopAt, 2800);
    EXPECT_TRUE(mark.Has("Timeout Connection, sending STOP request to server"));
}

TEST_F(NetInputServer, RandomPortOnlyWhenAllowed)
{
    auto boundPort = [] {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(TransportSocket[0].fd, reinterpret_cast<sockaddr*>(&a), &len);
        return int(ntohs(a.sin_port));
    };
    IpModuleParams p = Live("127.0.0.1");
    ASSERT_TRUE(IP_Start(p));
    EXPECT_EQ(boundPort(), p.port);
    // Without this stop, IP_Start would find the same settings and keep the old socket, and the
    // changed profile key would have no effect.
    IP_Stop();

    DefSection->SetInt("RandomizeUDP", 1);
    LogMark mark;
    ASSERT_TRUE(IP_Start(p));
    EXPECT_NE(boundPort(), p.port);
    EXPECT_TRUE(mark.Has("Server mode uses RandomPort (INADDR_ANY)"));
    IP_Stop();

    // RandomizeUDP is still 1 here, so this shows that DisableAnyPort overrides it.
    DefSection->SetInt("DisableAnyPort", 1);
    ASSERT_TRUE(IP_Start(p));
    EXPECT_EQ(boundPort(), p.port);
}

TEST_F(NetInputServer, UnresolvedServersWaitInTheResolveThread)
{
    IpModuleParams p = Live("");
    LogMark mark;
    // Starting succeeds although no server is known: the module stays in its mode and waits, and
    // the problem shows only in the error state and ConnectionError.
    ASSERT_TRUE(IP_Start(p));
    EXPECT_EQ(IP_ErrorState(), 7u);
    EXPECT_EQ(IP_ModuleMode(), IpModeLiveSrv);
    EXPECT_EQ(IP_ConnectionState(), 1u);
    EXPECT_TRUE(mark.Has("Incorrect LiveServer configured!"));
    EXPECT_TRUE(ConnectionError.load());
    // the same settings again reopen, since the last start is still waiting for its server
    LogMark again;
    ASSERT_TRUE(IP_Start(p));
    EXPECT_FALSE(again.Has("was not changed"));
    IP_Stop();
    EXPECT_FALSE(ConnectionError.load());

    IpModuleParams s;
    s.mode = IpModeSession;
    s.port = FreePort(SOCK_DGRAM);
    sstrcpy(s.session.code, "$A1");
    ASSERT_TRUE(IP_Start(s));
    EXPECT_NE(IP_ErrorState(), 0u);
    EXPECT_TRUE(mark.Has("Session SessID \"$A1\" not resolved!"));
    char text[64];
    IP_PrintSessionID(text, sizeof text);
    EXPECT_STREQ(text, "$A1");
}

}  // namespace
