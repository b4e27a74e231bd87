// Floats from a stream record made into integer codes without undefined conversions: a value that
// is not a number counts as 0, and everything is held inside the target range before converting.
#pragma once
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace dolby {

// Toward zero, as a cast would, but defined for every input.
inline int TruncInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Rounded half away from zero, then held to lo..hi.
inline long long RoundHeld(double v, long long lo, long long hi)
{
    if (std::isnan(v))
        v = 0;
    return std::llround(std::clamp(v, double(lo), double(hi)));
}

// A byte count for the status, whose values are ints.
inline int SizeInt(size_t n) { return int(std::min<size_t>(n, INT_MAX)); }

}  // namespace dolby
