// Channel-order plug-in: reorders or silences channels and widens every frame to 16 channels.
#pragma once
#include <cstdint>

#include "TransDecoder/Audio/AudioPlugin.h"

class CChanSwap final : public CAudioPluginBase {
public:
    static constexpr int kChannels = 16;
    static constexpr int kFrames = 64;

    // text: up to 16 channel numbers separated by white space; 1 is the first channel, 0 silences
    // the output channel, a sign is ignored. Reading stops where no number starts.
    explicit CChanSwap(const char* text);

    const char* Name() override { return "ChannelSwap"; }
    bool Open() override;
    void Close() override {}
    bool SetInputConfig(AudioFmt fmt) override;
    int InsertInterleaved(const void* samples, int channels, int frames) override;
    int ExtractInterleaved(void*, int) override { return kFrames; }
    const void* FrameData() override { return frame_; }

    // Source channel index of each output channel, -1 for silence.
    const int* Map() const { return map_; }

private:
    int map_[kChannels];
    int16_t frame_[kFrames * kChannels] = {};
};
