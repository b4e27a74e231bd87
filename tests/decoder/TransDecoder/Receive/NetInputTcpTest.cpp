#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <random>
#include <thread>

#include "Common/Log.h"
#include "PacketWriter.h"
#include "StreamSender.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInput.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "support/TestUtil.h"

using namespace nettest;
using streamsender::CStreamSender;
using streamsender::SenderOptions;

namespace {

class NetInputTcp : public testing::Test {
protected:
    void SetUp() override
    {
        port = FreePort(SOCK_STREAM);
        IpModuleParams p;
        p.mode = IpModeUnicast;
        p.port = port;
        p.tcp = true;
        IP_RegisterCallback(&consumer, false);
        ASSERT_TRUE(IP_Start(p));
    }
    void TearDown() override
    {
        StopAndForgetSources();
        IP_RegisterCallback(nullptr, false);
    }
    int Connect()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(port);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }
    static void SendAll(int fd, const uint8_t* p, size_t n)
    {
        while (n) {
            ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
            ASSERT_GT(k, 0);
            p += k;
            n -= size_t(k);
        }
    }
    // Stream packets of varied sizes after the settings that make the connection a source of the
    // stream, and their framed bytes.
    static std::vector<Bytes> Packets(int count, Bytes* framed)
    {
        std::vector<Bytes> out;
        std::mt19937 rng(7);
        for (int i = 0; i < count; i++) {
            Bytes payload(rng() % 1500 + (i % 5 == 0 ? 3000 : 0), uint8_t(i));
            Bytes pkt = i == 0 ? MetaPacket(0, 1)
                               : streamsender::MakePacket(uint16_t(i), 1, uint8_t(i % 2 ? 80 : 0xB1), uint32_t(i), payload);
            streamsender::PutLe16(*framed, uint16_t(pkt.size()));
            framed->insert(framed->end(), pkt.begin(), pkt.end());
            out.push_back(pkt);
        }
        return out;
    }

    int port = 0;
    RecordingConsumer consumer;
};

TEST_F(NetInputTcp, SplitAndCoalescedReads)
{
    Bytes framed;
    std::vector<Bytes> sent = Packets(200, &framed);
    int fd = Connect();
    // first half in fragments of 1 to 700 bytes, each its own segment; the rest in one write
    std::mt19937 rng(3);
    size_t half = framed.size() / 2, pos = 0;
    while (pos < half) {
        size_t n = std::min<size_t>(rng() % 700 + 1, half - pos);
        SendAll(fd, framed.data() + pos, n);
        pos += n;
        usleep(200);
    }
    SendAll(fd, framed.data() + pos, framed.size() - pos);
    ASSERT_TRUE(consumer.WaitPackets(sent.size()));
    ExpectSame(sent, consumer.Packets());
    sockaddr_in local{};
    socklen_t len = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    EXPECT_EQ(consumer.Packets()[0].source.port, ntohs(local.sin_port));
    EXPECT_EQ(consumer.Packets()[0].source.addr, htonl(INADDR_LOOPBACK));
    close(fd);
}

TEST_F(NetInputTcp, PacketsSentJustBeforeTheCloseArrive)
{
    Bytes framed;
    std::vector<Bytes> sent = Packets(50, &framed);
    for (bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "reset" : "close");
        size_t before = consumer.Packets().size();
        // hold the receive thread in the consumer while the next sender connects, sends and
        // goes away, so the decoder finds the data and the end of the connection together
        consumer.Gate(0x99);
        int holder = Connect();
        Bytes hold;
        for (const Bytes& h : {MetaPacket(0, 1), streamsender::MakePacket(0, 1, 0x99, 0, Bytes(4, 0))}) {
            streamsender::PutLe16(hold, uint16_t(h.size()));
            hold.insert(hold.end(), h.begin(), h.end());
        }
        SendAll(holder, hold.data(), hold.size());
        ASSERT_TRUE(consumer.WaitHeld());
        int fd = Connect();
        SendAll(fd, framed.data(), framed.size());
        if (abort) {
            linger l{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        close(fd);
        usleep(50000);  // the end of the connection reaches the decoder's socket
        consumer.Release();
        ASSERT_TRUE(consumer.WaitPackets(before + 2 + sent.size()));
        std::vector<Received> got = consumer.Packets();
        for (size_t i = 0; i < sent.size(); i++)
            ASSERT_EQ(got[before + 2 + i].packet, sent[i]) << i;
        close(holder);
    }
}

TEST_F(NetInputTcp, SenderWithFecAndEncryption)
{
    SenderOptions o;
    o.transport = streamsender::Transport::Tcp;
    o.port = uint16_t(port);
    o.keepSent = true;
    o.fecType = 2;
    o.fecDistance = 12;
    o.fecPackets = 3;
    o.fecShuffle = 2;
    o.cryptMode = 3;
    o.passPhrase = "test phrase";
    o.audioBytes = 500;
    o.slices = 2;
    o.frameBytes = 9000;
    CStreamSender sender(o);
    std::string error;
    ASSERT_TRUE(sender.Open(&error)) << error;
    for (int f = 0; f < 30; f++)
        ASSERT_TRUE(sender.SendFrame());
    sender.Close();
    ASSERT_TRUE(consumer.WaitPackets(sender.sent().size()));
    ExpectSame(sender.sent(), consumer.Packets());
}

TEST_F(NetInputTcp, ShortFramesAndUnfinishablePackets)
{
    uint64_t shortBefore = IP_ShortPackets();
    int fd = Connect();
    // a zero-length and a 7-byte frame are dropped; the packet after them arrives
    Bytes framed = {0, 0, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    Bytes good = MetaPacket(1, 1);
    streamsender::PutLe16(framed, uint16_t(good.size()));
    framed.insert(framed.end(), good.begin(), good.end());
    SendAll(fd, framed.data(), framed.size());
    ASSERT_TRUE(consumer.WaitPackets(1));
    EXPECT_EQ(consumer.Packets()[0].packet, good);
    EXPECT_TRUE(WaitFor([&] { return IP_ShortPackets() - shortBefore == 2; }));

    // a packet announced longer than the 9000-byte buffer can hold never completes: once its
    // bytes fill the buffer the connection is closed from the decoder's side
    LogMark mark;
    Bytes huge = {0xFF, 0xFF};
    huge.resize(9000, 0xAB);
    SendAll(fd, huge.data(), huge.size());
    pollfd p{fd, POLLIN, 0};
    uint8_t b;
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_LE(recv(fd, &b, 1, 0), 0);
    close(fd);
    EXPECT_EQ(consumer.Packets().size(), 1u);
    EXPECT_TRUE(mark.WaitFor("announced a packet of 65535 bytes, more than the 9000-byte buffer holds")) << mark.Since();
}

// Acknowledgements are datagrams: a multi-path packet that asks for one over TCP is delivered, and
// nothing is written into the connection's stream.
TEST_F(NetInputTcp, MultiPathPacketsAreNotAnsweredIntoTheStream)
{
    int fd = Connect();
    Bytes framed;
    std::vector<Bytes> packets = {MetaPacket(0, 1), streamsender::MakePacket(1, 1, 80, 0, Bytes(100, 1))};
    for (uint16_t i = 0; i < packets.size(); i++) {
        Bytes d = streamsender::RlmxWrap(0xF7, i, 1, 0, packets[i]);
        streamsender::PutLe16(framed, uint16_t(d.size()));
        framed.insert(framed.end(), d.begin(), d.end());
    }
    SendAll(fd, framed.data(), framed.size());
    ASSERT_TRUE(consumer.WaitPackets(2));
    ExpectSame(packets, consumer.Packets());
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 300), 0);
    close(fd);
}

TEST_F(NetInputTcp, ThirtyOneConnectionsAtMost)
{
    LogMark mark;
    std::vector<int> fds;
    for (int i = 0; i < 31; i++)
        fds.push_back(Connect());
    ASSERT_TRUE(mark.WaitFor("new TCP connection ACCEPTED 31"));
    int extra = Connect();
    ASSERT_TRUE(mark.WaitFor("accept() fails - no place"));
    pollfd p{extra, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    uint8_t b;
    EXPECT_LE(recv(extra, &b, 1, 0), 0);  // refused: closed by the decoder
    close(extra);
    // a closed connection frees its slot for the next one
    close(fds.back());
    fds.pop_back();
    ASSERT_TRUE(mark.WaitFor("Delete TCP connection #31"));
    fds.push_back(Connect());
    Bytes framed;
    std::vector<Bytes> sent = Packets(1, &framed);
    SendAll(fds.back(), framed.data(), framed.size());
    ASSERT_TRUE(consumer.WaitPackets(1));
    for (int fd : fds)
        close(fd);
}

}  // namespace
