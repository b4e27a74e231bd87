// The receive stack end to end over loopback: the test sender, a seeded loss and reorder relay,
// the network input, and a consumer thread that extracts as the frame assembler does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Common/LeBytes.h"
#include "LossRelay.h"
#include "StreamSender.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/PathStats.h"
#include "Transport/PayloadRecords.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestUtil.h"
#include "support/TestUtil.h"

using namespace recvtest;

namespace {

// The receive stack as the network input's consumer, counting the packets handed to it.
class CountingStack : public CRecvPacketCall {
public:
    void RecvPacket(void* packet, unsigned long length, NetIpInfo* source) override
    {
        NetStackRecv.RecvPacket(packet, length, source);
        // Counted after the stack has returned, so when the count reaches the relay's forwarded
        // number, Finish knows those packets are processed. Calls without a packet must not count,
        // or Finish would stop waiting too early.
        if (packet)
            packets++;
    }
    void StreamDrop() override { NetStackRecv.StreamDrop(); }
    int RecvTzwReq(const void* packet, unsigned long length, NetIpInfo* source, void* reply,
                   unsigned long replySize) override
    {
        return NetStackRecv.RecvTzwReq(packet, length, source, reply, replySize);
    }
    int ReportLatency() override { return NetStackRecv.ReportLatency(); }
    int StreamActivity() override { return NetStackRecv.StreamActivity(); }

    std::atomic<uint64_t> packets{0};
};

streamsender::SenderOptions Options()
{
    streamsender::SenderOptions o;
    // SentData reads the kept packets back as the reference for what must arrive.
    o.keepSent = true;
    o.streamId = kStreamId;
    // The wrap comes after 65536 - 64000 = 1536 packets; 200 frames of 12000 bytes in packets of
    // 1200 make at least 2000.
    o.firstSeq = 64000;  // the stream crosses the sequence wrap
    o.frameBytes = 12000;
    o.packetSize = 1200;
    o.audioBytes = 200;
    o.buffer.bufferKB = 2;
    o.buffer.bufferTime = 10;  // 100 ms
    o.rateKbps = 30000;
    return o;
}

// The sent packets without FEC, in sequence order, to be compared with what the consumer
// extracted. Byte 3 of the header is the type, bytes 0 and 1 the sequence number.
std::vector<Bytes> SentData(const streamsender::CStreamSender& s)
{
    std::vector<Bytes> d;
    for (const Bytes& p : s.sent())
        if (p[3] != PT_FEC_XOR && p[3] != PT_FEC_ERASURE)
            d.push_back(p);
    // The comparison has to follow the wrap: 65535 sorts before 0, which a plain less-than would
    // reverse.
    std::sort(d.begin(), d.end(), [](const Bytes& a, const Bytes& b) { return SeqBefore(RdLe16(a.data()), RdLe16(b.data())); });
    return d;
}

// Counts the data packets whose sequence number is in the list. Lost FEC packets are in the
// relay's list too, but match nothing here.
size_t Count(const std::vector<uint16_t>& seqs, const std::vector<Bytes>& data)
{
    size_t n = 0;
    for (const Bytes& p : data)
        n += std::count(seqs.begin(), seqs.end(), RdLe16(p.data())) > 0;
    return n;
}

// True once the buffer holds more than the window it must keep back; the lock is needed because
// packets are added on another thread.
bool Releasable()
{
    PosixLock lock(RecvCS);
    return PacketQue.Held() > ReleaseWindow();
}

// Wires sender, relay, network input and stack together, with a consumer thread that collects the
// extracted data packets in got. Run does the whole transfer; tests that need other traffic use
// the port directly.
class RecvNet : public testing::Test {
protected:
    void SetUp() override
    {
        ResetStack();
        EnableTZW = 1;  // parameters are set before the threads that read them start
        port = nettest::FreePort(SOCK_DGRAM);
        IpModuleParams p;
        p.mode = IpModeUnicast;
        p.port = port;
        ASSERT_TRUE(IP_Start(p));
        IP_RegisterCallback(&stack, false);
    }
    void TearDown() override
    {
        // The consumer goes first: a failed assertion in Finish can leave it running, and
        // destroying a joinable std::thread ends the process. The sources stop before the callback
        // is cleared, because stack is a member of this fixture, and the reset comes when neither
        // side is working on the buffer.
        StopConsumer();
        nettest::StopAndForgetSources();
        IP_RegisterCallback(nullptr, false);
        ResetStack();
    }

    // Extracts while frames flow, evaluates the rebuffer gate while not, as the assembler does.
    void StartConsumer()
    {
        consumer = std::thread([this] {
            while (!stop) {
                // EndOfVideoFile bypasses the gate, so the remaining packets can be drained even
                // if a rebuffer is pending.
                if (NetwInRebuffer() && !EndOfVideoFile) {
                    // The gate is tried only with a known stream and more packets than the window;
                    // when it opens, the loop goes on without sleeping.
                    if (!(Stream.streamId >= 0 && Releasable()) || !RebufferGate())
                        usleep(500);
                    continue;
                }
                QPacket p;
                if (!PacketExtract(p)) {
                    usleep(500);
                    continue;
                }
                std::lock_guard<std::mutex> lock(m);
                // FEC packets are left out here just as SentData leaves them out, so the two lists
                // can be equal.
                if (p.header.type != PT_FEC_XOR && p.header.type != PT_FEC_ERASURE)
                    got.push_back(Whole(p));
            }
        });
    }
    // May be called twice, by Finish and again by TearDown, and also when no consumer was started;
    // joinable covers both.
    void StopConsumer()
    {
        stop = true;
        if (consumer.joinable())
            consumer.join();
    }
    // Waits until the stack has every packet the relay forwarded, then lets the rest out.
    void Finish(lossrelay::CLossRelay& relay)
    {
        // The relay has to be quiet first, otherwise the forwarded count used next would still be
        // growing.
        ASSERT_TRUE(relay.WaitQuiet(200, 20000));
        ASSERT_TRUE(testutil::Eventually([&] { return stack.packets.load() >= relay.Stats().forwarded; }, 10000));
        // Without this the last packets, those within the release window, would stay held and the
        // wait for an empty buffer would time out.
        EndOfVideoFile = true;
        ASSERT_TRUE(testutil::Eventually([] { return NetThreadedPackets() == 0; }, 10000));
        // An empty buffer does not mean the last packet is in got yet; joining the thread does.
        StopConsumer();
        EndOfVideoFile = false;
    }

    // Sends frames through a relay with the given options into the stack; the data packets sent.
    std::vector<Bytes> Run(streamsender::SenderOptions o, lossrelay::RelayOptions r, int frames,
                           lossrelay::CLossRelay** relayOut)
    {
        r.targetPort = uint16_t(port);
        // Kept in the fixture, so the pointer handed out stays valid for the statistics read after
        // Run returns.
        relay = std::make_unique<lossrelay::CLossRelay>(r);
        *relayOut = relay.get();
        EXPECT_TRUE(relay->Start());
        o.port = relay->Port();
        streamsender::CStreamSender sender(o);
        EXPECT_TRUE(sender.Open());
        // Running before the first frame, so the buffer is emptied while the stream flows.
        StartConsumer();
        for (int f = 0; f < frames; f++)
            sender.SendFrame();
        sender.Close();
        Finish(*relay);
        return SentData(sender);
    }

    int port = 0;
    CountingStack stack;
    std::unique_ptr<lossrelay::CLossRelay> relay;
    std::thread consumer;
    std::atomic<bool> stop{false};
    std::mutex m;
    std::vector<Bytes> got;
};

// Each block is 20 data and 4 FEC packets, hence groupSize 24, and erasure coding can rebuild as
// many losses as it has FEC packets, hence at most 4 per group. A higher limit or a different
// group size would allow losses that cannot be repaired.
TEST_F(RecvNet, RandomLossAndBurstsWithinTheFecLoseNothing)
{
    streamsender::SenderOptions o = Options();
    o.fecType = 2;
    o.fecDistance = 20;
    o.fecPackets = 4;
    o.fecShuffle = 2;
    lossrelay::RelayOptions r;
    r.seed = 20240601;
    r.lossRate = 0.02;
    r.burstRate = 0.01;
    r.burstLength = 3;
    r.groupSize = 24;
    r.maxLossPerGroup = 4;
    r.firstSeq = o.firstSeq;
    // Two interleaved blocks of 24, the shuffle depth times the block.
    r.protectFirst = 48;
    lossrelay::CLossRelay* relay;
    std::vector<Bytes> sent = Run(o, r, 300, &relay);

    size_t lostData = Count(relay->LostSeqs(), sent);
    // Guards against an empty pass: the relay must really have dropped data, not just FEC packets.
    EXPECT_GT(lostData, 40u);
    EXPECT_GT(relay->Stats().lost, 100u);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "first difference at "
                             << std::mismatch(got.begin(), got.end(), sent.begin(), sent.end()).first - got.begin();
    // Each lost data packet is restored exactly once, and lost FEC packets do not add to the
    // figure.
    EXPECT_EQ(StatPacketsRestored, lostData);
}

TEST_F(RecvNet, ReorderingWithinTheWindowLosesNothing)
{
    // The window must exceed the relay's reorder depth of 30, so that a delayed packet arrives
    // before its place has been released. DropStream makes the new value take effect.
    DefSection->SetInt("NETWORK_JITTER", 40);
    DropStream();
    lossrelay::RelayOptions r;
    r.seed = 77;
    r.reorderRate = 0.05;
    r.reorderDepth = 30;
    r.protectFirst = 1;
    nettest::LogMark log;
    lossrelay::CLossRelay* relay;
    std::vector<Bytes> sent = Run(Options(), r, 200, &relay);

    EXPECT_GT(relay->Stats().delayed, 50u);
    std::lock_guard<std::mutex> lock(m);
    // got is in extraction order and never sorted, so equality proves the order as well as the
    // content.
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
    EXPECT_EQ(StatPacketsLoss, 0u);
    EXPECT_FALSE(log.Has("DELAYED"));
}

// Sync-server requests are answered only for the selected source's sender, and to it.
TEST_F(RecvNet, TzwRequestAnsweredToTheStreamSender)
{
    auto open = [] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any = nettest::Loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
        return fd;
    };
    const sockaddr_in to = nettest::Loopback(port);
    auto send = [&](int fd, const Bytes& b) {
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    // Returns an empty buffer on timeout or a failed read, which is how the test recognises that
    // no answer came.
    auto reply = [](int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        Bytes b(1500);
        if (poll(&p, 1, ms) <= 0)
            return Bytes();
        ssize_t n = recv(fd, b.data(), b.size(), 0);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    };
    int streamFd = open(), otherFd = open();
    send(streamFd, Settings(1, 1000));
    // The source must be selected before the requests go out, since that decides who gets an
    // answer.
    ASSERT_TRUE(testutil::Eventually([] { return Stream.streamId >= 0; }));
    Bytes request = streamsender::MakePacket(9, kStreamId, PT_TZW_REQ, 5, Bytes{0x11, 0});
    // Sent before the stream's own request, so by the time that one is answered this one has had
    // its chance, and a short wait is enough to show silence.
    send(otherFd, request);
    send(streamFd, request);
    Bytes answer = reply(streamFd, 5000);
    ASSERT_EQ(answer.size(), 119u);
    // The answer starts with the request's 8-byte header: sequence number, stream ID, type and
    // time stamp.
    EXPECT_TRUE(std::equal(request.begin(), request.begin() + 8, answer.begin()));
    EXPECT_EQ(RdLe16(answer.data() + 10), uint16_t(port));  // tag 0x20: the receive port
    EXPECT_TRUE(reply(otherFd, 300).empty());
    // a request is never a stream packet
    EXPECT_EQ(Held(), 1u);
    close(streamFd);
    close(otherFd);
}

// One stream over two multi-path flows: each flow's path reports fill a per-path record of its own.
TEST_F(RecvNet, PathReportsOfEachFlowFillTheirOwnRecords)
{
    const sockaddr_in to = nettest::Loopback(port);
    // The same packet goes over both flows, so the second copy is a duplicate to the stream, yet
    // its flow still needs a record.
    Bytes settings = nettest::MetaPacket(0, kStreamId, 5);
    int fds[2];
    const char* names[2] = {"eth-A", "lte-B"};
    for (int f = 0; f < 2; f++) {
        fds[f] = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        Bytes info;
        streamsender::PutPathRecord(info, PATH_IFNAME, Bytes(names[f], names[f] + 5));
        // Each flow numbers its own datagrams from 0, apart from the stream's sequence numbers
        // inside them.
        uint16_t pathSeq = 0;
        for (const Bytes& packet : {settings, streamsender::MakePacket(uint16_t(f + 1), kStreamId, PT_PATH_INFO, 0, info)}) {
            Bytes d = streamsender::RlmxWrap(0xF7, pathSeq++, 0, 0, packet);
            sendto(fds[f], d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
    // a flow's record exists as soon as its first datagram is taken; its report may still be on its way
    std::set<std::string> seen;
    // Rebuilt on each attempt, so seen ends up with the latest names for the check below. A set is
    // used because the order of the records is not part of the test.
    auto namesArrived = [&seen] {
        seen.clear();
        for (int n = 0; n < GetInterfacesAmt(); n++) {
            char name[kPathNameSize];
            GetInterfaceName(n, name);
            seen.insert(name);
        }
        return seen == std::set<std::string>{"eth-A", "lte-B"};
    };
    EXPECT_TRUE(testutil::Eventually(namesArrived));
    EXPECT_EQ(GetInterfacesAmt(), 2);
    EXPECT_EQ(seen, (std::set<std::string>{"eth-A", "lte-B"}));
    // Both flows come from the same address, so the address alone cannot be what separates their
    // records.
    for (int n = 0; n < 2; n++) {
        char ip[16];
        GetInterfaceIP(n, ip, sizeof ip);
        EXPECT_STREQ(ip, "127.0.0.1");
    }
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
