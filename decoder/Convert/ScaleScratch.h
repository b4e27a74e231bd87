// Scratch lines of the scalers, one set per thread and one line per use, each kept at the largest
// size its thread has asked for: a line is sized by the picture it serves (no width the formats
// allow overflows it, and none lives on the stack), and nothing is allocated once a thread has
// scaled its first picture of a size.
#pragma once
#include <cstddef>

enum class ScaleScratchUse {
    Stage,      // a line between the two stages of a line scaler
    Double0,    // the doubling scaler's intermediate lines, in turn
    Double1,
    Held0,      // the two horizontally scaled lines of a vertical blend
    Held1,
    Width,      // a line of the other sample width in rough scaling
    Unpacked,   // UYVY lines taken apart before they are scaled
    Count
};

// At least bytes bytes, 64-byte aligned, with 64 bytes to spare after them; null when the memory
// cannot be had (the caller then leaves its work undone and says so).
void* ScaleScratch(ScaleScratchUse use, size_t bytes);
