// Our stand-in for the host's absolute clock: ticks of the monotonic clock at a timebase of
// numer/denom nanoseconds per tick. The timebase is 1/1 unless ORVEL_MACH_TIMEBASE ("125/3") or
// MachClockSetTimebase says otherwise; every process of one machine converts ticks to the same
// nanoseconds whatever its timebase.
#pragma once
#include <cstdint>

typedef int kern_return_t;
enum : kern_return_t { KERN_SUCCESS = 0, KERN_INVALID_ARGUMENT = 4 };

struct mach_timebase_info_data_t {
    uint32_t numer;
    uint32_t denom;
};

uint64_t mach_absolute_time();
kern_return_t mach_timebase_info(mach_timebase_info_data_t* info);

// Test seams: a timebase (both parts above 0) and a tick source in place of the monotonic clock
// (null restores it).
bool MachClockSetTimebase(uint32_t numer, uint32_t denom);
void MachClockSetSource(uint64_t (*ticks)());
