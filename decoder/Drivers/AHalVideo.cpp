/*
 * Paces video without showing it: WaitForSync holds until the host clock reaches the time of the
 * frame counter, and Send2Device takes the next frame, counts it and hands it straight back. Times
 * are seconds since the start time in the shared clock. The bound audio half supplies the link
 * state for the status text and cable state.
 */
#include "Drivers/AHalVideo.h"

#include <cmath>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/StrUtils.h"
#include "Common/SysClock.h"
#include "Drivers/AHalAudio.h"
#include "Drivers/PlainFramePool.h"
#include "TransDecoder/Output/FramePeriods.h"

namespace {
constexpr const char* kAhalTag = "AHAL";
}

CAHalVideo* CAHalVideo::inst = nullptr;

CAHalVideo::CAHalVideo() { inst = this; }

CAHalVideo::~CAHalVideo()
{
    // A newer instance may have taken over inst, so it is cleared only by the one it points to.
    if (inst == this)
        inst = nullptr;
    LogPrint(3, LogTimer(), kAhalTag, "CAHalVideo DESTRUCT");
    CloseOutput();
}

void CAHalVideo::Unbind(IAHalStatus* audio)
{
    if (inst && inst->audio_ == audio)
        inst->audio_ = nullptr;
}

int CAHalVideo::OpenDevice()
{
    LogPrint(3, LogTimer(), kAhalTag, "%s", "OpenDevice");
    if (!AHalFeedPathUsable()) {
        sstrcpy(status_, "Voltane Audio Device Input not found");
        return -1;
    }
    return 0;
}

int CAHalVideo::CloseDevice()
{
    LogPrint(3, LogTimer(), kAhalTag, "%s", "CloseDevice");
    StopDevice();
    audio_ = nullptr;
    return 0;
}

int CAHalVideo::SetupDevice()
{
    LogPrint(3, LogTimer(), kAhalTag, "%s", "SetupDevice");
    framesInBuffer = 1;
    deviceFmt = outputFmt;
    fps_ = NominalFps(UsableRate(outputFmt.rate, "the AHAL video pacing"));
    return 0;
}

int CAHalVideo::PoolAlloc(int count)
{
    LogPrint(3, LogTimer(), kAhalTag, "%s", "PoolAlloc");
    return PlainPoolAlloc(pool, count, outputFmt);
}

void CAHalVideo::PoolRelease()
{
    LogPrint(3, LogTimer(), kAhalTag, "%s", "PoolRelease");
    PlainPoolRelease(pool);
}

bool CAHalVideo::StartDevice()
{
    clock_.StartOnce();
    // The clock may already be running, so counting begins at the next whole frame: 2.01 s at 25
    // fps is 50.25, which becomes 51.
    frameCounter_ = std::ceil(GetPlayTime() * fps_);
    return true;
}

void CAHalVideo::StopDevice() { LogPrint(3, LogTimer(), kAhalTag, "%s", "StopDevice"); }

void CAHalVideo::WaitForSync()
{
    const double target = frameCounter_ / fps_ + clock_.startTime;
    // The time left is worked out again after each sleep, so an early wake sleeps on and a stop
    // ends the wait at the next check. Rounding up turns a rest of 0.4 ms into 1 ms instead of a
    // busy loop of zero sleeps.
    for (double left = target - clock_.Now(); left > 0 && !IsStopping(); left = target - clock_.Now())
        Sleep(uint32_t(std::ceil(left * 1000)));
}

void CAHalVideo::Send2Device()
{
    VideoOutFrame* frame = GetNextFrame(GetTailTime(), false, false);
    // Counted even when no frame came, so missing media does not hold up the pacing.
    frameCounter_ += 1;
    if (frame)
        FrameReturn(frame);
    else
        LOG_LIMITED(4, kAhalTag, "Send2Device - NO media!");
}

double CAHalVideo::GetTailTime() { return frameCounter_ / fps_; }

// Before the first start there is nothing to subtract, and the raw host clock would pass for play
// time.
double CAHalVideo::GetPlayTime() { return clock_.startTime > 0 ? clock_.Now() - clock_.startTime : 0; }

bool CAHalVideo::Connected() const { return audio_ && audio_->ConnStatus(); }

int CAHalVideo::StatusString(char* text, size_t size)
{
    if (IsOpened()) {
        if (Connected())
            slprintf(status_, "Voltane Audio Device Input:%s", audio_->GetFormat().Text());
        else
            sstrcpy(status_, "Voltane Audio Device not connected");
    }
    if (text && size)
        sstrcpy(text, status_, size);
    return 0;
}

int CAHalVideo::CableState() { return Connected() ? 1 : -1; }
