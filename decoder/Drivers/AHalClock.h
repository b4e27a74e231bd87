// The host clock both halves of the virtual-audio output run on: the host's absolute clock through
// its timebase, so the stamps of the records mean the same nanoseconds on the device's side.
#pragma once

class CMachTime {
public:
    CMachTime();

    double Now() const;  // host seconds

    double usPerTick = 0;
    double secPerTick = 0;
    double startTime = 0;  // host seconds of the first start, 0 until then
};
