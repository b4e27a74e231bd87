// The margins above and below a slice in its reference pictures, as a decoder fills them before
// it predicts a P or R frame: from the neighbouring slices' pictures where a neighbour of at
// least 64 lines exists, else by mirroring the slice's own lines (the edge line not repeated).
// A neighbour's plane is addressed with this slice's own width; the upper neighbour lends its own
// last lines (counted from its own height, so that slices of other heights lend their bottom
// rather than lines past it).
#include <algorithm>
#include <cstring>

#include "SliceModel.h"

namespace zolt3w {

namespace {

bool Qualifies(const SliceModel* n)
{
    return n && n->geometry().height >= 64;
}

// Lines -1..-count of `own` from the last count lines of the neighbour above, or from lines
// 1..count.
void FillAbove(PlaneBuffer& own, const PlaneBuffer* above, int count)
{
    const int w = own.width;
    for (int k = 1; k <= count; ++k)
        std::memcpy(own.Line(-k), above ? above->LineAt(above->height - k, w) : own.Line(k), size_t(w));
}

// Lines h..h+count-1 from lines 0..count-1 of the neighbour below, or from lines h-2 down.
void FillBelow(PlaneBuffer& own, const PlaneBuffer* below, int count)
{
    const int h = own.height, w = own.width;
    for (int k = 1; k <= count; ++k)
        std::memcpy(own.Line(h - 1 + k), below ? below->LineAt(k - 1, w) : own.Line(h - 1 - k), size_t(w));
}

} // namespace

void SliceModel::PrepareReferences(int frameType)
{
    const Geometry& g = geometry();
    const bool refreshFrame = frameType == kFrameR;
    const SliceModel* up = Qualifies(above_) ? above_ : nullptr;
    const SliceModel* down = Qualifies(below_) ? below_ : nullptr;
    PictureBuffer& previous = pictures_[previous_];
    PictureBuffer& older = pictures_[older_];
    const bool both = lastWasIntra_ || beforeLastWasIntra_;

    // Luma, 31 lines. The older picture's margins are renewed only where they may have changed:
    // after an intra frame here, or one in the neighbour.
    if (!lastWasIntra_) {
        FillAbove(previous.planes[0], up ? &up->Previous().planes[0] : nullptr, 31);
        FillBelow(previous.planes[0], down ? &down->Previous().planes[0] : nullptr, 31);
    }
    if (both || (up && up->lastWasIntra_))
        FillAbove(older.planes[0], up ? &up->Older().planes[0] : nullptr, 31);
    if (both || (down && down->lastWasIntra_))
        FillBelow(older.planes[0], down ? &down->Older().planes[0] : nullptr, 31);

    // Chroma, 31 lines at full height and 15 at half height.
    const int ch = g.PlaneHeight(1), cw = g.PlaneWidth(1);
    int count = ch == g.height ? 31 : 15;
    for (int c = 1; c < 3; ++c) {
        int n = count;
        if (!lastWasIntra_) {
            PlaneBuffer& own = previous.planes[c];
            FillAbove(own, up ? &up->Previous().planes[c] : nullptr, n);
            if (!down || refreshFrame) {
                FillBelow(own, down ? &down->Previous().planes[c] : nullptr, n);
            } else {
                // P frames read the neighbour at the luma pitch: for half-width chroma its odd
                // lines 1, 3, 5 ...
                const PlaneBuffer& nb = down->Previous().planes[c];
                const int nch = down->geometry().PlaneHeight(c);
                n = std::min(n, nch / 2);
                if (nch >= 2)
                    for (int j = 0; j < n; ++j)
                        std::memcpy(own.Line(ch + j), nb.LineAt(0, cw) + (g.width - cw) + ptrdiff_t(j) * g.width,
                                    size_t(cw));
            }
        }
        if (both || (up && up->lastWasIntra_))
            FillAbove(older.planes[c], up ? &up->Older().planes[c] : nullptr, n);
        if (both || (down && (down->lastWasIntra_ || !refreshFrame)))
            FillBelow(older.planes[c], down ? &down->Older().planes[c] : nullptr, n);
    }
}

} // namespace zolt3w
