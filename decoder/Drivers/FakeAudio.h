// Null audio output: consumes the queued samples at the stream rate, one 20 ms chunk a turn of
// the engine's "AudioOut" thread, so the pipeline runs without audio hardware.
#pragma once
#include <cstdint>

#include "TransDecoder/Audio/AudioOutput.h"

class CFakeAudio : public CAudioOutputComponent {
public:
    ~CFakeAudio() override;

    int DevOpen(CProfSect* section, int rate, int channels, int bytes) override;
    int DevSetup() override;
    bool DevCanPull() override { return false; }
    int DevClose() override { return 0; }
    void DevWaitSync() override;
    void DevPlayback() override;
    int DevSwitchRate(int rate, int channels, int bytes) override;

protected:
    // The clock the chunks are paced by, and one pause while a chunk is not due yet.
    virtual uint32_t ClockMs();
    virtual void Pause();

private:
    uint32_t nextFeed_ = 0;  // monotonic ms of the next chunk, 0 unset
};
