// The regulator's correcting side: quick and critical checks, the period evaluation with its
// too-big and too-low corrections, the quick delete of late frames, the window increase and the
// delay requests of a TZW sync server.
#include <algorithm>
#include <cmath>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/Latency.h"
#include "TransDecoder/Receive/TzwSync.h"

#define LCON(level, ...) LogPrint((level), LogTimer(), "LCON", __VA_ARGS__)

namespace {

// Multiples of a period in ms are taken as whole ms, halves away from zero.
int32_t RoundMs(double ms) { return int32_t(std::lround(ms)); }
// An applied shift as the log lines give it: ms of delay added (negative when delay was dropped).
int ShiftMs(double shift) { return int(std::lround(shift * -1000)); }
const char* OnOff(bool on) { return on ? "ON" : "off"; }

}  // namespace

// Moves the video output's schedule: positive seconds drop delay, negative add it. The result is
// the shift the output really applied, 0 when it made none, and callers treat 0 as "no correction
// happened".
double SLatency::Rewind(double seconds)
{
    const double shift = video_->RewindTime(seconds);
    // The play time is read after the video has moved, so the audio is aligned to the new
    // schedule; without a video shift the audio is left alone.
    if (shift != 0 && audio_)
        audio_->PlaySync(video_->PlayTime());
    return shift;
}

// Runs one correction turn. A step that shifted the output returns kDone and ends the turn, so at
// most one shift is applied per call; otherwise the turn ends with a possible delay request from
// the sync server.
void SLatency::Control()
{
    // A zero regulationStart means the windows are not set up yet. While receiving is rebuffering,
    // stalled or frozen, the measured latency is no basis for a correction.
    if (!EnableLatencyControl || !regulationStart || !video_ || receive_->InRebuffer() || stalled || frozen)
        return;
    const int64_t now = int64_t(receive_->Ticks());
    const bool settled = now >= regulationStart + settleTime_;
    const double p = shortPeriod_ * 1000;
    const int32_t lat = dataLatency;
    bool tzw;
    {
        // The mode is read once under the lock, so the checks of this turn agree on it; TzwRequest
        // reads it again when it takes the request.
        PosixLock lock(TzwSync.mx);
        tzw = TzwSync.tzwMode;
    }
    Step step;
    if (!settled) {
        // Until the settle time is over, each frame asks for a new statistics period, so values
        // from the start-up phase do not enter the first evaluation.
        if (-win_.bigStart <= lat && lat <= win_.bigEnd) {
            newPeriod = true;
            step = Step::kTzwRequest;
        } else {
            step = Checker("QUICK", lat, -win_.bigStart, win_.bigEnd + RoundMs(p), false);
        }
    } else {
        // Under a sync server the upper border lies 1000 ms higher, otherwise delay added at the
        // server's request would be removed again here.
        const int32_t critical = win_.criticalHigh + (tzw ? 1000 : 0);
        step = lat < -win_.bigEnd || lat > critical
                   ? Checker("CRIT", lat, -(RoundMs(2 * p) + win_.bigStart), win_.bigEnd + RoundMs(3 * p), true)
                   : Step::kNext;
        // The long evaluation runs once the period is over; on the frames before that, only the
        // count of late frames is checked.
        if (step == Step::kNext)
            step = periodStart_ + statPeriod_ < now ? EvaluatePeriod(lat, now, tzw) : QuickDelete(now, tzw);
    }
    if (step == Step::kTzwRequest)
        TzwRequest(lat);
}

// Corrects a latency outside low..high in one jump. Too low goes back to the low window's start,
// too high to the big window's end: lat 900 with bigEnd 300 gives a shift of 0.6 s, logged as -600
// ms.
SLatency::Step SLatency::Checker(const char* label, int32_t lat, int32_t low, int32_t high, bool settled)
{
    const unsigned netTs = newestWindowStamp;
    // Going through int64_t keeps a negative play time defined; converting a negative double
    // straight to unsigned is not.
    const unsigned vidTs = unsigned(int64_t(schedPlayTime_ * 1000));
    double shift = 0;
    if (lat < low) {
        LCON(6, "%s checker: too LOW latency NetTS:%u - VidTS:%u = Lat %d < Crit %d", label, netTs, vidTs, lat, low);
        shift = Rewind((lat - win_.lowStart) / 1000.0);
    } else if (lat - 2 > high + 2) {
        LCON(6, "%s checker: too BIG lateny NetTS:%u - VidTS:%u = Lat %d > Crit %d", label, netTs, vidTs, lat, high);
        shift = Rewind((lat - win_.bigEnd) / 1000.0);
    }
    if (shift != 0) {
        LCON(4, "%s Latency control Rewind at %+ims [Lat %d | Crit %d | Cnt %d", label, ShiftMs(shift), lat, high,
             int(bigBorderCount_));
        recommended = 0;
        newPeriod = true;
        // Forgets the last too-big correction, so a later too-low one does not move the big window
        // on its account.
        lastBigCorrection_ = 0;
        return Step::kDone;
    }
    // After settling, an unshifted check hands over to the statistics; before that there are none
    // to judge, so the period restarts and only the server's request remains.
    if (settled)
        return Step::kNext;
    newPeriod = true;
    return Step::kTzwRequest;
}

// Number of border frames tolerated per period: 10% of its frames, plus 10% per second of buffered
// video. A 10000 ms period at rate 25000 has 250 frames; with 500 ms buffered the share is 0.15,
// and 37.5 is cut to 37.
int SLatency::BorderLimit() const
{
    return int(statPeriod_ * (streamRate_ / 1e6) * (0.1 + 0.1 * totalLatency / 1000.0));
}

unsigned SLatency::DecodeLoad(int64_t now) const
{
    // Share of the period spent decoding, in percent: 2500 ms of decoding in 10000 ms gives 25. A
    // period that has just begun has length 0 and must not be divided by.
    const int64_t length = now - periodStart_;
    return length > 0 ? unsigned(int64_t(decodeSum_) * 100 / length) : 0;
}

// Judges the finished period by its lowest and highest latency, not by the current frame. Too big
// is tested before too low. An applied shift leaves at once and requests a new period; otherwise
// the statistics are restarted at the end.
SLatency::Step SLatency::EvaluatePeriod(int32_t lat, int64_t now, bool tzw)
{
    const Windows& w = win_;
    const int borderLimit = BorderLimit();
    // With 250 frames in the period and a ratio of 0.01 this is 2.5, rounded to 3.
    const int delayLimit = int(std::lround(statPeriod_ * (streamRate_ / 1e6) * delayRatio_));
    // the underruns of this period only: one underrun must not block the too-big test for good
    const unsigned underruns = audio_ ? audio_->Underruns(true) : 0;
    LCON(6,
         "%s Data S:%d..%d L:%d..%d Win %d/%d..%d/%d Play %d..%d Und(v%i/a%i/%i) Brd(l%i/b%i/m%i) Jit:%i "
         "Dec(%ums/%u%%)",
         tzw ? "TZW mode" : "SHORT checker", periodMin_, periodMax_, int(dataLongMin), int(dataLongMax), w.lowStart,
         w.bigStart, w.lowEnd, w.bigEnd, playMin_, playMax_, int(delayedCount_), int(underruns), delayLimit,
         int(lowBorderCount_), int(bigBorderCount_), borderLimit, int(totalLatency), decodeMax_, DecodeLoad(now));
    recommended = 0;
    // Set only after the log line above, because DecodeLoad measures from the old period start.
    periodStart_ = now;

    const bool bigLow = periodMin_ > w.bigStart + 4;
    const bool bigHigh = periodMax_ >= w.bigEnd - 4;
    // The width is made signed before subtracting; in unsigned arithmetic a width below 4 would
    // wrap to a huge value.
    const bool bigSpread = int(bigBorderCount_) > borderLimit || periodMax_ - periodMin_ >= int32_t(windowWidth_) - 4;
    // One delayed frame or underrun in the period is enough to forbid removing delay.
    const bool tooBig = bigLow && bigHigh && bigSpread && !delayedCount_ && !underruns;
    if (debug_)
        LCON(6, "CondBig= %s = %s & %s & %s & !%i & !%u", OnOff(tooBig), OnOff(bigLow), OnOff(bigHigh),
             OnOff(bigSpread), int(delayedCount_), underruns);
    if (tooBig) {
        // The smaller of the two excesses is used, so neither end is overcorrected. Big window
        // 100..200 and data 160..230 give min(60, 30) = 30; with a 20 ms short period, 50 ms are
        // dropped and the data moves to 110..180.
        const int32_t delay = std::min(std::max(periodMin_ - w.bigStart, 0), std::max(periodMax_ - w.bigEnd, 0));
        if (tzw) {
            // The sign follows the log lines, not Rewind: negative recommends dropping delay,
            // positive adding it.
            recommended = -RoundMs((delay / 1000.0 + shortPeriod_) * 1000);
            LCON(4, "SHORT BUF control, too BIG latency, Delay=%i Recommended Rewind at %+ims [low=%d > %d, hi=%d >= %d]",
                 delay, int(recommended), periodMin_, w.bigStart, periodMax_, w.bigEnd);
        } else {
            const double shift = Rewind(delay / 1000.0 + shortPeriod_);
            if (shift != 0) {
                LCON(4, "SHORT BUF control, too BIG latency, Delay=%i Rewind at %+ims [low=%d > %d, hi=%d >= %d]", delay,
                     ShiftMs(shift), periodMin_, w.bigStart, periodMax_, w.bigEnd);
                newPeriod = true;
                // Remembered so that a too-low correction soon afterwards can tell that the big
                // window's borders were too tight.
                lastBigCorrection_ = now;
                return Step::kDone;
            }
            LCON(4, "SHORT BUF control, clear to BIG border, Delay=%i -> [low=%d > %d, hi=%d >= %d]", delay, periodMin_,
                 w.bigStart, periodMax_, w.bigEnd);
        }
    }

    const bool lowHigh = periodMax_ <= w.lowEnd + 4;
    const bool lowMin = periodMin_ < w.lowStart - 4;
    const bool lowDelays = int64_t(underruns) + delayCondCount_ > delayLimit;
    const bool lowBorder = int(lowBorderCount_) > borderLimit;
    // The highest value must also lie within the low window; a single dip below it in an otherwise
    // well-filled period does not count.
    const bool tooLow = lowHigh && (lowMin || lowDelays || lowBorder);
    if (debug_)
        LCON(6, "CondLow= %s = %s && ( %s || %s || %s )", OnOff(tooLow), OnOff(lowHigh), OnOff(lowMin),
             OnOff(lowDelays), OnOff(lowBorder));
    if (tooLow) {
        // Takes the value nearer to its border. Low window 40..120 and data 10..100 give max(-30,
        // -20) = -20; less a 20 ms short period, the shift is -40 ms, so 40 ms of delay are added.
        const int32_t delay = std::max(periodMin_ - w.lowStart, periodMax_ - w.lowEnd);
        const double frames = double(delay) / streamPeriodMs_;
        if (tzw) {
            recommended = -RoundMs((delay / 1000.0 - shortPeriod_) * 1000);
            LCON(4, "SHORT BUF control, too LOW latency, Recommended Rewind at %+ims [low=%d < %d, hi=%d =< %d => del=%i %.3f]",
                 int(recommended), periodMin_, w.lowStart, periodMax_, w.lowEnd, delay, frames);
        } else {
            const double shift = Rewind(delay / 1000.0 - shortPeriod_);
            if (shift != 0) {
                LCON(4, "SHORT BUF control, too LOW latency, Rewind at %+ims [low=%d < %d, hi=%d =< %d => del=%i %.3f]",
                     ShiftMs(shift), periodMin_, w.lowStart, periodMax_, w.lowEnd, delay, frames);
                // Must come before lastBigCorrection_ is cleared, since the function decides by
                // its age.
                IncreaseWindow(now);
                lastBigCorrection_ = 0;
                newPeriod = true;
                return Step::kDone;
            }
            LCON(4,
                 "SHORT BUF control, clear to LOW border, Delay=%i [low=%d < %d, hi=%d <= %d] DelCnt[%i/%i] LowCnt[%i/%i]",
                 delay, periodMin_, w.lowStart, periodMax_, w.lowEnd, int(underruns + delayCondCount_), delayLimit,
                 int(lowBorderCount_), borderLimit);
        }
    }

    // the period ends; the next one starts with this frame's values
    dataLongMax = periodMax_;
    dataLongMin = periodMin_;
    // Both ends start from the current latency; starting from 0 would put a false minimum or
    // maximum into the next period.
    periodMax_ = periodMin_ = lat;
    playMax_ = playMin_ = playLatency;
    decodeMax_ = decodeSum_ = 0;
    lowBorderCount_ = bigBorderCount_ = delayedCount_ = delayCondCount_ = 0;
    if (lastBigCorrection_ && now - lastBigCorrection_ > kBigCorrectionMemoryMs)
        lastBigCorrection_ = 0;
    return Step::kTzwRequest;
}

// Reacts to late frames before the period ends by adding one short period of delay. With 250
// frames per period and a ratio of 0.03 the limit is 7, so the eighth counted frame triggers it.
SLatency::Step SLatency::QuickDelete(int64_t now, bool tzw)
{
    const int maxCount = int(statPeriod_ * (streamRate_ / 1e6) * quickDeleteRatio_);
    if (int64_t(delayCondCount_) <= maxCount)
        return Step::kTzwRequest;
    const unsigned underruns = audio_ ? audio_->Underruns(false) : 0;
    if (debug_)
        LCON(6, "QUICK Del Data %d..%d Win %d/%d..%d/%d Play %d..%d Und(c%i/v%i/a%i/%i) Jit:%i Dec(%ums/%u%%)",
             periodMin_, periodMax_, win_.lowStart, win_.bigStart, win_.lowEnd, win_.bigEnd, playMin_, playMax_,
             int(delayCondCount_), int(delayedCount_), int(underruns), maxCount, int(totalLatency), decodeMax_,
             DecodeLoad(now));
    if (tzw) {
        recommended = RoundMs(shortPeriod_ * 1000);
        LCON(4, "QUICK DEL LC Recommended Rewind at %+ifr DelCndCnt(%d)>max(%d) NegCnt=%d", 1, int(delayCondCount_),
             maxCount, int(lowBorderCount_));
        // The counter is not reset here, so the recommendation is repeated on the following frames
        // until a new period starts.
        return Step::kTzwRequest;
    }
    if (Rewind(-shortPeriod_) == 0)
        return Step::kTzwRequest;
    LCON(4, "QUICK DEL LC Rewind at %+ifr DelCndCnt(%d)>max(%d) NegCnt=%d", 1, int(delayCondCount_), maxCount,
         int(lowBorderCount_));
    IncreaseWindow(now);
    newPeriod = true;
    lastBigCorrection_ = 0;
    return Step::kDone;
}

// Moves both borders of the big window up when delay had to be added within 40 s of having been
// removed. The too-big test then needs more latency, which keeps the two corrections from
// alternating.
void SLatency::IncreaseWindow(int64_t now)
{
    if (!lastBigCorrection_ || now - lastBigCorrection_ >= kBigCorrectionMemoryMs)
        return;
    const int32_t lowMax = win_.lowEnd - 4;
    // After a too-low evaluation periodMax_ is at most lowEnd + 4, so only a maximum within 4 ms
    // of lowEnd gets past this test.
    if (periodMax_ < lowMax && windowIncreases_ < kMaxWindowIncreases) {
        LCON(4, "Not increase BifWin due DataHi %i < LowMax %i", periodMax_, lowMax);
        return;
    }
    if (windowIncreases_ >= kMaxWindowIncreases) {
        LCON(4, "Not increase BigWin due DelMod limit reached %i", windowIncreases_);
        return;
    }
    // Half a stream period in whole ms: 0.04 s gives 20.
    const int32_t half = int32_t(std::floor(streamPeriod_ * 500));
    win_.bigStart += half;
    win_.bigEnd += half;
    // The observer reads this published copy, so it has to follow each change of win_.bigEnd.
    bigWindowEnd = uint32_t(win_.bigEnd);
    ++windowIncreases_;
    LCON(4, "Increase BigWin to %i..%i due was BIG LT %ums ago and DataHi %i >= LowMax %i) DelMod %i of %i",
         win_.bigStart, win_.bigEnd, unsigned(now - lastBigCorrection_), periodMax_, lowMax, windowIncreases_,
         kMaxWindowIncreases);
}

// Takes the server's pending delay and applies it once; the shift is negative, so a request adds
// delay: 500 ms becomes -0.5 s.
void SLatency::TzwRequest(int32_t lat)
{
    uint32_t delay;
    {
        PosixLock lock(TzwSync.mx);
        if (!TzwSync.tzwMode || !TzwSync.extraDelayMs)
            return;
        delay = TzwSync.extraDelayMs;
        // Cleared under the same lock as it is read, so one request is not applied twice. The lock
        // is released before the output is moved.
        TzwSync.extraDelayMs = 0;
    }
    recommended = 0;
    newPeriod = true;
    // The delay comes from the network unchecked. More than the TZW critical border would be taken
    // back by the critical check at once, after the output had waited that long with the decoder
    // thread blocked on a full frame pool.
    const int64_t limit = int64_t(win_.criticalHigh) + 1000;
    if (delay > limit) {
        LCON(4, "TzwSync request of %u ms beyond the critical border %lld ms, ignored", delay, (long long)limit);
        return;
    }
    const double x = -(delay / 1000.0);
    const double shift = Rewind(x);
    if (shift != 0)
        LCON(4, "TzwSync request %s Latency at %+ims [Lat %d]", x > 0 ? "REDUCE" : "INCREACE", ShiftMs(shift), lat);
    else
        LCON(3, "TzwSync requres too low offset %.3f, ignored by VideoOut", -x);
}
