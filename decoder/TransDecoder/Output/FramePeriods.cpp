/*
 * Turns rates in thousandths of a frame per second into time-outs, limits and periods; all but
 * NominalFps first pass the rate through UsableRate.
 */
#include "TransDecoder/Output/FramePeriods.h"

#include <cmath>

#include "Common/LogLimiter.h"

int UsableRate(int rate, const char* use)
{
    if (rate >= 1000)
        return rate;
    LOG_LIMITED(4, "MAIN", "Frame rate %.3f is below 1 fps: %s uses %i fps", rate / 1000.0, use,
                kDefaultFrameRate / 1000);
    return kDefaultFrameRate;
}

int TakeTimeoutMs(int rate) { return 1000 / (UsableRate(rate, "take time-out") / 1000); }

int DropLimit(int rate) { return (UsableRate(rate, "drop limit") + 999) / 4000; }

int DropCounterCap(int rate) { return (UsableRate(rate, "drop limit") + 999) / 1000; }

// The period is rounded before scaling: 25000 gives 40 ms, then 76.
int LateSkipMs(int rate) { return int(std::lround(1000000.0 / UsableRate(rate, "late skip"))) * 19 / 10; }

double FramePeriodSeconds(int rate, const char* use) { return 1000.0 / UsableRate(rate, use); }

// 29970 rounds up to 30, giving 30000 / 1001.
double NominalFps(int rate) { return rate % 1000 == 0 ? rate * 0.001 : std::ceil(rate * 0.001) * 1000.0 / 1001.0; }
