#include "SparePicture.h"

#include <algorithm>

namespace zolt5w {

int SpareLines(const Geometry& g, int c)
{
    return c == 0 || g.sampling == kSampling422 ? 31 : 15;
}

SparePicture::SparePicture(const Picture& p) : geometry(p.geometry())
{
    for (int c = 0; c < 3; ++c) {
        spare[c] = SpareLines(geometry, c);
        const size_t pitch = size_t(Pitch(c));
        planes[c].assign(pitch * size_t(geometry.PlaneHeight(c) + 2 * spare[c]), 0);
        std::copy(p.planes[c].begin(), p.planes[c].end(), planes[c].begin() + ptrdiff_t(pitch * size_t(spare[c])));
    }
}

Picture SparePicture::Visible() const
{
    Picture p(geometry.width, geometry.height, geometry.sampling, 0);
    // One run per plane is enough, as the lines are stored without gaps.
    for (int c = 0; c < 3; ++c)
        std::copy_n(Origin(c), p.planes[c].size(), p.planes[c].begin());
    return p;
}

void PrepareSpareLines(SparePicture& p, const Picture* previous, const Picture* next)
{
    auto counts = [](const Picture* n, int c) {
        return n && n->height >= kNeighbourMinLines && n->PlaneHeight(c) > 0;
    };
    for (int c = 0; c < 3; ++c) {
        const int L = p.spare[c], H = p.geometry.PlaneHeight(c);
        const size_t w = size_t(p.Pitch(c));
        uint16_t* o = p.Origin(c);
        auto line = [&](int y) { return o + ptrdiff_t(y) * ptrdiff_t(w); };
        for (int k = 1; k <= L; ++k) {
            const uint16_t* above = counts(previous, c) ? previous->Row(c, previous->PlaneHeight(c) - k) : line(k);
            std::copy_n(above, w, line(-k));
        }
        for (int k = 1; k <= L; ++k) {
            // Line H takes the next slice's first line, or else line H - 2, skipping the edge line
            // H - 1.
            const uint16_t* below = counts(next, c) ? next->Row(c, k - 1) : line(H - 1 - k);
            std::copy_n(below, w, line(H - 1 + k));
        }
    }
}

} // namespace zolt5w
