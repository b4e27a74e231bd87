// Spare lines above and below a plane, which prediction may reach: taken from a neighbouring
// slice's plane where there is one, else mirrored about the plane's first or last line (reflected
// again where a plane is shorter than its spare lines). Both codec generations fill them this way.
#pragma once
#include <cstring>

namespace zolt3 {

// A line outside a plane of h lines reflected into it about its first and last line, as often as
// it takes: one reflection for planes at least as tall as their spare lines.
inline int Reflect(int line, int h)
{
    const int period = 2 * (h - 1);
    if (period <= 0)
        return 0;
    line %= period;
    if (line < 0)
        line += period;
    return line < h ? line : period - line;
}

// Lines -1..-lines above a plane of h lines: the last lines of the upper neighbour's plane (of its
// own nh lines), or the mirror.
template <class Sample>
void FillAbove(Sample* plane, int pitch, int h, int lines, const Sample* neighbour, int nh)
{
    for (int k = 1; k <= lines; ++k)
        std::memcpy(plane - k * pitch, neighbour ? neighbour + (nh - k) * pitch : plane + Reflect(-k, h) * pitch,
                    size_t(pitch) * sizeof(Sample));
}

// Lines h..h + lines - 1 below: the lower neighbour's first lines, or the mirror.
template <class Sample>
void FillBelow(Sample* plane, int pitch, int h, int lines, const Sample* neighbour)
{
    for (int k = 1; k <= lines; ++k)
        std::memcpy(plane + (h - 1 + k) * pitch,
                    neighbour ? neighbour + (k - 1) * pitch : plane + Reflect(h - 1 + k, h) * pitch,
                    size_t(pitch) * sizeof(Sample));
}

}  // namespace zolt3
