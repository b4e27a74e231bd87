// The periods the decoder threads and the output set-up derive from a frame rate (frames per
// second x 1000). They differ on purpose (each follows its own rounding); a rate below one frame
// a second would divide by zero, so each uses the default rate then, with a warning.
#pragma once

constexpr int kDefaultFrameRate = 25000;

// The rate, or kDefaultFrameRate with a (rate-limited) warning naming the use when it is below 1000.
int UsableRate(int rate, const char* use);
// Time-out of taking a received frame: 1000 / whole frames per second (34 ms at 29.97).
int TakeTimeoutMs(int rate);
// Late frames dropped in a row at most: (rate + 999) / 4000 (7 at 29.97).
int DropLimit(int rate);
// The cap of the drop counter: whole frames per second rounded up.
int DropCounterCap(int rate);
// Network latency above which a late frame is skipped: lround(1e6 / rate) x 19 / 10 (62 ms at 29.97).
int LateSkipMs(int rate);
// Period of one frame in seconds.
double FramePeriodSeconds(int rate, const char* use);
// Frames per second of a rate; rates that are not whole frames a second are the 1000/1001 kind.
double NominalFps(int rate);
