// The recycle section of R frames: which macroblocks the frame refreshes, as a window in the
// macroblock map, and the picture state the window's movement sets.
#pragma once
#include <cstdint>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {

// P frames: clears the map and the stored window and consumes nothing (0). R frames: reads the
// section into the map, the stored window and the dirty state: the bytes it occupies, or 0 for a
// section that does not read or whose window the format refuses (its count past its end
// included); such a section changes nothing.
int RecycleDataExtract(const uint8_t* section, const uint8_t* end, CSlice* slice);

}  // namespace zolt5
