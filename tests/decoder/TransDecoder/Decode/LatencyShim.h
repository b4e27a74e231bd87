// A scripted stand-in for the receive stack and the two output engines as the latency regulator
// reads them, on a virtual clock that only the script moves. The output clock and the regulator's
// millisecond ticks both follow `driver` (seconds); RewindTime moves the stream shift by exactly
// what is asked (the engine's whole-period rounding is the engine's own test) and is recorded.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "TransDecoder/Decode/LatencyPorts.h"

class LatencyShim final : public LatencyReceive, public LatencyVideo {
public:
    struct Call {
        int64_t atMs;  // virtual ms since the start of the script
        double seconds;
    };

    static constexpr uint64_t kStartMs = 5000000;  // monotonic ms at driver time 0

    // ---- clock ----
    double driver = 0;  // seconds of the output's clock
    double shift = 0;   // stream time minus driver time

    // ---- receive stack ----
    LatencyNetState net;
    bool netRebuffering = false;
    LatencyStreamValues stream;

    // ---- video output ----
    bool rebuffering = false;
    bool synchronised = true;
    int outputRate = 25000;
    double bufferDelay = 0;
    double schedDelay = 0;
    int framesHeld = 3;
    bool refuseRewind = false;
    std::vector<Call> rewinds;

    // ---- audio output ----
    class Audio final : public LatencyAudio {
    public:
        explicit Audio(LatencyShim& shim) : shim_(shim) {}
        bool inStep = true;
        unsigned underrunFrames = 0;
        int playSyncs = 0;

        double PlayTime() override { return inStep ? shim_.driver + shim_.shift : 0; }
        uint32_t BufferedFrames() override { return 4800; }
        unsigned Underruns(bool reset) override
        {
            unsigned n = underrunFrames;
            if (reset)
                underrunFrames = 0;
            return n;
        }
        void PlaySync(double) override { ++playSyncs; }

    private:
        LatencyShim& shim_;
    } audio{*this};

    int64_t ElapsedMs() const { return std::llround(driver * 1000); }
    double PlayMs() const { return (driver + shift) * 1000; }

    void Read(LatencyNetState& state) override { state = net; }
    bool InRebuffer() override { return netRebuffering; }
    LatencyStreamValues StreamValues() override { return stream; }
    uint64_t Ticks() override { return kStartMs + uint64_t(ElapsedMs()); }
    uint64_t EpochMs() override { return 1700000000000ull + uint64_t(ElapsedMs()); }

    bool Rebuffering() override { return rebuffering; }
    bool Synchronised() override { return synchronised; }
    double PlayTime() override { return driver + shift; }
    double PlayFrameTime() override { return driver + shift; }
    double SchedMinDelay() override { return schedDelay; }
    double PlayFrameNextSched() override { return driver + shift + schedDelay; }
    double BufferDelay() override { return bufferDelay; }
    int FramesInPlayMode() override { return framesHeld; }
    int StreamRate() override { return stream.rate; }
    int OutputRate() override { return outputRate; }
    bool GetPlayFrameInfo(double* timeStamp, unsigned* timeCode, long long* startMs) override
    {
        *timeStamp = driver + shift;
        *timeCode = 0x01020304;
        *startMs = (long long)EpochMs();
        return true;
    }
    double RewindTime(double seconds) override
    {
        rewinds.push_back({ElapsedMs(), seconds});
        if (refuseRewind)
            return 0;
        shift += seconds;
        return seconds;
    }
};
