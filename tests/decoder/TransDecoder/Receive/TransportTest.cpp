// The whole receive side with its threads: a stream sent over loopback UDP reaches TakeReceived
// whole, also when FEC repairs its losses and when it is encrypted; file playback start-up.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/RecvStats.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "TransDecoder/Receive/Transport.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestRig.h"
#include "support/TestUtil.h"

using namespace recvtest;

namespace {

using TransportUdp = TransportSide;

struct UdpCase {
    const char* name;
    int fecType, fecDistance, fecPackets;
    int cryptMode;
    // Compared with the first two bytes of each built packet, so a row can only lose numbers that
    // the stream really uses.
    std::set<int> lost;  // sequence numbers the network loses
};

TEST_F(TransportUdp, StreamArrivesWholeWithFecRepairAndDecryption)
{
    // A row may lose only what its FEC can bring back, because the test later wants the restored
    // count to equal the size of lost. The erasure row shows the limit: it loses two packets in
    // one group with fecPackets at 2.
    const UdpCase cases[] = {
        {"plain", 0, 0, 0, 0, {}},
        {"XOR FEC, one packet lost in three groups", 1, 10, 1, 0, {25, 58, 91}},
        {"erasure FEC, two packets lost in a group", 2, 10, 2, 0, {37, 42, 61}},
        {"AES-128", 0, 0, 0, 1, {}},
        {"GOST with XOR FEC and a loss", 1, 8, 1, 4, {30}},
    };
    constexpr int kFrames = 12;
    constexpr int kTrailing = 4;  // frames that only push the others out of the jitter window
    for (const UdpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = nettest::FreePort(SOCK_DGRAM);
        IpParams.mode = IpModeUnicast;
        IpParams.port = port;
        IpParams.tcp = false;
        ASSERT_EQ(Transport_Init(), 1);

        SenderOptions o = QuickStream();
        o.settingsEvery = 5;
        o.fecType = c.fecType;
        o.fecDistance = c.fecDistance;
        o.fecPackets = c.fecPackets;
        o.cryptMode = c.cryptMode;
        o.passPhrase = DefaultPassPhrase();
        // m builds the whole stream in memory first. Losses can then be picked by number from
        // finished packets, and the bytes that reach the socket are the ones m numbered, encrypted
        // and protected.
        PacketMaker m(o);
        std::vector<TestFrame> sent;
        // Sixteen frames go out but only the first twelve are taken and checked.
        for (int i = 0; i < kFrames + kTrailing; i++) {
            sent.push_back(MakeFrame(2, uint32_t(100 + i), 2500, 1200));
            // The frame counter is read before SendVideoFrame raises it, so it is the index of the
            // frame about to be sent. Settings therefore precede frames 0, 5, 10 and 15, and
            // settings, caption and video of one frame share a stamp.
            if (m.S().stats().frames % 5 == 0)
                m.S().SendSettings(m.S().FrameStamp(m.S().stats().frames));
            m.S().SendPayload(PT_LINE21, {uint8_t(i), 0x80}, m.S().FrameStamp(m.S().stats().frames));
            m.S().SendVideoFrame(sent.back().packets);
        }
        // Flush has to come before Take, or packets the sender still holds back would be missing
        // from the list.
        m.S().Flush();
        std::vector<Bytes> packets = m.Take();

        std::vector<Got> got;
        // got has no lock: the decoder thread alone writes it, and the test reads it after join.
        // While the thread runs, only this counter is shared.
        std::atomic<size_t> taken{0};
        std::atomic<bool> stop{false};
        std::thread decoder([&] {
            // The 20 ms limit on TakeReceived lets the loop look at stop again even when no frame
            // comes.
            while (!stop && taken < size_t(kFrames)) {
                FrameReceived* f = TakeReceived(20);
                if (!f)
                    continue;
                // The copy must be made before ReturnReceived, which gives the frame back to the
                // pool where the assembler may fill it anew.
                got.push_back(Copy(*f));
                taken = got.size();
                ReturnReceived(f);
            }
        });
        // This second sender is only a paced socket. It needs no FEC or cipher options, since
        // SendRaw is handed packets that m has already completed.
        SenderOptions wire;
        wire.port = uint16_t(port);
        wire.rateKbps = 20000;
        streamsender::CStreamSender net(wire);
        ASSERT_TRUE(net.Open());
        int dropped = 0;
        for (const Bytes& p : packets) {
            // The sequence number is read straight from the packet in encrypted rows too, so this
            // relies on the header staying in clear.
            if (c.lost.count(RdLe16(p.data()))) {
                dropped++;
                continue;
            }
            net.SendRaw(p);
        }
        // Proves that the planned losses took place. If the stream ended before number 91, the XOR
        // row would drop two packets instead of three and fail here rather than pass with less
        // tested.
        EXPECT_EQ(dropped, int(c.lost.size()));
        // EXPECT rather than ASSERT: returning from here would destroy a thread that is still
        // joinable, which ends the whole process.
        EXPECT_TRUE(nettest::WaitFor([&] { return taken >= size_t(kFrames); }, 10000));
        // Needed when frames are missing: without it the thread would wait for the twelfth frame
        // forever and join would hang.
        stop = true;
        decoder.join();

        ASSERT_EQ(got.size(), size_t(kFrames));
        for (int i = 0; i < kFrames; i++) {
            EXPECT_EQ(got[size_t(i)].stamp, m.S().FrameStamp(uint64_t(i))) << "frame " << i;
            ASSERT_EQ(got[size_t(i)].slices.size(), 2u) << "frame " << i;
            for (int s = 0; s < 2; s++)
                EXPECT_EQ(got[size_t(i)].slices[size_t(s)], sent[size_t(i)].slices[size_t(s)].bytes)
                    << "frame " << i << " slice " << s;
            // One caption payload of two bytes was sent with each frame, so 2 means that it
            // arrived once and under the right frame.
            EXPECT_EQ(got[size_t(i)].captions, 2u) << "frame " << i;
        }
        {
            // The counters are compared with this row's losses alone, so they must start from zero
            // after each Transport_Init; carried over, the third row would show 6 instead of 3.
            // The inner block gives RecvCS back before Transport_Close.
            PosixLock lock(RecvCS);
            EXPECT_EQ(StatPacketsRestored, c.lost.size());
            EXPECT_EQ(StatFramesLoss, 0u);
        }
        // Set just before closing, so that the searches below see only what Transport_Close logs.
        nettest::LogMark mark;
        Transport_Close();
        EXPECT_FALSE(mark.Has("Frame Pool Integrity Error")) << mark.Since();
        EXPECT_TRUE(mark.Has("Freeing done"));
    }
}

// A ZOLT5 stream whose slice frames take more packets than one group of 255 (grouped numbering)
// arrives whole over loopback.
TEST_F(TransportUdp, GroupedFramesOfManyPacketsArriveWhole)
{
    const int port = nettest::FreePort(SOCK_DGRAM);
    IpParams.mode = IpModeUnicast;
    IpParams.port = port;
    IpParams.tcp = false;
    SenderOptions o = QuickStream();
    o.codecVersion = 5105;
    o.settingsEvery = 5;
    VideoFmt deep = o.format;
    deep.bits = 10;  // what the stream's generation makes of it
    RunWithFormat(deep);
    ASSERT_EQ(Transport_Init(), 1);
    PacketMaker m(o);
    constexpr int kFrames = 3;
    constexpr int kTrailing = 4;  // small frames that only push the others out of the jitter window
    std::vector<std::vector<GroupedSlice>> sent;
    m.S().SendSettings(m.S().FrameStamp(0));
    for (int i = 0; i < kFrames + kTrailing; i++) {
        // With 900 as the packet size, 280000 bytes make about 311 packets and 505000 about 561,
        // which is more than one and more than two groups of 255. The second slice has half the
        // body, so frame 0 also carries a slice of about 156 packets that fits one group.
        const size_t bodies[kFrames] = {280000, 400000, 505000};
        const size_t body = i < kFrames ? bodies[i] : 3000;
        sent.push_back({MakeGroupedSlice(uint32_t(10 * i), body, 900), MakeGroupedSlice(uint32_t(10 * i + 1), body / 2, 900)});
        m.S().SendVideoFrame({sent.back()[0].packets, sent.back()[1].packets});
    }
    // Checks the premise of the test: if the slices shrank below these counts, it would pass
    // without ever crossing a group border.
    ASSERT_GT(sent[0][0].packets.size(), 255u);
    ASSERT_GT(sent[2][0].packets.size(), 255u * 2);
    m.S().Flush();
    std::vector<Bytes> packets = m.Take();

    DecoderThread decoder(kFrames);
    SenderOptions wire;
    wire.port = uint16_t(port);
    wire.rateKbps = 40000;
    streamsender::CStreamSender net(wire);
    ASSERT_TRUE(net.Open());
    for (const Bytes& p : packets)
        net.SendRaw(p);
    EXPECT_TRUE(nettest::WaitFor([&] { return decoder.Count() >= size_t(kFrames); }, 20000));

    const std::vector<Got> got = decoder.Frames();
    ASSERT_EQ(got.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; i++) {
        ASSERT_EQ(got[size_t(i)].slices.size(), 2u) << "frame " << i;
        for (int s = 0; s < 2; s++)
            EXPECT_EQ(got[size_t(i)].slices[size_t(s)], sent[size_t(i)][size_t(s)].frame) << "frame " << i << " slice " << s;
    }
    // Declared last, so RecvCS is released before net and decoder are destroyed.
    PosixLock lock(RecvCS);
    EXPECT_EQ(StatFramesLoss, 0u);
}

// Frames held by the decoder thread are its own until returned: with the pool used up the
// assembler waits, the receive buffer keeps filling, and nothing is lost.
TEST_F(TransportUdp, UsedUpPoolMakesTheAssemblerWait)
{
    const int port = nettest::FreePort(SOCK_DGRAM);
    IpParams.mode = IpModeUnicast;
    IpParams.port = port;
    ASSERT_EQ(Transport_Init(), 1);
    SenderOptions o = QuickStream();
    o.settingsEvery = 5;
    o.port = uint16_t(port);
    o.rateKbps = 20000;
    streamsender::CStreamSender net(o);
    ASSERT_TRUE(net.Open());
    std::vector<TestFrame> sent;
    for (int i = 0; i < 10; i++) {
        sent.push_back(MakeFrame(1, uint32_t(200 + i), 2500, 1200));
        if (i % 5 == 0)
            net.SendSettings(net.FrameStamp(uint64_t(i)));
        net.SendVideoFrame(sent.back().packets);
    }
    FrameReceived* held = nullptr;
    ASSERT_TRUE(nettest::WaitFor([&] { return (held = TakeReceived(20)) != nullptr; }, 10000));
    // the pool of 3 frames runs dry while one is held: the others queue up, none is lost
    std::vector<FrameReceived*> more;
    ASSERT_TRUE(nettest::WaitFor(
        [&] {
            if (FrameReceived* f = TakeReceived(20))
                more.push_back(f);
            return more.size() == 2;
        },
        10000));
    // All three pool frames are out now, one in held and two in more, so this call must time out
    // although later frames have been sent.
    EXPECT_EQ(TakeReceived(100), nullptr);
    // The first frame must still hold its own bytes after the others came in, which shows that the
    // assembler did not reuse it.
    EXPECT_EQ(held->assembled.sliceSize[0], sent[0].slices[0].bytes.size());
    EXPECT_EQ(Bytes(held->assembled.slice[0], held->assembled.slice[0] + held->assembled.sliceSize[0]),
              sent[0].slices[0].bytes);
    ReturnReceived(held);
    for (FrameReceived* f : more)
        ReturnReceived(f);
    FrameReceived* next = nullptr;
    ASSERT_TRUE(nettest::WaitFor([&] { return (next = TakeReceived(20)) != nullptr; }, 10000));
    // Frames 0, 1 and 2 were taken above, so the next must be index 3. A later stamp would mean
    // that frames were dropped while the pool was empty.
    EXPECT_EQ(uint32_t(next->assembled.stamp), net.FrameStamp(3));
    ReturnReceived(next);
}

// File playback start: the header decides; a refused file is forgotten and the network input
// (here none) takes over.
using TransportFilePlayback = TransportSide;

// Builds the 12 header bytes: four of magic without a terminator, a 32-bit value, then width and
// height, all little-endian. The string is made from a byte range because the numbers contain zero
// bytes; 4096 is stored as 00 10.
std::string FileHeader(const char* magic, uint16_t width, uint16_t height)
{
    Bytes h(magic, magic + 4);
    streamsender::PutLe32(h, 562177);
    streamsender::PutLe16(h, width);
    streamsender::PutLe16(h, height);
    return std::string(h.begin(), h.end());
}

TEST_F(TransportFilePlayback, PlayedFileEndsWithARestart)
{
    testutil::TempDir dir;
    std::string path = dir.file("clip.zolt3");
    // The file is a header and nothing more, so it is accepted and playback then reaches the end
    // at once without yielding a frame.
    testutil::WriteFile(path, FileHeader("ZOLT", 4096, 2160));
    NetworkTransport = 1;
    sstrcpy(TransportFile, path.c_str());
    nettest::LogMark mark;
    ASSERT_EQ(Transport_Init(), 1);
    EXPECT_EQ(TransportType.load(), kTransportFile);
    EXPECT_TRUE(mark.Has("is 4096x2160"));
    EXPECT_TRUE(nettest::WaitFor([] { return EndOfVideoFile.load(); }));
    EXPECT_EQ(TakeReceived(50), nullptr);
    EXPECT_EQ(EmergencyExit.load(), kAppRestart);
    EXPECT_TRUE(mark.Has("end of file!"));
    EXPECT_TRUE(mark.Has("Application Restart, reason : The end of file"));
    // The emptied name is what makes the second Transport_Init below choose the network type.
    EXPECT_EQ(TransportFile[0], 0);
    // The restart request is a global that would otherwise stay set during the second start.
    EmergencyExit = 0;
    Transport_Close();
    // the file was played to its end: the next start is without it
    ASSERT_EQ(Transport_Init(), 1);
    EXPECT_EQ(TransportType.load(), 1);
}

struct BadFile {
    const char* name;
    std::string contents;  // none: the file does not exist
    const char* log;
};

TEST_F(TransportFilePlayback, UnplayableFilesAreRefused)
{
    // Each row spoils one thing. 4097 and 2161 lie one past the 4096x2160 that the previous test
    // plays, and the short header stops after 9 of 12 bytes.
    const BadFile cases[] = {
        {"height 2161", FileHeader("ZOLT", 1920, 2161), "Unsupported file format"},
        {"width 4097", FileHeader("ZOLT", 4097, 1080), "Unsupported file format"},
        {"width 0", FileHeader("ZOLT", 0, 1080), "Unsupported file format"},
        {"other magic", FileHeader("ZOLX", 1920, 1080), "Unsupported file format"},
        {"short header", FileHeader("ZOLT", 1920, 1080).substr(0, 9), "File header read error, size = 9"},
        {"missing", "", "Cannot open file"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        std::string path = dir.file("clip.zolt3");
        if (!c.contents.empty())
            testutil::WriteFile(path, c.contents);
        NetworkTransport = 1;
        sstrcpy(TransportFile, path.c_str());
        nettest::LogMark mark;
        // A refused file does not fail the start: the result is still 1 and the type falls back to
        // NetworkTransport.
        ASSERT_EQ(Transport_Init(), 1);
        EXPECT_EQ(TransportType.load(), 1);
        EXPECT_TRUE(mark.Has(c.log)) << mark.Since();
        EXPECT_EQ(TransportFile[0], 0);
        Transport_Close();
    }
}

}  // namespace
