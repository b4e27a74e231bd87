/*
 * Feeds 16-bit audio to the DeckLink card that the video half has opened. The card's callback and
 * the decoder's new-data call both lead to DevPlayback, which asks for samples within bounds set
 * by the card's fill and schedules them at a running position on the stream timeline. A mutex that
 * is tried, not waited for, keeps the two from feeding at once. DevOpen needs the video half's
 * output, DevSetup needs DevOpen, and DevClose undoes both.
 */
#include "Drivers/DeckLink/BlackMagicAudio.h"

#include <algorithm>

#include "Common/Log.h"
#include "Common/SysClock.h"
#include "Drivers/BlackMagic.h"
#include "Drivers/DeckLink/BlackMagicVideo.h"
#include "Drivers/DeckLink/BmFormats.h"

namespace {
constexpr const char* kBmTag = "BMOU";
constexpr int kRate = 48000;

// One step of the close: its outcome logged, a failure louder.
void LogStep(BMResult result, const char* done, const char* failed)
{
    if (result == BM_S_OK)
        LogPrint(3, LogTimer(), kBmTag, "%s", done);
    else
        LogPrint(5, LogTimer(), kBmTag, "%s", failed);
}
}  // namespace

CAudioOutputComponent* OpenBmAudio(CVideoOutputComponent* video)
{
    LogPrint(3, LogTimer(), kBmTag, "%s vc %p %p", "OpenBmAudio", static_cast<void*>(video), static_cast<void*>(video));
    // A null pointer or another driver's video component casts to null, and DevOpen then returns
    // 1.
    return new CBlackMagicAudio(dynamic_cast<CBlackMagicVideo*>(video));
}

// The buffer holds the largest turn at the most channels: 4800 frames of 16 make 76800 samples.
CBlackMagicAudio::CBlackMagicAudio(CBlackMagicVideo* video)
    : video_(video), buffer_(size_t(kMostFrames) * kMaxChannels)
{
    ddCapability_ = 640000;
}

CBlackMagicAudio::~CBlackMagicAudio()
{
    LogPrint(3, LogTimer(), kBmTag, "%s", "~CBlackMagicAudio");
    CloseOutput();
}

BMResult CBlackMagicAudio::QueryInterface(BMIid, void** out)
{
    if (out)
        *out = nullptr;
    return BM_E_NOINTERFACE;
}

int CBlackMagicAudio::ChannelsFor(int streamChannels, int cardChannels)
{
    // Rounds the stream up to 2, 8 or 16 channels, then cuts to the card: 6 channels become 8 on a
    // 16-channel card and 2 on a stereo one.
    const int wanted = streamChannels <= 2 ? 2 : streamChannels <= 8 ? 8 : 16;
    return std::min(wanted, cardChannels);
}

// Both bounds are rounded down to whole steps and held at 0 or more. With 1000 frames on the card,
// least is 56 cut to 48 and most is 3800 cut to 3792; with 4800 or more both are 0.
void CBlackMagicAudio::TurnBounds(int onCard, int* least, int* most)
{
    *least = std::max((kLeastFrames - onCard) / kStep * kStep, 0);
    *most = std::max((kMostFrames - onCard) / kStep * kStep, 0);
}

int CBlackMagicAudio::DevOpen(CProfSect*, int, int, int)
{
    if (!video_)
        return 1;
    if (!video_->Output()) {
        LogPrint(5, LogTimer(), kBmTag, "WARNING: Can't create CBlackMagicAudio until CBlackMagicVideo initialized");
        return -1;
    }
    output_ = video_->Output();
    // A reference of its own keeps the output alive until DevClose, even if the video half lets go
    // first.
    output_->AddRef();
    if (output_->SetAudioCallback(this) != BM_S_OK) {
        LogPrint(5, LogTimer(), kBmTag, "Failed to setup AudioCallback");
        return 1;
    }
    callbackInstalled_ = true;
    return 0;
}

int CBlackMagicAudio::DevChannels() { return video_ ? video_->MaxAudioChannels() : 2; }

int CBlackMagicAudio::DevSetup()
{
    devChannels_ = ChannelsFor(streamChannels_, DevChannels());
    devRate_ = kRate;
    devBytes_ = 2;
    chunkFrames_ = 960;
    minFrames_ = kLeastFrames;
    streamPos_ = 0;
    LogPrint(3, LogTimer(), kBmTag, "FD %lli  TS %lli", static_cast<long long>(video_->FrameDuration()),
             static_cast<long long>(video_->TimeScale()));
    LogPrint(3, LogTimer(), kBmTag, "Audio DevInitRes: %d Hz, %d ch, %d bit ; chunk=%d min %d", devRate_, devChannels_,
             devBytes_ * 8, chunkFrames_, minFrames_);
    if (streamRate_ != kRate)
        LogPrint(4, LogTimer(), kBmTag, "WARNING: Only 48 kHz mode is supported (input: %d Hz)", streamRate_);
    // The card is set to 48 kHz whatever the stream's rate is; a different rate only draws the
    // warning above.
    const BMResult r = output_->EnableAudioOutput(kRate, bmd::AudioSample16, uint32_t(devChannels_), bmd::AudioTimestamped);
    if (r != BM_S_OK) {
        LogPrint(5, LogTimer(), kBmTag, "Failed to enable audio output err=%s", BmError(r));
        return r;
    }
    audioEnabled_ = true;
    return 0;
}

int CBlackMagicAudio::DevFramesInBuffer()
{
    uint32_t n = 0;
    // A failed query counts as an empty card, which makes DevPlayback take its position from the
    // card's clock again.
    if (!output_ || output_->GetBufferedAudioSampleFrameCount(&n) != BM_S_OK)
        return 0;
    return int(n);
}

double CBlackMagicAudio::DevPlayTime()
{
    int64_t t = 0;
    double speed = 0;
    if (!output_ || output_->GetScheduledStreamTime(kRate, &t, &speed) != BM_S_OK)
        return 0;
    return double(t) / kRate;
}

void CBlackMagicAudio::DevPlayback()
{
    int onCard = DevFramesInBuffer();
    double deviceTime;
    // While the card still holds samples, new ones follow on at streamPos_ without a gap. Once it
    // is empty that position may lie in the past, so it moves to the card's current time: 2.5 s
    // gives 120000.
    if (onCard > 0) {
        deviceTime = DevTailTime();
    } else {
        deviceTime = DevPlayTime();
        streamPos_ = int64_t(kRate * deviceTime);
    }
    int least = 0, most = 0;
    TurnBounds(onCard, &least, &most);
    const int n = most > 0 ? GetSamples(buffer_.data(), least, most, deviceTime) : 0;
    uint32_t written = 0;
    if (n > 0) {
        const BMResult r = output_->ScheduleAudioSamples(buffer_.data(), uint32_t(n), streamPos_, kRate, &written);
        if (r != BM_S_OK)
            LogPrint(5, LogTimer(), kBmTag, "ERROR: failed to schedule audio samples (%s)", BmError(r));
        else if (logLevel_ > 1)
            LogPrint(3, LogTimer(), kBmTag, "Audio ChunkTS %.3f (%.3f) with %ifr scheduled to %.3f (%.3f)", deviceTime,
                     DevPlayTime(), n, double(streamPos_) / kRate, deviceTime - DevPlayTime());
    }
    // The position moves by what the card accepted, so the next turn continues right behind it;
    // written stays 0 when there was nothing to schedule.
    streamPos_ += written;
    framesAfterTurn_ = onCard + int(written);
    lastScheduleMs_ = GetTicks();
}

void CBlackMagicAudio::DevNewData(int frames)
{
    if (frames < kStep || !output_)
        return;
    // The fill is estimated from the time passed, without asking the card. If the last turn left
    // 2000 frames, 10 ms later 1520 remain and nothing is done; after 20 ms it is 1040, below
    // 1056, and the card is topped up.
    const int estimate = framesAfterTurn_ - int(double(GetTicks() - lastScheduleMs_) * 0.001 * kRate);
    if (estimate > kLeastFrames - 1)
        return;
    // When the other thread is already feeding, this call leaves the turn to it instead of
    // blocking the decoder.
    std::unique_lock<std::mutex> lock(feeding_, std::try_to_lock);
    if (lock.owns_lock())
        DevPlayback();
}

BMResult CBlackMagicAudio::RenderAudioSamples(bool preroll)
{
    {
        // The inner block frees the mutex before playback is started below.
        std::unique_lock<std::mutex> lock(feeding_, std::try_to_lock);
        if (lock.owns_lock() && output_)
            DevPlayback();
    }
    // Prerolling callbacks can repeat. The flag lets one successful start count, while after a
    // failed start the next prerolling callback tries again.
    if (preroll && output_ && !playbackStarted_) {
        const BMResult r = output_->StartScheduledPlayback(0, video_->TimeScale(), 1.0);
        if (r != BM_S_OK) {
            LogPrint(5, LogTimer(), kBmTag, "ERROR: ScheduledPlayback failed (%s)", BmError(r));
        } else {
            playbackStarted_ = true;
            LogPrint(6, LogTimer(), kBmTag, "ScheduledPlayback Started from TS %i", 0);
        }
    }
    return BM_S_OK;
}

int CBlackMagicAudio::DevSwitchRate(int rate, int channels, int)
{
    if (rate != streamRate_) {
        LogPrint(4, LogTimer(), kBmTag, "Audio Switch Rate %dHz -> %dHz", streamRate_, rate);
        streamRate_ = rate;
    }
    if (channels == streamChannels_)
        return 0;
    // A restart is asked for only if the card could give more than is set up now: going from 2 to
    // 6 channels returns -1 on a 16-channel card, but carries on with 2 device channels on a
    // stereo card.
    if (channels > devChannels_ && DevChannels() > devChannels_) {
        LogPrint(4, LogTimer(), kBmTag, "Audio Count of channels increased, restart required (%d -> %d)", devChannels_,
                 channels);
        return -1;
    }
    LogPrint(3, LogTimer(), kBmTag, "Audio Switch ChanNum %dch ->%dch, OK", streamChannels_, channels);
    streamChannels_ = channels;
    return 0;
}

int CBlackMagicAudio::DevClose()
{
    LogPrint(3, LogTimer(), kBmTag, "CBlackMagicAudio CloseDevice");
    if (!output_) {
        LogPrint(5, LogTimer(), kBmTag, "No m_deckLinkOutput !");
        return 0;
    }
    bool running = false;
    // Each step runs only if its counterpart succeeded, so this also cleans up after an open or
    // setup that stopped halfway. The callback is removed before the reference is given back, and
    // the null output_ makes a second close return early.
    if (playbackStarted_ && output_->IsScheduledPlaybackRunning(&running) == BM_S_OK && running) {
        LogStep(output_->StopScheduledPlayback(0, nullptr, 0), "StopScheduledPlayback OK",
                "StopScheduledPlayback FAILED");
    } else {
        LogPrint(3, LogTimer(), kBmTag, "Playback was not scheduled");
    }
    playbackStarted_ = false;
    if (audioEnabled_) {
        LogStep(output_->DisableAudioOutput(), "DisableAudioOutput OK", "DisableAudioOutput FAILED");
    } else {
        LogPrint(3, LogTimer(), kBmTag, "AudioOutput was not enabled");
    }
    audioEnabled_ = false;
    if (callbackInstalled_) {
        LogStep(output_->SetAudioCallback(nullptr), "Callback removed OK", "Removing Callback FAILED");
    } else {
        LogPrint(3, LogTimer(), kBmTag, "Callback was not installed");
    }
    callbackInstalled_ = false;
    output_->Release();
    output_ = nullptr;
    return 0;
}
