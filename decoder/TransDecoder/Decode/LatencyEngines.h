// The latency regulator's view of the real receive stack and output engines.
#pragma once
#include "TransDecoder/Decode/LatencyPorts.h"

class CVideoOutputComponent;
class CAudioOutputComponent;

// Keeps no state of its own: each call reads the receive stack or the clock afresh.
class CLatencyReceiveStack final : public LatencyReceive {
public:
    void Read(LatencyNetState& state) override;
    bool InRebuffer() override;
    LatencyStreamValues StreamValues() override;
    uint64_t Ticks() override;
    uint64_t EpochMs() override;
};

class CLatencyVideoEngine final : public LatencyVideo {
public:
    // Borrowed, not owned. SLatency::SetOutputs fills it, and SLatency uses this adapter only
    // while the pointer is set, so the methods can do without a null test.
    CVideoOutputComponent* engine = nullptr;

    bool Rebuffering() override;
    bool Synchronised() override;
    double PlayTime() override;
    double PlayFrameTime() override;
    double SchedMinDelay() override;
    double PlayFrameNextSched() override;
    double BufferDelay() override;
    int FramesInPlayMode() override;
    int StreamRate() override;
    int OutputRate() override;
    bool GetPlayFrameInfo(double* timeStamp, unsigned* timeCode, long long* startMs) override;
    double RewindTime(double seconds) override;
};

class CLatencyAudioEngine final : public LatencyAudio {
public:
    // Borrowed in the same way as the video engine. A null here means that the regulator runs
    // without audio and takes position and buffered frames as 0.
    CAudioOutputComponent* engine = nullptr;

    double PlayTime() override;
    uint32_t BufferedFrames() override;
    unsigned Underruns(bool reset) override;
    void PlaySync(double videoPlayTime) override;
};
