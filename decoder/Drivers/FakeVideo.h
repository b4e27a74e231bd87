// The null video output: consumes frames at the output frame rate on the engine's own clock.
// Its frames carry the output format but no pixel storage, so packers must skip them.
#pragma once
#include "TransDecoder/Output/VideoOutput.h"

class CFakeVideo : public CVideoOutputComponent {
public:
    ~CFakeVideo() override;

    int SetupDevice() override;
    int PoolAlloc(int count) override;
    void PoolRelease() override;
    bool CanScale(VideoDim, VideoDim) override { return true; }
    int StatusString(char*, size_t) override { return 0; }
};
