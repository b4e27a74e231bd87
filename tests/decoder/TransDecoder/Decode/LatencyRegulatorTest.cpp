#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/LogLimiter.h"
#include "decoder/TransDecoder/Decode/LatencyScript.h"

namespace {

std::string Describe(const std::vector<LatencyShim::Call>& calls)
{
    std::string s;
    for (const auto& c : calls) {
        char b[64];
        snprintf(b, sizeof b, "{%lld ms, %+.4f s} ", (long long)c.atMs, c.seconds);
        s += b;
    }
    return s.empty() ? "none" : s;
}

// How the stream's rate, VBR time, jitter flag, FEC and the output's prebuffer shape the windows.
TEST(LatencyWindows, SetUpFromStreamValues)
{
    struct Row {
        const char* name;
        int rate, outputRate;
        uint32_t vbr;
        bool jitterFlag, fec;
        double bufferDelay;
        bool lowLatency;
        uint32_t width;
        SLatency::Windows windows;  // low start, low end, big start, big end, critical high
        uint32_t settle, period;
        const char* notice;
    } rows[] = {
        {"29.97 VBR 1000", 29970, 0, 1000, false, false, 0, false, 1033, {0, 1033, 33, 1066, 1132}, 5000, 10000,
         "NorLat init orgVBR 1000 + 33 = 1033, BigLatWin shift at 0"},
        {"25 VBR 100: three periods", 25000, 0, 100, false, false, 0.04, true, 120, {40, 160, 80, 200, 280}, 4100,
         10000, "LowLat init orgVBR 100 + 32 = 132, 3fr -> 120ms"},
        {"29.97 VBR 100", 29970, 0, 100, false, false, 0, true, 101, {0, 101, 33, 134, 200}, 4100, 10000,
         "LowLat init orgVBR 100 + 26 = 126, 3fr -> 101ms"},
        {"RLMX jitter flag: a whole period", 25000, 0, 100, true, false, 0.04, true, 120, {40, 160, 120, 240, 320},
         4100, 10000, "LowLat shifts BigLatWin at 40 due RLMX"},
        {"FEC: half a period", 25000, 0, 100, false, true, 0.04, true, 120, {40, 160, 100, 220, 300}, 4100, 10000,
         "LowLat shifts BigLatWin at 20 due FEC"},
        {"short VBR with jitter flag", 50000, 0, 20, true, false, 0, true, 20, {0, 20, 40, 60, 100}, 4020, 10000,
         "LowLat shifts BigLatWin at 20 due RLMX"},
        {"VBR 200 is still low latency, long VBR: half a period", 25000, 0, 200, false, false, 0, true, 200,
         {0, 200, 60, 260, 340}, 4200, 10000, "LowLat shifts BigLatWin at 20 due"},
        {"above 30 fps no half-period shift", 60000, 0, 200, false, false, 0, true, 200, {0, 200, 17, 217, 251},
         4200, 10000, "LowLat init orgVBR 200 + 13 = 213, 12fr -> 200ms"},
        {"VBR 201 is normal", 25000, 0, 201, false, false, 0, false, 241, {0, 241, 40, 281, 361}, 4201, 10000,
         "NorLat init orgVBR 201 + 40 = 241, BigLatWin shift at 0"},
        {"VBR 2000: longer settle and period", 25000, 0, 2000, true, false, 0.08, false, 2040,
         {80, 2120, 160, 2200, 2280}, 6000, 20000, "NorLat init orgVBR 2000 + 40 = 2040, BigLatWin shift at 40"},
        {"output slower: the output's period is not the short one", 50000, 25000, 100, false, false, 0, true, 100,
         {0, 100, 20, 120, 160}, 4100, 10000, "LowLat init orgVBR 100 + 16 = 116, 5fr -> 100ms"},
        {"output faster: its period is the short one", 25000, 50000, 100, false, false, 0, true, 120,
         {0, 120, 20, 140, 220}, 4100, 10000, "LowLat init orgVBR 100 + 32 = 132, 3fr -> 120ms"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LatencyShim shim;
        LatencyScript s;
        s.rate = r.rate;
        s.outputRate = r.outputRate;
        s.vbrMs = r.vbr;
        s.jitterFlag = r.jitterFlag;
        s.fec = r.fec;
        s.bufferDelay = r.bufferDelay;
        s.seconds = 0.1;
        s.latency = [&](double) { return r.windows.lowStart + 10.0; };
        LatencyRun run = RunLatencyScript(s, &shim);
        EXPECT_EQ(Latency.LowLatencyMode(), r.lowLatency);
        EXPECT_EQ(Latency.WindowWidth(), r.width);
        ASSERT_FALSE(run.windows.empty());
        EXPECT_EQ(run.windows[0].atMs, 0);
        const SLatency::Windows w = Latency.CurrentWindows();
        EXPECT_EQ(w.lowStart, r.windows.lowStart);
        EXPECT_EQ(w.lowEnd, r.windows.lowEnd);
        EXPECT_EQ(w.bigStart, r.windows.bigStart);
        EXPECT_EQ(w.bigEnd, r.windows.bigEnd);
        EXPECT_EQ(w.criticalHigh, r.windows.criticalHigh);
        EXPECT_EQ(Latency.SettleTime(), r.settle);
        EXPECT_EQ(Latency.StatisticsPeriod(), r.period);
        EXPECT_NE(run.log.find(r.notice), std::string::npos) << run.log;
        EXPECT_TRUE(run.rewinds.empty()) << Describe(run.rewinds);
        Latency.Reset();
        Latency.SetPorts(nullptr, nullptr, nullptr);
    }
}

// A stream whose rate is unknown sets up no windows and corrects nothing; it says so once.
TEST(LatencyWindows, UnknownRateIsNotRegulated)
{
    LatencyShim shim;
    LatencyScript s;
    s.rate = 25000;
    s.seconds = 2;
    s.latency = [](double) { return 900.0; };  // would be far too big
    s.events.push_back({0, [](LatencyShim& sh) { sh.stream.rate = 0; }});
    LatencyRun run = RunLatencyScript(s, &shim);
    EXPECT_FALSE(Latency.WindowsSet());
    EXPECT_TRUE(run.rewinds.empty()) << Describe(run.rewinds);
    size_t first = run.log.find("latency is not regulated");
    ASSERT_NE(first, std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("latency is not regulated", first + 1), std::string::npos);
    Latency.Reset();
    Latency.SetPorts(nullptr, nullptr, nullptr);
}

// Timelines at 25 fps, VBR 100 (windows low 40..160, big 80..200, critical 280, settled 4100 ms
// after the first frame, statistics every 10000 ms): what the regulator asks of the output.
TEST(LatencyTimeline, CorrectionsAsScripted)
{
    auto step = [](double at, double before, double after) {
        return [=](double t) { return t < at ? before : after; };
    };
    struct Row {
        const char* name;
        LatencyScript script;
        std::vector<LatencyShim::Call> expected;
        const char* line;  // a line the correction logs
        bool refused = false;
    };
    std::vector<Row> rows;
    {
        Row r{"inside the window: nothing", {}, {}, "Win 40/80..160/200 Play 149..150 Und(v0/a0/5) Brd(l0/b0/m28)"};
        r.script.seconds = 30;
        rows.push_back(r);
    }
    {
        // the first evaluation after settling (period from 4120 ms) sees the latency above the
        // big window: delay min(150-80, 240-200) = 40 ms plus one period
        Row r{"grows too big", {}, {{14160, 0.08}}, "SHORT BUF control, too BIG latency, Delay=40 Rewind at -80ms"};
        r.script.latency = step(6, 150, 240);
        r.script.seconds = 30;
        rows.push_back(r);
    }
    {
        // delay max(20-40, 150-160) = -10 ms less one period
        Row r{"runs too low", {}, {{14160, -0.05}}, "SHORT BUF control, too LOW latency, Rewind at +50ms"};
        r.script.latency = step(6, 150, 20);
        r.script.seconds = 30;
        rows.push_back(r);
    }
    {
        // before settling the quick check takes the latency back to the big window's end
        Row r{"far too big at the start", {}, {{0, 0.4}}, "QUICK checker: too BIG lateny"};
        r.script.latency = [](double) { return 600.0; };
        r.script.seconds = 12;
        rows.push_back(r);
    }
    {
        Row r{"far too low at the start", {}, {{0, -0.34}}, "QUICK checker: too LOW latency"};
        r.script.latency = [](double) { return -300.0; };
        r.script.seconds = 12;
        rows.push_back(r);
    }
    {
        // settled: above the critical border (280) the critical check corrects at once, to the
        // big window's end; the next evaluation then trims one period more
        Row r{"critical after settling", {}, {{8000, 0.2}, {18080, 0.04}}, "CRIT Latency control Rewind at -200ms"};
        r.script.latency = step(8, 150, 400);
        r.script.seconds = 20;
        rows.push_back(r);
    }
    {
        // 13 late frames with little buffered (network latency 40 ms) exceed int(250 x 0.05) = 12
        Row r{"quick delete of late frames", {}, {{6480, -0.04}}, "QUICK DEL LC Rewind at +1fr DelCndCnt(13)>max(12)"};
        r.script.networkLatencyMs = 40;
        r.script.frameLead = [](double t) { return t >= 6 && t < 6.6 ? -60.0 : 40.0; };
        r.script.seconds = 20;
        rows.push_back(r);
    }
    {
        // late frames with enough buffered do not count towards the quick delete
        Row r{"late frames with a full buffer", {}, {}, "Und(v15/"};
        r.script.networkLatencyMs = 100;
        r.script.frameLead = [](double t) { return t >= 6 && t < 6.6 ? -60.0 : 40.0; };
        r.script.seconds = 20;
        rows.push_back(r);
    }
    {
        // Stamps wrap past 2^32 ms (an encoder running for 49.7 days) ahead of the output's clock:
        // the latency is read modulo 32 bits, as every stamp comparison, and stays 150/240 ms.
        Row r{"stamps wrap", {}, {{14160, 0.08}}, "SHORT BUF control, too BIG latency, Delay=40 Rewind at -80ms"};
        r.script.firstStamp = 4294967296u - 10000;
        r.script.latency = step(6, 150, 240);
        r.script.seconds = 20;
        rows.push_back(r);
    }
    {
        Row r{"the output refuses the shift", {}, {{14160, 0.08}}, "SHORT BUF control, clear to BIG border, Delay=40", true};
        r.script.latency = step(6, 150, 240);
        r.script.events.push_back({0, [](LatencyShim& sh) { sh.refuseRewind = true; }});
        r.script.seconds = 15;
        rows.push_back(r);
    }
    {
        Row r{"control off: published, never corrected", {}, {}, "BigLat Win 80..200"};
        r.script.latency = step(6, 150, 600);
        r.script.control = false;
        r.script.seconds = 30;
        rows.push_back(r);
    }
    {
        // Data latency dipping below zero inside a period must not read as a huge value: the
        // evaluation sees the dip as too low (delay max(-50-40, 150-160) = -10 ms), never as too big.
        Row r{"a dip below zero", {}, {{14160, -0.05}}, "SHORT BUF control, too LOW latency"};
        r.script.latency = [](double t) { return t >= 6 && t < 6.2 ? -50.0 : 150.0; };
        r.script.seconds = 20;
        rows.push_back(r);
    }
    {
        // An audio underrun in the first period blocks only that period's too-big correction.
        Row r{"underrun blocks one period only", {}, {{24200, 0.08}}, "Und(v0/a480/5)"};
        r.script.latency = step(5, 150, 240);
        r.script.events.push_back({10, [](LatencyShim& sh) { sh.audio.underrunFrames = 480; }});
        r.script.seconds = 30;
        rows.push_back(r);
    }
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        LatencyRun run = RunLatencyScript(r.script);
        ASSERT_EQ(run.rewinds.size(), r.expected.size()) << Describe(run.rewinds) << "\n" << run.log;
        for (size_t i = 0; i < r.expected.size(); ++i) {
            EXPECT_EQ(run.rewinds[i].atMs, r.expected[i].atMs) << Describe(run.rewinds);
            EXPECT_NEAR(run.rewinds[i].seconds, r.expected[i].seconds, 1e-9) << Describe(run.rewinds);
        }
        // every shift the output made is followed by the audio's PlaySync
        EXPECT_EQ(run.playSyncs, r.refused ? 0 : int(r.expected.size()));
        EXPECT_NE(run.log.find(r.line), std::string::npos) << run.log;
        // the windows are set up once and stay (no stall, no window increase in these rows)
        EXPECT_EQ(run.windows.size(), 1u);
    }
}

// The big window grows by half a period when delay had to be added back within 40 s of a big
// correction, at most twice.
TEST(LatencyTimeline, BigWindowIncreaseAfterBigThenQuickDelete)
{
    LatencyScript s;
    s.latency = [](double t) { return t < 5 ? 150.0 : 240.0; };
    s.networkLatencyMs = 40;
    s.frameLead = [](double t) { return t >= 16 && t < 16.6 ? -60.0 : 40.0; };
    s.seconds = 28;
    LatencyRun run = RunLatencyScript(s);
    ASSERT_EQ(run.rewinds.size(), 2u) << Describe(run.rewinds) << run.log;
    EXPECT_EQ(run.rewinds[0].atMs, 14160);
    EXPECT_NEAR(run.rewinds[0].seconds, 0.08, 1e-9);
    EXPECT_EQ(run.rewinds[1].atMs, 16480);
    EXPECT_NEAR(run.rewinds[1].seconds, -0.04, 1e-9);
    ASSERT_EQ(run.windows.size(), 2u);
    EXPECT_EQ(run.windows[1].atMs, 16480);
    EXPECT_EQ(run.windows[1].windows.bigStart, 100);
    EXPECT_EQ(run.windows[1].windows.bigEnd, 220);
    EXPECT_EQ(run.windows[1].windows.lowEnd, 160);
    EXPECT_NE(run.log.find("Increase BigWin to 100..220 due was BIG LT 2320ms ago and DataHi 160 >= LowMax 156) "
                           "DelMod 1 of 2"),
              std::string::npos)
        << run.log;
}

// Gaps in the live packets: frozen above one period, stalled above clamp(VBR, 50, 200); after a
// stall the regulation waits 500 ms past the first frame newer than the stall, then sets its
// windows up afresh.
TEST(LatencyTimeline, StallAndResume)
{
    struct Row {
        const char* name;
        uint32_t vbr;
        double latency;  // ms, inside the windows
        double gapMs;
        int64_t stallAt;  // -1: no stall
        unsigned unstallMs;
        int64_t resumeAt;
    } rows[] = {
        // 300 ms gap at 20 s: 240 > 200 at 20240; packets again at 20320; the first frame newer
        // than the stall (the newest stamp at 20 s, 500 ms ahead) is decoded at 20520, so
        // regulation resumes at 21040
        {"VBR 1000, 300 ms gap", 1000, 500, 300, 20240, 320, 21040},
        {"VBR 1000, 150 ms gap only freezes", 1000, 500, 150, -1, 0, -1},
        {"VBR 100 stalls above 100 ms", 100, 100, 150, 20120, 160, 20680},
        {"VBR 20 still waits 50 ms", 20, 60, 120, 20080, 120, 20640},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LatencyScript s;
        s.vbrMs = r.vbr;
        s.latency = [&](double) { return r.latency; };
        s.gaps.push_back({20, 20 + r.gapMs / 1000});
        s.seconds = 23;
        s.bufferDelay = 0;
        LogLimitRestart();
        LatencyRun run = RunLatencyScript(s);
        EXPECT_TRUE(run.rewinds.empty()) << Describe(run.rewinds);
        EXPECT_NE(run.log.find("Net Freezed"), std::string::npos);
        EXPECT_NE(run.log.find("Net UnFreezed"), std::string::npos);
        if (r.stallAt < 0) {
            EXPECT_TRUE(run.stalls.empty());
            EXPECT_EQ(run.log.find("Network Stalled"), std::string::npos);
            EXPECT_EQ(run.windows.size(), 1u);
            continue;
        }
        ASSERT_EQ(run.stalls.size(), 2u);
        EXPECT_EQ(run.stalls[0].atMs, r.stallAt);
        EXPECT_EQ(run.stalls[1].atMs, r.resumeAt);
        // windows cleared at the stall, set up again on resuming
        ASSERT_EQ(run.windows.size(), 3u);
        EXPECT_EQ(run.windows[1].atMs, r.stallAt);
        EXPECT_EQ(run.windows[1].windows.bigEnd, 0);
        EXPECT_EQ(run.windows[2].atMs, r.resumeAt);
        EXPECT_EQ(run.windows[2].windows, run.windows[0].windows);
        const std::string unstall = "Network UnStall after " + std::to_string(r.unstallMs) + "ms";
        for (const std::string& line :
             {std::string("Network Stalled"), unstall, std::string("Continue regulation after 500ms pause for stabilization")})
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
    }
}

// Under a TZW sync server the regulator recommends instead of correcting and applies the server's
// delay requests as whole-period shifts of the output.
TEST(LatencyTimeline, TzwMode)
{
    struct Row {
        const char* name;
        std::function<double(double)> latency;
        uint32_t requestAt5s;  // ms of requested extra delay, 0 none
        std::vector<LatencyShim::Call> expected;
        int32_t recommended;
        const char* line;
    } rows[] = {
        // the delay added reads as too big at the next evaluation: min(250-80, 250-200) + 40
        {"100 ms more delay requested", [](double) { return 150.0; }, 100, {{5000, -0.1}}, -90,
         "TzwSync request INCREACE Latency at +100ms [Lat 150]"},
        {"too big: recommended only", [](double t) { return t < 6 ? 150.0 : 240.0; }, 0, {}, -80,
         "SHORT BUF control, too BIG latency, Delay=40 Recommended Rewind at -80ms"},
        {"too low: recommended only", [](double t) { return t < 6 ? 150.0 : 20.0; }, 0, {}, 50,
         "SHORT BUF control, too LOW latency, Recommended Rewind at +50ms"},
        {"a request beyond the critical border is refused", [](double) { return 150.0; }, 0xFFFFFF00u, {}, 0,
         "TzwSync request of 4294967040 ms beyond the critical border 1280 ms, ignored"},
        {"critical still corrects (border + 1000 ms)", [](double t) { return t < 8 ? 150.0 : 1400.0; }, 0,
         {{8000, 1.2}}, 0, "CRIT Latency control Rewind at -1200ms"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LatencyShim shim;
        LatencyScript s;
        s.tzw = true;
        s.latency = r.latency;
        s.seconds = 16;
        if (r.requestAt5s)
            s.events.push_back({5, [&](LatencyShim&) {
                                    PosixLock lock(TzwSync.mx);
                                    TzwSync.extraDelayMs = r.requestAt5s;
                                }});
        LatencyRun run = RunLatencyScript(s, &shim);
        ASSERT_EQ(run.rewinds.size(), r.expected.size()) << Describe(run.rewinds) << run.log;
        for (size_t i = 0; i < r.expected.size(); ++i) {
            EXPECT_EQ(run.rewinds[i].atMs, r.expected[i].atMs);
            EXPECT_NEAR(run.rewinds[i].seconds, r.expected[i].seconds, 1e-9);
        }
        EXPECT_EQ(Latency.recommended, r.recommended);
        {
            PosixLock lock(TzwSync.mx);
            EXPECT_EQ(TzwSync.recommendedMs, uint32_t(r.recommended));
            EXPECT_EQ(TzwSync.extraDelayMs, 0u);  // a request is consumed once
        }
        EXPECT_NE(run.log.find(r.line), std::string::npos) << run.log;
        Latency.Reset();
        Latency.SetPorts(nullptr, nullptr, nullptr);
    }
}

// What the TZW replies carry, with control on or off, and what a hold or a rebuffering output does.
TEST(LatencyPublish, ValuesForSyncRepliesAndObserver)
{
    for (bool control : {true, false}) {
        SCOPED_TRACE(control ? "control on" : "control off");
        LatencyShim shim;
        LatencyScript s;
        s.control = control;
        s.latency = [](double) { return 150.0; };
        s.networkLatencyMs = 120;  // three frames more in play
        s.seconds = 6;
        RunLatencyScript(s, &shim);
        EXPECT_EQ(Latency.dataLatency, 150);
        EXPECT_EQ(Latency.playLatency, 150);
        EXPECT_EQ(Latency.headLatency, 170);
        EXPECT_EQ(Latency.reportedLatency, 170);  // max(total 140, head 170)
        EXPECT_EQ(Latency.framesInPlay, 3 + 3);
        EXPECT_EQ(Latency.bigWindowEnd, 200u);
        {
            PosixLock lock(TzwSync.mx);
            EXPECT_EQ(TzwSync.syncAllowed, 0);  // settled
            EXPECT_EQ(TzwSync.videoPlayMs, uint32_t(std::lround(shim.PlayMs())));
            EXPECT_EQ(TzwSync.audioPlayMs, TzwSync.videoPlayMs);
            EXPECT_EQ(TzwSync.framesInPlay, 6);
            EXPECT_EQ(TzwSync.playFrameCounter, 0x01020304u);
            EXPECT_EQ(TzwSync.playFrameWallMs, shim.EpochMs());
            EXPECT_EQ(TzwSync.streamRate, 25000u);
            EXPECT_EQ(TzwSync.outputRate, 25000u);
            EXPECT_EQ(TzwSync.playLatencyMs, 150u);
            EXPECT_EQ(TzwSync.reportedLatencyMs, 170u);
        }

        // a hold from the sync server resets the regulator and the published state
        {
            PosixLock lock(TzwSync.mx);
            TzwSync.hold = 1;
        }
        Latency.UpdateVideo(5, 0);
        EXPECT_FALSE(Latency.WindowsSet());
        {
            PosixLock lock(TzwSync.mx);
            EXPECT_EQ(TzwSync.hold, 0);
            EXPECT_EQ(TzwSync.reportedLatencyMs, 0u);
            EXPECT_EQ(TzwSync.syncAllowed, 1);
        }
        Latency.Reset();
        Latency.SetPorts(nullptr, nullptr, nullptr);
    }
}

// While settling, and while the receive stack rebuffers, the server may sync; the audio time is 0
// until the audio is in step.
TEST(LatencyPublish, SyncAllowedWhileSettlingOrRebuffering)
{
    LatencyShim shim;
    LatencyScript s;
    s.seconds = 2;  // settles at 4.1 s
    s.events.push_back({0, [](LatencyShim& sh) { sh.audio.inStep = false; }});
    RunLatencyScript(s, &shim);
    {
        PosixLock lock(TzwSync.mx);
        EXPECT_EQ(TzwSync.syncAllowed, 1);
        EXPECT_EQ(TzwSync.audioPlayMs, 0u);
    }
    EXPECT_EQ(Latency.audioPlayTime, 0);
    shim.driver = 10;  // settled
    shim.netRebuffering = true;
    Latency.UpdateVideo(5, unsigned(-1));
    {
        PosixLock lock(TzwSync.mx);
        EXPECT_EQ(TzwSync.syncAllowed, 1);
    }
    shim.netRebuffering = false;
    Latency.UpdateVideo(5, unsigned(-1));
    {
        PosixLock lock(TzwSync.mx);
        EXPECT_EQ(TzwSync.syncAllowed, 0);
    }
    // the output rebuffering resets everything
    shim.rebuffering = true;
    Latency.UpdateVideo(5, unsigned(-1));
    EXPECT_FALSE(Latency.WindowsSet());
    EXPECT_EQ(Latency.reportedLatency, 0);
    Latency.Reset();
    Latency.SetPorts(nullptr, nullptr, nullptr);
}

}  // namespace
