// The decoder plays a stream end to end: the real orvel-decoder on the null outputs, fed over
// loopback by the test sender with ZOLT3 frames made by the test writer and PCM audio. Each case
// runs for real time (about 40 s), so ctest runs them beside the other tests.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LossRelay.h"
#include "LoopbackPort.h"
#include "StreamSender.h"
#include "WriterFrames.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"

namespace {

using testutil::Counts;
using testutil::DecoderProcess;
using testutil::LastCounts;

// Real-time playback needs decoding at the stream's rate, which a sanitizer build does not reach
// (it runs many times slower); there the file playback and keyboard tests take the decoder threads
// through the same code.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#define NEED_REAL_TIME() GTEST_SKIP() << "real-time playback needs an optimised build"
#else
constexpr bool kSanitized = false;
#define NEED_REAL_TIME()
#endif

struct PlayCase {
    const char* name;
    int rate;  // frames per second x 1000
    bool interlaced;
    int slices;
    // Off where a case counts every frame through: the regulator's trim of the start-up latency
    // takes frames out that those counts do not explain (the latency cases below turn it on).
    bool latencyControl = false;
    double senderClock = 1;  // the sender's clock against the decoder's
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

// The stream's format in 1920x1080 and a standby delay of 2 s.
std::string Profile(const PlayCase& c)
{
    return testutil::StreamProfile(1920, 1080, c.rate, c.interlaced,
                                   std::string("StandbyDelayTimeSec=\"2\" EnableLatencyControl=\"") +
                                       (c.latencyControl ? "1" : "0") + "\"");
}

// Where a stream left off: a sender that pauses and goes on continues its numbers and stamps.
struct StreamPosition {
    uint16_t seq = 0;
    uint32_t stamp = 1000;
};

// Sends writer-made frames in real time for the given seconds (to a file at once with a File
// transport set by adjust); the count sent.
long Send(const PlayCase& c, int port, double seconds, int cryptMode = 0, const char* pass = "",
          StreamPosition* position = nullptr, void (*adjust)(streamsender::SenderOptions&) = nullptr)
{
    streamsender::SenderOptions o;
    o.port = uint16_t(port);
    if (position) {
        o.firstSeq = position->seq;
        o.firstStamp = position->stamp;
    }
    o.format.rate = c.rate;
    o.format.interlaced = c.interlaced;
    o.slices = c.slices;
    o.pcmTone = true;
    o.cryptMode = cryptMode;
    o.passPhrase = pass;
    streamsender::CWriterFrames frames;
    std::string why;
    // flat pictures: the codec's own speed is not what this measures
    if (!frames.Init(1920, 1080, c.slices, 1, -1, 4, o.packetSize, &why)) {
        ADD_FAILURE() << why;
        return 0;
    }
    const uint64_t kbps = uint64_t(frames.FrameBytes(0)) * 8 * uint64_t(c.rate) / 1000 / 1000;
    o.buffer.bitrate = uint16_t(kbps);
    o.rateKbps = 0;  // paced frame by frame below
    if (adjust)
        adjust(o);
    const bool realTime = o.transport != streamsender::Transport::File;
    streamsender::CStreamSender sender(o);
    if (!sender.Open()) {
        ADD_FAILURE() << "sender did not open";
        return 0;
    }
    const long n = long(seconds * c.rate / 1000);
    const auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < n; ++f) {
        if (realTime)
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(int64_t(double(f) * 1e9 / c.rate / c.senderClock)));
        sender.SendFrame(&frames.Frame(uint64_t(f)));
    }
    sender.Close();
    if (position) {
        position->seq = sender.NextSeq();
        position->stamp = sender.FrameStamp(uint64_t(n));
    }
    return n;
}

// At least share of the frames sent were decoded, and at least 99 % shown; beyond that each frame
// not shown is matched by a logged drop or a logged repeat of the frame before (the output's clock
// woken late on a loaded machine). Every drop and repeat is logged.
void ExpectFramesAccounted(const std::string& out, long sent, double share)
{
    const Counts n = LastCounts(out);
    ASSERT_TRUE(n.found) << out;
    EXPECT_GE(n.decoded, long(sent * share)) << "sent " << sent << "\n" << out;
    const int dropLines = DecoderProcess::Count(out, "Skip frame due") + DecoderProcess::Count(out, "Drop frame received");
    const int repeatLines = DecoderProcess::Count(out, "Drv got REPEAT") + DecoderProcess::Count(out, "Repeat LastFrame");
    EXPECT_LE(n.dropped, dropLines) << out;
    EXPECT_LE(n.repeated, repeatLines) << out;
    EXPECT_LE(sent - n.shown, std::max(long(sent * 0.01), long(dropLines + repeatLines))) << "sent " << sent << "\n"
                                                                                         << out;
    EXPECT_LE(n.shown, sent);
    EXPECT_EQ(n.refused, 0);
}

class Playback : public ::testing::TestWithParam<PlayCase> {};

// 30 s of stream: the status lines run every second and show the frames decoded and shown (at
// least 99 % of those sent, none repeated without a logged reason); the rebuffer completes and the
// receive buffer never overflows. When the sender stops, the standby banner follows within the
// standby delay and the decoder keeps running; a new stream plays without a restart.
TEST_P(Playback, PlaysStopsAndResumes)
{
    NEED_REAL_TIME();
    const PlayCase& c = GetParam();
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)}, {}, {{"decoder.xml", Profile(c)}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    StreamPosition position;
    const long sent = Send(c, port, 30, 0, "", &position);
    const auto stopped = std::chrono::steady_clock::now();
    const int bannersBefore = DecoderProcess::Count(p.Out(), "Set Banner #2");
    ASSERT_TRUE(p.WaitForCount("Set Banner #2", bannersBefore + 1, 8000)) << p.Out();
    // the stream was buffered for about a second: the banner comes within that and the 2 s delay
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(6000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string out = p.Out();
    const Counts n = LastCounts(out);
    ASSERT_TRUE(n.found) << out;
    ExpectFramesAccounted(out, sent, 0.99);
    EXPECT_NE(out.find("REBUFFER DONE"), std::string::npos);
    EXPECT_EQ(out.find("Stack overflow"), std::string::npos);
    EXPECT_GE(DecoderProcess::Count(out, "OBSERVER: CLOCK:"), 30);
    EXPECT_FALSE(p.Exited());

    // the stream comes back: it plays in the same process, without a pipeline restart
    Send(c, port, 4, 0, "", &position);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::string again = p.Out();
    EXPECT_GT(LastCounts(again).shown, n.shown) << again;
    EXPECT_EQ(again.find("STARTING AGAIN"), std::string::npos);
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(15000), 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, Playback,
                         ::testing::Values(PlayCase{"i25_2slices", 25000, true, 2},
                                           PlayCase{"p5994_4slices", 59940, false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// An encrypted stream plays with the right key; with a wrong one the decoder shows "Invalid
// Decryption Key" and keeps running.
TEST(PlaybackCrypt, RightKeyPlaysWrongKeyIsReported)
{
    NEED_REAL_TIME();
    const PlayCase c{"p25", 25000, false, 2};
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)}, {}, {{"decoder.xml", Profile(c)}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    const long sent = Send(c, port, 4, 1, "HarborKitePlanet");  // the decoder's default pass phrase
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));  // what was buffered has played
    const Counts right = LastCounts(p.Out());
    EXPECT_GE(right.shown, sent * 9 / 10) << p.Out();
    EXPECT_EQ(p.Out().find("Invalid Decryption Key"), std::string::npos);

    Send(c, port, 6, 1, "not the key");
    ASSERT_TRUE(p.WaitFor("Invalid Decryption Key", 8000)) << p.Out();
    EXPECT_FALSE(p.Exited());
    EXPECT_LE(LastCounts(p.Out()).shown, right.shown + 1);  // at most the right stream's last frame
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(15000), 0);
}

// The profile with a given output driver; the stream's format as in Profile.
std::string ProfileWithDriver(const PlayCase& c, const char* driver)
{
    std::string xml = Profile(c);
    xml.insert(xml.find("StandbyDelayTimeSec"), std::string("OutputDriver=\"") + driver + "\" ");
    return xml;
}

// "q" and Return on the decoder's terminal end it in order with status 0, well within the close
// watchdog; the output driver named in the settings is chosen as the set-up logs it.
TEST(DecoderKeyboard, QOnATerminalExitsInOrderWithEachDriverSetting)
{
    struct Case {
        const char* driver;
        std::vector<std::string> logged;
        std::vector<std::string> notLogged;
    };
    const Case cases[] = {
        {"fake", {"Use Fake Video"}, {"BlackMagic selected", "NO Video OutputDriver found"}},
        {"FAKE", {"Use Fake Video"}, {"BlackMagic selected"}},
        {"xyz",
         {"No access to specified OutputDriver \"xyz\" , switch to AUTO", "BlackMagic selected",
          "NO Video OutputDriver found", "Use Fake Video"},
         {}},
        {"", {"AWS CDI selected", "BlackMagic selected", "Linux code, check DRM", "NO Video OutputDriver found"}, {}},
    };
    const PlayCase c{"p25", 25000, false, 2};
    for (const Case& k : cases) {
        const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
        DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)}, {},
                         {{"decoder.xml", ProfileWithDriver(c, k.driver)}}, true);
        ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
        const std::string started = p.Out();
        for (const std::string& text : k.logged)
            EXPECT_NE(started.find(text), std::string::npos) << k.driver << ": " << text << "\n" << started;
        for (const std::string& text : k.notLogged)
            EXPECT_EQ(started.find(text), std::string::npos) << k.driver << ": " << text;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto typed = std::chrono::steady_clock::now();
        ASSERT_TRUE(p.Type("q\n"));
        EXPECT_EQ(p.Wait(15000), 0) << p.Out();
        EXPECT_LT(std::chrono::steady_clock::now() - typed, std::chrono::seconds(10));
        const std::string out = p.Out();
        EXPECT_NE(out.find("Application EXIT called, reason: User requested exit"), std::string::npos) << out;
        EXPECT_NE(out.find("Close: Closing Decoder finished"), std::string::npos);
        EXPECT_EQ(out.find("WatchDog expired"), std::string::npos);
    }
}

// A recorded stream file plays through the decoder threads and ends the decoder with "END OF FILE"
// and status 0.
TEST(FilePlayback, PlaysAndEndsAtEndOfFile)
{
    const PlayCase c{"p25", 25000, false, 2};
    testutil::TempDir dir;
    static std::string path;
    path = dir.file("clip.zolt3");
    const long sent = Send(c, 0, 4, 0, "", nullptr, [](streamsender::SenderOptions& o) {
        o.transport = streamsender::Transport::File;
        o.file = path;
    });
    ASSERT_EQ(sent, 100);
    DecoderProcess p({"-xml", "decoder.xml", "-file", path}, {}, {{"decoder.xml", Profile(c)}});
    ASSERT_EQ(p.Wait(30000), 0) << p.Out();
    const std::string out = p.Out();
    EXPECT_NE(out.find("END OF FILE, exit FilePlayThread"), std::string::npos) << out;
    EXPECT_NE(out.find("Application EXIT called, reason: END OF FILE"), std::string::npos) << out;
    // the last status line is up to a second older than the end
    EXPECT_GE(LastCounts(out).decoded, kSanitized ? 30 : 70) << out;
    EXPECT_EQ(LastCounts(out).refused, 0);
    EXPECT_EQ(out.find("Stack overflow"), std::string::npos);
}

// The receive side repairs what a lossy path loses: XOR FEC over a relay that loses single
// packets; the statistics line counts the packets restored and the frames play.
TEST(PlaybackFec, LossIsRepairedAndCounted)
{
    NEED_REAL_TIME();
    const PlayCase c{"p25", 25000, false, 2};
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)}, {}, {{"decoder.xml", Profile(c)}});
    ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
    lossrelay::RelayOptions r;
    r.targetPort = uint16_t(port);
    r.seed = 7;
    r.lossRate = 0.01;
    r.protectFirst = 50;
    r.groupSize = 10;  // at most one packet of each FEC row: what XOR can repair
    r.maxLossPerGroup = 1;
    lossrelay::CLossRelay relay(r);
    std::string why;
    ASSERT_TRUE(relay.Start(&why)) << why;
    const long sent = Send(c, relay.Port(), 8, 0, "", nullptr, [](streamsender::SenderOptions& o) {
        o.fecType = 1;
        o.fecDistance = 10;
        o.fecPackets = 1;
        o.fecShuffle = 1;
    });
    relay.WaitQuiet(500, 3000);
    relay.Stop();
    ASSERT_GT(relay.Stats().lost, 5u);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const std::string out = p.Out();
    // the restored count of the last statistics line
    unsigned restored = 0;
    for (size_t at = out.find("[L="); at != std::string::npos; at = out.find("[L=", at + 1)) {
        unsigned l = 0, r = 0;
        if (sscanf(out.c_str() + at, "[L=%u R=%u]", &l, &r) == 2)
            restored = std::max(restored, r);
    }
    EXPECT_GT(restored, 0u) << out;
    ExpectFramesAccounted(out, sent, 0.97);
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(15000), 0);
}

// The latency regulator over loopback: a sender whose clock runs 0.1 % fast or slow against the
// decoder's, through a relay that loses packets (FEC repairs them), at VBR 100 and 1000 ms. Within
// the 22 s of real time the regulator sets its windows up, trims the start-up latency, settles and
// evaluates a statistics period; the latency it measures in each period stays inside its critical
// borders (generous: this machine may be loaded), and every correction is logged. The five-minute
// drift is the virtual-clock loop test of the regulator (test_latency_regulator).
TEST(LatencyLoopback, StaysInsideItsWindow)
{
    NEED_REAL_TIME();
    struct Row {
        const char* name;
        uint16_t bufferTime;  // 10 ms units: the stream's VBR time
        double senderClock;
    } rows[] = {
        {"VBR 100, sender 0.1 % fast", 10, 1.001},
        {"VBR 1000, sender 0.1 % slow", 100, 0.999},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlayCase c{"p25", 25000, false, 2};
        c.latencyControl = true;
        c.senderClock = row.senderClock;
        const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
        DecoderProcess p({"-xml", "decoder.xml", "-p", std::to_string(port)}, {}, {{"decoder.xml", Profile(c)}});
        ASSERT_TRUE(p.WaitFor("DecoderThread started!", 20000)) << p.Out();
        lossrelay::RelayOptions r;
        r.targetPort = uint16_t(port);
        r.seed = 11;
        r.lossRate = 0.005;
        r.protectFirst = 50;
        r.groupSize = 10;
        r.maxLossPerGroup = 1;
        lossrelay::CLossRelay relay(r);
        std::string why;
        ASSERT_TRUE(relay.Start(&why)) << why;
        static uint16_t bufferTime;
        bufferTime = row.bufferTime;
        Send(c, relay.Port(), 22, 0, "", nullptr, [](streamsender::SenderOptions& o) {
            o.buffer.bufferTime = bufferTime;
            o.fecType = 1;
            o.fecDistance = 10;
            o.fecPackets = 1;
            o.fecShuffle = 1;
        });
        relay.Stop();
        const std::string out = p.Out();
        p.Signal(SIGINT);
        EXPECT_EQ(p.Wait(15000), 0);

        // the windows as set up, and every period's statistics line
        int lowStart = 0, lowEnd = 0, bigStart = 0, bigEnd = 0;
        const size_t low = out.find("LowLat Win "), big = out.find("BigLat Win ");
        ASSERT_NE(low, std::string::npos) << out;
        ASSERT_NE(big, std::string::npos) << out;
        sscanf(out.c_str() + low, "LowLat Win %d..%d", &lowStart, &lowEnd);
        sscanf(out.c_str() + big, "BigLat Win %d..%d", &bigStart, &bigEnd);
        EXPECT_EQ(lowEnd - lowStart, row.bufferTime == 10 ? 120 : 1040);
        int periods = 0;
        int32_t lowest = INT32_MAX, highest = INT32_MIN;
        for (size_t at = out.find("Data S:"); at != std::string::npos; at = out.find("Data S:", at + 1)) {
            int sMin, sMax;
            if (sscanf(out.c_str() + at, "Data S:%d..%d", &sMin, &sMax) != 2)
                continue;
            ++periods;
            lowest = std::min(lowest, sMin);
            highest = std::max(highest, sMax);
        }
        const int stalls = DecoderProcess::Count(out, "Network Stalled");
        printf("%s: latency %d..%d ms in %d periods, windows %d..%d / %d..%d, %d stalls, %d corrections logged\n",
               row.name, lowest, highest, periods, lowStart, lowEnd, bigStart, bigEnd, stalls,
               DecoderProcess::Count(out, "Rewind at"));
        // A loaded machine starves the sender now and then: each stall over the limit (100 or
        // 200 ms) starts the regulation afresh, and a 10 s period may not complete in 22 s.
        if (periods == 0) {
            EXPECT_GT(stalls, 0) << out;
        } else {
            // inside the critical check's borders: -(2 periods + big start) .. big end + 3 periods
            const int period = 40;
            EXPECT_GE(lowest, -(2 * period + bigStart)) << out;
            EXPECT_LE(highest, bigEnd + 3 * period) << out;
        }
        // every shift the regulator made is a line of its own that gives the shift in ms or frames
        EXPECT_EQ(DecoderProcess::Count(out, "Rewind at +") + DecoderProcess::Count(out, "Rewind at -"),
                  DecoderProcess::Count(out, "Rewind at"));
    }
}

}  // namespace
