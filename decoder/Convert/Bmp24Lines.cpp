/*
 * Splits packed 24-bit bottom-up rows into three byte planes stored top line first, outWidth bytes
 * a line.
 */
#include <algorithm>
#include <cstring>

#include "Convert/LineConvert.h"

void C_BMP24_GBR444(const uint8_t* src, int width, int height, int pitch, uint8_t* g, uint8_t* b, uint8_t* r,
                    int outWidth, int outHeight)
{
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return;
    // The copy below may leave columns at the right or lines at the bottom unwritten; these stay
    // 0.
    if (width != outWidth || height != outHeight) {
        const size_t plane = size_t(outWidth) * size_t(outHeight);
        memset(g, 0, plane);
        memset(b, 0, plane);
        memset(r, 0, plane);
    }
    const int lines = std::min(outHeight, height), samples = std::min(outWidth, width);
    // The file's first row is the picture's bottom line.
    for (int row = 0; row < lines; ++row) {
        const uint8_t* s = src + int64_t(row) * pitch;
        const int64_t at = int64_t(lines - 1 - row) * outWidth;
        for (int i = 0; i < samples; ++i) {
            b[at + i] = s[3 * i];
            g[at + i] = s[3 * i + 1];
            r[at + i] = s[3 * i + 2];
        }
    }
}
