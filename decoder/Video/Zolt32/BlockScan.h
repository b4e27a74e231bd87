// What both codec generations' coefficient decoding shares: the walk over a frame's position map
// and the order of a macroblock's chroma blocks with their coded-pattern bits.
#pragma once
#include <cstdint>

namespace zolt3 {

// The position map of a frame as the AC decoding walks it: n positions (at most 64), the last
// needs no position decision, K position steps get their own contexts.
struct AcScan {
    int n, last, K;
    uint8_t next[64 + 1];  // first position from p on whose entry is not 0; n when none
    bool one[64];          // the entry is 1: magnitudes there are 1

    AcScan(int count, const uint16_t* map) : n(count), last(count - 1), K(count < 37 ? 3 : 2)
    {
        next[n] = uint8_t(n);
        for (int p = n - 1; p >= 0; --p) {
            next[p] = map[p] ? uint8_t(p) : next[p + 1];
            one[p] = map[p] == 1;
        }
    }
};

// A chroma block of a macroblock: its component, its place in the macroblock and its pattern bit,
// in the order the records are written: upper (left) U and V, lower, then in 4:4:4 upper right
// and lower right.
struct ChromaSlot {
    int component, dx, dy;
    uint16_t present;
};
inline constexpr ChromaSlot kChromaSlots[8] = {
    {1, 0, 0, 0x002}, {2, 0, 0, 0x001}, {1, 0, 1, 0x040}, {2, 0, 1, 0x080},
    {1, 1, 0, 0x100}, {2, 1, 0, 0x200}, {1, 1, 1, 0x400}, {2, 1, 1, 0x800},
};

}  // namespace zolt3
