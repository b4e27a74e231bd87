// Scheduled playback of the DeckLink video driver: at most four frames on the card, the
// "VideoOut" thread's turns inside the first 30 % of each slot, the completions that return shown
// frames and refill the card, and the checks that ask for a reopen.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "Common/System.h"
#include "Drivers/DeckLink/BlackMagicVideo.h"
#include "Drivers/DeckLink/BmFormats.h"
#include "Drivers/DeckLink/BmFrame.h"
#include "Services/CpuControl.h"

namespace {
constexpr const char* kBmTag = "BMOU";
// Counts the retries after a first try, so ReadStreamTime asks up to five times with four sleeps
// between.
constexpr int kStreamTimeRetries = 4;
constexpr int kFailedPlaybackLimit = 10;
constexpr double kStartTimeout = 1.0;
}  // namespace

// Opens the output and queues the first frames before the audio preroll begins. The mutex is held
// throughout and locked again by FillBuffer and StopDevice on the same thread, so it has to be a
// recursive one.
bool CBlackMagicVideo::StartDevice()
{
    LogPrint(3, LogTimer(), kBmTag, "%s", "StartDevice");
    if (displayMode_ == bmd::ModeUnknown || !output_) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR displayMode undefined!!!");
        return false;
    }
    LogPrint(3, LogTimer(), kBmTag, "Starting output %dx%d @ %.2f", outputFmt.width, outputFmt.height,
             outputFmt.rate / 1000.0);
    PosixLock lock(&mutex);
    // The counters restart with the stream: slot numbers begin at 0 again, and completions_ at 0
    // makes the next completion set up its thread and tells IsNeedReopen that nothing has been
    // shown yet.
    videoEnabled_ = false;
    prerollStarted_ = false;
    inFlight_ = 0;
    nextIdx_ = 0;
    drops_ = 0;
    completions_ = 0;
    late_ = droppedByCard_ = 0;
    const BMResult r = output_->EnableVideoOutput(displayMode_, outputFlags_);
    if (r != BM_S_OK) {
        LogPrint(5, LogTimer(), kBmTag, "Failed to enable video output. Is another application using the card?");
        LogPrint(5, LogTimer(), kBmTag, "Err #%08X - %s", unsigned(r), BmError(r));
        sstrcpy(statusText_, "BM Card is busy");
        StopDevice();
        return false;
    }
    // Has to be set before the fill below, because FillBuffer returns 0 while it is false.
    videoEnabled_ = true;
    LogPrint(3, LogTimer(), kBmTag, "VideoOutput Enabled flags %Xh", outputFlags_);
    // Repeats until a call schedules nothing: the card is full, no frame is ready, or the first
    // schedule of a call failed.
    while (FillBuffer(false) > 0) {
    }
    const BMResult p = output_->BeginAudioPreroll();
    if (p != BM_S_OK) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR: audio preroll failed - %s", BmError(p));
        sstrcpy(statusText_, "BM Card error");
        StopDevice();
        return false;
    }
    prerollStarted_ = true;
    LogPrint(3, LogTimer(), kBmTag, "Audio preroll started");
    return true;
}

// Does nothing when the output is not enabled, so a second call does no harm. Playback is stopped
// and the output disabled before the queued frames are released, so the card is done with them
// when they return to the pool.
void CBlackMagicVideo::StopDevice()
{
    PosixLock lock(&mutex);
    if (!videoEnabled_)
        return;
    LogPrint(3, LogTimer(), kBmTag, "%s, sheduled %i frames", "StopDevice", inFlight_);
    bool running = false;
    if (prerollStarted_ && output_->IsScheduledPlaybackRunning(&running) == BM_S_OK && running)
        output_->StopScheduledPlayback(0, nullptr, 0);
    output_->DisableVideoOutput();
    videoEnabled_ = false;
    prerollStarted_ = false;
    // frames the card will not complete any more go back to the pool
    for (VideoOutFrame* frame : flight_)
        FrameRelease(frame);
    flight_.clear();
    inFlight_ = 0;
}

// Gives the card a few milliseconds to answer. If it still fails, apiFailure_ is set, which makes
// IsNeedReopen ask for a reopen; both waiting loops below then end their turn.
bool CBlackMagicVideo::ReadStreamTime(int64_t* t)
{
    double speed = 0;
    for (int attempt = 0; attempt <= kStreamTimeRetries; ++attempt) {
        if (output_ && output_->GetScheduledStreamTime(timeScale_, t, &speed) == BM_S_OK)
            return true;
        if (attempt < kStreamTimeRetries)
            Sleep(1);
    }
    apiFailure_ = true;
    return false;
}

// Picks the slot for the next frame. With two or more frames queued it simply follows the last
// one. With fewer, the stream clock decides, so that a late frame is not put into a slot that has
// begun or is about to. The caller holds the mutex.
int64_t CBlackMagicVideo::GetTailIdx()
{
    if (!output_ || nextIdx_ == 0)
        return 0;
    if (inFlight_ > 1)
        return nextIdx_;
    int64_t t = 0;
    double speed = 0;
    if (output_->GetScheduledStreamTime(timeScale_, &t, &speed) != BM_S_OK)
        t = 0;
    // With one frame left, the following slot is still good while that frame is less than 30 %
    // into its own. For a duration of 1000 and nextIdx_ 11 the limit is 11000 - 700 = 10300.
    if (inFlight_ == 1 && t < nextIdx_ * frameDuration_ - frameDuration7_)
        return nextIdx_;
    // Takes the next slot during the first 30 % of the current one, otherwise the one after it.
    // For a duration of 1000, time 10200 gives 11900 / 1000 = 11 and time 10300 gives 12000 / 1000
    // = 12.
    return (t + frameDuration_ + frameDuration7_) / frameDuration_;
}

// Schedules frames until the card holds kMaxInFlight or no frame is ready, and returns how many it
// added. It is called by StartDevice, by the thread's turn and by completions; the mutex keeps
// their slot numbers apart.
int CBlackMagicVideo::FillBuffer(bool fromCallback)
{
    PosixLock lock(&mutex);
    if (!videoEnabled_ || stopFlag || inFlight_ >= kMaxInFlight)
        return 0;
    int count = 0;
    while (inFlight_ < kMaxInFlight) {
        const int64_t k = GetTailIdx();
        const double t = double(k * frameDuration_) / double(timeScale_);
        VideoOutFrame* next = GetNextFrame(t, inFlight_ >= framesInBuffer, true);
        if (!next)
            break;
        if (logLevel > 1)
            LogPrint(3, LogTimer(), kBmTag, "%s has %ifr request nextIdx %i nextTime %.3f  GetNext TS:%.3f",
                     "FillBuffer", inFlight_, int(k), t, next->time);
        if (logLevel != 0) {
            int64_t st = 0;
            double speed = 0;
            uint32_t buffered = 0;
            output_->GetScheduledStreamTime(timeScale_, &st, &speed);
            output_->GetBufferedVideoFrameCount(&buffered);
            // A completion has already taken its frame out of inFlight_, so one is taken off the
            // card's count as well before the two are logged.
            if (fromCallback && buffered)
                --buffered;
            LogPrint(6, LogTimer(), kBmTag,
                     "next Idx %d real %d | StrShift %.3fs curr %.3fs | Completed Play %.3fs  Frame %.3fs ", int(k),
                     int(buffered), streamShift, double(st) / double(timeScale_), lastCompletedPlay_, next->time);
        }
        auto* frame = dynamic_cast<CBmFrame*>(next);
        BMResult r = BM_S_OK;
        if (!frame || !frame->HasCardFrame()) {
            LogPrint(5, LogTimer(), kBmTag, "Invalid Direct frame Handle = NULL");
            r = BM_E_HANDLE;
        } else {
            // The frame must match the output as it is now in size, packing and number of views;
            // one made for another format is refused here instead of going to the card.
            const VideoComplete& v = frame->view[0];
            if (v.width != outputFmt.width || v.height != outputFmt.height || v.pack != PoolPack() ||
                v.viewsMinus1 != outputFmt.viewsMinus1) {
                LogPrint(5, LogTimer(), kBmTag, "Incorrect Direct frame %dx%d %s Storage %d", v.width, v.height,
                         v.viewsMinus1 ? "3D" : "", int(v.pack));
                r = BM_E_INVALIDARG;
            }
        }
        if (r == BM_S_OK) {
            frame->PrepareToSchedule();
            r = output_->ScheduleVideoFrame(static_cast<IDeckLinkVideoFrame*>(frame), k * frameDuration_,
                                            frameDuration_, timeScale_);
        }
        // A refused frame goes straight back and nextIdx_ stays as it was, so the slot is still
        // open for the next call. Frames scheduled earlier in this call still count.
        if (r != BM_S_OK) {
            ++drops_;
            FrameRelease(next);
            LogPrint(5, LogTimer(), kBmTag, "ERROR: ScheduleVideoFrame - %s, total dropped %ifr", BmError(r), drops_);
            return count;
        }
        if (logLevel > 1)
            LogPrint(3, LogTimer(), kBmTag, "Scheduled frame TS:%.3f (%.3f) to TS:%.3f", next->time, t + streamShift,
                     double(k * frameDuration_) / double(timeScale_));
        if (nextIdx_ < kMaxInFlight)
            LogPrint(6, LogTimer(), kBmTag, "Schedule Frame #%i TS %i", int(nextIdx_), int((t + streamShift) * 1000));
        // The queue keeps schedule order, which ScheduledFrameCompleted relies on, and its length
        // has to move together with inFlight_.
        flight_.push_back(next);
        ++inFlight_;
        // Follows from k and not from the old nextIdx_, because GetTailIdx may have skipped slots.
        nextIdx_ = k + 1;
        if (prerollStarted_) {
            bool running = false;
            // Only BM_E_FAIL counts as a failure; another answer, even with running false, clears
            // the count. It takes kFailedPlaybackLimit failures in a row to ask for a reopen.
            if (output_->IsScheduledPlaybackRunning(&running) == BM_E_FAIL)
                failedPlayback_ = std::min(failedPlayback_ + 1, kFailedPlaybackLimit);
            else
                failedPlayback_ = 0;
        }
        ++count;
    }
    return count;
}

// Returns once the stream clock is in the first 30 % of a slot, or on a stop or a failed clock. A
// time of 0 is taken as playback not yet running and polled every millisecond.
void CBlackMagicVideo::WaitForSync()
{
    while (!stopFlag) {
        int64_t t = 0;
        if (!ReadStreamTime(&t))
            return;
        if (t == 0) {
            Sleep(1);
            continue;
        }
        const int64_t into = t % frameDuration_;
        if (into <= frameDuration_ - frameDuration7_)
            return;
        // Sleeps to the start of the next slot, at least 1 ms so that the loop cannot spin. With
        // duration 1000, scale 25000 and 500 into the slot this is 500 * 1000000 / 25000 = 20000
        // us.
        const int64_t us = std::max<int64_t>((frameDuration_ - into) * 1000000 / timeScale_, 1000);
        usleep(useconds_t(us));
    }
}

// Fills the card once, then holds the turn until the first 30 % of the slot has passed. Without
// that wait WaitForSync would return at once and the same slot would get several turns.
void CBlackMagicVideo::Send2Device()
{
    FillBuffer(false);
    while (!stopFlag) {
        int64_t t = 0;
        if (!ReadStreamTime(&t))
            return;
        const int64_t into = t % frameDuration_;
        if (into > frameDuration_ - frameDuration7_)
            return;
        const int64_t us = std::max<int64_t>((frameDuration_ - frameDuration7_ - into) * 1000000 / timeScale_, 1000);
        usleep(useconds_t(us));
    }
}

// Leaves out one frame as the one being shown: four in flight give 3, and none gives 0.
int CBlackMagicVideo::GetFramesInBuffer()
{
    PosixLock lock(&mutex);
    return std::max(inFlight_ - 1, 0);
}

double CBlackMagicVideo::GetTailTime()
{
    PosixLock lock(&mutex);
    return timeScale_ ? double(GetTailIdx() * frameDuration_) / double(timeScale_) : 0;
}

// Gives 0 before the preroll and also when the card fails to answer, so a caller cannot tell these
// from a stream at its start.
double CBlackMagicVideo::GetPlayTime()
{
    int64_t t = 0;
    double speed = 0;
    if (!prerollStarted_ || !output_ || !timeScale_ || output_->GetScheduledStreamTime(timeScale_, &t, &speed) != BM_S_OK)
        return 0;
    return double(t) / double(timeScale_);
}

double CBlackMagicVideo::GetPlayFrameTime()
{
    int64_t t = 0;
    double speed = 0;
    if (!prerollStarted_ || !output_ || !timeScale_ || output_->GetScheduledStreamTime(timeScale_, &t, &speed) != BM_S_OK)
        return 0;
    // Rounds down to the start of the slot being shown: time 10400 with duration 1000 and scale
    // 25000 gives 10000 / 25000 = 0.4 s.
    return double(t - t % frameDuration_) / double(timeScale_);
}

// Runs on the card's thread. It takes the shown frame off the queue, reports the start of the one
// behind it, refills the card and then gives the shown frame back.
BMResult CBlackMagicVideo::ScheduledFrameCompleted(IDeckLinkVideoFrame* cardFrame, int32_t result)
{
    if (completions_ == 0) {
        if (TSK_set_RT_thread(pthread_self(), 20) != 0)
            LogPrint(4, LogTimer(), kBmTag, "Completion thread keeps its priority (real-time refused)");
        CPU_FixAtFast(-1);
    }
    // The static cast holds because FillBuffer schedules nothing but CBmFrame objects.
    auto* done = static_cast<CBmFrame*>(cardFrame);
    PosixLock lock(&mutex);
    // a frame flushed by a stop was already given back
    if (flight_.empty() || flight_.front() != static_cast<VideoOutFrame*>(done))
        return BM_S_OK;
    flight_.pop_front();
    inFlight_ = std::max(inFlight_ - 1, 0);
    if (!flight_.empty()) {
        int64_t t = 0;
        double speed = 0;
        double into = 0;
        // The next frame began when its slot did, so the time already spent in the slot is taken
        // off the clock. If the card does not answer, the start is taken as now.
        if (output_->GetScheduledStreamTime(timeScale_, &t, &speed) == BM_S_OK)
            into = double(t % frameDuration_) / double(timeScale_);
        FramePlaybackStarted(flight_.front(), MonotonicSeconds() - into);
    }
    if (completions_ == 0 || logLevel != 0) {
        lastCompletedTs_ = done->time;
        lastCompletedPlay_ = PlayTime();
        LogPrint(6, LogTimer(), kBmTag, "Completed %.3f end at %.3f PlayTime %.3f %.3f", lastCompletedTs_,
                 lastCompletedTs_ + SchedulingDelay(), lastCompletedPlay_, GetPlayTime());
    }
    const int n = ++completions_;
    // IsNeedReopen measures a stalled card from this moment.
    lastCompletionAt_ = MonotonicSeconds();
    FillBuffer(true);
    if ((result == bmd::FrameDisplayedLate || result == bmd::FrameDropped)) {
        (result == bmd::FrameDisplayedLate ? late_ : droppedByCard_)++;
        if (!rebuffering)
            LogPrint(4, LogTimer(), kBmTag, "Frame schedule warn '%s'",
                     result == bmd::FrameDisplayedLate ? "Late" : "Dropped");
    }
    // Logs three completions in a row out of 200, such as 200, 201 and 202, and also the first two
    // after a start.
    if (n % 200 <= 2)
        LogPrint(3, LogTimer(), kBmTag,
                 "FrameNo %6d (%dx%d @ %.2f) FramesScheduled=%d+FramesInQueue=%d IsInRebuffer=%d fmt:#%X %s", n,
                 done->view[0].width, done->view[0].height, outputFmt.rate / 1000.0, inFlight_, FramesInBuffer(),
                 int(rebuffering), pixelFormat_, BmFmtName(pixelFormat_));
    // Released last, since the log lines above still read the frame's time and size.
    FrameRelease(done);
    return BM_S_OK;
}

BMResult CBlackMagicVideo::ScheduledPlaybackHasStopped()
{
    LogPrint(4, LogTimer(), kBmTag, "%s", "ScheduledPlaybackHasStopped");
    return BM_S_OK;
}

// The two failure marks are tested first and count even while stopping. The time checks need a
// start time and no stop request.
bool CBlackMagicVideo::IsNeedReopen()
{
    if (apiFailure_) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR: Some critical API call is not functioning. Need reopen for recovery.");
        return true;
    }
    if (failedPlayback_ >= kFailedPlaybackLimit) {
        LogPrint(5, LogTimer(), kBmTag,
                 "ERROR: Playback unexpectedly stopped, BM card disconnected? Need reopen for recovery.");
        return true;
    }
    const double started = startTime, now = MonotonicSeconds();
    bool idle, waiting;
    {
        PosixLock lock(&mutex);
        // Idle means that nothing was scheduled or nothing has completed since StartDevice; this
        // case is timed from startTime, the other from the last completion.
        idle = nextIdx_ == 0 || completions_ == 0;
        waiting = inFlight_ > 0;
    }
    if (stopFlag || started <= 0)
        return false;
    if (idle && now - started > kStartTimeout) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR: The card has NOT actually started playback. Need reopen for recovery.");
        return true;
    }
    // Frames on the card and none completed for a second: a stalled card never asks for more
    // frames, so the per-schedule playback check would never run again.
    if (!idle && waiting && now - lastCompletionAt_ > kStartTimeout) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR: No frame completed for %.1f s. Need reopen for recovery.",
                 now - lastCompletionAt_);
        return true;
    }
    return false;
}
