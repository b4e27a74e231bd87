// The device's clock: 48000 frames a second on the host's absolute clock, anchored when the first
// I/O client starts, with a zero time stamp every 16384 frames.
#pragma once
#include "VoadState.h"

// Recomputes the clock values from the host's timebase (the caller holds the mutex once the
// device is in use).
void ClockCompute();

// Sample times and nanoseconds since the anchor, converted exactly and without overflow for any
// 64-bit input: s × 10^9 / 48000 rounded down, and ns × 48000 / 10^9 rounded down.
UInt64 SamplesToNs(UInt64 samples);
UInt64 NsToSamples(UInt64 ns);

struct ZeroStamp {
    Float64 sampleTime;
    UInt64 hostTime;
};
// The first zero time stamp at or after host time now, for the given anchor and ring period.
ZeroStamp ZeroStampAt(UInt64 now, UInt64 anchor, Float64 ticksPerRing);

// The I/O state as the feed thread needs it.
struct IOAnchor {
    bool running;
    UInt64 anchorNs;
};
IOAnchor ClockAnchor();
