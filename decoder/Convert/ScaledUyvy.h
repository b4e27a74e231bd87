// UYVY pictures to planar 8-bit 4:2:0 or 4:2:2 of a smaller or equal size, each line scaled by a
// cubic spline (or, from 720-sample sources, by a faster two-stage path). Portable forms of the
// table entries UYVY_S_YUV420 and UYVY_S_YUV422, and their line scalers.
#pragma once
#include <cstdint>
#include <vector>

// Luma lines dstWidth bytes apart, chroma lines dstWidth / 2 apart (dstHeight / 2 of them for 4:2:0).
void C_UYVY_S_YUV420(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                     uint8_t* cr, int dstWidth, int dstHeight);
void C_UYVY_S_YUV422(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                     uint8_t* cr, int dstWidth, int dstHeight);

// Two UYVY lines (the second lineStep bytes on) to two scaled luma lines (the second dstWidth on) and
// one scaled Cb and Cr line, the chroma the rounded mean of the two lines; one line to 4:2:2.
typedef void (*UyvyPairScaleFunc)(const uint8_t* src, int srcWidth, int lineStep, uint8_t* y, uint8_t* cb,
                                  uint8_t* cr, int dstWidth);
typedef void (*UyvyLineScaleFunc)(const uint8_t* src, int srcWidth, uint8_t* y, uint8_t* cb, uint8_t* cr,
                                  int dstWidth);
void C_UYVYToYUV420S_2Lines_XX(const uint8_t* src, int srcWidth, int lineStep, uint8_t* y, uint8_t* cb, uint8_t* cr,
                               int dstWidth);
void C_UYVYToYUV422S_Line_XX(const uint8_t* src, int srcWidth, uint8_t* y, uint8_t* cb, uint8_t* cr, int dstWidth);
// The general walk over a picture: destination pair j (line i) from source line 2j (i), twice that for
// a source twice as high, else in proportion; a pair's second line is the next one (the one after
// next for a twice-as-high source), the last line standing in past the picture. Empty pictures are
// refused with a log line.
void ScaledUyvyPairs(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                     uint8_t* cr, int dstWidth, int dstHeight, UyvyPairScaleFunc pair);
void ScaledUyvyLines(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                     uint8_t* cr, int dstWidth, int dstHeight, UyvyLineScaleFunc line);

// The cubic spline's tables for one width pair: per destination sample its base source sample and
// the weights K1, K2, K3 of its phase t (2184 t, 6553 t^2, 10922 t^3, truncated), and the same as the
// weights w0, w1, w2 of the differences D[b], D[b + 1], D[b + 2] (D[j] = s[j] - s[j - 1]).
struct SplineTables {
    int srcWidth = 0, dstWidth = 0;
    std::vector<int> index;
    std::vector<int16_t> k1, k2, k3, w0, w1, w2;
};
// The calling thread's tables, rebuilt unless they serve this pair or twice it in both widths (a
// chroma line after its luma line reuses the luma tables). Each thread keeps its own.
const SplineTables& CubicSplineTables(int srcWidth, int dstWidth);
// (v + 16384) >> 15 with halves away from zero.
inline int SplineRound(int v) { return v >= 0 ? (v + 16384) >> 15 : -((16384 - v) >> 15); }

// One byte line: the cubic spline up to 720 destination samples, the nearest sample above.
void Super_Scale_Down_Line_XX_CubicSpline(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth);
// A luma line and its two half-width chroma lines: from up to 720 samples through a line of doubled
// resolution (each sample and the mean of it and its left neighbour), from wider ones by nearest sample.
void ScaleSingleLineYUV(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint8_t* dstY,
                        uint8_t* dstCb, uint8_t* dstCr, int srcWidth, int dstWidth);
