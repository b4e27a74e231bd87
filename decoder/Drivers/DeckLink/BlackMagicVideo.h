// Video output on a DeckLink card: card choice, open and close, status text and notifications;
// the display mode, pixel format and frame pool (BmVideoSetup.cpp); scheduled playback with its
// completions and recovery checks (BmPlayback.cpp).
#pragma once
#include <pthread.h>

#include <deque>

#include "Drivers/DeckLink/BmModeSearch.h"
#include "Drivers/DeckLink/DeckLinkApi.h"
#include "TransDecoder/Output/OutDrv.h"
#include "TransDecoder/Output/VideoOutput.h"

class CBmFrame;

// One object serves as the engine's output component and as the receiver of the card's callbacks,
// which DeckLink makes on its own threads, so state touched by both sides needs the lock or an
// atomic.
class CBlackMagicVideo : public CVideoOutputComponent,
                               public IDeckLinkVideoOutputCallback,
                               public IDeckLinkDeviceNotificationCallback,
                               public IDeckLinkNotificationCallback {
public:
    static constexpr int kMaxInFlight = 4;

    explicit CBlackMagicVideo(int cardNo);
    ~CBlackMagicVideo() override;

    // The card at index n of a fresh iterator (the caller releases it), or null.
    static IDeckLink* GetDeviceNo(int n);

    int OpenDevice() override;
    int CloseDevice() override;
    int SetupDevice() override;
    int PoolAlloc(int count) override;
    void PoolRelease() override;
    bool StartDevice() override;
    void StopDevice() override;
    void WaitForSync() override;
    void Send2Device() override;
    bool IsNeedReopen() override;
    double SchedulingDelay() override;
    bool CanPull() override { return false; }
    bool CanScale(VideoDim, VideoDim) override { return false; }
    // A new engine frame and a card completion share one routine; the false marks this call as
    // coming from the engine side. The returned int is discarded here.
    void FrameArrived() override { FillBuffer(false); }
    int GetFramesInBuffer() override;
    double GetTailTime() override;
    double GetPlayTime() override;
    double GetPlayFrameTime() override;
    // Cached answers, not card queries: until something writes the flags, VANC reads as supported
    // and HDR10 as unsupported.
    bool SupportsVANC() override { return supportsVanc_; }
    bool SupportsHDR10() override { return hdrMetadata_; }
    int StatusString(char* text, size_t size) override;

    // card callbacks
    BMResult ScheduledFrameCompleted(IDeckLinkVideoFrame* frame, int32_t result) override;
    BMResult ScheduledPlaybackHasStopped() override;
    BMResult DeckLinkDeviceArrived(IDeckLink* card) override;
    BMResult DeckLinkDeviceRemoved(IDeckLink* card) override;
    BMResult Notify(uint32_t topic, uint64_t param1, uint64_t param2) override;
    BMResult QueryInterface(BMIid, void** out) override;
    // The constant results mean references held by the card neither extend nor end this object's
    // life. Its owner decides that, so the card must no longer hold the callbacks when it is
    // destroyed.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    // What the audio half and tests read.
    IDeckLinkOutput* Output() const { return output_; }
    int MaxAudioChannels() const { return maxAudioChannels_; }
    // Frame time in seconds is FrameDuration() / TimeScale(): 1001 over 30000 is about 33.37 ms,
    // or 29.97 fps. Both are 0 until a mode has been set, so check before dividing.
    int64_t FrameDuration() const { return frameDuration_; }
    int64_t TimeScale() const { return timeScale_; }
    uint32_t DisplayMode() const { return displayMode_; }
    uint32_t PixelFormat() const { return pixelFormat_; }
    uint32_t OutputFlags() const { return outputFlags_; }
    bool PsfActive() const { return psfActive_; }
    int Drops() const { return drops_; }
    // Reads an atomic, so polling it needs no lock.
    int Completions() const { return completions_; }
    int InFlight() const { return inFlight_; }
    int Late() const { return late_; }
    int Dropped() const { return droppedByCard_; }

private:
    // playback (BmPlayback.cpp)
    int FillBuffer(bool fromCallback);
    int64_t GetTailIdx();
    // Stream time in time-scale units; false after four failed retries (API-failure flag set).
    bool ReadStreamTime(int64_t* t);
    // setup (BmVideoSetup.cpp)
    void SelectOutDimensions();
    void SelectOutputFormat();
    bool FormatUsable(uint32_t fmt, uint32_t flags);
    void ReadAttributes();
    void ReadConfiguration();
    void ReleaseInterfaces();

    int cardNo_;
    // Null means the interface is not held. These are raw pointers, so the destruction of the
    // members releases nothing; every reference taken has to be given back explicitly.
    IDeckLink* device_ = nullptr;
    IDeckLinkStatus* status_ = nullptr;
    IDeckLinkOutput* output_ = nullptr;
    IDeckLinkConfiguration* config_ = nullptr;
    IDeckLinkDiscovery* discovery_ = nullptr;
    IDeckLinkNotification* notification_ = nullptr;
    // A plain pthread mutex without an initialiser here, so it has to be initialised before the
    // first lock.
    pthread_mutex_t driverLock_;
    // Both texts start as printable placeholders, so status output is readable before a card has
    // been opened.
    char modelName_[1024] = "!null!";
    char statusText_[256] = "N/A";
    uint32_t displayMode_ = bmd::ModeUnknown;
    char displayModeName_[32] = {};
    uint32_t outputFlags_ = 0;
    uint32_t pixelFormat_ = 0;
    bool supportsVanc_ = true;
    bool hdrMetadata_ = false;
    bool rec2020_ = false;
    bool usePsf_ = false;
    bool psfActive_ = false;
    bool hdmi_ = false;
    bool edid_ = false;
    int linkLevel_ = 0;
    unsigned linkMask_ = 0;
    int maxAudioChannels_ = 2;
    int64_t frameDuration_ = 0, frameDuration7_ = 0, timeScale_ = 0;
    bool discoveryTried_ = false;

    // playback state (under the component lock)
    bool videoEnabled_ = false;
    // The atomics in this group may be read outside the lock; the plain counters, the deque and
    // the two doubles may not when another thread can change them.
    std::atomic<bool> prerollStarted_{false};
    int inFlight_ = 0;
    int64_t nextIdx_ = 0;
    std::atomic<int> completions_{0};
    int drops_ = 0;
    int late_ = 0, droppedByCard_ = 0;
    std::atomic<int> failedPlayback_{0};
    std::atomic<bool> apiFailure_{false};
    // Raw base-class pointers: removing an entry neither frees the frame nor drops a reference,
    // and reaching the card side of a frame takes a cast to its derived type.
    std::deque<VideoOutFrame*> flight_;
    double lastCompletedTs_ = 0, lastCompletedPlay_ = 0;
    std::atomic<double> lastCompletionAt_{0};  // monotonic seconds
};

// Card choice: the card number to use, or -1.
int GetBmCardNo();
// Usable outputs of a card (digital ones only when asked).
int BmCountOfOutputs(IDeckLink* card, bool digitalOnly);

class CBmOut final : public COutDrv {
public:
    int ApiVersion() override { return 1; }
    const char* DrvName() override { return "BM"; }
    const char* DrvDesc() override { return "DeckLink Output"; }
    // This and DeviceCount() return stored values, false and 0 at first, without asking the
    // driver.
    bool IsActive() override { return active_; }
    int Probe(CProfSect* section) override;
    void UpdateDevices() override;
    int DeviceCount() override { return deviceCount_; }
    void Shutdown() override {}

private:
    bool active_ = false;
    int deviceCount_ = 0;
};

extern CBmOut BmOut;
