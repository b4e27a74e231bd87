// The decisions of the decoder threads as plain functions: the periods derived from a frame rate,
// the banner kind of a turn, whether a decoded frame is shown, the A/V checker's sound against its
// flash; the observer's keyboard; the LUT setters against the pipeline's lock; one set of HDR
// defaults.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Common/Profile.h"
#include "Convert/OutputConverter.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/AvChecker.h"
#include "TransDecoder/Decode/DecoderTurn.h"
#include "TransDecoder/Decode/Observer.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Output/DefaultHdr.h"
#include "TransDecoder/Output/FramePeriods.h"
#include "TransDecoder/Output/OutputLut.h"
#include "TransDecoder/Output/OutputFormat.h"
#include "decoder/Services/ServiceTestUtil.h"

namespace {

TEST(FramePeriods, EachFollowsItsOwnRounding)
{
    struct Case {
        int rate;
        int take, dropLimit, lateSkip, dropCap;
    } const cases[] = {
        {29970, 34, 7, 62, 30},  // 1000/30, (29970+999)/4000, 33 x 19/10
        {25000, 40, 6, 76, 25},
        {59940, 16, 15, 32, 60},
        {50000, 20, 12, 38, 50},
        {23976, 43, 6, 79, 24},
        {1000, 1000, 0, 1900, 1},
        // below one frame a second: the default rate, never a division by zero
        {999, 40, 6, 76, 25},
        {0, 40, 6, 76, 25},
        {-5, 40, 6, 76, 25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.take, TakeTimeoutMs(c.rate)) << c.rate;
        EXPECT_EQ(c.dropLimit, DropLimit(c.rate)) << c.rate;
        EXPECT_EQ(c.lateSkip, LateSkipMs(c.rate)) << c.rate;
        EXPECT_EQ(c.dropCap, DropCounterCap(c.rate)) << c.rate;
        EXPECT_GT(FramePeriodSeconds(c.rate, "test"), 0) << c.rate;
    }
}

TEST(DecoderTurn, BannerKindByState)
{
    struct Case {
        const char* name;
        BannerInputs in;
        int kind;
    };
    BannerInputs flowing;
    flowing.streamSelected = true;
    flowing.msSinceFrame = 40;
    auto with = [&](auto change) {
        BannerInputs b = flowing;
        change(b);
        return b;
    };
    const Case cases[] = {
        {"stream flowing", flowing, kBannerNone},
        {"ABN flag", with([](BannerInputs& b) { b.abn = true; }), kBannerAbn},
        {"ABN before audio only", with([](BannerInputs& b) { b.abn = b.audioOnly = true; }), kBannerAbn},
        {"audio only", with([](BannerInputs& b) { b.audioOnly = true; }), kBannerAudioOnly},
        {"no stream", with([](BannerInputs& b) { b.streamSelected = false; }), kBannerStandby},
        {"no stream, audio-only tag", with([](BannerInputs& b) { b.streamSelected = false, b.audioOnly = true; }),
         kBannerStandby},
        {"quiet past the delay", with([](BannerInputs& b) { b.msSinceFrame = 10001; }), kBannerStandby},
        {"quiet up to the delay", with([](BannerInputs& b) { b.msSinceFrame = 10000; }), kBannerNone},
        {"delay 0 still waits 300 ms", with([](BannerInputs& b) { b.standbyDelaySec = 0, b.msSinceFrame = 300; }),
         kBannerNone},
        {"delay 0 after 301 ms", with([](BannerInputs& b) { b.standbyDelaySec = 0, b.msSinceFrame = 301; }),
         kBannerStandby},
        {"freeze before a clean picture", with([](BannerInputs& b) { b.freezeClean = 1; }), kBannerStandby},
        {"freeze after a clean picture", with([](BannerInputs& b) { b.freezeClean = 1, b.cleanSeen = true; }),
         kBannerNone},
        {"no standby image: black", with([](BannerInputs& b) { b.streamSelected = false, b.enableStandByImage = 0; }),
         kBannerBlack},
        {"no standby image, ABN: black", with([](BannerInputs& b) { b.abn = true, b.enableStandByImage = 0; }),
         kBannerBlack},
        {"no standby image, flowing: none", with([](BannerInputs& b) { b.enableStandByImage = 0; }), kBannerNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, ChooseBannerKind(c.in)) << c.name;
}

TEST(DecoderTurn, FrameShownOrDropped)
{
    struct Case {
        const char* name;
        FrameInputs in;
        FrameVerdict verdict;
    };
    FrameInputs ready;  // 29.97: drop limit 7, late skip above 62 ms
    ready.rate = 29970;
    auto with = [&](auto change) {
        FrameInputs f = ready;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"ready", ready, kFrameReady},
        {"audio-only banner", with([](FrameInputs& f) { f.bannerKind = kBannerAudioOnly; }), kDropAudioOnly},
        {"not updated", with([](FrameInputs& f) { f.updated = false; }), kDropNotUpdated},
        {"freeze 1 before clean", with([](FrameInputs& f) { f.freezeClean = 1; }), kDropFreeze},
        {"freeze 1 dirty after clean", with([](FrameInputs& f) { f.freezeClean = 1, f.cleanSeen = f.dirty = true; }),
         kFrameReady},
        {"freeze 2 dirty after clean", with([](FrameInputs& f) { f.freezeClean = 2, f.cleanSeen = f.dirty = true; }),
         kDropFreeze},
        {"late, 63 ms", with([](FrameInputs& f) { f.late = true, f.networkLatencyMs = 63; }), kDropLate},
        {"late, 62 ms", with([](FrameInputs& f) { f.late = true, f.networkLatencyMs = 62; }), kFrameReady},
        {"late, 6 dropped", with([](FrameInputs& f) { f.late = true, f.networkLatencyMs = 99, f.dropCounter = 6; }),
         kDropLate},
        {"late, 7 dropped: shown", with([](FrameInputs& f) { f.late = true, f.networkLatencyMs = 99, f.dropCounter = 7; }),
         kFrameReady},
        {"not late, high latency", with([](FrameInputs& f) { f.networkLatencyMs = 999; }), kFrameReady},
        {"late at rate 0", with([](FrameInputs& f) { f.rate = 0, f.late = true, f.networkLatencyMs = 77; }), kDropLate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.verdict, JudgeFrame(c.in)) << c.name;
}

// The tone of each flash starts where the flash frame starts: the offset between picture and sound
// stays within 2 ms over a minute, at every common rate.
TEST(AvChecker, ToneStartsWithTheFlash)
{
    for (int rate : {23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000}) {
        const double fps = rate / 1000.0;
        int64_t pos = AvCheckerFirstAudio(rate);
        int flashes = 0;
        double worst = 0;
        for (int64_t n = 10; n < 10 + int64_t(60 * fps); ++n) {
            const AvCheckAudio a = AvCheckerAudio(n, rate, pos);
            ASSERT_EQ(a.count < 1000, a.behind) << rate << " frame " << n;
            ASSERT_GT(a.count, 0);
            if (a.flash) {
                ++flashes;
                ASSERT_GT(a.toneCount, a.count / 2);
                const double offsetMs = (double(pos) / 48000 - n / fps) * 1000;
                worst = std::max(worst, std::fabs(offsetMs));
            } else {
                EXPECT_EQ(0, a.toneCount);
            }
            pos += a.count;
        }
        EXPECT_LE(worst, 2.0) << rate;
        EXPECT_NEAR(60, flashes, 1) << rate;
        // the sound keeps pace with the picture
        EXPECT_NEAR(double(pos) / 48000, (10 + int64_t(60 * fps)) / fps, 0.001) << rate;
    }
    int16_t tone[12];
    AvCheckerTone(tone, 12);
    EXPECT_EQ(int16_t(std::cos(2 * 7.5 * M_PI / 180) * 10196.084), tone[0]);
    EXPECT_EQ(int16_t(std::cos(13 * 7.5 * M_PI / 180) * 10196.084), tone[11]);
}

// The keyboard never waits: no input ready, a redirected empty input or a closed one return at
// once; an ended input is not read again.
TEST(ObserverKeyboard, NeverBlocksOnStandardInput)
{
    const int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    dup2(fds[0], STDIN_FILENO);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ObserverKeyboard()) << "open pipe, nothing typed";
    EmergencyExit = 0;
    ASSERT_EQ(2, write(fds[1], "q\n", 2));
    EXPECT_TRUE(ObserverKeyboard());
    EXPECT_EQ(888, int(EmergencyExit)) << "q and Return: an orderly exit";
    EmergencyExit = 0;
    close(fds[1]);  // the writer goes away: end of input
    for (int i = 0; i < 3; ++i)
        ObserverKeyboard();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(fds[0]);
}

TEST(ObserverKeyboard, CommandsOfALine)
{
    struct Case {
        const char* line;
        int exitCode;  // EmergencyExit afterwards
    } const cases[] = {
        {"x", 0},
        {"\x1b[q", 0},  // an escape sequence is passed over whole
        {"lq", 0},      // l ends the walk
        {"iq", 888},    // i followed by another character is passed over
        {"q\n", 888},
        {"  q", 888},
    };
    for (const Case& c : cases) {
        EmergencyExit = 0;
        ObserverCommand(c.line, strlen(c.line));
        EXPECT_EQ(c.exitCode, int(EmergencyExit)) << c.line;
    }
    EmergencyExit = 0;
}

// The LUT setters install into the converter only under the pipeline's lock, so a converter that
// the close deletes or the set-up replaces is never used; without a converter nothing is installed.
TEST(LutSetters, InstallOnlyUnderTheLock)
{
    EXPECT_EQ(0, OutputLut3D1File("")) << "no converter: nothing to remove";
    EXPECT_EQ(-1, OutputLut3D2File("/nonexistent/lut.cube")) << "a file that does not load";
    {
        PosixLock lock(DecoderMutex);
        OutConvert = COutputConverter::Create();
    }
    int (*const setters[])(const char*) = {OutputLut3D1File, OutputLut3D2File, OutputLut1D1File, OutputFCFile};
    for (auto setter : setters) {
        std::atomic<bool> done{false};
        std::thread t;
        {
            PosixLock lock(DecoderMutex);
            t = std::thread([&] {
                EXPECT_EQ(0, setter(""));
                done = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_FALSE(done) << "installed while the pipeline's lock was held";
        }
        t.join();
        EXPECT_TRUE(done);
    }
    PosixLock lock(DecoderMutex);
    delete OutConvert;
    OutConvert = nullptr;
}

// The output set-up and the observer's once-a-second refresh read the same defaults: MaxCLL and
// MaxFALL do not change after the first second.
TEST(HdrDefaults, OneSetForSetUpAndObserver)
{
    svctest::ScopedSection keys;
    const VideoFmt savedOrigin = OriginFmt;
    OriginFmt.space = SPACE_REC2020;
    OriginFmt.eotf = OTF_UNKNOWN;
    const VideoHdrMeta d = ReadHdrDefaults(OriginFmt);
    EXPECT_EQ(1000, d.maxCLL);
    EXPECT_EQ(100, d.maxFALL);
    EXPECT_EQ(0.01, d.dolbyMin);
    EXPECT_EQ(4000, d.masterMax);
    EXPECT_EQ(OTF_PQ, d.eotf);
    EXPECT_EQ(SPACE_REC2020, d.space);
    EXPECT_EQ(3, d.kind);
    keys.section.SetInt("ForceDolbyMax", 2000);
    keys.section.SetInt("ForceDolbyAvg", 400);
    const VideoHdrMeta k = ReadHdrDefaults(OriginFmt);
    EXPECT_EQ(2000, k.maxCLL);
    EXPECT_EQ(400, k.maxFALL);
    // what the set-up stores is what the observer stores again a second later
    SetDefaultHdr(k);
    ObserverRefreshHdr();
    EXPECT_EQ(2000, GetDefaultHdr().maxCLL);
    EXPECT_EQ(400, GetDefaultHdr().maxFALL);
    EXPECT_EQ(SPACE_REC2020, GetDefaultHdr().space);
    OriginFmt = savedOrigin;
}

}  // namespace
