// A slice's earlier picture as prediction reads it: each plane stored with the decoder's line
// pitch (its width, no padding) and the spare lines above and below that a decoder fills before
// predicting (31 luma lines; 31 chroma lines in 4:2:2, 15 in 4:2:0 and 4:4:4), from the
// neighbouring slice's picture when that slice has at least 31 lines, else mirrored without
// repeating the edge line. Left and right edges are not extended: a fetch past a line's end
// reads on into the next line, as the decoder's storage does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Picture12.h"

namespace zolt5w {

constexpr int kNeighbourMinLines = 31;

// Spare lines of plane c above and below.
int SpareLines(const Geometry& g, int c);

struct SparePicture {
    Geometry geometry;
    int spare[3] = {};
    std::vector<uint16_t> planes[3]; // spare + height + spare lines of the plane's width

    SparePicture() = default;
    // The picture's samples; the spare lines 0 until prepared.
    explicit SparePicture(const Picture& p);
    ptrdiff_t Pitch(int c) const { return geometry.PlaneWidth(c); }
    const uint16_t* Origin(int c) const { return planes[c].data() + size_t(spare[c]) * size_t(Pitch(c)); }
    uint16_t* Origin(int c) { return planes[c].data() + size_t(spare[c]) * size_t(Pitch(c)); }
    // Whether samples lo..hi (offsets from the origin of plane c) lie in the picture or its
    // prepared spare lines.
    bool Holds(int c, ptrdiff_t lo, ptrdiff_t hi) const
    {
        return lo >= -spare[c] * Pitch(c) && hi < (geometry.PlaneHeight(c) + spare[c]) * Pitch(c);
    }
    Picture Visible() const;
};

// Fills the spare lines from the slices above (`previous`) and below (`next`), either null, which
// must have this picture's width and sampling.
void PrepareSpareLines(SparePicture& p, const Picture* previous, const Picture* next);

} // namespace zolt5w
