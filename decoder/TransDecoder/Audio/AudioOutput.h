// The audio output engine, base of every audio output driver. Decoded 16-bit PCM enters with a
// stream time stamp and waits in a pool of time-stamped blocks (optionally after an audio
// plug-in); the device takes exactly the frames that belong to its play position, either from its
// own callback (DevCanPull) or from the engine's "AudioOut" thread. A stream shift links stream
// time to device time; it is fixed when rebuffering ends and moved by PlaySync.
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/AudioFmt.h"
#include "Common/MutexObj.h"
#include "Common/System.h"
#include "Common/Tailer.h"
#include "TransDecoder/Audio/WaveGen.h"

class CProfSect;
class CAudioOutputPlugin;
class CAudioBlock;

using VideoFps = int32_t;  // frames per second x 1000

class CAudioOutputComponent {
public:
    static constexpr int kMaxLevelChannels = 16;

    CAudioOutputComponent();
    virtual ~CAudioOutputComponent();
    CAudioOutputComponent(const CAudioOutputComponent&) = delete;
    CAudioOutputComponent& operator=(const CAudioOutputComponent&) = delete;

    // Device operations, overridden by the drivers.
    virtual int DevOpenFor(CProfSect* section, bool digital, const AudioFmt& fmt);
    virtual int DevOpen(CProfSect* section, int rate, int channels, int bytes);
    virtual int DevSetup();
    virtual double DelayOfDevice();
    virtual int DevChannels();
    virtual bool DevCanPull();
    virtual bool DevVolumeCtrl();
    virtual void DevStart();
    virtual void DevStop();
    virtual int DevClose();
    virtual void DevWaitSync();
    virtual void DevPlayback();
    virtual void DevNewData(int queuedFrames);
    virtual void DevOverflowEvent();
    virtual int DevSwitchRate(int rate, int channels, int bytes);
    virtual int DevFramesInBuffer();
    virtual double DevTailTime();  // device time at which the next handed-out frame plays
    virtual double DevPlayTime();  // seconds since the device started

    // Set-up and control. OpenOutput: 0, or 1 when the device cannot be opened.
    int OpenOutput(CProfSect* section, int rate, int channels, VideoFps videoRate, int dolbyMode,
                   int bytesPerSample, int volume);
    bool SetPrebuffer(double seconds);
    void SetAvOffset(double seconds);  // added to every input time stamp
    int StartOutput();
    void StopOutput();
    void CloseOutput();
    void PlaySync(double videoPlayTime);
    double PlayTime();
    double OutputDelay();
    double EffectiveSR();
    int GetStats(bool reset, unsigned* lateCount, unsigned long long* underflowFrames);
    void SetLevelCompute(bool on);
    // The last level (0..255) of each of the 16 channels.
    void GetLevels(int levels[kMaxLevelChannels]);
    void TestOutputChannel(unsigned durationMs, int channel, unsigned frequencyHz, int levelDb);
    void SetVerbosity(int level) { logLevel_ = level; }

    // Input from the audio decoder. The first form follows format changes: 0, or -1 when the
    // device refuses the new format (a restart is then requested). The buffer form: 0 all queued,
    // 1 some frames did not fit, -1 not opened or stopping.
    int AudioOut(int channels, int rate, int bytesPerSample, const void* data, int frames, double timeStamp);
    int AudioOut(const void* data, int frames, double timeStamp);

    // Output to the device: frames written (0..maximum) for the device time.
    int GetSamples(void* out, int required, int maximum, double deviceTime);
    // GetSamples padded with silence up to frames (0 for a null buffer).
    int GetChunk(void* out, int frames, int maximum, double deviceTime);
    int RemoveSamples(int frames);  // frames dropped from the head
    void RemoveAllSamples();
    void PoolRealloc();
    void PoolRelease();

    // State for tests and statistics.
    int QueuedFrames();
    int PoolBlocks() const { return poolBlocks_; }
    bool IsRebuffering();
    // Running and brought into step with the video by PlaySync.
    bool InStepWithVideo();
    double StreamShift();
    double OutputTime();
    CAudioOutputPlugin* Plugin() const { return plugin_; }
    AudioFmt InputFormat();
    AudioFmt OutputFormat();
    int Volume() const { return volume_; }

protected:
    // Fields the drivers touch.
    int streamRate_ = 48000;  // input format: after a plug-in, the plug-in's output
    int streamChannels_ = 2;
    int streamBytes_ = 2;
    int devRate_ = 48000;  // output (device) format
    int devChannels_ = 2;
    int devBytes_ = 2;
    int chunkFrames_ = 480;  // device period: block size and base wake-up period
    int minFrames_ = 480;    // queued frames that end rebuffering
    int ddCapability_ = 0;   // Dolby Digital bit rate the driver supports, 0 none
    int ddpCapability_ = 0;  // Dolby Digital Plus
    int readyFrames_ = 0;    // queued frames
    std::atomic<bool> stop_{true};
    double startTime_ = 0;  // monotonic seconds when the device started
    MutexObj lock_;
    int logLevel_ = 0;

    static double NowSeconds();

private:
    static uint32_t ThreadMain(void* self);
    void ResetInternal();
    int InputParams(int rate, int channels, int bytes);
    bool Rebuffer();
    void ConfigurePlugin(CAudioOutputPlugin* plugin);
    void InstallPlugin(CProfSect* section);
    void JoinThread();
    void CountAudioLevel(const void* data, int channels, int frames, int rate);
    void ClearLevels();
    int QueueFrames(const void* data, int frames, double timeStamp);
    int ExtractHead(unsigned char* out, int frames);
    void SetTone(double frequency, double amplitude);
    int Frames(double seconds) const;

    HANDLE thread_ = nullptr;
    std::atomic<bool> opened_{false};
    bool started_ = false;
    bool rebuffering_ = true;
    bool syncedVideo_ = false;
    bool underflowReported_ = false;
    bool removeShortReported_ = false;
    bool digital_ = false;
    std::atomic<bool> levelOn_{false};

    struct Meter {
        int counted = 0;
        int peak = 0;
        int level = 0;
    };
    Meter meters_[kMaxLevelChannels];

    CAudioOutputPlugin* plugin_ = nullptr;

    unsigned char* samples_ = nullptr;  // sample storage of the pool
    CAudioBlock* blocks_ = nullptr;     // block storage
    int poolBlocks_ = 0;
    CTailer<CAudioBlock, double, false> free_;
    CTailer<CAudioBlock, double, false> ready_;
    CWaveGen wave_;
    int toneFrames_ = 0;
    int toneChannel_ = 0;

    uint64_t lastInTick_ = 0;
    double lastInStamp_ = 0;
    int lastInFrames_ = 0;
    int errors_ = 0;
    uint64_t delivered_ = 0;
    uint64_t inserted_ = 0;
    unsigned long long underflowTotal_ = 0;
    unsigned lateCount_ = 0;

    double prebuffer_ = 0.1;
    double avOffset_ = 0;
    int volume_ = 256;
    double outTime_ = 0;
    double shift_ = 0;
    double prevReqStart_ = 0;
    double prevReqEnd_ = 0;
    VideoFps videoRate_ = 0;
};
