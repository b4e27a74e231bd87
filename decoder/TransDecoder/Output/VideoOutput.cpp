// Life cycle of the video output: open, start, the "VideoOut" thread, stop and close.
#include "TransDecoder/Output/VideoOutput.h"

#include <new>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"

namespace {
// CreateThreadD flags of the "VideoOut" thread: 64 KiB stack, started before the call returns.
constexpr uint32_t kThreadFlags = 1000000;
constexpr int kThreadPriority = 15;
}  // namespace

CVideoOutputComponent::CVideoOutputComponent()
{
    // Recursive because locked methods call others that lock again, as FlushBuffer does with
    // FrameRelease.
    RecursiveMutexInit(&mutex);
    MonotonicCondInit(&freeCond_);
    MonotonicCondInit(&startedCond_);
}

CVideoOutputComponent::~CVideoOutputComponent()
{
    // Ends the "VideoOut" thread, which uses the mutex and startedCond_, before they are
    // destroyed.
    CloseOutput();
    pthread_cond_destroy(&startedCond_);
    pthread_cond_destroy(&freeCond_);
    pthread_mutex_destroy(&mutex);
}

int CVideoOutputComponent::PoolAlloc(int n) { return PoolAllocPacked(n, VP_PLAN); }

int CVideoOutputComponent::PoolAllocPacked(int n, VideoPack pack)
{
    int filled = 0;
    for (int i = 0; i < n && i < kPoolSlots; ++i) {
        // A slot that already has a frame is kept and counted as filled.
        if (!pool[i]) {
            auto* frame = new (std::nothrow) VideoOutFrame;
            // The first failure ends the loop but keeps the earlier frames: if the 13th of 20
            // fails, the result is 12 and the output runs with a smaller pool.
            if (!frame)
                break;
            if (!frame->MediaAlloc(outputFmt, pack, true)) {
                delete frame;
                break;
            }
            pool[i] = frame;
        }
        ++filled;
    }
    return filled;
}

// Deletes frames whatever their refCount, so no borrower may touch a frame once the output is
// closed.
void CVideoOutputComponent::PoolRelease()
{
    for (VideoOutFrame*& frame : pool) {
        if (!frame)
            continue;
        frame->MediaFree();
        delete frame;
        frame = nullptr;
    }
}

int CVideoOutputComponent::StatusString(char* text, size_t size)
{
    if (text && size)
        text[0] = 0;
    return 0;
}

void CVideoOutputComponent::SetTimingRates()
{
    auto timing = [](int rate, const char* which) {
        // Keeps a zero or tiny rate out of the period calculations, which divide by it.
        if (rate >= 1000)
            return rate;
        LogPrint(4, LogTimer(), kTag, "%s rate %d is below 1 fps, timing uses %d", which, rate, kFallbackRate);
        return int(kFallbackRate);
    };
    streamRate_ = timing(streamFmt.rate, "Stream");
    outRate_ = timing(outputFmt.rate, "Output");
    // hundredths of a frame per second
    int rs = (streamRate_ + 5) / 10;
    // Rounding to hundredths treats tiny deviations as equal but keeps neighbouring standards
    // apart: 23976 becomes 2398 and 24000 becomes 2400.
    int ro = (outRate_ + 5) / 10;
    ratesDiffer_ = ro != rs;
    outSlower_ = ro < rs;
    outFaster_ = ro > rs;
    // Related means equal or one twice the other, such as 50000 in and 25000 out. Only then does
    // CheckCandidate correct the shift from the frames it shows.
    ratesRelated_ = ro == rs || rs == (2 * outRate_ + 5) / 10 || (2 * streamRate_ + 5) / 10 == ro;
}

int CVideoOutputComponent::OpenOutput(const VideoFmt& stream, const VideoFmt& output, const VideoCapability& caps)
{
    CloseOutput();
    startTime = 0;
    driftPlay_ = 0;
    driftMono_ = 0;
    // Set before the device calls, because SetupDevice may change outputFmt. The pool is allocated
    // after it, so the frames get the final format.
    streamFmt = stream;
    outputFmt = output;
    capability = caps;

    if (OpenDevice() != 0) {
        LogPrint(5, LogTimer(), kTag, "ERROR: OpenDevice() failed");
        CloseDevice();
        return -1;
    }
    LogPrint(3, LogTimer(), kTag, "Init to %s", outputFmt.TextFull());
    if (SetupDevice() != 0) {
        CloseDevice();
        LogPrint(5, LogTimer(), kTag, "ERROR: SetupDevice() failed");
        return -1;
    }

    {
        PosixLock lock(&mutex);
        for (VideoOutFrame*& frame : pool)
            frame = nullptr;
        poolCount = PoolAlloc(kPoolSlots);
        if (poolCount <= 0) {
            poolCount = 0;
            LogPrint(5, LogTimer(), kTag, "Can't allocate Frame Pool");
            // the device was opened: do not leave it open behind a closed component
            CloseDevice();
            return -1;
        }
        LogPrint(3, LogTimer(), kTag, "Allocated %i frames of %i", poolCount, kPoolSlots);
        poolPack_ = pool[0] ? pool[0]->view[0].pack : VP_NULL;

        depth_ = 1;
        free_.TailClear();
        ready_.TailClear();
        banner_ = last_ = nullptr;
        for (VideoOutFrame* frame : pool)
            if (frame) {
                // every release restores this layout, so it is taken once
                frame->SaveLayout();
                frame->refCount = 0;
                free_.PutLast(frame);
            }
        // black until a real banner or real frames arrive
        banner_ = FrameAlloc();
        if (banner_)
            banner_->state = VideoMedia::BANNER;

        SetTimingRates();
        captionCount_ = 0;
        ResetTiming();
        // Set after the queues and rates are ready, since the producer calls test it without the
        // lock. Clearing stopFlag here lets the decoder fill the queue before StartOutput.
        opened_ = true;
        stopFlag = false;
        dumped_ = false;
        showStart_ = 0;
        showTimeCode_ = VideoTimeCode::NONE;
        showTime_ = 0;
    }

    testTimeCodes_ = DefSection->GetInt("vout_test_tc", 0) != 0;
    testVanc_ = DefSection->GetInt("vout_test_vanc", 0);
    ReadVancMap();

    LogPrint(3, LogTimer(), kTag, ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>");
    LogPrint(3, LogTimer(), kTag, "CVideoOutputComponent::Stream %s", streamFmt.TextFull());
    LogPrint(3, LogTimer(), kTag, "CVideoOutputComponent::Output %s", outputFmt.TextFull());
    LogPrint(3, LogTimer(), kTag, "CVideoOutputComponent::Driver %s", deviceFmt.TextFull());
    return 0;
}

void CVideoOutputComponent::SetEventCall(VideoOutEvent* sink)
{
    // FrameOut and LatencyMs use the sink with the lock held, so neither is still inside the old
    // sink when this returns.
    PosixLock lock(&mutex);
    sink_ = sink;
}

uint32_t CVideoOutputComponent::ThreadEntry(void* self)
{
    static_cast<CVideoOutputComponent*>(self)->ThreadBody();
    return 0;
}

void CVideoOutputComponent::ThreadBody()
{
    LogPrint(3, LogTimer(), kTag, "Video out thread started");
    {
        PosixLock lock(&mutex);
        if (!StartDevice()) {
            LogPrint(5, LogTimer(), kTag, "Unsuccessful start of video output Device");
            stopFlag = true;
        }
        startTime = MonotonicSeconds();
        // Set even after a failed start, or StartOutput would wait forever; the failure is passed
        // on through stopFlag.
        started_ = true;
        pthread_cond_broadcast(&startedCond_);
    }
    while (!stopFlag) {
        WaitForSync();
        // A stop may arrive during the sleep, and no further frame should go out then.
        if (!stopFlag)
            Send2Device();
    }
    LogPrint(3, LogTimer(), kTag, "Video-out thread finalization");
    // Also reached after a failed start. The lock is not held here, and the timing is reset only
    // afterwards, so that nothing the device does while stopping can change it again.
    StopDevice();
    LogPrint(3, LogTimer(), kTag, "Video-out thread set rebuffer");
    {
        PosixLock lock(&mutex);
        ResetTiming();
    }
    LogPrint(3, LogTimer(), kTag, "Video-out thread completed");
}

// Must not be called with the component lock held: the wait for the thread releases it once.
int CVideoOutputComponent::StartOutput(VideoOutFrame* banner)
{
    if (!opened_)
        return -1;
    // Done before taking the lock, which the old thread needs in order to finish.
    JoinThread();  // the thread of an earlier start, stopped but not yet closed
    PosixLock lock(&mutex);
    // Cleared after JoinThread, which sets it, and before SetBanner, which would otherwise send
    // the banner straight back to the pool.
    stopFlag = false;
    totalOutput_ = 0;
    driftPlay_ = 0;
    driftMono_ = 0;
    if (banner)
        SetBanner(banner);
    if (CanPull()) {
        if (StartDevice())
            startTime = MonotonicSeconds();
        else
            stopFlag = true;
    } else {
        started_ = false;
        thread_ = CreateThreadD(nullptr, 0, ThreadEntry, this, kThreadFlags, nullptr, "VideoOut");
        SetThreadPriority(thread_, kThreadPriority);
        // The loop guards against spurious wake-ups. After it, stopFlag tells whether the device
        // started.
        while (!started_)
            pthread_cond_wait(&startedCond_, &mutex);
    }
    LogPrint(3, LogTimer(), kTag, "%s with bann=%p", "StartOutput", (void*)banner);
    return stopFlag ? -1 : 0;
}

int CVideoOutputComponent::StopOutput()
{
    if (!opened_)
        return 0;
    stopFlag = true;
    pthread_cond_broadcast(&freeCond_);
    // A pulling device is stopped right here. Otherwise the thread sees the flag, stops the device
    // itself and is joined by the next StartOutput or CloseOutput, so this call may return
    // earlier.
    if (CanPull()) {
        // the device's callbacks may take the lock until it has stopped
        StopDevice();
        PosixLock lock(&mutex);
        ResetTiming();
    }
    return 0;
}

void CVideoOutputComponent::JoinThread()
{
    if (!thread_)
        return;
    LogPrint(3, LogTimer(), kTag, "Call VideoOut thread finalization");
    // Flag and wake-up are repeated every 50 ms until the thread has ended. The lock is given up
    // before each wait, because the thread takes it for its last ResetTiming.
    for (;;) {
        stopFlag = true;
        {
            PosixLock lock(&mutex);
            pthread_cond_broadcast(&freeCond_);
        }
        if (WaitForSingleObject(thread_, 50) == WAIT_OBJECT_0)
            break;
    }
    CloseHandle(thread_);
    thread_ = nullptr;
}

int CVideoOutputComponent::CloseOutput()
{
    stopFlag = true;
    if (!opened_)
        return 0;
    LogPrint(3, LogTimer(), kTag, "CloseOutput");
    // The order matters: the thread goes before the device it uses, and opened_ turns false before
    // the broadcast, so that waiting GetEmptyFrame calls leave. The pool is freed last, after the
    // queue and both slots have given up their frames.
    JoinThread();
    CloseDevice();
    opened_ = false;
    {
        PosixLock lock(&mutex);
        pthread_cond_broadcast(&freeCond_);
        FlushBuffer();
        ReleaseSlot(banner_);
        ReleaseSlot(last_);
        size_t freeCount = size_t(free_.Count());
        // A shortfall means frames are still borrowed: 19 free of 20 is one not returned.
        if (freeCount != size_t(poolCount))
            LogPrint(4, LogTimer(), kTag, "Not all frames collected, %zu of %i", freeCount, poolCount);
        PoolRelease();
        free_.TailClear();
        ready_.TailClear();
    }
    didLines_.clear();
    return 0;
}

// Needs the lock held. depth_ is kept, so the next prebuffer fills to the same level, and the
// cleared synced_ makes GetNextFrame work out a new shift.
void CVideoOutputComponent::ResetTiming()
{
    rebuffering = true;
    synced_ = false;
    streamShift = 0;
    lastQueued_ = 0;
    lastRequested_ = 0;
}

