// The choice of the frame for a point of the driver's clock, and what is on screen.
#include <algorithm>
#include <cmath>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "TransDecoder/Output/VideoOutput.h"

namespace {
constexpr uint32_t kDumpEveryMs = 5000;
constexpr double kSwitchPeriods = 12;  // a file's time stamps jumped by more than this
}  // namespace

// Searches the ready queue for the smallest distance to seek and leaves the frame queued, without
// adding a reference. Null means the queue is empty.
VideoOutFrame* CVideoOutputComponent::FindNearest(double seek, bool readyOnly)
{
    VideoOutFrame* best = nullptr;
    double bestDistance = 0;
    // Pass 0 looks at READY frames only and pass 1 at any state. Pass 1 runs when readyOnly is
    // false or pass 0 found nothing.
    for (int pass = readyOnly ? 0 : 1; pass < 2 && !best; ++pass) {
        for (VideoOutFrame* f = ready_.Head(); f; f = static_cast<VideoOutFrame*>(f->next)) {
            if (pass == 0 && f->state != VideoMedia::READY)
                continue;
            double distance = std::fabs(seek - f->time);
            // on equal distances the earlier frame stays
            if (!best || distance < bestDistance) {
                best = f;
                bestDistance = distance;
            }
        }
    }
    return best;
}

// Decides whether the nearest frame may be shown now. Earlier ready frames are released on the
// way, even if the candidate is then refused; the candidate itself stays queued for later calls.
VideoOutFrame* CVideoOutputComponent::CheckCandidate(VideoOutFrame* candidate, double driverTime, double seek,
                                                     bool optional)
{
    // A forward jump in a file's time stamps leaves the frame already shown as the nearest one,
    // and playback would stand still until the driver's clock had crossed the gap.
    if (filePlayback_ && candidate == last_) {
        auto* next = static_cast<VideoOutFrame*>(candidate->next);
        int following = int(ready_.Count()) - 1;
        // At 25 fps the limit is 0.48 s: with seek at 1.00, a next frame at 1.60 counts as a jump
        // and one at 1.40 does not. The switch also waits until depth_ frames follow, so that
        // playback does not run dry right after it.
        if (next && std::fabs(next->time - seek) > kSwitchPeriods * StreamPeriod() && following >= depth_) {
            LogPrint(6, LogTimer(), kTag, "Timestamp switch detected %.3f -> %.3f diff %.3f, seq %dfr", seek,
                     next->time, next->time - seek, following);
            // Maps the present driver time exactly onto the next frame; seek moves along, so the
            // distance checks below accept it.
            streamShift = next->time - driverTime;
            LogPrint(6, LogTimer(), kTag, "Stream New offset %.3fs", streamShift);
            candidate = next;
            seek = next->time;
        }
    }
    // One removal is the normal step, because the frame shown before stays queued until its
    // successor is chosen. More than one means frames were passed over, which is expected when the
    // output is slower.
    int removed = RemoveLate(candidate->time);
    if (removed > 1 && !outSlower_)
        LogPrint(4, LogTimer(), kTag, "Warn %i removed", removed);

    // Half the shorter period is the tolerance: a 0.04 s stream on a 0.02 s output gives 0.01. A
    // frame at 1.040 is then too early for seek 1.020 and is accepted at 1.040.
    double w = 0.5 * std::min(StreamPeriod(), OutputPeriod());
    if (candidate->time > seek + w) {
        if (logLevel >= 2)
            LogPrint(3, LogTimer(), kTag, "Rejected due VTimeStamp > SeekTime + %.3fs", w);
        return nullptr;
    }
    // A late frame is refused only for an optional request; otherwise it is still better than
    // repeating an older one.
    if (optional && candidate->time < seek - w) {
        if (logLevel >= 2)
            LogPrint(3, LogTimer(), kTag, "Rejected due optional and VTimeStamp < SeekTime + %.3fs", w);
        return nullptr;
    }
    // Follows slow drift between the two clocks by a hundredth of the difference: a shift of
    // 10.000 and a measured 10.010 give 10.0001. Repeats and frames more than half a period away
    // are left out, as they would pull the shift off.
    if (ratesRelated_ && candidate != last_ && std::fabs(candidate->time - seek) <= 0.5 * StreamPeriod())
        streamShift = (99 * streamShift + (candidate->time - driverTime)) / 100;
    if (candidate->state == VideoMedia::DROP || candidate->state == VideoMedia::SKIP) {
        if (logLevel >= 2)
            LogPrint(3, LogTimer(), kTag, "The frame with Skip/Drop state");
        return nullptr;
    }
    return candidate;
}

void CVideoOutputComponent::LogNextFrameTrace(double driverTime, double seek, VideoOutFrame* found)
{
    int level = logLevel;
    LogPrint(3, LogTimer(), kTag, "LogLev#%i DrvTS %.3f StrShift %.3f SeekTS %.3f FoundTS %.3f", level, driverTime,
             streamShift, seek, found ? found->time : -1.0);
    int held = GetFramesInBuffer();
    // The shift turns the driver's time into stream time, so it compares directly with the frames'
    // time stamps.
    double first = GetPlayFrameTime() + streamShift;
    LogPrint(3, LogTimer(), kTag, "DrvHas %i firstTS %.3f endAt %.3f", held, first,
             first + std::max(held, 1) * OutputPeriod());
    uint32_t now = CoarseMsec();
    // Limits the queue listing to one in five seconds, the first at once. The unsigned difference
    // stays right when the millisecond counter wraps.
    if (!dumped_ || now - lastDumpMs_ >= kDumpEveryMs) {
        dumped_ = true;
        lastDumpMs_ = now;
        DebugListFrames();
    }
}

int CVideoOutputComponent::LatencyMs()
{
    if (!sink_)
        return 0;
    return int(double(sink_->NetworkTime()) - 1000.0 * PlayTime());
}

void CVideoOutputComponent::LogNextFrameResult(double seek, VideoOutFrame* result)
{
    // Stored before the early return, because LogQueuedFrame needs the requested time most when no
    // frame was found for it.
    lastRequested_ = seek;
    lastRequestedTick_ = timeGetTime();
    if (!result || rebuffering)
        return;
    // A faster output has to repeat frames, so only the other cases are worth a warning.
    if (result == last_ && !outFaster_) {
        LogPrint(4, LogTimer(), kTag, "Drv got REPEAT [Vout: %ifr Drv: %ifr] FLat:%i StrSft %.3f", FramesInBuffer(),
                 GetFramesInBuffer(), LatencyMs(), streamShift);
    } else if (!ratesDiffer_ && std::fabs(result->time - seek) > 0.01) {
        LogPrint(4, LogTimer(), kTag, "Drv got NOTORDER FRAME DrvReqTS %.3f  FndFrmTS %.3f  DiffTS %.3f", seek,
                 result->time, result->time - seek);
        VideoOutFrame* first = ready_.Head();
        VideoOutFrame* last = ready_.Tail();
        LogPrint(3, LogTimer(), kTag, "BUFFER info [Vout: %ifr Drv: %ifr] FstTS %.3f LstTS %.3f FullLat:%i StrSft %.3f",
                 FramesInBuffer(), GetFramesInBuffer(), first ? first->time : -1.0, last ? last->time : -1.0,
                 LatencyMs(), streamShift);
    }
}

// Picks a frame in three steps: the banner or last frame while rebuffering, else the nearest ready
// frame that passes CheckCandidate, then the repeat rules. The result gets a reference for the
// caller and, if it is new, another for last_.
VideoOutFrame* CVideoOutputComponent::GetNextFrame(double driverTime, bool optional, bool noRepeat)
{
    PosixLock lock(&mutex);
    double seek = driverTime + streamShift;
    VideoOutFrame* candidate = nullptr;
    if (rebuffering) {
        if (!optional)
            candidate = banner_ ? banner_ : last_;
        if (logLevel >= 2)
            LogPrint(3, LogTimer(), kTag, "GetNextFrame InRebuff banner=%p  Last=%p", (void*)banner_, (void*)last_);
    } else {
        // The first request after rebuffering fixes the shift: a first frame at 100.0 and a driver
        // time of 2.5 give 97.5, so seek becomes 100.0 and that frame is due now.
        if (!synced_ && ready_.Head()) {
            double first = ready_.Head()->time;
            streamShift = first - driverTime;
            synced_ = true;
            LogPrint(6, LogTimer(), kTag, "Stream Sync offset %.3fs = (FirstFrameTS %.3fs - DriverTS %.3fs)",
                     streamShift, first, driverTime);
            seek = driverTime + streamShift;
        }
        candidate = FindNearest(seek, outSlower_);
        if (logLevel >= 2)
            LogNextFrameTrace(driverTime, seek, candidate);
        if (candidate)
            candidate = CheckCandidate(candidate, driverTime, seek, optional);
        // The first accepted frame ends the banner. Until then the banner also answers optional
        // requests. If it is in last_ too, that slot's own reference keeps it alive.
        if (banner_) {
            if (candidate)
                ReleaseSlot(banner_);
            else
                candidate = banner_;
        }
    }

    // With noRepeat the caller gets null both for the frame it had last and when nothing suitable
    // is ready.
    if (noRepeat) {
        if (candidate && candidate == last_) {
            if (logLevel >= 2)
                LogPrint(3, LogTimer(), kTag, "Skip it due noRepeat & == LastFrame");
            candidate = nullptr;
        }
    } else if (!candidate && !optional) {
        // Can still be null, for instance after SetBanner released the slot.
        candidate = last_;
        if (logLevel != 0 && !outFaster_)
            LogPrint(4, LogTimer(), kTag, "Repeat LastFrame");
    }

    // Has to run before last_ changes, since it recognises a repeat by comparing with it.
    if (logLevel != 0)
        LogNextFrameResult(seek, candidate);
    if (!candidate)
        return nullptr;

    // If the driver does not report the real start on screen, the hand-over counts as the start.
    if (!drvReportsPlayback) {
        showTimeCode_ = candidate->view[0].GetTimeCode();
        showTime_ = candidate->time;
        showStart_ = GetExactTimeSeconds();
    }
    ++candidate->refCount;  // the caller's
    // Counted before last_ is updated, or every new frame would look like a repeat.
    if (candidate == last_ && !rebuffering && candidate != banner_)
        ++repeats_;
    else if (candidate != last_ && candidate->state == VideoMedia::READY)
        ++shown_;
    // The slot's own reference lets a frame be repeated after the driver has returned it and
    // RemoveLate has taken it off the queue.
    if (candidate != last_) {
        ReleaseSlot(last_);
        ++candidate->refCount;  // the last-frame slot's
        last_ = candidate;
    }
    ++totalOutput_;
    if (logLevel >= 2)
        LogPrint(3, LogTimer(), kTag, "GetNextFrame returns %p, total output %lli", (void*)candidate,
                 (long long)totalOutput_);
    return candidate;
}

void CVideoOutputComponent::FramePlaybackStarted(VideoOutFrame* frame, double wallTime)
{
    if (!frame)
        return;
    PosixLock lock(&mutex);
    // Values are copied instead of keeping the frame, so GetPlayFrameInfo still works after the
    // frame has gone back to the pool.
    showTimeCode_ = frame->view[0].GetTimeCode();
    showTime_ = frame->time;
    showStart_ = wallTime != 0 ? wallTime : GetExactTimeSeconds();
}

bool CVideoOutputComponent::GetPlayFrameInfo(double* timeStamp, unsigned* timeCode, long long* startMs)
{
    // Zero means nothing has been shown since the output opened; the out parameters then stay
    // untouched. Each of them may be null.
    if (showStart_ == 0)
        return false;
    PosixLock lock(&mutex);
    if (timeStamp)
        *timeStamp = showTime_;
    if (timeCode)
        *timeCode = showTimeCode_;
    if (startMs)
        *startMs = llround(showStart_ * 1000.0);
    return true;
}

void CVideoOutputComponent::DebugListFrames()
{
    // LogNextFrameTrace calls this with the lock already held, which the recursive mutex allows.
    PosixLock lock(&mutex);
    if (last_)
        LogPrint(3, LogTimer(), kTag, "Last TS:%.3f", last_->time);
    else
        LogPrint(3, LogTimer(), kTag, "No LAST");
    int i = 0;
    for (VideoOutFrame* f = ready_.Head(); f; f = static_cast<VideoOutFrame*>(f->next))
        LogPrint(3, LogTimer(), kTag, "Q#%i TS:%.3f State:%s", i++, f->time, f->TextReady());
}
