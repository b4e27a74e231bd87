// The macroblock map and the gradual refresh of R frames: the recycle section (u16 end e, u16
// count f, optionally a u16 0), the map a decoder writes from it (column by column: the
// macroblocks before the last f of the first e marked 1, those f marked 3, the rest 0; e = 0
// standing for all), the stored end and count, and the picture's dirty state (0 dirty,
// 1 refreshing, 2 clean). P frames clear the map and the stored end; I frames make the picture
// clean.
#pragma once
#include <cstdint>
#include <vector>

#include "Zolt3Shared.h"

namespace zolt5w {

enum DirtyState { kDirty = 0, kRefreshing = 1, kClean = 2 };

struct RecycleState {
    int mbRows = 0, mbColumns = 0;
    std::vector<uint8_t> map; // index column x mbRows + row
    int end = -1, count = 0;  // of the last recycle section; end -1 after a fresh start
    int dirty = kDirty;

    // A decoder just initialised without keeping its pictures.
    void Init(const Geometry& g);
    int Macroblocks() const { return mbRows * mbColumns; }
    uint8_t Mode(int mbColumn, int mbRow) const { return map[size_t(mbColumn * mbRows + mbRow)]; }
    void ApplyP();
    void ApplyI() { dirty = kClean; }
    // False (nothing changed) for a section a decoder refuses or a window this writer refuses:
    // e not below the macroblock count, f above it, or f above e (e = 0 counting as all).
    bool ApplyR(int e, int f);
};

// The section body: e, f and, with thirdWord, a zero word (little-endian u16 each).
std::vector<uint8_t> RecycleSectionBytes(int e, int f, bool thirdWord);

} // namespace zolt5w
