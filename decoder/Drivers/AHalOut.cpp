/*
 * Registers the virtual-audio output and opens its two halves while the feed path is usable.
 */
#include "Drivers/AHalOut.h"

#include "Drivers/AHalAudio.h"
#include "Drivers/AHalVideo.h"
#include "Drivers/OutputDrivers.h"

CAHalOut AHalOut;

namespace {
[[maybe_unused]] const int registered = OutputDriverRegister(&AHalOut);
}  // namespace

int CAHalOut::Probe(CProfSect*)
{
    active_ = AHalFeedPathUsable();
    return active_;
}

CVideoOutputComponent* OpenAHalVideo() { return AHalFeedPathUsable() ? new CAHalVideo : nullptr; }

CAudioOutputComponent* OpenAHalAudio()
{
    if (!AHalFeedPathUsable())
        return nullptr;
    // The halves share a clock only if the video half exists by now; otherwise the audio half gets
    // a null clock.
    CAHalVideo* video = CAHalVideo::inst;
    auto* audio = new CAHalAudio(video ? video->Clock() : nullptr);
    if (video)
        video->Bind(audio);
    return audio;
}
