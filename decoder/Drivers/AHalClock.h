// The host clock both halves of the virtual-audio output run on: the host's absolute clock through
// its timebase, so the stamps of the records mean the same nanoseconds on the device's side.
#pragma once
#include <atomic>

class CMachTime {
public:
    CMachTime();

    double Now() const;  // host seconds
    // The first start of either half fixes the start time; later ones keep it.
    void StartOnce();

    double usPerTick = 0;
    double secPerTick = 0;
    std::atomic<double> startTime{0};  // host seconds of the first start, 0 until then
};
