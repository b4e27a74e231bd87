// Embedded audio on the DeckLink card the video driver drives: the card pulls through its
// callback and the decoder's audio thread tops it up; samples are scheduled on the card's 48 kHz
// timeline, kept between 1056 and 4800 frames ahead in steps of 48. The first prerolling callback
// starts the scheduled playback of video and audio together at stream time 0.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "Drivers/DeckLink/DeckLinkApi.h"
#include "TransDecoder/Audio/AudioOutput.h"

class CBlackMagicVideo;

class CBlackMagicAudio final : public CAudioOutputComponent, public IDeckLinkAudioOutputCallback {
public:
    static constexpr int kLeastFrames = 1056;
    static constexpr int kMostFrames = 4800;
    static constexpr int kStep = 48;
    static constexpr int kMaxChannels = 16;

    explicit CBlackMagicAudio(CBlackMagicVideo* video);
    ~CBlackMagicAudio() override;

    int DevOpen(CProfSect* section, int rate, int channels, int bytes) override;
    int DevSetup() override;
    double DelayOfDevice() override { return 0.02; }
    int DevChannels() override;
    bool DevCanPull() override { return true; }
    int DevClose() override;
    void DevPlayback() override;
    void DevNewData(int frames) override;
    int DevSwitchRate(int rate, int channels, int bytes) override;
    int DevFramesInBuffer() override;
    double DevTailTime() override { return double(streamPos_) / 48000.0; }
    double DevPlayTime() override;

    BMResult RenderAudioSamples(bool preroll) override;
    BMResult QueryInterface(BMIid, void** out) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    // Device channels for a stream's channel count on a card with that many.
    static int ChannelsFor(int streamChannels, int cardChannels);
    // Least and most frames of one turn with a frames already on the card.
    static void TurnBounds(int onCard, int* least, int* most);

    int DeviceChannels() const { return devChannels_; }
    bool PlaybackStarted() const { return playbackStarted_; }

private:
    CBlackMagicVideo* video_;
    IDeckLinkOutput* output_ = nullptr;
    bool audioEnabled_ = false;
    bool callbackInstalled_ = false;
    bool playbackStarted_ = false;
    std::mutex feeding_;
    int64_t streamPos_ = 0;
    uint64_t lastScheduleMs_ = 0;
    int framesAfterTurn_ = 0;
    std::vector<int16_t> buffer_;
};
