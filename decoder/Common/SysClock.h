// Clocks of the system layer: monotonic ticks and wall-clock time.
#pragma once
#include <cstdint>

uint64_t GetTicks();              // monotonic milliseconds
uint32_t timeGetTime();           // monotonic milliseconds, 32 bits
uint32_t CoarseMsec();            // coarse monotonic milliseconds, 32 bits
uint64_t UTicks();                // monotonic microseconds
uint64_t NTicks();                // monotonic nanoseconds (CLOCK_MONOTONIC)
uint64_t EpochTimeMsec();         // wall-clock milliseconds since 1970
double GetExactTimeSeconds();     // wall-clock seconds since 1970, microsecond resolution

// Sleeps ms milliseconds (0 yields), resuming after signal interruptions.
void Sleep(uint32_t ms);
