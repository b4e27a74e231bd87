// Video half of the virtual-audio output: shows no picture, paces the video engine on the host
// clock that it shares with the audio half, and reports the audio link as the output status.
#pragma once
#include "Drivers/AHalClock.h"
#include "TransDecoder/Output/VideoOutput.h"

class IAHalStatus;

class CAHalVideo : public CVideoOutputComponent {
public:
    CAHalVideo();
    ~CAHalVideo() override;

    int OpenDevice() override;
    int CloseDevice() override;
    int SetupDevice() override;
    int PoolAlloc(int count) override;
    void PoolRelease() override;
    bool StartDevice() override;
    void StopDevice() override;
    void WaitForSync() override;
    void Send2Device() override;
    bool CanScale(VideoDim, VideoDim) override { return true; }
    bool CanScaleAnamorph() override { return true; }
    int GetFramesInBuffer() override { return 0; }
    double GetTailTime() override;
    double GetPlayTime() override;
    int StatusString(char* text, size_t size) override;
    int CableState() override;

    CMachTime* Clock() { return &clock_; }
    // The audio half's link state; binding is done once by the audio factory, on the main thread.
    void Bind(IAHalStatus* audio) { audio_ = audio; }
    // Clears the live instance's binding when it is that audio half.
    static void Unbind(IAHalStatus* audio);

    static CAHalVideo* inst;

private:
    bool Connected() const;

    CMachTime clock_;
    double frameCounter_ = 0;
    double fps_ = 25;  // of the output format
    IAHalStatus* audio_ = nullptr;
    char status_[256] = {};
};
