// Frames in and out of the pool and the ready queue: borrowing, returning, queuing decoded
// frames, the banner and the caption bytes.
#include <sys/types.h>

#include <cmath>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "TransDecoder/Output/VideoOutput.h"

VideoOutFrame* CVideoOutputComponent::FrameAlloc()
{
    VideoOutFrame* frame = free_.TakeFirst();
    if (!frame)
        return nullptr;
    // The layout needs no reset here: FrameRelease restored it before the frame entered the free
    // queue.
    frame->Reset();
    frame->refCount = 1;
    return frame;
}

// Only the last reference sends the frame back: layout first, then the free queue, then a wake-up
// for the waiters in GetEmptyFrame.
void CVideoOutputComponent::FrameRelease(VideoOutFrame* frame)
{
    if (!frame)
        return;
    PosixLock lock(&mutex);  // already held by the caller; recursive
    // A count of zero means the frame is already in the pool; going on would put it on the free
    // queue twice.
    if (frame->refCount <= 0)
        return;
    if (--frame->refCount > 0)
        return;
    frame->RestoreLayout();
    free_.PutLast(frame);
    pthread_cond_broadcast(&freeCond_);
}

// Gives up the slot's own reference and clears the pointer, so that a later release of the same
// slot does nothing.
void CVideoOutputComponent::ReleaseSlot(VideoOutFrame*& slot)
{
    FrameRelease(slot);
    slot = nullptr;
}

int CVideoOutputComponent::RefuseFrame(const VideoOutFrame* frame, const char* call)
{
    if (!opened_)
        return -1;
    if (!frame) {
        LogPrint(4, LogTimer(), kTag, "NULL frame in %s!", call);
        return -2;
    }
    return 0;
}

int CVideoOutputComponent::FrameReturn(VideoOutFrame* frame)
{
    if (int refused = RefuseFrame(frame, "FrameReturn"))
        return refused;
    FrameRelease(frame);
    return 0;
}

// The queue owns the one reference FrameOut took over. A frame also held by last_ or by the driver
// therefore outlives the flush and reaches the pool with its final release.
void CVideoOutputComponent::FlushBuffer()
{
    while (VideoOutFrame* frame = ready_.TakeFirst())
        FrameRelease(frame);
    ResetTiming();
}

// Stops at the first frame that is not earlier, which is enough because the queue rises in time.
// With 1.00, 1.04 and 1.08 queued, a timeStamp of 1.08 removes two and keeps the third.
int CVideoOutputComponent::RemoveLate(double timeStamp)
{
    int removed = 0;
    while (ready_.Head() && ready_.Head()->time < timeStamp) {
        FrameRelease(ready_.TakeFirst());
        ++removed;
    }
    return removed;
}

void CVideoOutputComponent::DoRebuffer()
{
    PosixLock lock(&mutex);
    FlushBuffer();
}

VideoOutFrame* CVideoOutputComponent::GetEmptyFrame(int timeoutMs)
{
    PosixLock lock(&mutex);
    while (opened_ && !stopFlag) {
        if (VideoOutFrame* frame = FrameAlloc())
            return frame;
        // A zero timeout is a pure poll: it neither waits nor gives up a ready frame.
        if (timeoutMs == 0)
            return nullptr;
        // The released frame may still be held by last_, so the loop tries FrameAlloc again
        // instead of assuming success; each pass shortens the ready queue, so this ends.
        if (!synced_ && ready_.Head()) {
            // before the device plays, the newest frames win
            FrameRelease(ready_.TakeFirst());
            continue;
        }
        // Rates are frames per second times 1000, so 1000000 / rate is one period in milliseconds:
        // 25000 gives 40, and the wait is 80. The slower of the two rates counts, as it sets how
        // fast frames come back.
        uint32_t ms = timeoutMs > 0 ? uint32_t(timeoutMs)
                                    : uint32_t(2 * lround(1000000.0 / (outSlower_ ? outRate_ : streamRate_)));
        // StopOutput broadcasts without taking the lock, so its wake-up can fall just before this
        // wait; the time limit makes sure the loop looks at the flags again.
        if (!CondWaitFor(&freeCond_, &mutex, ms) && !filePlayback_)
            LogFrozen();
    }
    return nullptr;
}

void CVideoOutputComponent::LogFrozen()
{
    LogPrint(5, LogTimer(), kTag, "VideoOutput frozen! No empty frames Ready:%i Pool:%i Total:%lli",
             int(ready_.Count()), int(free_.Count()), (long long)totalOutput_);
    VideoOutFrame* first = ready_.Head();
    VideoOutFrame* last = ready_.Tail();
    if (!first)
        return;
    LogPrint(5, LogTimer(), kTag, "First #%s TS %.3f Last #%s TS %.3f Drv PlayTS %.3f TailTS %.3f Fr#%i StrShift %.3f",
             first->TextReady(), first->time, last->TextReady(), last->time, PlayTime(), PlayFrameNextSched(),
             GetFramesInBuffer(), streamShift);
}

// Compares view 0 only. The answer merely decides on a log line: FrameOut and SetBanner go on with
// the frame either way.
bool CVideoOutputComponent::FrameSizeFits(const VideoOutFrame* frame)
{
    VideoDim size = frame->view[0].Dim();
    return size == outputFmt.Dim() || CanScaleAnamorph() || CanScale(size, outputFmt.Dim());
}

int CVideoOutputComponent::FrameOut(VideoOutFrame* frame, bool newStream)
{
    if (int refused = RefuseFrame(frame, "FrameOut"))
        return refused;
    if (!FrameSizeFits(frame))
        LogPrint(5, LogTimer(), kTag, "ERR! FrameOut: Incorrect resolution of input frame! %d!=%d %d!=%d",
                 frame->view[0].width, outputFmt.width, frame->view[0].height, outputFmt.height);
    // Relies on the timed states lying together between DROP and READY. GetEmptyFrame hands frames
    // out as EMPTY, so the producer has to set a state first.
    if (frame->state < VideoMedia::DROP || frame->state > VideoMedia::READY) {
        LogPrint(5, LogTimer(), kTag, "Only Timed frame can be passed into %s, this frame is %s", "FrameOut",
                 frame->TextReady());
        FrameReturn(frame);
        return -3;
    }
    if (logLevel >= 2)
        LogPrint(3, LogTimer(), kTag, "%s: add frame TS:%.3f state %i, ready %zi", "FrameOut", frame->time,
                 frame->state, ssize_t(ReadyCount() + 1));

    // the frame still belongs to the caller: no lock needed
    PrepareTimeCodes(frame);
    PrepareAncs(frame);

    PosixLock lock(&mutex);
    if (stopFlag) {
        FrameRelease(frame);
        return 0;
    }
    // RemoveLate and the prebuffer need rising time stamps. After 10.00, a frame at 10.04 is
    // appended, while one at 10.00 or 9.96 empties the queue and starts a new synchronisation.
    // With nothing ready there is no order to break.
    if (lastQueued_ >= frame->time && ready_.Count() > 0 && !newStream) {
        LogPrint(4, LogTimer(), kTag, "TimeStamp of new frame %.3f <= %.3f of previous frame!", frame->time,
                 lastQueued_);
        LogPrint(4, LogTimer(), kTag, "Seems Timeline changed or frozen, do Re-Sync");
        FlushBuffer();
    }
    // A new stream may have rising time stamps and still need a new shift, so it flushes in any
    // case.
    if (newStream) {
        LogPrint(4, LogTimer(), kTag, "First frame of new Stream, do Re-Sync");
        FlushBuffer();
    }
    // Must follow the flushes, which would otherwise release the new frame too. The caller's
    // reference now belongs to the queue.
    ready_.PutLast(frame);
    // The new frame counts towards the depth. Synchronisation is left to the next GetNextFrame,
    // which knows the driver's time; the sink is called with the lock held.
    if (rebuffering && ready_.Count() >= depth_) {
        rebuffering = false;
        if (sink_)
            sink_->OutOfRebuff(frame->time);
        LogPrint(6, LogTimer(), kTag, "OutOfRebuff with %zi", ssize_t(ready_.Count()));
    } else if (logLevel != 0 && synced_) {
        LogQueuedFrame(frame);
    }
    // Stored last: LogQueuedFrame compares with the previous value, and a flush sets it to zero.
    lastQueued_ = frame->time;
    FrameArrived();
    return 0;
}

void CVideoOutputComponent::LogQueuedFrame(VideoOutFrame* frame)
{
    double ts = frame->time;
    // The driver has already asked for this time, so the frame came too late for that request.
    // With differing rates the requests fall between the stream's time stamps and the test would
    // mean nothing.
    if (!ratesDiffer_ && std::fabs(ts - lastRequested_) < 0.01) {
        double play = PlayTime();
        double sched = SchedulingDelay();
        LogPrint(4, LogTimer(), kTag, "Out DELAYED FRAME: %ims ago WasOut %.3f  this %.3f  Dif %.3f",
                 int(timeGetTime() - lastRequestedTick_), lastRequested_, ts, ts - lastRequested_);
        LogPrint(6, LogTimer(), kTag, "Play(%.3f) + Sched(%.3f) = Barr(%.3f) must be < this(%.3f)", play, sched,
                 play + sched, ts);
    }
    // The 10 percent allows for jitter: at 25 fps a gap above 0.044 s is reported.
    if (std::fabs(ts - lastQueued_) > 1.1 * StreamPeriod())
        LogPrint(4, LogTimer(), kTag, "Out HOLE InpFrames =%.3fs TS[Arrived %.3f Expected %.3f NowPlay %.3f]",
                 ts - lastQueued_, ts, lastQueued_ + OutputPeriod(), PlayTime());
}

int CVideoOutputComponent::SetBanner(VideoOutFrame* frame)
{
    if (int refused = RefuseFrame(frame, "SetBanner"))
        return refused;
    PosixLock lock(&mutex);
    if (stopFlag) {
        FrameRelease(frame);
        return 0;
    }
    if (!FrameSizeFits(frame))
        LogPrint(5, LogTimer(), kTag, "ERR! Incorrect resolution of input frame! %d!=%d %d!=%d",
                 frame->view[0].width, outputFmt.width, frame->view[0].height, outputFmt.height);
    frame->state = VideoMedia::BANNER;
    showTimeCode_ = VideoTimeCode::NONE;
    // The flush returns to rebuffering, in which GetNextFrame prefers banner_. Releasing last_ as
    // well keeps the old picture from being repeated.
    FlushBuffer();
    ReleaseSlot(last_);
    ReleaseSlot(banner_);
    banner_ = frame;
    AddBannerTestData(frame);
    LogPrint(3, LogTimer(), kTag, "SetBanner frame");
    FrameArrived();
    return 0;
}

int CVideoOutputComponent::FeedLine21(const char* bytes, int length)
{
    PosixLock lock(&mutex);
    // Bytes that do not fit into the buffer are dropped, and the call still returns 0. A null
    // pointer or a length of zero or less adds nothing.
    for (int i = 0; bytes && i < length && captionCount_ < int(sizeof captions_); ++i)
        captions_[captionCount_++] = bytes[i];
    return 0;
}
