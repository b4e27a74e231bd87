/*
 * Feeds settings packets into the receive stack and checks which ones take effect and what they do
 * to jitter, FEC window, buffer size, stream ID and rebuffering. Several tests open the stream
 * with default settings stamped 1000, then feed a changed set with a later stamp and compare. The
 * stack's state is global, so tests write NeedRebuffer or TransportType directly before the packet
 * that depends on them. The FEC cases skip the packets and call ApplySettingsFEC themselves.
 */
#include <gtest/gtest.h>

#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestUtil.h"

using namespace recvtest;

namespace {

TEST_F(RecvStackTest, SettingsRepeatedWithinASecondChangeNothing)
{
    Feed(Settings(1, 1000));
    // With 1 here NetwInRebuffer reports false, so a true further down can only come from the
    // settings fed after this point.
    NeedRebuffer = 1;
    SettingsOptions raised;
    raised.minJitter1 = 40;
    Feed(Settings(2, 1000, raised));  // same time stamp: a repetition
    EXPECT_EQ(NetworkGetJitter1(), 5);
    Feed(Settings(3, 990, raised));   // older
    EXPECT_EQ(NetworkGetJitter1(), 5);
    EXPECT_FALSE(NetwInRebuffer());
    Feed(Settings(4, 1040, raised));  // later: the minimum raises the jitter and rebuffers
    EXPECT_EQ(NetworkGetJitter1(), 40);
    EXPECT_TRUE(NetwInRebuffer());
    EXPECT_EQ(Held(), 4u);  // the settings packets themselves are stream packets
}

struct IdCase {
    const char* name;
    uint8_t newId;
    uint32_t startTime;  // the current stream's is 100
    bool restart;
};

// gtest prints parameters through this overload, so a failing case shows its name instead of the
// struct's raw bytes.
void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

class StreamIdChange : public RecvStackTest, public testing::WithParamInterface<IdCase> {};

// kStreamId is 4, as the expected log line shows. 4 ^ 1 = 5 is ignored as delayed metadata, while
// 4 ^ 2 = 6 asks for a restart. The stream keeps ID 4 in both cases: even the restart does not
// adopt the new ID on the spot.
TEST_P(StreamIdChange, DelayedMetadataIgnoredOtherwiseRestart)
{
    const IdCase& c = GetParam();
    Feed(Settings(1, 1000));
    SettingsOptions o;
    o.startTime = c.startTime;
    nettest::LogMark log;
    Feed(Settings(2, 1040, o, c.newId));
    EXPECT_EQ(EmergencyExit, c.restart ? kAppRestart : 0);
    EXPECT_EQ(Stream.streamId, kStreamId);
    EXPECT_TRUE(log.Has("WRONG STREAM ID: old:4 new:" + std::to_string(c.newId)));
    EXPECT_EQ(log.Has("POSSIBLE WRONG/DELAYED META-DATA, IGNORING"), !c.restart);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamIdChange,
                         testing::Values(IdCase{"OnlyBit0WithinASecond", kStreamId ^ 1, 200, false},
                                         IdCase{"OtherBits", kStreamId ^ 2, 200, true}),
                         [](const testing::TestParamInfo<IdCase>& i) { return i.param.name; });

TEST_F(RecvStackTest, PlayedFileTakesANewStreamIdWithoutRestart)
{
    Feed(Settings(1, 1000));
    TransportType = kTransportFile;
    // 4 + 2 = 6 is the very ID that forces a restart in the OtherBits case; with the file
    // transport it is adopted at once.
    Feed(Settings(2, 1040, {}, kStreamId + 2));
    EXPECT_EQ(EmergencyExit, 0);
    EXPECT_EQ(Stream.streamId, kStreamId + 2);
    Feed(Packet(3, kVideo, 1040, 100, kStreamId + 2));
    EXPECT_EQ(Held(), 3u);
}

// What the network asks for stays well below the buffer's limit, so no packet can make the
// buffer overflow (and the decoder restart) again and again.
TEST_F(RecvStackTest, NetworkWindowRequestsAreHeld)
{
    SettingsOptions o;
    o.minJitter1 = 60000;
    o.minJitter2 = 60000;
    o.fecType = 2;
    o.fecDistance = 255;
    o.fecPackets = 255;
    o.shuffle = 255;
    nettest::LogMark log;
    Feed(Settings(1, 1000, o));
    EXPECT_EQ(NetworkGetJitter1(), kNetJitterMax);
    EXPECT_EQ(NetworkGetJitter2(), kNetJitterMax);
    {
        PosixLock lock(RecvCS);
        EXPECT_EQ(FEC_BUFF, kFecBuffMax);
        // With each part held to 16384 the sum is at most 3 * 16384 = 49152 packets, and at least
        // 10000 places must remain above it.
        EXPECT_LE(size_t(NETWORK_JITTER + NETWORK_JITTER2 + FEC_BUFF), kQueMaxHeld - 10000);
    }
    EXPECT_TRUE(log.Has("TAG Min JITTER1 60000 refused, held to 16384"));
    EXPECT_TRUE(log.Has("FEC window of 130305 packets (255+255)*255 refused, held to 16384"));
    // a user setting may still go higher
    NetworkSetJitter1(30000);
    EXPECT_EQ(NetworkGetJitter1(), 30000);
}

TEST_F(RecvStackTest, BufferTimeChangeRebuffersOnce)
{
    Feed(Settings(1, 1000));
    NeedRebuffer = 1;
    SettingsOptions o;
    // The unit is 10 ms: 50 is logged as 0.50 and stored in vbrMs as 500.
    o.bufferTime = 50;
    nettest::LogMark log;
    Feed(Settings(2, 1040, o));
    EXPECT_TRUE(NetwInRebuffer());
    EXPECT_TRUE(log.Has("START NEW STREAM: ID 4 | VBR:0.50"));
    EXPECT_TRUE(log.Has("      OLD STREAM: ID 4 | VBR:1.00"));
    // the sender repeats its settings: no new rebuffer each time
    NeedRebuffer = 1;
    // Stamps 1600 and 2200 are later than 1040, so these are not skipped as old repetitions; no
    // rebuffer follows because the buffer time they carry is already in use.
    Feed(Settings(3, 1600, o));
    Feed(Settings(4, 2200, o));
    EXPECT_FALSE(NetwInRebuffer());
    PosixLock lock(RecvCS);
    EXPECT_EQ(Stream.netw.vbrMs, 500u);
}

TEST_F(RecvStackTest, IncompatibleCodecVersionIsNotAccepted)
{
    SettingsOptions o;
    o.version = 4000;
    nettest::LogMark log;
    Feed(Settings(1, 1000, o));
    EXPECT_FALSE(StreamAccepted);
    EXPECT_TRUE(log.Has("ZOLT Stream version v.4.000 incompatible with video library"));
    EXPECT_EQ(Stream.streamId, kStreamId);  // still followed (and counted)
    ResetStack();
    Feed(Settings(1, 1000));
    EXPECT_TRUE(StreamAccepted);
}

TEST_F(RecvStackTest, FilePlaybackRaisesTheBufferSize)
{
    // Must be set before the settings are fed, since the buffer size is settled while they are
    // handled.
    TransportType = kTransportFile;
    SettingsOptions o;
    o.bufferKB = 100;
    Feed(Settings(1, 1000, o));
    PosixLock lock(RecvCS);
    EXPECT_EQ(Stream.netw.bufferBytes, 1000000u);
}

struct FecCase {
    const char* name;
    int type, distance, packets, shuffle;
    // Expected FEC_Packets, FEC_Block and FEC_BUFF, after unusable input has been corrected.
    int wantPackets, block, buff;
    const char* log;
};

void PrintTo(const FecCase& c, std::ostream* os) { *os << c.name; }

class FecSettings : public RecvStackTest, public testing::WithParamInterface<FecCase> {};

TEST_P(FecSettings, LayoutAndWindow)
{
    const FecCase& c = GetParam();
    nettest::LogMark log;
    EXPECT_EQ(ApplySettingsFEC(c.type, c.distance, c.packets, c.shuffle), c.buff > 1);
    // Held to the end of the test, so the repeated ApplySettingsFEC call runs under RecvCS while
    // the first one ran without it.
    PosixLock lock(RecvCS);
    EXPECT_EQ(FEC_P_Enable, c.type);
    EXPECT_EQ(FEC_Packets, c.wantPackets);
    EXPECT_EQ(FEC_Block, c.block);
    EXPECT_EQ(FEC_BUFF, c.buff);
    if (c.log) {
        EXPECT_TRUE(log.Has(c.log)) << log.Since();
    }
    // the same layout again changes nothing
    EXPECT_FALSE(ApplySettingsFEC(c.type, c.distance, c.packets, c.shuffle));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FecSettings,
    testing::Values(FecCase{"Xor", 1, 10, 1, 2, 1, 11, 24, "INFO:FEC_P_Enable has changed 0 -> 1"},
                    FecCase{"Erasure", 2, 20, 4, 3, 4, 24, 76, "INFO:FEC_Distance has changed 49 -> 20"},
                    FecCase{"XorWithThreePackets", 1, 10, 3, 1, 1, 11, 13, "FEC XOR !=1, ==3"},
                    FecCase{"ErasureWithOnePacket", 2, 10, 1, 1, 2, 12, 14, "FEC ERASURE < 2, ==1"},
                    FecCase{"NoShuffle", 1, 10, 1, 0, 1, 11, 13, "FEC SHUFFLE == 0"}),
    [](const testing::TestParamInfo<FecCase>& i) { return i.param.name; });

}  // namespace
