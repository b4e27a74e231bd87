// The regulator's measuring side: the stream values, the network state with stall detection, the
// latencies of every decoded frame, the windows and the statistics of a period.
#include "TransDecoder/Decode/Latency.h"

#include <algorithm>
#include <cmath>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/VideoFmt.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Output/VideoOutput.h"
#include "TransDecoder/Receive/TzwSync.h"

#define LCON(level, ...) LogPrint((level), LogTimer(), "LCON", __VA_ARGS__)

SLatency Latency;

namespace {

// Marks a frame without a time stamp. It must be tested before any stamp arithmetic, as it would
// otherwise pass for a real stamp.
constexpr unsigned kNoStamp = unsigned(-1);
constexpr uint32_t kResumePauseMs = 500;
// Reading a whole number of periods out of a product of doubles that should be one.
constexpr double kWholeEpsilon = 1e-6;

// Stream time stamps compare modulo 32 bits.
bool Later(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// Cuts towards zero, so -3.7 ms becomes -3 and not -4.
int32_t Trunc(double ms) { return int32_t(std::trunc(ms)); }

// A stream time stamp minus a stream time in ms, modulo 32 bits like every stamp comparison: the
// stamps of a stream that runs past 2^32 ms wrap long before the output's clock does.
double StampMinus(uint32_t stamp, double ms)
{
    constexpr double kWrap = 4294967296.0;
    const double d = double(stamp) - ms;
    // Removes whole turns of 2^32 and leaves the nearest distance. Stamp 100 against 4294967396 ms
    // gives d = -4294967296, which is one turn, so the result is 0.
    return d - kWrap * std::round(d / kWrap);
}

}  // namespace

SLatency::SLatency() { Reset(); }

// Drops the windows and the statistics but keeps the stream values. With regulationStart at 0, the
// next frame that gets past the stall test in UpdateVideo sets up new windows.
void SLatency::ClearRegulation()
{
    regulationStart = 0;
    win_ = Windows{};
    bigWindowEnd = 0;
    periodMax_ = periodMin_ = playMax_ = playMin_ = 0;
    dataLongMax = dataLongMin = 0;
    lowBorderCount_ = bigBorderCount_ = delayedCount_ = delayCondCount_ = 0;
    decodeMax_ = decodeSum_ = 0;
    lastBigCorrection_ = 0;
    windowIncreases_ = 0;
    videoPlayTime = audioPlayTime = 0;
    schedPlayTime_ = 0;
    settleTime_ = 4000;
    statPeriod_ = 10000;
    // the next windows start their first period with the frame that sets them up
    newPeriod = true;
}

// Also ends a stall without the resume pause; UpdateNetwork calls it when no stream is selected.
void SLatency::ClearNetwork()
{
    networkLatency = 0;
    totalLatency = 0;
    newestWindowStamp = 0;
    newestStamp = 0;
    frozen = stalled = false;
    stallStart_ = stallStamp_ = resumeDeadline_ = 0;
}

void SLatency::Reset()
{
    ClearRegulation();
    streamRate_ = 0;
    // 0 is what lets UpdateStream read the stream values again; while it is set they stay as they
    // are.
    streamPeriodMs_ = 0;
    streamPeriod_ = outputPeriod_ = shortPeriod_ = 0;
    shortPeriodMs_ = windowWidth_ = vbrMs_ = bigWinShift_ = 0;
    lowLatency_ = shortVbr_ = false;
    ClearNetwork();
    dataLatency = playLatency = headLatency = 0;
    framesInPlay = 0;
    audioFrames = 0;
    recommended = 0;
    lastUpdate_ = 0;
    periodStart_ = 0;
    TzwSync.Reset();
}

// Replaces video and audio ports given earlier through SetPorts, but leaves the receive port
// alone.
void SLatency::SetOutputs(CVideoOutputComponent* video, CAudioOutputComponent* audio)
{
    realVideo_.engine = video;
    realAudio_.engine = audio;
    debug_ = DebugLatencyControl != 0;
    video_ = video ? &realVideo_ : nullptr;
    audio_ = audio ? &realAudio_ : nullptr;
}

void SLatency::SetPorts(LatencyReceive* receive, LatencyVideo* video, LatencyAudio* audio)
{
    receive_ = receive ? receive : &realReceive_;
    // The real adapter stands in for a missing port only if it has an engine. Otherwise the port
    // stays null, which UpdateVideo treats as no video.
    video_ = video ? video : realVideo_.engine ? &realVideo_ : nullptr;
    audio_ = audio ? audio : realAudio_.engine ? &realAudio_ : nullptr;
}

void SLatency::UpdateStream()
{
    // The values are worked out once per stream and then kept until Reset clears the period.
    if (streamPeriodMs_ || !video_)
        return;
    const LatencyStreamValues s = receive_->StreamValues();
    // Rates are frames per second times 1000, so 25000 is 25 fps. A refused rate leaves
    // streamPeriodMs_ at 0, and the next call tries again; rateRefused_ keeps the log to one line
    // until a usable rate turns up.
    if (s.rate < 1000) {
        if (!rateRefused_)
            LCON(4, "Stream frame rate %.3f unknown or below 1 fps: latency is not regulated", s.rate / 1000.0);
        rateRefused_ = true;
        return;
    }
    rateRefused_ = false;
    streamRate_ = s.rate;
    outputPeriod_ = 1.0 / NominalFps(video_->OutputRate());
    streamPeriod_ = 1.0 / NominalFps(s.rate);
    streamPeriodMs_ = uint32_t(std::lround(streamPeriod_ * 1000));
    // A division by 0 fps would make the output period infinite; the stream period then counts
    // alone.
    shortPeriod_ = std::isfinite(outputPeriod_) ? std::min(streamPeriod_, outputPeriod_) : streamPeriod_;
    shortPeriodMs_ = uint32_t(std::lround(shortPeriod_ * 1000));

    vbrMs_ = s.vbrMs;
    // The cap keeps the conversion to int and the sums below from overflowing.
    const int vbr = int(std::min<uint32_t>(s.vbrMs, 1u << 30));
    const int periodMs = int(streamPeriodMs_);
    // Short means less than one and a half periods: under 60 ms for a 40 ms period.
    shortVbr_ = vbr < 3 * periodMs / 2;
    lowLatency_ = kLowLatencyThreshold >= s.vbrMs;
    bigWinShift_ = 0;
    if (!lowLatency_) {
        windowWidth_ = streamPeriodMs_ + s.vbrMs;
        if (s.jitterFlag)
            bigWinShift_ = streamPeriodMs_;
        LCON(6, "NorLat init orgVBR %u + %u = %i, BigLatWin shift at %u", s.vbrMs, streamPeriodMs_,
             int(windowWidth_), bigWinShift_);
        return;
    }
    // whole frame periods that fit into 0.8 period plus the VBR time
    const double periodExact = streamPeriod_ * 1000;
    // With a 40 ms period and 100 ms VBR, (32 + 100) / 40 = 3.3 gives 3 frames, a window of 120
    // ms. The epsilon matters at exact fits: with 48 ms VBR the quotient is 2, and a rounding
    // error just below it would lose a whole frame.
    const double frames = std::floor((0.8 * periodExact + vbr) / periodExact + kWholeEpsilon);
    // Here the epsilon works the other way: a product a hair above a whole number must not be
    // rounded up by another millisecond.
    windowWidth_ = uint32_t(std::ceil(frames * periodExact - kWholeEpsilon));
    const int part = 8 * periodMs / 10;
    LCON(6, "LowLat init orgVBR %u + %u = %i, %ufr -> %.0fms", s.vbrMs, unsigned(part), vbr + part,
         unsigned((vbr + part) / periodMs), double(windowWidth_));
    if (shortVbr_) {
        if (s.jitterFlag)
            bigWinShift_ = streamPeriodMs_;
    } else if (vbr - 2 > 4 * periodMs + 2 && s.rate <= 30000) {
        // Tested before the jitter flag, so a long VBR time at 30 fps or less gets half a period
        // even when the flag is set. With a 40 ms period this starts above 164 ms and shifts by 20
        // ms.
        bigWinShift_ = streamPeriodMs_ / 2;
    } else if (s.jitterFlag) {
        bigWinShift_ = streamPeriodMs_;
    } else if (s.fec) {
        bigWinShift_ = streamPeriodMs_ / 2;
    }
    if (bigWinShift_)
        LCON(6, "LowLat shifts BigLatWin at %u due%s%s", bigWinShift_, s.jitterFlag ? " RLMX" : "",
             s.fec ? " FEC" : "");
}

// Takes one snapshot of the receive buffer and derives freeze and stall from the age of the last
// packet. A stall stops regulation in UpdateVideo, and it ends only after newer frames have been
// decoded and a pause has passed.
void SLatency::UpdateNetwork(unsigned frameStamp, bool live)
{
    LatencyNetState net;
    receive_->Read(net);
    if (!net.selected) {
        ClearNetwork();
        return;
    }
    networkLatency = int32_t(net.latencyBeyond);
    totalLatency = net.latencyAll;
    // While the output is filling or out of step, gaps in the network say nothing about
    // regulation, so freeze and stall keep their last state.
    if (video_ && video_->Synchronised() && !video_->Rebuffering()) {
        UpdateStream();
        if (live && streamPeriodMs_) {
            const uint32_t now = uint32_t(receive_->Ticks());
            // Unsigned subtraction gives the right age even when the 32-bit tick count wraps
            // between the packet and now.
            const uint32_t diff = now - net.lastPacket;
            const bool freeze = diff > streamPeriodMs_;
            if (freeze != frozen) {
                // a sparse stream can flap around one period: one line a second of each
                static CLogLimiter freezeLimiter, unfreezeLimiter;
                if ((freeze ? freezeLimiter : unfreezeLimiter).Allow(nullptr))
                    LCON(4, freeze ? "Net Freezed" : "Net UnFreezed");
            }
            frozen = freeze;
            // The limit follows the VBR time between 50 and 200 ms: 20 gives 50, 120 gives 120 and
            // 500 gives 200.
            const uint32_t stallLimit = std::min<uint32_t>(std::max<uint32_t>(vbrMs_, 50), 200);
            if (diff > stallLimit) {
                if (!stalled) {
                    LCON(4, "Network Stalled");
                    // 0 means that no stall start is noted, so a real tick of 0 is moved to 1.
                    stallStart_ = net.lastPacket ? net.lastPacket : 1;
                    // The newest stamp received before the gap. Only a decoded frame later than
                    // this proves that new data has come through.
                    stallStamp_ = net.stampAll;
                }
                // Another gap during the pause cancels it; the wait for a newer frame starts over.
                resumeDeadline_ = 0;
                stalled = true;
            } else if (stalled) {
                // Set once, by the first decoded frame newer than the stall stamp. 0 means no
                // deadline, so a sum that wraps to 0 becomes 1.
                if (!resumeDeadline_ && frameStamp != kNoStamp && Later(frameStamp, stallStamp_))
                    resumeDeadline_ = (now + kResumePauseMs) ? now + kResumePauseMs : 1;
                // The signed difference keeps the test right across a tick wrap.
                if (resumeDeadline_ && int32_t(now - resumeDeadline_) >= 0) {
                    LCON(3, "Continue regulation after %ums pause for stabilization", kResumePauseMs);
                    stalled = false;
                    resumeDeadline_ = 0;
                } else if (stallStart_) {
                    LCON(3, "Network UnStall after %ums", now - stallStart_);
                    // Clearing the start limits the message to one per stall; stalled itself stays
                    // set until the deadline passes.
                    stallStart_ = 0;
                }
            }
        }
    }
    newestWindowStamp = net.stampBeyond;
    newestStamp = int32_t(net.stampAll);
}

// Runs for each decoded frame: measures the latencies, publishes them, then either starts a
// statistics period or adds the frame to the running one. It relies on the stamps that
// UpdateNetwork stored last.
void SLatency::UpdateVideo(unsigned decodeMs, unsigned frameStamp)
{
    const int64_t now = int64_t(receive_->Ticks());
    bool hold;
    {
        // The flag is copied in its own scope, so the mutex is free again before Publish locks it
        // further down.
        PosixLock lock(TzwSync.mx);
        hold = TzwSync.hold;
    }
    if (!video_ || video_->Rebuffering() || !video_->Synchronised() || hold) {
        Reset();
        reportedLatency = 0;  // Reset cleared the sync state's copy
        return;
    }
    UpdateStream();
    if (!streamPeriodMs_)
        return;
    if (audio_) {
        audioPlayTime = audio_->PlayTime();
        audioFrames = audio_->BufferedFrames();
    } else {
        audioPlayTime = 0;
        audioFrames = 0;
    }
    const double play = video_->PlayTime();
    const double sched = video_->SchedMinDelay();
    videoPlayTime = play;
    schedPlayTime_ = video_->PlayFrameTime() + sched;

    // Counts a frame as delayed when its stamp lies more than 4 ms before the play time plus the
    // scheduling delay. With play at 10.000 s and a delay of 0.020 s the mark is 10020: stamp
    // 10010 gives -10 + 2 = -8, delayed, while 10018 gives 0, in time.
    const bool delayed = frameStamp != kNoStamp && StampMinus(frameStamp, (sched + play) * 1000) + 2 < -2;
    if (delayed && debug_)
        LCON(6,
             "Delayed at %ims Detected NET %ims state %s frPer %d decoded %.3f currFr %.3f playTS %.3f schedTS "
             "%.3f lastReq %.3f",
             Trunc(-StampMinus(frameStamp, (sched + play) * 1000)), int(networkLatency), stalled ? "STALL" : "OK",
             int(streamPeriodMs_), frameStamp / 1000.0, video_->PlayFrameTime(), play, schedPlayTime_,
             video_->PlayFrameNextSched());

    const uint32_t windowStamp = newestWindowStamp;
    // Measured to the shown frame's start plus the scheduling delay, whereas the two values below
    // are measured to the play position.
    const int32_t lat = Trunc(StampMinus(windowStamp, schedPlayTime_ * 1000));
    const int32_t playLat = Trunc(StampMinus(windowStamp, play * 1000));
    const int32_t head = Trunc(StampMinus(uint32_t(newestStamp), play * 1000));
    dataLatency = lat;
    playLatency = playLat;
    headLatency = head;

    // Comes before lastUpdate_ is set, so the first frame after a reset still sees 0 there and
    // allows sync. It also comes before the stall test, so the values stay current during a stall.
    Publish(totalLatency, head, receive_->InRebuffer(), video_->StreamRate(), video_->OutputRate(), sched);
    lastUpdate_ = now;

    if (stalled) {
        // Each frame during a stall clears the windows again, so regulation restarts from fresh
        // ones afterwards.
        ClearRegulation();
        return;
    }
    // A frame that sets up windows goes on to StartPeriod, as does one that finds newPeriod set.
    // The others only feed the running period.
    if (!regulationStart) {
        SetUpWindows(now);
    } else if (!newPeriod) {
        UpdatePeriod(lat, playLat, decodeMs, delayed);
        return;
    }
    StartPeriod(lat, playLat, decodeMs, now);
}

void SLatency::Publish(uint32_t total, int32_t head, bool netRebuffering, int streamRate, int outputRate,
                       double sched)
{
    const double play = videoPlayTime;
    // Adds the network buffer in frames: 120 ms at a period of 0.04 s is 3. The period can't be 0
    // here, since UpdateVideo returns earlier without one.
    framesInPlay = video_->FramesInPlayMode() + int32_t(std::lround(networkLatency / 1000.0 / streamPeriod_));
    double frameStamp = 0;
    unsigned timeCode = 0;
    long long startMs = 0;
    uint64_t wallMs, secondMs;
    if (video_->GetPlayFrameInfo(&frameStamp, &timeCode, &startMs)) {
        lastTimeCode_ = timeCode;
        wallMs = secondMs = uint64_t(startMs);
    } else {
        frameStamp = video_->PlayFrameTime();
        // Without frame information the last known time code is repeated and the wall clock
        // replaces the frame's start time.
        timeCode = lastTimeCode_;
        wallMs = receive_->EpochMs();
        secondMs = receive_->EpochMs();
    }
    // Reports the larger of the buffered time and the distance from the newest stamp to the play
    // position, and never less than 0.
    const int64_t reported = std::max<int64_t>(std::max<int64_t>(total, head), 0);
    reportedLatency = int32_t(std::min<int64_t>(reported, INT32_MAX));

    PosixLock lock(TzwSync.mx);
    TzwSync.syncAllowed = netRebuffering || stalled || !lastUpdate_ || lastUpdate_ < regulationStart + settleTime_;
    TzwSync.audioPlayMs = uint32_t(std::llround(audioPlayTime * 1000));
    TzwSync.videoPlayMs = uint32_t(std::llround(play * 1000));
    TzwSync.framesInPlay = uint16_t(std::clamp<int32_t>(framesInPlay, 0, 0xFFFF));
    TzwSync.playFrameMs = uint32_t(std::llround(frameStamp * 1000));
    TzwSync.playFrameCounter = timeCode;
    TzwSync.playFrameWallMs = wallMs;
    TzwSync.secondWallMs = secondMs;
    TzwSync.streamRate = uint32_t(streamRate);
    TzwSync.outputRate = uint32_t(outputRate);
    TzwSync.playLatencyMs = uint32_t(int32_t(playLatency));
    TzwSync.schedMinDelayMs = uint16_t(std::clamp<long>(std::lround(sched * 1000), 0, 0xFFFF));
    TzwSync.reportedLatencyMs = uint32_t(reportedLatency);
    TzwSync.recommendedMs = uint32_t(int32_t(recommended));
}

void SLatency::SetUpWindows(int64_t now)
{
    // With a buffer delay of 40 ms, a width of 120, periods of 40 and no shift, the low window is
    // 40..160, the big one 80..200 and the critical limit 280.
    win_.lowStart = int32_t(std::lround(video_->BufferDelay() * 1000));
    win_.lowEnd = win_.lowStart + int32_t(windowWidth_);
    LCON(5, "LowLat Win %d..%d", win_.lowStart, win_.lowEnd);
    win_.bigStart = int32_t(shortPeriodMs_) + win_.lowStart + int32_t(bigWinShift_);
    win_.bigEnd = win_.bigStart + int32_t(windowWidth_);
    LCON(5, "BigLat Win %d..%d", win_.bigStart, win_.bigEnd);
    bigWindowEnd = uint32_t(win_.bigEnd);
    win_.criticalHigh = win_.bigEnd + 2 * int32_t(streamPeriodMs_);
    delayRatio_ = lowLatency_ ? 0.02 : 0.01;
    quickDeleteRatio_ = lowLatency_ ? 0.05 : 0.03;
    settleTime_ = vbrMs_ + 4000;
    // Ten times the VBR time, but at least 10 s: 1500 ms gives 15 s.
    statPeriod_ = std::max<uint32_t>(vbrMs_ * 10, 10000);
    // 0 is reserved for having no windows, so a clock value of 0 is stored as 1.
    regulationStart = now ? now : 1;
}

void SLatency::UpdatePeriod(int32_t lat, int32_t play, unsigned decodeMs, bool delayed)
{
    periodMax_ = std::max(periodMax_, lat);
    periodMin_ = std::min(periodMin_, lat);
    dataLongMax = std::max(int32_t(dataLongMax), lat);
    dataLongMin = std::min(int32_t(dataLongMin), lat);
    playMax_ = std::max(playMax_, play);
    playMin_ = std::min(playMin_, play);
    decodeMax_ = std::max(decodeMax_, decodeMs);
    decodeSum_ += decodeMs;
    if (delayed) {
        ++delayedCount_;
        // Counts the delayed frames that coincide with a thin network buffer: with a 40 ms period,
        // a latency of up to 71 ms.
        if (!stalled && networkLatency / 2 + 2 < int32_t(streamPeriodMs_) - 2)
            ++delayCondCount_;
    }
    // The border is met 4 ms early: with a window end of 200, a latency of 196 already counts. The
    // low border has the same margin above its start.
    if (lat + 2 >= win_.bigEnd - 2)
        ++bigBorderCount_;
    if (win_.lowStart + 2 >= lat - 2)
        ++lowBorderCount_;
}

// The current frame seeds the extremes and the decode sum, so no minimum or maximum starts from a
// false 0. It is not checked against the window borders.
void SLatency::StartPeriod(int32_t lat, int32_t play, unsigned decodeMs, int64_t now)
{
    newPeriod = false;
    periodMax_ = periodMin_ = lat;
    dataLongMax = dataLongMin = lat;
    playMax_ = playMin_ = play;
    lowBorderCount_ = bigBorderCount_ = delayedCount_ = delayCondCount_ = 0;
    periodStart_ = now;
    decodeMax_ = decodeSum_ = decodeMs;
    if (audio_)
        audio_->Underruns(true);
}
