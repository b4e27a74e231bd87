// The latency regulator: once per decoded frame the decoder thread feeds it the receive stack's
// buffer state and the outputs' play positions; it measures how far the newest received video runs
// ahead of the output's schedule and moves the output's stream shift (RewindTime) when that delay
// leaves its window. Under an outside TZW sync server it only recommends corrections and applies
// the server's delay requests. Only the decoder thread calls it; the observer reads the published
// values below without a lock (single atomic words).
#pragma once
#include <atomic>
#include <cstdint>

#include "TransDecoder/Decode/LatencyEngines.h"

class CVideoOutputComponent;
class CAudioOutputComponent;

struct SLatency {
    static constexpr uint32_t kLowLatencyThreshold = 200;  // VBR ms at or below which windows are tight
    static constexpr int kMaxWindowIncreases = 2;
    static constexpr int64_t kBigCorrectionMemoryMs = 40000;

    SLatency();
    SLatency(const SLatency&) = delete;
    SLatency& operator=(const SLatency&) = delete;

    void Reset();
    // The engines of the running pipeline (null: none); the debug lines follow DebugLatencyControl.
    void SetOutputs(CVideoOutputComponent* video, CAudioOutputComponent* audio);
    // Tests read these in place of the receive stack and the engines; null restores the real ones.
    void SetPorts(LatencyReceive* receive, LatencyVideo* video, LatencyAudio* audio);

    void UpdateStream();
    // frameStamp: the decoded frame's stream time (-1 none); live is false for file playback.
    void UpdateNetwork(unsigned frameStamp, bool live);
    void UpdateVideo(unsigned decodeMs, unsigned frameStamp);
    // Corrections; nothing while EnableLatencyControl is off.
    void Control();
    bool WindowsSet() const { return regulationStart != 0; }

    // ---- published ----
    std::atomic<int32_t> networkLatency{0};  // ms of video beyond the jitter and FEC window
    std::atomic<uint32_t> totalLatency{0};   // ms of all buffered video
    std::atomic<uint32_t> newestWindowStamp{0};
    std::atomic<int32_t> newestStamp{0};
    std::atomic<int32_t> dataLatency{0}, dataLongMax{0}, dataLongMin{0};
    std::atomic<int32_t> playLatency{0};
    std::atomic<int32_t> headLatency{0};
    std::atomic<int32_t> reportedLatency{0};  // ms
    std::atomic<uint32_t> bigWindowEnd{0};
    std::atomic<double> videoPlayTime{0}, audioPlayTime{0};
    std::atomic<int32_t> framesInPlay{0};
    std::atomic<uint32_t> audioFrames{0};
    std::atomic<bool> newPeriod{true};
    std::atomic<int64_t> regulationStart{0};
    std::atomic<bool> stalled{false}, frozen{false};
    std::atomic<int32_t> recommended{0};  // ms, TZW mode

    // ---- windows and stream values, for tests and status lines ----
    struct Windows {
        int32_t lowStart, lowEnd, bigStart, bigEnd, criticalHigh;
    };
    Windows CurrentWindows() const { return win_; }
    uint32_t WindowWidth() const { return windowWidth_; }
    uint32_t SettleTime() const { return settleTime_; }
    uint32_t StatisticsPeriod() const { return statPeriod_; }
    bool LowLatencyMode() const { return lowLatency_; }
    int WindowIncreases() const { return windowIncreases_; }

private:
    // Verdict of a correction step: the turn ends, or it goes on to the TZW request.
    enum class Step { kDone, kTzwRequest, kNext };

    void ClearNetwork();  // the network values, the flags and the stall state
    void ClearRegulation();  // windows, statistics and play times: the regulation starts afresh
    void SetUpWindows(int64_t now);
    void UpdatePeriod(int32_t lat, int32_t play, unsigned decodeMs, bool delayed);
    void StartPeriod(int32_t lat, int32_t play, unsigned decodeMs, int64_t now);
    void Publish(uint32_t total, int32_t head, bool netRebuffering, int streamRate, int outputRate, double sched);
    double Rewind(double seconds);
    Step Checker(const char* label, int32_t lat, int32_t low, int32_t high, bool settled);
    Step EvaluatePeriod(int32_t lat, int64_t now, bool tzw);
    Step QuickDelete(int64_t now, bool tzw);
    void IncreaseWindow(int64_t now);
    void TzwRequest(int32_t lat);
    int BorderLimit() const;
    unsigned DecodeLoad(int64_t now) const;

    CLatencyReceiveStack realReceive_;
    CLatencyVideoEngine realVideo_;
    CLatencyAudioEngine realAudio_;
    LatencyReceive* receive_ = &realReceive_;
    LatencyVideo* video_ = nullptr;
    LatencyAudio* audio_ = nullptr;
    bool debug_ = false;

    // network and stall state
    uint32_t stallStart_ = 0;  // last-packet time when the stall began, 0 none
    uint32_t stallStamp_ = 0;
    uint32_t resumeDeadline_ = 0;  // 0 none

    // stream values, set once per regulation start
    int streamRate_ = 0;
    uint32_t streamPeriodMs_ = 0;
    double streamPeriod_ = 0;
    double outputPeriod_ = 0;
    double shortPeriod_ = 0;
    uint32_t shortPeriodMs_ = 0;
    uint32_t windowWidth_ = 0;
    uint32_t vbrMs_ = 0;
    uint32_t bigWinShift_ = 0;
    bool lowLatency_ = false;
    bool shortVbr_ = false;
    bool rateRefused_ = false;

    // windows and the statistics of the running period
    Windows win_{};
    int32_t periodMax_ = 0, periodMin_ = 0;
    int32_t playMax_ = 0, playMin_ = 0;
    uint32_t lowBorderCount_ = 0, bigBorderCount_ = 0, delayedCount_ = 0, delayCondCount_ = 0;
    double delayRatio_ = 0.01, quickDeleteRatio_ = 0.03;
    uint32_t decodeMax_ = 0, decodeSum_ = 0;
    int64_t lastBigCorrection_ = 0;
    int windowIncreases_ = 0;
    double schedPlayTime_ = 0;
    uint32_t settleTime_ = 4000;
    uint32_t statPeriod_ = 10000;
    int64_t lastUpdate_ = 0;
    int64_t periodStart_ = 0;
    uint32_t lastTimeCode_ = 0;
};

extern SLatency Latency;
