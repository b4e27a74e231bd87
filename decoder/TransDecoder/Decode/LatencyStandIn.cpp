// STAND-IN until the latency regulator is built: it measures the delay values the status line
// shows, but sets up no windows and corrects nothing (said once).
#include <cmath>

#include "Common/LogLimiter.h"
#include "Common/SysClock.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Decode/Latency.h"
#include "TransDecoder/Output/VideoOutput.h"
#include "TransDecoder/Receive/RecvStack.h"

// The regulator's source defines the same object and methods, so a program can link only one of
// the two.
SLatency Latency;

void SLatency::Reset()
{
    networkLatency = 0;
    totalLatency = 0;
    newestWindowStamp = 0;
    dataLatency = dataLongMax = dataLongMin = playLatency = reportedLatency = 0;
    bigWindowEnd = 0;
    videoPlayTime = audioPlayTime = 0;
    framesInPlay = 0;
    audioFrames = 0;
    newPeriod = true;
    regulationStart = 0;
}

void SLatency::SetOutputs(CVideoOutputComponent* video, CAudioOutputComponent* audio)
{
    video_ = video;
    audio_ = audio;
}

// Without windows there is nothing to derive from the stream's rate or VBR time.
void SLatency::UpdateStream() {}

// Ignores both arguments and just samples the buffer. UpdateVideo works from the stamp and total
// stored here, so its results are only as fresh as the last call.
void SLatency::UpdateNetwork(unsigned, bool)
{
    networkLatency = int32_t(NetworkGetVideoLatency(true));
    totalLatency = NetworkGetVideoLatency(false);
    newestWindowStamp = NetworkLastVideoTimeStamp(true);
}

void SLatency::UpdateVideo(unsigned, unsigned)
{
    CVideoOutputComponent* video = video_;
    CAudioOutputComponent* audio = audio_;
    // The early return leaves the last measured values standing; nothing is reset.
    if (!video || video->IsRebuffering() || !video->IsSynchronised())
        return;
    const double play = video->PlayTime();
    const double sched = video->PlayFrameTime() + video->SchedMinDelay();
    videoPlayTime = play;
    framesInPlay = video->FramesInPlayMode();
    audioPlayTime = audio ? audio->PlayTime() : 0;
    audioFrames = audio ? uint32_t(audio->QueuedFrames() + audio->DevFramesInBuffer()) : 0;
    const double newest = newestWindowStamp;
    // Stamps are in ms and play times in seconds: stamp 10200 against 10.1 s gives 100 ms.
    dataLatency = int32_t(newest - sched * 1000);
    // No statistics period runs here, so both extremes simply follow the current value.
    dataLongMax = dataLatency.load();
    dataLongMin = dataLatency.load();
    playLatency = int32_t(newest - play * 1000);
    reportedLatency = int32_t(totalLatency);
}

void SLatency::Control()
{
    LOG_ONCE(4, "LCON", "Latency regulation is not available in this build: the stream delay is not corrected");
}
