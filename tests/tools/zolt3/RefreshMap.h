// The refresh map of R frames: which macroblocks a frame refreshes, the refresh window the
// R-frame filters keep to, and the picture state a decoder derives from a run of R frames.
//
//   RefreshState r;  r.Init(geometry);              // a decoder's state after initialisation
//   int pictureState = 0;
//   r.ApplyR(0, r.Macroblocks() / 2, pictureState); // R frame: position 0, half the count
//   r.ApplyP();                                     // P frame: map cleared, position 0
//   r.Class(mbx, mby);                              // 0, 1 (earlier) or 3 (this frame)
//
// The map is column-major: macroblock column x (H / 16) + macroblock row. A frame refreshes the
// e = p (or all M macroblocks for p = 0) first entries of that order: the first e - n were
// refreshed earlier (1), the last n now (3).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Geometry.h"

namespace zolt3w {

// Picture states of a slice decoder.
enum PictureState { kPictureNone = 0, kPictureRefreshing = 1, kPictureValid = 2 };

// Pixel bounds of the refreshed area: every macroblock column left of columnStart, and in the
// column from columnStart to columnEnd the lines above rowEnd.
struct RefreshWindow {
    int columnEnd = 0, rowEnd = 0, columnStart = 0;

    // The window of e refreshed macroblocks (e >= 1) in a slice of mbRows macroblock rows.
    static RefreshWindow Of(int e, int mbRows);
    // The R-frame filters' test of a block whose refresh class is cls and whose macroblock lies
    // at pixel column x, line y.
    bool Passes(int cls, int x, int y) const;
    bool operator==(const RefreshWindow& o) const
    {
        return columnEnd == o.columnEnd && rowEnd == o.rowEnd && columnStart == o.columnStart;
    }
};

struct RefreshState {
    int position = -1; // p of the last refresh section; -1 after an initialisation, 0 after a P frame
    int count = 0;     // its n
    bool present = false; // the last frame carried a refresh section
    int mbRows = 0;
    std::vector<uint8_t> map;
    RefreshWindow window;

    void Init(const Geometry& g);
    int Macroblocks() const { return int(map.size()); }
    int Class(int mbx, int mby) const { return map[size_t(mbx * mbRows + mby)] & 3; }

    // A P frame: no refresh, map clear, position and count 0.
    void ApplyP();
    // An R frame with position p and count n, and whether a third word follows that is not 0.
    // Position and count are kept whatever they are; false for a section a decoder refuses (p
    // not below M, n above M or above e, a third word not 0), which fails the frame; otherwise
    // the picture state, window and map as the decoder derives them.
    bool ApplyR(int p, int n, bool thirdWordNonZero, int& pictureState);
};

// The refresh section's bytes (before stored or packed form): p, n and, when asked, a third
// little-endian word.
std::vector<uint8_t> RefreshSectionBytes(int p, int n, bool thirdWord = false, uint16_t third = 0);

} // namespace zolt3w
