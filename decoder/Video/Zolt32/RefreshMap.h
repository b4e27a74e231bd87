// The refresh map of R frames: which macroblocks the frame refreshes, the window they form, and
// the picture state the refresh position moves.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Slice.h"

namespace zolt3 {

// Refresh-map entries.
enum : uint8_t { kRefreshNot = 0, kRefreshEarlier = 1, kRefreshNow = 3 };

// P frames: clears the map and consumes nothing (0). R frames: reads the refresh section into the
// map, the window and the picture state: the bytes it occupies, or 0 for a section that does not
// read, is out of bounds, or whose count reaches past its position; such a section changes nothing.
int RecycleDataExtract(const uint8_t* section, const uint8_t* end, CSlice* slice);

// The refresh window of a section with end p (0: the slice's end), count n and third word third, over
// the M macroblocks of a slice: false, changing nothing, when the format refuses it (p not below M,
// n above M or above the end, a third word not 0). Otherwise stores p and n, moves the picture state
// (none -> rebuilding when a refresh starts, -> valid when it wraps or one section refreshes every
// macroblock) and marks the map: the e - n macroblocks before the window earlier, the window now.
// Both codec generations read their sections this way.
bool ApplyRefreshSection(int p, int n, uint32_t third, int M, int32_t& position, int32_t& count, int32_t& dirtyState,
                         uint8_t* map);

// Whether the R-frame filters may touch the block at pixel column X (of its macroblock column) and
// line Y, whose record carries refresh class refreshClass.
inline bool InRefreshWindow(int refreshClass, int X, int Y, const FallBorder& w)
{
    if (refreshClass)
        return X + 16 < w.columnEnd && (X + 16 < w.columnStart || Y + 16 < w.rowEnd);
    return X != (Y < w.rowEnd ? w.columnEnd : w.columnStart);
}

}  // namespace zolt3
