// Clocks of the video output: the base pacing of drivers without their own clock, the prebuffer,
// the stream shift and the statistics.
#include <algorithm>
#include <cmath>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "TransDecoder/Output/FramePeriods.h"
#include "TransDecoder/Output/VideoOutput.h"

namespace {

// Tolerance for reading a whole number of periods out of a clock that sits on a boundary.
constexpr double kPeriodEpsilon = 1e-6;

}  // namespace

double CVideoOutputComponent::MonotonicSeconds() { return double(UTicks()) * 1e-6; }

double CVideoOutputComponent::GetPlayTime() { return MonotonicSeconds() - startTime; }

// Rounds play time down to the frame grid. The epsilon matters on a boundary: a quotient of
// 2.9999999 would otherwise floor to 2 and report a time one period early.
double CVideoOutputComponent::GetPlayFrameTime()
{
    double period = OutputPeriod();
    return std::floor(GetPlayTime() / period + kPeriodEpsilon) * period;
}

// The time just behind the frames the device still holds, counting at least one.
double CVideoOutputComponent::GetTailTime()
{
    return GetPlayFrameTime() + std::max(GetFramesInBuffer(), 1) * OutputPeriod();
}

void CVideoOutputComponent::WaitForSync()
{
    // Due times are counted from startTime, not from the last wake-up, so sleep errors do not add
    // up: slot 250 at a 0.04 s period is due at 10 s. Rounding up avoids waking early, and a late
    // slot does not sleep.
    double due = double(totalOutput_) * OutputPeriod() + startTime;
    double ms = std::ceil((due - MonotonicSeconds()) * 1000.0);
    if (ms > 0)
        Sleep(uint32_t(ms));
}

void CVideoOutputComponent::Send2Device()
{
    VideoOutFrame* frame = GetNextFrame(GetTailTime(), false, false);
    if (frame) {
        FrameToDevice(*frame);
        FrameReturn(frame);
    }
    else
        ++totalOutput_;  // an empty slot still passes, or the thread would spin
}

// Turns seconds into a queue depth: 0.2 s at 25000 is 5 frames. The depth is raised to
// framesInBuffer and to 1, then limited by the slots and by the frames allocated. With 8 pool
// frames and 3 in the device, 4 remain, so 5 becomes 4.
bool CVideoOutputComponent::SetPrebuffer(double seconds)
{
    PosixLock lock(&mutex);
    seconds = std::max(seconds, SchedulingDelay());
    long n = lround(seconds * streamRate_ * 0.001);
    n = std::max<long>(n, framesInBuffer);
    n = std::max<long>(n, 1);
    n = std::min<long>(n, kPoolSlots - 1 - framesInBuffer);  // one pool frame is the initial banner
    long most = poolCount - 1 - framesInBuffer;
    if (n > most) {
        if (poolCount <= framesInBuffer) {
            depth_ = int(n);
            LogPrint(5, LogTimer(), kTag, "ERROR: Insufficient frames alloced");
            return false;
        }
        n = most;
    }
    depth_ = int(n);
    LogPrint(3, LogTimer(), kTag, "CVideoOutputComponent::PrebufferTime %.3fs PrebufferDeep %d", seconds, depth_);
    return true;
}

double CVideoOutputComponent::PlayTime()
{
    PosixLock lock(&mutex);
    // streamShift carries the output's clock over to stream time; until the two are synchronised
    // the answer is 0.
    return synced_ ? GetPlayTime() + streamShift : 0;
}

double CVideoOutputComponent::PlayFrameTime()
{
    PosixLock lock(&mutex);
    return synced_ ? GetPlayFrameTime() + streamShift : 0;
}

double CVideoOutputComponent::PlayFrameNextSched()
{
    PosixLock lock(&mutex);
    return synced_ ? GetPlayFrameTime() + streamShift + SchedulingDelay() : 0;
}

double CVideoOutputComponent::BufferDelay()
{
    PosixLock lock(&mutex);
    // A depth of 0 is handled apart, or the delay would be negative.
    return depth_ == 0 ? 0 : (depth_ - 1) * StreamPeriod();
}

int CVideoOutputComponent::FramesInBuffer()
{
    PosixLock lock(&mutex);
    if (!opened_)
        return 0;
    int n = int(ready_.Count());
    // A queue head that is also last_ is not counted as waiting.
    if (ready_.Head() && ready_.Head() == last_)
        --n;
    return n;
}

int CVideoOutputComponent::FramesInPlayMode()
{
    if (!opened_)
        return 0;
    // FramesInBuffer takes the lock itself; the device's own count is added to it.
    return FramesInBuffer() + GetFramesInBuffer();
}

// Returns -1 when not open and -2 when not synchronised; a negative count shifts backwards.
int CVideoOutputComponent::Rewind(int frames)
{
    if (!opened_)
        return -1;
    if (frames == 0)
        return 0;
    PosixLock lock(&mutex);
    if (!synced_)
        return -2;
    double shift = frames * StreamPeriod();
    streamShift += shift;
    // Moved by the same amount, so the last requested time stays in step with the shifted play
    // time.
    lastRequested_ += shift;
    return 0;
}

double CVideoOutputComponent::RewindTime(double seconds)
{
    PosixLock lock(&mutex);
    if (!opened_ || !synced_)
        return 0;
    // whole frame periods of each rate; the larger magnitude wins, the output's on a tie
    auto whole = [seconds](int rate) {
        double fps = NominalFps(rate);
        // Truncation goes towards zero, so the shift never exceeds the request. For 1.03 s, a 25
        // fps stream gives 1.00 and a 50 fps output 1.02, so 1.02 is applied and returned.
        return std::trunc(seconds * fps) / fps;
    };
    double byStream = whole(streamRate_);
    double byOutput = whole(outRate_);
    double applied = std::fabs(byStream) > std::fabs(byOutput) ? byStream : byOutput;
    streamShift += applied;
    lastRequested_ += applied;
    return applied;
}

// Compares the play clock with the monotonic clock from a reference taken at the first call after
// play starts; that call returns 0. A positive result means the play clock runs slower.
double CVideoOutputComponent::StatSysTimeDrift()
{
    double play = GetPlayTime();
    if (play <= 0)
        return 0;
    double now = MonotonicSeconds();
    if (driftMono_ == 0) {
        driftPlay_ = play;
        driftMono_ = now;
    }
    return (now - driftMono_) - (play - driftPlay_);
}

double CVideoOutputComponent::StatEffectiveFPS()
{
    if (!opened_ || stopFlag)
        return 0;
    double nominal = NominalFps(outRate_);
    // Has to run before driftMono_ is read, because the first call sets it.
    double drift = StatSysTimeDrift();
    double reference = driftMono_;
    double elapsed = MonotonicSeconds() - reference;
    // Under one second the ratio is too coarse, so the nominal rate is returned. A drift of 0.01 s
    // over 100 s at 25 fps gives 25 / 1.0001, about 24.9975.
    if (drift != 0 && reference != 0 && elapsed >= 1)
        return nominal / (drift / elapsed + 1);
    return nominal;
}
