// Audio half of the virtual-audio output: feeds the engine's samples to the virtual audio device
// over its local feed socket as time-stamped records in the device's sample format, keeping the
// device between one chunk (10 ms) and 100 ms ahead of the host clock. A link that is not up
// (device absent, silent or stalled) keeps consuming samples at the device rate, so the stream
// clock moves on, and is reconnected at most every 0.5 s.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "Common/AudioFmt.h"
#include "TransDecoder/Audio/AudioOutput.h"

class CMachTime;

// What the video half reads of the link, from the decoder thread without a lock.
class IAHalStatus {
public:
    virtual AudioFmt GetFormat() = 0;
    virtual bool ConnStatus() = 0;

protected:
    ~IAHalStatus() = default;
};

// The device's format as its configuration record states it.
struct AHalDeviceFormat {
    int rate = 48000;
    int channels = 16;
    int format = 1;  // 0 int16, 1 int32, 2 float32, 3 float64
};

// The device's feed socket exists and is readable and writable.
bool AHalFeedPathUsable();
// Reads a 32-byte configuration record: false when it states no usable format.
bool AHalReadDeviceRecord(const uint8_t* record, AHalDeviceFormat* out);
// Channels the device is fed: the stream's, at most the device's, held to 1..32.
int AHalFeedChannels(int deviceChannels, int streamChannels);
// Bytes of one feed record of that many frames; 0 for an unknown format.
size_t AHalRecordBytes(int frames, int channels, int format);

class CAHalAudio : public CAudioOutputComponent, public IAHalStatus {
public:
    // clock: the video half's, or null to run on one of its own.
    explicit CAHalAudio(CMachTime* clock);
    ~CAHalAudio() override;

    int DevOpen(CProfSect* section, int rate, int channels, int bytes) override;
    double DelayOfDevice() override { return 2 * kChunkSeconds; }
    int DevChannels() override { return devChannels_; }
    bool DevCanPull() override { return false; }
    void DevStart() override;
    void DevStop() override;
    int DevClose() override;
    void DevWaitSync() override;
    void DevPlayback() override;
    void DevNewData(int) override {}
    int DevSwitchRate(int rate, int channels, int bytes) override;
    int DevFramesInBuffer() override;
    double DevTailTime() override;
    double DevPlayTime() override;

    AudioFmt GetFormat() override;
    bool ConnStatus() override { return sock_ >= 0 && !broken_; }

    // For tests: frames handed to the device since the start, frames skipped because their time
    // had passed, and the device format in use.
    uint64_t SamplePoint() const { return samplePoint_; }
    uint64_t SkippedFrames() const { return skipped_; }
    AHalDeviceFormat DeviceFormat() const { return dev_; }

    static constexpr double kChunkSeconds = 0.01;
    static constexpr int kMaxAheadFrames = 4799;  // the device holds at most 100 ms at 48 kHz

private:
    bool Connect();       // connects and reads the device's record
    bool CheckConnect();  // reads the device's record on a fresh connection
    void ConfigureSocket();
    void CloseSocket();
    bool ReallocSendBuff();
    void Reconnect();
    void Reconfigure();
    void SendSamples(double time, const int16_t* samples, int frames);
    bool LinkUp() const { return sock_ >= 0 && !broken_; }
    uint64_t PresentPoint();

    std::atomic<int> sock_{-1};
    std::atomic<bool> broken_{true};
    std::atomic<bool> reconfigure_{true};
    AHalDeviceFormat dev_;
    uint64_t samplePoint_ = 0;
    uint64_t skipped_ = 0;
    double lastConnect_ = 0;  // monotonic seconds
    std::vector<int16_t> sampleBuf_;
    std::vector<uint8_t> sendBuf_;
    unsigned turns_ = 0;
    CMachTime* clock_;
    bool ownClock_;
};
