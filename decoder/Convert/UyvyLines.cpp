#include <algorithm>
#include <cstring>

#include "Convert/LineConvert.h"

namespace {

inline uint8_t Mean(int a, int b) { return uint8_t((a + b + 1) >> 1); }

}  // namespace

void C_EvenSwapOdd(const uint8_t* src, uint8_t* dst, int byteCount)
{
    int i = 0;
    for (; i + 1 < byteCount; i += 2) {
        const uint8_t a = src[i], b = src[i + 1];  // src may be dst
        dst[i] = b;
        dst[i + 1] = a;
    }
    if (i < byteCount)
        dst[i] = src[i];
}

void C_UyvyPairTo420(const uint8_t* a, const uint8_t* b, uint8_t* y, uint8_t* y2, uint8_t* cb, uint8_t* cr,
                     int width)
{
    // A UYVY line holds whole pairs: an odd width's last pixel is the first of a last group.
    const int groups = (width + 1) / 2;
    for (int k = 0; k < groups; ++k) {
        const uint8_t* ga = a + 4 * k;
        const uint8_t* gb = b + 4 * k;
        y[2 * k] = ga[1];
        y2[2 * k] = gb[1];
        if (2 * k + 1 < width) {
            y[2 * k + 1] = ga[3];
            y2[2 * k + 1] = gb[3];
        }
        cb[k] = Mean(ga[0], gb[0]);
        cr[k] = Mean(ga[2], gb[2]);
    }
}

void C_UYVY_YUV420_2L(const uint8_t* src, int width, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr)
{
    C_UyvyPairTo420(src, src + pitch, y, y + width, cb, cr, width);
}

void C_UyvyQuasiPair(const uint8_t* a, const uint8_t* b, uint8_t* ya, uint8_t* yb, uint8_t* cb, uint8_t* cr, int w)
{
    for (int i = 0; i < w; ++i) {
        ya[i] = a[2 * i + 1];
        yb[i] = b[2 * i + 1];
    }
    const int groups = w / 2;  // chroma positions
    for (int g = 0; g < groups; g += 2) {
        // A lone last group stands for its pair on its own.
        const int h = g + 1 < groups ? g + 1 : g;
        cb[g] = Mean(a[4 * g], a[4 * h]);
        cr[g] = Mean(a[4 * g + 2], a[4 * h + 2]);
        if (g + 1 < groups) {
            cb[g + 1] = Mean(b[4 * g], b[4 * h]);
            cr[g + 1] = Mean(b[4 * g + 2], b[4 * h + 2]);
        }
    }
}

void UyvyQuasiPicture(const uint8_t* src, int width, int height, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr,
                      int outWidth, int outHeight, QuasiPairFunc pair)
{
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return;
    const int pitchC = outWidth / 2;
    if (width != outWidth || height != outHeight) {
        memset(y, 0, size_t(outWidth) * size_t(outHeight));
        memset(cb, 128, size_t(pitchC) * size_t(outHeight / 2));
        memset(cr, 128, size_t(pitchC) * size_t(outHeight / 2));
    }
    // What lies inside both pictures; a 4:2:0 chroma line belongs to a pair of lines.
    const int w = std::min(width, outWidth), pairs = std::min(height, outHeight) / 2;
    for (int j = 0; j < pairs; ++j) {
        const uint8_t* a = src + int64_t(2 * j) * pitch;
        uint8_t* ya = y + int64_t(2 * j) * outWidth;
        pair(a, a + pitch, ya, ya + outWidth, cb + int64_t(j) * pitchC, cr + int64_t(j) * pitchC, w);
    }
}

void C_UYVY_YUV420_Quasi(const uint8_t* src, int width, int height, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr,
                         int outWidth, int outHeight)
{
    UyvyQuasiPicture(src, width, height, pitch, y, cb, cr, outWidth, outHeight, C_UyvyQuasiPair);
}

void C_Yuy2QuasiPairs(const uint8_t* ly, const uint8_t* lineCb, const uint8_t* lineCr, uint8_t* out, int lower,
                      int width, int from, int to)
{
    // Even positions carry the upper line, odd ones the lower: indices past the line fall back to the
    // last position of the same kind.
    const int positions = width / 2;
    const int last = lower ? (positions >= 2 ? ((positions - 1) & 1 ? positions - 1 : positions - 2) : 0)
                           : (positions - 1) & ~1;
    auto at = [&](const uint8_t* c, int i) { return c[std::min(i, last)]; };
    for (int p = from; p < to; ++p) {
        uint8_t u, v;
        if (p < 2) {
            u = at(lineCb, lower);
            v = at(lineCr, lower);
        } else if (p % 2 == 0) {
            u = Mean(at(lineCb, p - 2 + lower), at(lineCb, p + lower));
            v = Mean(at(lineCr, p - 2 + lower), at(lineCr, p + lower));
        } else {
            u = at(lineCb, p - 1 + lower);
            v = at(lineCr, p - 1 + lower);
        }
        const uint8_t y0 = ly[2 * p];
        const uint8_t y1 = 2 * p + 1 < width ? ly[2 * p + 1] : y0;
        uint8_t* o = out + 4 * p;
        o[0] = y0;
        o[1] = u;
        o[2] = y1;
        o[3] = v;
    }
}

void Yuv420Yuy2QuasiPicture(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int lumaPitch, uint8_t* dst,
                            int width, int height, int dstPitch, QuasiLineFunc line)
{
    if (width / 2 <= 0 || height < 2)
        return;
    const int pitchC = lumaPitch / 2;
    for (int j = 0; j < height / 2; ++j)
        for (int lower = 0; lower < 2; ++lower)
            line(y + int64_t(2 * j + lower) * lumaPitch, cb + int64_t(j) * pitchC, cr + int64_t(j) * pitchC,
                 dst + int64_t(2 * j + lower) * dstPitch, lower, width);
}

namespace {

void Yuy2QuasiLine(const uint8_t* ly, const uint8_t* lineCb, const uint8_t* lineCr, uint8_t* out, int lower, int width)
{
    C_Yuy2QuasiPairs(ly, lineCb, lineCr, out, lower, width, 0, (width + 1) / 2);
}

}  // namespace

void C_YUV420ToYUY2_Quasi(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int lumaPitch, int /*spare*/,
                          uint8_t* dst, int width, int height, int dstPitch)
{
    Yuv420Yuy2QuasiPicture(y, cb, cr, lumaPitch, dst, width, height, dstPitch, Yuy2QuasiLine);
}
