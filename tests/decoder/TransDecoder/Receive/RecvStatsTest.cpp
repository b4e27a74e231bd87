// The statistics pass of the receive stack: its two log lines against fixed counters, when it
// runs at all, the FEC share it shows, and the codec check that replaces the lines. The pass is
// given its time; nothing waits on the clock.
#include <gtest/gtest.h>

#include <string>

#include "Common/SysClock.h"
#include "TransDecoder/Receive/FrameHandOver.h"
#include "TransDecoder/Receive/RecvFramePool.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestUtil.h"

using namespace recvtest;

namespace {

// The message texts of the lines that contain marker, in order.
std::vector<std::string> Lines(const std::string& log, const std::string& marker)
{
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = log.find(marker, at)) != std::string::npos) {
        size_t begin = log.rfind(": ", at);
        size_t end = log.find_first_of("\r\n", at);
        out.push_back(log.substr(begin + 2, end - begin - 2));
        at = end;
    }
    return out;
}

class RecvStatistics : public RecvStackTest {
protected:
    void TearDown() override
    {
        StatsSetAudioBuffered(nullptr);
        PosixLock lock(ParamsMux);
        DecodeFmt = VideoFmt();
        RecvStackTest::TearDown();
    }
    // A pass at now after the stream's last packet came at arrival.
    static std::string Pass(uint32_t now, uint32_t arrival)
    {
        {
            PosixLock lock(RecvCS);
            Stream.lastPacketArrival = arrival;
        }
        nettest::LogMark mark;
        CheckPrintStatAt(now);
        return mark.Since();
    }
};

TEST_F(RecvStatistics, LinesShowRatesBufferLossesAndRunTime)
{
    SettingsOptions o;
    o.fecType = 1;
    o.fecDistance = 49;
    o.fecPackets = 1;
    Feed(Settings(1, 1000, o));
    for (uint16_t seq = 2; seq <= 11; seq++)
        Feed(Packet(seq, kVideo, 1000, 1024));
    RecvFramesOpen(5);
    StatsSetAudioBuffered([]() -> long { return 10 * 1024 + 100; });
    {
        PosixLock lock(ParamsMux);
        DecodeFmt.width = 1920;
        DecodeFmt.height = 1080;
        DecodeFmt.sampling = SAMPLING_422;
    }
    const uint32_t now = timeGetTime() + 10000;
    {
        PosixLock lock(RecvCS);
        // 2 s of window: 1 MiB in all, 3/4 of it video, 1/16 audio, 1/8 FEC
        StatTBytesIn = 1048576;
        StatVBytesIn = 786432;
        StatVPacksIn = 600;
        StatABytesIn = 65536;
        StatFBytesIn = 131072;
        StatFPacksIn = 100;
        StatPacketsLoss = 3;
        StatPacketsRestored = 2;
        StatVPacksDec = 50;
        StatVFrameDec = 20;
        StatStartTime = now - 3723000;
        StatLastTime = now - 2000;
        StatLastTime0 = now - 1500;
        InpVTime.local = now - 20;
        NeedRebuffer = 1;
    }
    const std::string log = Pass(now, now - 15);
    RecvFramesClose();

    EXPECT_EQ(Lines(log, "Mbps|"), std::vector<std::string>{
        "|4.00 Mbps|1920x1080-4:2:2|FEC=2%|AI=10K S=  11 B=  10K [L=3 R=2] OV=18|1h: 2m: 3s| rcv:20/15"});
    EXPECT_EQ(Lines(log, "Kbps|"), std::vector<std::string>{
        "4096 Kbps|VID 3072|AUD 256|FEC 512|OVR 18|AAC|V.PK/F=2.5|VID.PK=1310|FEC.PK=1310|PPD=0/5"});
    PosixLock lock(RecvCS);
    EXPECT_EQ(StatCurrentBitrate, 4u);
    EXPECT_EQ(StatStreamRunTime, 3723u);
    // the window decays: a tenth of its length and of every count goes
    EXPECT_EQ(StatLastTime, now - 1800);
    EXPECT_EQ(StatTBytesIn, 943718u);
    EXPECT_EQ(StatVPacksIn, 540u);
    EXPECT_EQ(StatVPacksDec, 50u);
}

TEST_F(RecvStatistics, NoLineWithoutANewPacketOfTheStream)
{
    Feed(Settings(1, 1000));
    const uint32_t t = timeGetTime() + 5000;
    struct Step {
        const char* name;
        uint32_t now, arrival;
        bool line;
    };
    const Step steps[] = {
        {"first pass after a packet", t, t - 10, true},
        {"a packet, but within a second of that pass", t + 500, t + 400, false},
        {"that packet a second on", t + 1100, t + 400, true},
        {"no packet since", t + 5000, t + 400, false},
        {"the next packet", t + 6000, t + 5500, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Lines(Pass(s.now, s.arrival), "Mbps|").size(), s.line ? 1u : 0u);
    }
    // a packet of another stream is not one of the stream's
    Feed(Packet(2, kVideo, 1000, 100, kStreamId + 1));
    EXPECT_EQ(Lines(Pass(t + 12000, t + 5500), "Mbps|").size(), 0u);
    // nor is anything after a stream drop
    DropStream();
    EXPECT_EQ(Lines(Pass(t + 15000, 0), "Mbps|").size(), 0u);
}

struct FecShareCase {
    const char* name;
    uint8_t type, distance, packets;
    const char* shown;
};

TEST_F(RecvStatistics, FecShareOfTheStream)
{
    const FecShareCase cases[] = {
        {"FEC off", 0, 0, 0, "FEC=0%"},
        {"XOR, 1 per 49", 1, 49, 1, "FEC=2%"},
        {"erasure, 2 per 10", 2, 10, 2, "FEC=16%"},
        {"erasure, 4 per 4", 2, 4, 4, "FEC=50%"},
    };
    for (const FecShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStack();
        SettingsOptions o;
        o.fecType = c.type;
        o.fecDistance = c.distance;
        o.fecPackets = c.packets;
        Feed(Settings(1, 1000, o));
        const uint32_t t = timeGetTime() + 5000;
        std::vector<std::string> lines = Lines(Pass(t, t - 1), "Mbps|");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.shown), std::string::npos) << lines[0];
    }
}

TEST_F(RecvStatistics, UnsupportedCodecVersionReplacesTheLines)
{
    SettingsOptions o;
    o.version = 4000;
    Feed(Settings(1, 1000, o));
    const uint32_t t = timeGetTime() + 5000;
    const std::string log = Pass(t, t - 1);
    EXPECT_NE(log.find("-------- Tag_Version mismatch, invalid codec! 4.000 this decoder is v."), std::string::npos)
        << log;
    EXPECT_TRUE(Lines(log, "Mbps|").empty());
}

}  // namespace
