/*
 * Works out from sizes alone which lines and columns of a band land where in the output frame; a
 * default, empty place answers unusable sizes.
 */
#include "Convert/BandGeometry.h"

#include <algorithm>

BandPlace PlaceBand(int pictureWidth, int parentHeight, int outWidth, int outHeight, int origin, int height)
{
    BandPlace p;
    if (pictureWidth <= 0 || parentHeight <= 0 || outWidth <= 0 || outHeight <= 0 || height <= 0 || origin < 0)
        return p;
    if (pictureWidth > outWidth)
        p.cropCol = ((pictureWidth - outWidth) / 2) & ~1;
    p.cols = std::min(pictureWidth, outWidth);
    if (parentHeight > outHeight + kBandCropSlack) {
        p.cropRow = ((parentHeight - outHeight) / 2) & ~1;
    } else if (parentHeight < outHeight) {
        // Kept even, with the remainder below: 802 lines in 1080 rows leave 278, so 2 * (278 / 4)
        // = 138 go above and 140 below.
        p.top = 2 * ((outHeight - parentHeight) / 4);
        p.bottom = outHeight - parentHeight - p.top;
    }
    p.firstRow = origin + p.top;
    // A band never reads past the parent: with a crop its lines come from further down.
    const int readable = parentHeight - p.cropRow - origin;
    p.rows = std::max(0, std::min({height, outHeight - p.firstRow, readable}));
    return p;
}
