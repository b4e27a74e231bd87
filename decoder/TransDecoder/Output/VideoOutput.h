// The video output engine, base of every video output driver: a fixed pool of output frames,
// the ready queue in rising time-stamp order, the choice of the frame for each point of the
// driver's clock, the banner, the prebuffer and the "VideoOut" pacing thread.
// Stream time and driver time are seconds (double); rates are frames per second times 1000.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "Common/PosixSync.h"
#include "Common/System.h"
#include "Common/Tailer.h"
#include "TransDecoder/Output/VideoOutFrame.h"

// Capability word of the video output: bit 1 ancillary data, bits 2-3 time-code mode (0 none,
// 1 and 3 as received, 2 kinds 0 and 2 mirrored), bit 4 field inversion, bits 5-7 Dolby mode.
struct VideoCapability {
    uint16_t word = 0;

    bool Vanc() const { return word & 0x2; }
    int TimeCodeMode() const { return (word >> 2) & 3; }
    bool InvertFields() const { return word & 0x10; }
    int DolbyMode() const { return (word >> 5) & 7; }
    static VideoCapability Make(bool vanc, int timeCodeMode, bool invertFields, int dolbyMode)
    {
        return VideoCapability{uint16_t((vanc ? 0x2 : 0) | (timeCodeMode & 3) << 2 | (invertFields ? 0x10 : 0) |
                                        (dolbyMode & 7) << 5)};
    }
};

// Event sink the decoder core gives the video output.
class VideoOutEvent {
public:
    // The prebuffer is reached; the time stamp of the frame that reached it.
    virtual void OutOfRebuff(double timeStamp) = 0;
    // Stream time of the newest received video frame, milliseconds (diagnostics only).
    virtual uint32_t NetworkTime() = 0;

protected:
    ~VideoOutEvent() = default;
};

class CVideoOutputComponent {
public:
    static constexpr int kPoolSlots = 20;
    // Timing falls back to this rate when a format's rate is below one frame a second.
    static constexpr int kFallbackRate = 25000;

    CVideoOutputComponent();
    // Drivers call CloseOutput in their own destructor: this one runs with the base operations only.
    virtual ~CVideoOutputComponent();
    CVideoOutputComponent(const CVideoOutputComponent&) = delete;
    CVideoOutputComponent& operator=(const CVideoOutputComponent&) = delete;

    // ---- device operations, overridden by drivers ----
    virtual int OpenDevice() { return 0; }
    virtual int CloseDevice() { return 0; }
    // Configures the device for the output format, fills the device format and the count of
    // frames the driver holds; non-zero is failure.
    virtual int SetupDevice() { return 0; }
    // Fills empty slots of the first n with frames; returns how many slots were filled.
    virtual int PoolAlloc(int n);
    virtual void PoolRelease();
    virtual bool StartDevice() { return true; }
    virtual void StopDevice() {}
    // Sleeps until the next output frame slot.
    virtual void WaitForSync();
    // Takes the frame for the next slot and hands it to the device.
    virtual void Send2Device();
    // What the base Send2Device does with the frame it took, before returning it.
    virtual void FrameToDevice(const VideoOutFrame&) {}
    virtual bool IsNeedReopen() { return false; }
    virtual double SchedulingDelay() { return 0; }
    // True when the device pulls frames from its own callbacks: no "VideoOut" thread then.
    virtual bool CanPull() { return false; }
    virtual bool CanScale(VideoDim, VideoDim) { return false; }
    virtual bool CanScaleAnamorph() { return false; }
    // Kick after a frame or a banner was queued; called with the lock held.
    virtual void FrameArrived() {}
    virtual int GetFramesInBuffer() { return framesInBuffer; }
    // Driver time of the next frame to schedule.
    virtual double GetTailTime();
    virtual double GetPlayTime();
    virtual double GetPlayFrameTime();
    virtual bool CanDoTestPattern(int) { return false; }
    virtual int DoTestPattern(int) { return 0; }
    virtual bool SupportsStereo() { return false; }
    virtual bool SupportsVANC() { return false; }
    virtual bool SupportsHDR10() { return false; }
    virtual int StatusString(char* text, size_t size);
    virtual int CableState() { return 0; }

    // ---- set-up (main thread) ----
    // 0, or -1 when the device cannot be opened or set up or no frame could be allocated.
    int OpenOutput(const VideoFmt& stream, const VideoFmt& output, const VideoCapability& caps);
    void SetEventCall(VideoOutEvent* sink);
    bool SetPrebuffer(double seconds);
    // Takes over the banner's reference. 0 running, -1 not opened or the device did not start.
    int StartOutput(VideoOutFrame* banner);
    int StopOutput();
    int CloseOutput();

    // ---- producer side (decoder thread) ----
    // A frame holding one reference, or null; a negative timeout means two frame periods.
    VideoOutFrame* GetEmptyFrame(int timeoutMs);
    // Takes over the caller's reference. 0 queued (or dropped while stopping), -1 not opened,
    // -2 null frame, -3 not a timed state (the frame goes back to the pool).
    int FrameOut(VideoOutFrame* frame, bool newStream);
    int FrameReturn(VideoOutFrame* frame);
    // Takes over the caller's reference. 0, -1 not opened, -2 null.
    int SetBanner(VideoOutFrame* frame);
    void DoRebuffer();
    int FeedLine21(const char* bytes, int length);
    // Earliest stream time that can still be scheduled; 0 until synchronised.
    double PlayFrameNextSched();
    // Ready frames, not counting the one shown last.
    int FramesInBuffer();
    // Set before every FrameOut: true while the stream comes from a recorded file.
    void SetFilePlayback(bool on) { filePlayback_ = on; }
    // 0 quiet, 1 warnings about repeats, holes and late frames, 2 and more per-call trace.
    void SetLogLevel(int level) { logLevel = level; }

    // ---- driver side (callbacks or the "VideoOut" thread) ----
    // The frame for that point of the driver's clock, holding one reference for the caller, or null.
    VideoOutFrame* GetNextFrame(double driverTime, bool optional, bool noRepeat);
    // Drops one reference (the caller holds the lock); null or unreferenced frames are ignored.
    void FrameRelease(VideoOutFrame* frame);
    // The frame started on screen (wallTime 0: now); the caller holds the lock.
    void FramePlaybackStarted(VideoOutFrame* frame, double wallTime);
    double PlayTime();

    // ---- latency regulation and statistics ----
    double PlayFrameTime();
    double BufferDelay();
    double SchedMinDelay() { return SchedulingDelay(); }
    int FramesInPlayMode();
    // 0 after shifting by that many stream frames; -1 not opened, -2 not synchronised.
    int Rewind(int frames);
    // Shift by whole frame periods; returns the shift applied.
    double RewindTime(double seconds);
    bool GetPlayFrameInfo(double* timeStamp, unsigned* timeCode, long long* startMs);
    double StatSysTimeDrift();
    double StatEffectiveFPS();
    void DebugListFrames();

    // ---- state for status pages, drivers and tests ----
    void CompLock() { pthread_mutex_lock(&mutex); }
    void CompUnlock() { pthread_mutex_unlock(&mutex); }
    bool IsOpened() const { return opened_; }
    bool IsStopping() const { return stopFlag; }
    bool IsRebuffering() { return Locked(rebuffering); }
    bool IsSynchronised() { return Locked(synced_); }
    double StreamShift() { return Locked(streamShift); }
    int PrebufferDepth() { return Locked(depth_); }
    int PoolCount() const { return poolCount; }
    int FreeCount() { return QueueCount(free_); }
    int ReadyCount() { return QueueCount(ready_); }
    int64_t TotalOutput() const { return totalOutput_; }
    // Since the output opened: decoded frames handed to the driver, and frames handed again while
    // playing (a banner excepted).
    int64_t ShownCount() const { return shown_; }
    int64_t RepeatCount() const { return repeats_; }
    const VideoFmt& StreamFormat() const { return streamFmt; }
    const VideoFmt& OutputFormat() const { return outputFmt; }
    const VideoFmt& DeviceFormat() const { return deviceFmt; }
    VideoPack PoolPack() const { return poolPack_; }
    VideoOutFrame* BannerFrame() { return Locked(banner_); }
    VideoOutFrame* LastFrame() { return Locked(last_); }
    // Line of a DID moved by the "VANC_DID_%i" keys, or -1.
    int VancLine(uint8_t did);
    // Seconds of one frame at the timing rates (after the fall-back for rates below 1 fps).
    double StreamPeriod() const { return 1000.0 / streamRate_; }
    double OutputPeriod() const { return 1000.0 / outRate_; }

protected:
    // ---- fields drivers touch ----
    VideoFmt streamFmt;
    VideoFmt outputFmt;  // a driver may change it in SetupDevice
    VideoFmt deviceFmt;  // filled by the driver in SetupDevice
    VideoCapability capability;
    bool hdr10Out = false;           // the driver sends HDR metadata (never read here)
    bool drvReportsPlayback = false; // the driver calls FramePlaybackStarted itself
    int framesInBuffer = 1;          // frames the driver holds
    VideoOutFrame* pool[kPoolSlots] = {};
    int poolCount = 0;
    pthread_mutex_t mutex;  // recursive: driver callbacks hold it around GetNextFrame
    std::atomic<bool> stopFlag{true};
    bool rebuffering = true;
    std::atomic<double> startTime{0};  // monotonic seconds when the device started
    std::atomic<int> logLevel{0};
    double streamShift = 0;  // stream time minus driver time

    // PoolAlloc with frames of the given packing (PoolRelease frees them).
    int PoolAllocPacked(int n, VideoPack pack);

    // ---- lock held ----
    // Head of the free queue with one reference; null when empty.
    VideoOutFrame* FrameAlloc();
    // Releases every ready frame and returns to rebuffering.
    void FlushBuffer();
    // Releases ready frames from the head while they are earlier than timeStamp; returns how many.
    int RemoveLate(double timeStamp);

    static double MonotonicSeconds();

private:
    using FrameQueue = CTailer<VideoOutFrame, int, false>;
    static constexpr const char* kTag = "VOUT";

    // A field read under the lock.
    template <class T>
    T Locked(const T& field)
    {
        PosixLock lock(&mutex);
        return field;
    }
    int QueueCount(const FrameQueue& queue)
    {
        PosixLock lock(&mutex);
        return int(queue.Count());
    }
    // 0 when the call may take the frame; -1 not opened, -2 (with a warning) null.
    int RefuseFrame(const VideoOutFrame* frame, const char* call);

    static uint32_t ThreadEntry(void* self);
    void ThreadBody();
    void JoinThread();
    void ResetTiming();  // rebuffering, not synchronised, no shift, no last times
    void SetTimingRates();
    void ReadVancMap();
    void PrepareTimeCodes(VideoOutFrame* frame);
    void PrepareAncs(VideoOutFrame* frame);
    void AddBannerTestData(VideoOutFrame* frame);
    VideoOutFrame* FindNearest(double seek, bool readyOnly);
    VideoOutFrame* CheckCandidate(VideoOutFrame* candidate, double driverTime, double seek, bool optional);
    void LogNextFrameTrace(double driverTime, double seek, VideoOutFrame* found);
    void LogNextFrameResult(double seek, VideoOutFrame* result);
    void LogFrozen();
    void LogQueuedFrame(VideoOutFrame* frame);
    int LatencyMs();
    bool FrameSizeFits(const VideoOutFrame* frame);
    void ReleaseSlot(VideoOutFrame*& slot);

    FrameQueue free_;
    FrameQueue ready_;
    pthread_cond_t freeCond_;
    pthread_cond_t startedCond_;
    bool started_ = false;
    HANDLE thread_ = nullptr;
    VideoOutEvent* sink_ = nullptr;
    VideoOutFrame* banner_ = nullptr;
    VideoOutFrame* last_ = nullptr;
    VideoPack poolPack_ = VP_NULL;
    std::atomic<bool> opened_{false};
    bool synced_ = false;
    std::atomic<bool> filePlayback_{false};

    // timing rates and their relations, set at open
    int streamRate_ = kFallbackRate;
    int outRate_ = kFallbackRate;
    bool ratesDiffer_ = false;
    bool outSlower_ = false;
    bool outFaster_ = false;
    bool ratesRelated_ = true;

    int depth_ = 1;  // prebuffer depth in frames
    double lastQueued_ = 0;
    double lastRequested_ = 0;
    uint32_t lastRequestedTick_ = 0;
    uint32_t lastDumpMs_ = 0;
    bool dumped_ = false;
    char captions_[1024] = {};
    int captionCount_ = 0;
    std::atomic<double> driftPlay_{0};  // drift reference: play time and monotonic seconds
    std::atomic<double> driftMono_{0};
    std::atomic<int64_t> totalOutput_{0};  // frames handed out since StartOutput
    std::atomic<int64_t> shown_{0};
    std::atomic<int64_t> repeats_{0};
    bool testTimeCodes_ = false;
    int testVanc_ = 0;

    // the frame on screen
    std::atomic<double> showStart_{0};  // wall-clock seconds, 0 none
    uint32_t showTimeCode_ = VideoTimeCode::NONE;
    double showTime_ = 0;

    std::map<uint8_t, uint16_t> didLines_;
};
