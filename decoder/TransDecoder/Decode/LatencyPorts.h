// What the latency regulator reads of the receive stack and the output engines, and the one thing
// it moves (the video output's stream shift), as small interfaces. In the decoder the real stack
// and engines stand behind them (LatencyEngines.h); tests drive the regulator from a script on a
// virtual clock.
#pragma once
#include <cstdint>

// The receive stack's buffer state, read once per decoder turn.
struct LatencyNetState {
    bool selected = false;        // a stream is current
    uint32_t latencyBeyond = 0;   // ms of video beyond the jitter and FEC window
    uint32_t latencyAll = 0;      // ms of all buffered video
    uint32_t stampBeyond = 0;     // newest video time stamp beyond the window, 0 none
    uint32_t stampAll = 0;        // newest video time stamp, 0 none
    uint32_t lastPacket = 0;      // local ms (timeGetTime) of the stream's last packet
};

// The stream values the windows are built from.
struct LatencyStreamValues {
    int rate = 0;             // frames per second x 1000, from the stream's info tags
    uint32_t vbrMs = 0;       // from the network tags
    bool jitterFlag = false;  // the network tags gave a minimum jitter 1
    bool fec = false;         // the stream's FEC type is not 0
};

class LatencyReceive {
public:
    virtual void Read(LatencyNetState& state) = 0;
    virtual bool InRebuffer() = 0;
    virtual LatencyStreamValues StreamValues() = 0;
    virtual uint64_t Ticks() = 0;    // monotonic ms (GetTicks); its low 32 bits are timeGetTime
    virtual uint64_t EpochMs() = 0;  // wall clock

protected:
    ~LatencyReceive() = default;
};

class LatencyVideo {
public:
    virtual bool Rebuffering() = 0;
    virtual bool Synchronised() = 0;
    virtual double PlayTime() = 0;       // stream seconds now playing
    virtual double PlayFrameTime() = 0;  // start of the frame being shown, stream seconds
    virtual double SchedMinDelay() = 0;
    virtual double PlayFrameNextSched() = 0;
    virtual double BufferDelay() = 0;
    virtual int FramesInPlayMode() = 0;
    virtual int StreamRate() = 0;
    virtual int OutputRate() = 0;
    virtual bool GetPlayFrameInfo(double* timeStamp, unsigned* timeCode, long long* startMs) = 0;
    // Moves the stream shift by whole frame periods; the shift applied, 0 when none.
    virtual double RewindTime(double seconds) = 0;

protected:
    ~LatencyVideo() = default;
};

class LatencyAudio {
public:
    // The play position, or 0 while the engine is stopped or not yet brought into step with video.
    virtual double PlayTime() = 0;
    virtual uint32_t BufferedFrames() = 0;  // queued in the engine and held by the device
    // Frames the device was short of since the last reset.
    virtual unsigned Underruns(bool reset) = 0;
    virtual void PlaySync(double videoPlayTime) = 0;

protected:
    ~LatencyAudio() = default;
};
