// Downmix plug-in: 1 to 8 channels to stereo with fixed Q11 coefficients chosen by the channel
// layout (mode 0 film, 1 SMPTE, 2 PC/DTS).
#pragma once
#include <cstdint>

#include "TransDecoder/Audio/AudioPlugin.h"

class CDownMixer final : public CAudioPluginBase {
public:
    static constexpr int kFrames = 128;
    static constexpr int kMaxChannels = 8;

    explicit CDownMixer(int mode);
    ~CDownMixer() override;

    const char* Name() override;
    bool Open() override;
    void Close() override;
    bool SetInputConfig(AudioFmt fmt) override;
    int InsertInterleaved(const void* samples, int channels, int frames) override;
    int ExtractInterleaved(void* out, int channels) override;
    const void* FrameData() override { return out_; }

    int Mode() const { return mode_; }
    // Channels mixed and their left and right coefficients (2048 = 1.0).
    int CoefCount() const { return count_; }
    const int32_t* Left() const { return left_; }
    const int32_t* Right() const { return right_; }

    // Roles of the channels of a layout.
    enum Role { kLeft, kCentre, kRight, kLeftSurround, kRightSurround, kLeftBack, kRightBack, kLfe, kBackCentre };
    // The role of input channel index of a 4-, 6- or 8-channel layout in the mode's channel order
    // (film L C R Ls Rs LFE, SMPTE L R C LFE Ls Rs, PC/DTS L R Ls Rs C LFE; 4 channels L C R S,
    // L R C S or L R Ls Rs); -1 for another count or index.
    static int ChannelRole(int mode, int channels, int index);

private:
    void ChooseCoefficients(int channels);

    int mode_;
    int count_ = 1;
    int32_t left_[kMaxChannels] = {};
    int32_t right_[kMaxChannels] = {};
    int16_t* out_ = nullptr;  // kFrames stereo frames
};
