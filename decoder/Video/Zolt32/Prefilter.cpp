/*
 * Smooths one image channel by filtering overlapping 8x8 windows in the DCT domain and blending
 * them back together. FilterCrossBorderChannel drives a pass: it clears the accumulator, has the
 * inner and outer parts add their weighted windows to it, and only then has convert divide the
 * sums into destination samples. Each window's activity becomes a logarithmic index which, added
 * to a coefficient's entry in the derived weight table, selects that coefficient's gain. Those
 * global tables are shared by all calls and must be built by InitFilterCrossBorderStatic
 * beforehand; while they are still zero, every AC coefficient would be cleared.
 */
#include "Video/Zolt32/Prefilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/Kernels.h"

namespace zolt3 {

const uint16_t CrossBorder8x8[64] = {
    1, 2, 3, 3, 3, 3, 2, 1,  //
    2, 4, 6, 6, 6, 6, 4, 2,  //
    3, 6, 9, 9, 9, 9, 6, 3,  //
    3, 6, 9, 9, 9, 9, 6, 3,  //
    3, 6, 9, 9, 9, 9, 6, 3,  //
    3, 6, 9, 9, 9, 9, 6, 3,  //
    2, 4, 6, 6, 6, 6, 4, 2,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
};
// The squares of a quantisation-like matrix (luma: 3, 3, 4, 8, 24, ... 101, 99).
const int16_t PerceptualWeight2[64] = {
    9, 9, 16, 64, 576, 1600, 2601, 3721,  //
    9, 16, 196, 361, 676, 3364, 3600, 3025,  //
    16, 169, 256, 576, 1600, 3249, 4761, 3136,  //
    64, 289, 484, 841, 2601, 7569, 6400, 3844,  //
    324, 484, 1369, 3136, 4624, 11881, 10609, 5929,  //
    576, 1225, 3025, 4096, 6561, 10816, 12769, 8464,  //
    2401, 4096, 6084, 7569, 10609, 14641, 14400, 10609,  //
    5184, 8464, 9025, 9604, 12544, 10000, 10201, 9801,  //
};
// Differs from the luma weights only at the lowest frequencies, where the larger values give
// smaller gains and so smooth chroma harder.
const int16_t PerceptualWeight_chroma2[64] = {
    16, 144, 100, 256, 576, 1600, 2601, 3721,  //
    121, 144, 196, 361, 676, 3364, 3600, 3025,  //
    196, 169, 256, 576, 1600, 3249, 4761, 3136,  //
    196, 289, 484, 841, 2601, 7569, 6400, 3844,  //
    324, 484, 1369, 3136, 4624, 11881, 10609, 5929,  //
    576, 1225, 3025, 4096, 6561, 10816, 12769, 8464,  //
    2401, 4096, 6084, 7569, 10609, 14641, 14400, 10609,  //
    5184, 8464, 9025, 9604, 12544, 10000, 10201, 9801,  //
};
int16_t PerceptualWeight3[64];
int16_t PerceptualWeight_chroma3[64];
int16_t FilterCrossBorderLDCTChannel_table[1600];

void InitFilterCrossBorderStatic()
{
    // Turns a division by the weight into an index offset: weight 9 gives 541, weight 14641 gives
    // 6. No offset is negative, so the gain lookup cannot start before the table.
    auto derive = [](const int16_t* squared, int16_t* out) {
        for (int i = 0; i < 64; ++i) {
            const double v = std::trunc((3 - std::log10(double(squared[i]))) * 166.6667 + 200.5);
            out[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    };
    derive(PerceptualWeight2, PerceptualWeight3);
    derive(PerceptualWeight_chroma2, PerceptualWeight_chroma3);
    // With scaled activity A and weight W the entry comes to about A / (A + W) in Q14, so busy
    // windows keep more detail than flat ones. Entry 700 has x = 1000 and holds 8192, a gain of
    // one half.
    for (int i = 0; i < 1600; ++i) {
        const double x = std::pow(10.0, (i - 200) * 0.006);
        FilterCrossBorderLDCTChannel_table[i] = int16_t(std::trunc(x / (x + 1000) * 16384 + 0.5));
    }
}

int PrefilterIndex(int activity, double s)
{
    // The added 1 keeps the logarithm defined for a flat window, which gets index 0. At strength 1
    // (s = 227.5), activity 4 gives 886 and is filtered, while 5 gives 902 and is left alone.
    const double scaled = std::trunc(double(activity) * s * s);
    return int(std::trunc(std::log10(scaled + 1) * 166.6667 + 0.5));
}

void PrefilterGather(const uint8_t* source, int stride, int width, int height, int x, int y, int16_t* samples,
                     int* rows, int* columns)
{
    for (int k = 0; k < 8; ++k) {
        // Clamping repeats edge positions: for x = 0 the columns are 0, 0, 1, 2, 3, 4, 5, 6.
        rows[k] = std::clamp(y - 1 + k, 0, height - 1);
        columns[k] = std::clamp(x - 1 + k, 0, width - 1);
    }
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            samples[8 * r + c] = source[rows[r] * stride + columns[c]];
}

namespace {

// The window's coefficients weighed by their gains (the DC stays) and transformed back.
void Filter(int16_t* samples, const int16_t* weights3, int index)
{
    alignas(16) int16_t c[64];
    FDCTW(samples, 8, c);
    // The largest offset 541 plus the highest index 899 is 1440, inside the 1600 entries. The
    // shift by 13 leaves one fraction bit, which the next line rounds off: 100 at gain 8192
    // becomes 100, then 50.
    for (int k = 1; k < 64; ++k) {
        const int16_t t = Wrap16((int32_t(c[k]) * FilterCrossBorderLDCTChannel_table[weights3[k] + index]) >> 13);
        c[k] = Wrap16((int32_t(t) + 1) >> 1);
    }
    IDCT_NAG(c, samples);
}

}  // namespace

void C_FCBLDCT_inner6x6(const uint8_t* source, int stride, int16_t* accumulator, const int16_t* weights3,
                        int accumulatorStride, double s)
{
    alignas(16) int16_t p[64];
    int32_t S = 0, Sw = 0, Sww = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int32_t v = source[r * stride + c], w = CrossBorder8x8[8 * r + c];
            p[8 * r + c] = int16_t(v);
            S += v;
            Sw += w * v;
            Sww += w * v * v;
        }
    // The weighted mean square deviation from the plain mean S / 64, expanded so that one pass
    // suffices. The weights add up to 324, and 10368 is 32 * 324.
    const int activity = (32 * Sww - Sw * S) / 10368 + int32_t(uint32_t(S * S) >> 12);
    const int index = PrefilterIndex(activity, s);
    if (index <= kPrefilterMaxIndex)
        Filter(p, weights3, index);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            int16_t& a = accumulator[r * accumulatorStride + c];
            a = Wrap16(a + p[8 * r + c] * CrossBorder8x8[8 * r + c]);
        }
}

void C_FCBLDCT_outer6x6(const uint8_t* source, int stride, int16_t* accumulator, const int16_t* weights3, int width,
                        int height, double s, int x, int y, int /*kind*/)
{
    // Every kind clamps the same way; the kind only says which sides can leave the channel.
    alignas(16) int16_t p[64];
    int rows[8], columns[8];
    PrefilterGather(source, stride, width, height, x, y, p, rows, columns);
    int32_t S = 0;
    for (int16_t v : p)
        S += v;
    // Here the mean is rounded first and the deviations are summed directly, so the activity can
    // differ slightly from the inner form's.
    const int32_t m = (S + 32) >> 6;
    int32_t spread = 0;
    for (int i = 0; i < 64; ++i)
        spread += CrossBorder8x8[i] * (m - p[i]) * (m - p[i]);
    const int index = PrefilterIndex((spread + 162) / 324, s);
    if (index <= kPrefilterMaxIndex)
        Filter(p, weights3, index);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // Repeated positions add to the same edge sample. In column 0 the weights 1 and 2 meet
            // and give the interior's 3, so the first column and row need no scale of their own.
            int16_t& a = accumulator[rows[r] * width + columns[c]];
            a = Wrap16(a + p[8 * r + c] * CrossBorder8x8[8 * r + c]);
        }
}

void C_FCBLDCT_Convert(const int16_t* accumulator, uint8_t* destination, int n, int multiplier, int addend)
{
    // The last sample is left to the caller, because its weight sum differs from the rest of the
    // line.
    for (int i = 0; i < n - 1; ++i)
        destination[i] = uint8_t(std::clamp(((addend + 2 * accumulator[i]) * multiplier) >> 16, 0, 255));
}

int FilterCrossBorderChannel(const PrefilterParts& parts, int16_t* accumulator, const uint8_t* source,
                             int sourceStride, uint8_t* destination, int height, int width, int strength, int chroma)
{
    // Under 7 samples lastX or lastY would be 0, and the first and last border windows would
    // coincide and be added twice.
    if (strength < 1 || height < 7 || width < 7)
        return -1;
    const double s = 455.0 / (strength + 1);
    const int16_t* weights3 = chroma ? PerceptualWeight_chroma3 : PerceptualWeight3;
    std::memset(accumulator, 0, size_t(height) * size_t(width) * sizeof *accumulator);
    // The last window column and row: the largest multiples of 6 below the width and height.
    const int lastX = (width - 1) / 6 * 6, lastY = (height - 1) / 6 * 6;

    // These bounds keep all 8x8 samples inside the channel, so the inner part needs no clamping.
    for (int y = 6; y < height - 6; y += 6)
        for (int x = 6; x < width - 6; x += 6)
            parts.inner(source + (y - 1) * sourceStride + x - 1, sourceStride, accumulator + (y - 1) * width + x - 1,
                        weights3, width, s);
    auto borderRow = [&](int y, int kind) {
        parts.outer(source, sourceStride, accumulator, weights3, width, height, s, 0, y, 4);
        int x = 6;
        for (; x < width - 6; x += 6)
            parts.outer(source, sourceStride, accumulator, weights3, width, height, s, x, y, kind);
        // Runs exactly once, at lastX, the first multiple of 6 that is not below width - 6.
        for (; x <= lastX; x += 6)
            parts.outer(source, sourceStride, accumulator, weights3, width, height, s, x, y, 4);
    };
    borderRow(0, 0);
    borderRow(lastY, 1);
    for (int y = 6; y < height - 6; y += 6) {
        parts.outer(source, sourceStride, accumulator, weights3, width, height, s, 0, y, 2);
        parts.outer(source, sourceStride, accumulator, weights3, width, height, s, lastX, y, 3);
    }

    // Back to samples: the interior by the weights' sum 9; the last column and the last line by
    // theirs, which the clamped border windows raise.
    const int k = lastX - width, j = lastY - height;
    // The last column's weight sum is 9 * (k + 7). For width 8, lastX is 6 and k is -2, giving 45:
    // the scale is 65536 / 90 = 728 and the addend 45 rounds to nearest.
    const int lastColumn = 65536 / (18 * k + 126), lastColumnAddend = 9 * k + 63;
    for (int r = 0; r < height - 1; ++r) {
        const int16_t* a = accumulator + r * width;
        uint8_t* d = destination + r * width;
        parts.convert(a, d, width, 3640, 9);
        d[width - 1] = uint8_t(std::clamp(((lastColumnAddend + 2 * a[width - 1]) * lastColumn) >> 16, 0, 255));
    }
    // The last line is scaled the same way from j. Its final sample is raised in both directions,
    // so neither scale fits it.
    parts.convert(accumulator + (height - 1) * width, destination + (height - 1) * width, width,
                  65536 / (18 * j + 126), 9 * j + 63);
    // Where the last column and line meet, the source sample stays.
    destination[height * width - 1] = source[(height - 1) * sourceStride + width - 1];
    return 0;
}

int C_FilterCrossBorderLDCTChannel(int16_t* accumulator, const uint8_t* source, int sourceStride,
                                   uint8_t* destination, int height, int width, int strength, int chroma)
{
    static constexpr PrefilterParts parts = {C_FCBLDCT_inner6x6, C_FCBLDCT_outer6x6, C_FCBLDCT_Convert};
    return FilterCrossBorderChannel(parts, accumulator, source, sourceStride, destination, height, width, strength,
                                    chroma);
}

}  // namespace zolt3
