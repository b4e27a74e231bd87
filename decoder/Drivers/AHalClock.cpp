/*
 * Converts host ticks to seconds and holds the start time that the first StartOnce fixes.
 */
#include "Drivers/AHalClock.h"

#include "MachTime.h"

CMachTime::CMachTime()
{
    mach_timebase_info_data_t base{1, 1};
    // A failed call or a zero term falls back to 1/1, one nanosecond per tick.
    if (mach_timebase_info(&base) != KERN_SUCCESS || !base.numer || !base.denom)
        base = {1, 1};
    secPerTick = double(base.numer) * 1e-9 / double(base.denom);
    usPerTick = secPerTick * 1e6;
}

double CMachTime::Now() const { return double(mach_absolute_time()) * secPerTick; }

void CMachTime::StartOnce()
{
    double unset = 0;
    startTime.compare_exchange_strong(unset, Now());
}
