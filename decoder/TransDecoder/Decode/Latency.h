// The latency regulator: once per decoded frame the decoder thread feeds it the receive stack's
// buffer state and the outputs' play positions; it measures the delay of the live stream and moves
// the output's stream shift when the delay leaves its window. The observer reads its values for
// the status line without a lock (single atomic words).
#pragma once
#include <atomic>
#include <cstdint>

class CVideoOutputComponent;
class CAudioOutputComponent;

struct SLatency {
    void Reset();
    void SetOutputs(CVideoOutputComponent* video, CAudioOutputComponent* audio);
    void UpdateStream();
    // frameStamp: the decoded frame's stream time (-1 none); live is false for file playback.
    void UpdateNetwork(unsigned frameStamp, bool live);
    void UpdateVideo(unsigned decodeMs, unsigned frameStamp);
    void Control();
    bool WindowsSet() const { return regulationStart != 0; }

    std::atomic<int32_t> networkLatency{0};  // ms of video beyond the jitter and FEC window
    std::atomic<uint32_t> totalLatency{0};   // ms of all buffered video
    std::atomic<uint32_t> newestWindowStamp{0};
    std::atomic<int32_t> dataLatency{0}, dataLongMax{0}, dataLongMin{0};
    std::atomic<int32_t> playLatency{0};
    std::atomic<int32_t> reportedLatency{0};  // ms
    std::atomic<uint32_t> bigWindowEnd{0};
    std::atomic<double> videoPlayTime{0}, audioPlayTime{0};
    std::atomic<int32_t> framesInPlay{0};
    std::atomic<uint32_t> audioFrames{0};
    std::atomic<bool> newPeriod{true};
    std::atomic<int64_t> regulationStart{0};

private:
    std::atomic<CVideoOutputComponent*> video_{nullptr};
    std::atomic<CAudioOutputComponent*> audio_{nullptr};
};

extern SLatency Latency;
