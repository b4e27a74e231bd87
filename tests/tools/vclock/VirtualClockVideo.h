// A video driver for tests on a clock that only the test moves. It pulls its frames itself (no
// "VideoOut" thread): each Slot takes the frame for the next output slot exactly as the engine's
// own thread does, records what it got, returns it and moves the clock one output period on.
// Knobs make the device fail where a test needs it.
#pragma once
#include <vector>

#include "TransDecoder/Output/VideoOutput.h"

class CVirtualClockVideo : public CVideoOutputComponent {
public:
    struct Shown {
        double playTime;    // device clock when the frame was taken
        double driverTime;  // the slot it was taken for
        double timeStamp;   // -1 when nothing came
        int state;          // VideoMedia state, EMPTY when nothing came
        const VideoOutFrame* frame;
    };

    explicit CVirtualClockVideo(int framesHeld = 1) : held_(framesHeld) {}
    ~CVirtualClockVideo() override { CloseOutput(); }

    // ---- knobs ----
    bool failOpen = false;
    bool failSetup = false;
    bool failStart = false;
    bool canScale = false;
    int poolLimit = kPoolSlots;
    double schedulingDelay = 0;
    // ---- what the device saw ----
    int closeDeviceCalls = 0;
    int freeAtRelease = -1;  // free frames when the pool was released
    std::vector<Shown> shown;

    void SetClock(double seconds) { clock_ = seconds; }
    double Clock() const { return clock_; }
    // One output slot; returns its record.
    const Shown& Slot();
    void Run(int slots)
    {
        for (int i = 0; i < slots; ++i)
            Slot();
    }

    int OpenDevice() override { return failOpen ? -1 : 0; }
    int CloseDevice() override
    {
        ++closeDeviceCalls;
        return 0;
    }
    int SetupDevice() override;
    int PoolAlloc(int n) override { return CVideoOutputComponent::PoolAlloc(n < poolLimit ? n : poolLimit); }
    void PoolRelease() override;
    bool StartDevice() override { return !failStart; }
    bool CanPull() override { return true; }
    bool CanScale(VideoDim, VideoDim) override { return canScale; }
    double SchedulingDelay() override { return schedulingDelay; }
    double GetPlayTime() override { return clock_; }

private:
    int held_;
    double clock_ = 0;
};
