#include "Drivers/FakeAudio.h"

#include "Common/Log.h"
#include "Common/SysClock.h"
#include "Common/System.h"
#include "Drivers/OutputDrivers.h"

#define FAUD_LOG(level, ...) LogPrint(level, LogTimer(), "FAUD", __VA_ARGS__)

namespace {
constexpr uint32_t kChunkMs = 20;
}

CFakeAudio::~CFakeAudio() { CloseOutput(); }

int CFakeAudio::DevOpen(CProfSect*, int rate, int channels, int bytes)
{
    devRate_ = rate;
    devChannels_ = channels < 2 ? 1 : channels;
    devBytes_ = bytes;
    chunkFrames_ = rate / 50;
    FAUD_LOG(3, "CFakeAudio::OpenDevice");
    return 0;
}

int CFakeAudio::DevSetup()
{
    FAUD_LOG(3, "CFakeAudio::DevInitRes");
    nextFeed_ = 0;
    return 0;
}

int CFakeAudio::DevSwitchRate(int rate, int channels, int bytes)
{
    if (rate != devRate_ || channels != devChannels_)
        FAUD_LOG(3, "Hz = %d; Channels = %d", devRate_, devChannels_);
    return CAudioOutputComponent::DevSwitchRate(rate, channels, bytes);
}

uint32_t CFakeAudio::ClockMs() { return uint32_t(GetTicks()); }

void CFakeAudio::Pause()
{
    if (SystemTimerEvent)
        WaitForSingleObject(SystemTimerEvent, 5);
    else
        Sleep(1);
}

// Chunks are due at absolute times 20 ms apart: turns that come late catch up back to back.
void CFakeAudio::DevWaitSync()
{
    uint32_t now = ClockMs();
    if (nextFeed_ == 0)
        nextFeed_ = now - 1;
    // Compared as a signed difference, so the wrap of the 32-bit clock never stalls the output.
    while (int32_t(now - nextFeed_) < 0 && !stop_) {
        Pause();
        now = ClockMs();
    }
}

void CFakeAudio::DevPlayback()
{
    RemoveSamples(chunkFrames_);
    nextFeed_ += kChunkMs;
}

CAudioOutputComponent* OpenFakeAudio() { return new CFakeAudio; }
