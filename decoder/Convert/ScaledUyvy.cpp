/*
 * Turns packed UYVY pictures into planar 8-bit 4:2:0 or 4:2:2 while scaling them. Source lines are
 * unpacked into luma and chroma lines, which are then scaled in width by the cubic spline or by a
 * table of positions. Sources 720 wide going to more than 320 samples use fixed line buffers on
 * the stack; the rest go through the general walks, which choose source lines and hand them to a
 * line or pair function. The tables are cached per thread and depend on the widths alone, so the
 * lines of a picture can share them.
 */
#include "Convert/ScaledUyvy.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/LogLimiter.h"
#include "Convert/ConvertPointers.h"
#include "Convert/LineConvert.h"
#include "Convert/Packers.h"
#include "Convert/ScaleScratch.h"

namespace {

// The doubled-resolution positions of ScaleSingleLineYUV for one width pair.
struct CompTable {
    int srcWidth = -1, dstWidth = -1;
    std::vector<int> sc;
};

// Caches per thread: the tables are rebuilt by whichever call meets a new pair, so sharing them
// between threads would let one thread rebuild what another is reading.
SplineTables& ThreadSpline()
{
    thread_local std::unique_ptr<SplineTables> tables(new SplineTables);
    return *tables;
}

const CompTable& CompTableFor(int sw, int dw)
{
    thread_local std::unique_ptr<CompTable> table(new CompTable);
    CompTable& t = *table;
    if ((t.dstWidth == dw && t.srcWidth == sw) || (t.dstWidth == 2 * dw && t.srcWidth == 2 * sw))
        return t;
    t.srcWidth = sw;
    t.dstWidth = dw;
    // Up to 720 samples a position counts half samples: 720 to 480 gives 0, 3, 6, where 3 is
    // sample 1 itself and 6 the mean of samples 2 and 3. Above 720 it is a plain sample number, so
    // the reader of the table has to branch at the same width.
    if (sw <= 720) {
        t.sc.resize(size_t(2 * dw));
        for (int i = 0; i < 2 * dw; ++i)
            t.sc[size_t(i)] = int((int64_t(dw / 2 - 1) + int64_t(i) * 2 * sw) / dw);
    } else {
        t.sc.resize(size_t(dw));
        for (int i = 0; i < dw; ++i)
            t.sc[size_t(i)] = int((int64_t(dw / 2 - 1) + int64_t(i) * sw) / dw);
    }
    return t;
}

// A line of n samples at doubled resolution: u[2k] = (s[k - 1] + s[k] + 1) / 2 (s[-1] = s[0]),
// u[2k + 1] = s[k]; m samples picked from it by the table. Positions past the line take its end.
void ScaleComp(const uint8_t* src, uint8_t* dst, int n, int m, const std::vector<int>& sc)
{
    // Half of a one-sample line is no chroma at all, and the clamp below needs an upper bound that
    // is not under 0.
    if (n <= 0)
        return;
    m = std::min(m, int(sc.size()));
    for (int i = 0; i < m; ++i) {
        const int j = std::clamp(sc[size_t(i)], 0, 2 * n - 1), k = j / 2;
        dst[i] = j & 1 ? src[k] : uint8_t((src[k > 0 ? k - 1 : 0] + src[k] + 1) / 2);
    }
}

// Source line of destination line (or pair) i: the line itself, every other one, or by proportion.
int SourceLine(int i, int srcHeight, int dstHeight)
{
    if (srcHeight == dstHeight)
        return i;
    if (srcHeight == 2 * dstHeight)
        return 2 * i;
    // Rounded down, so the result stays below srcHeight for an i below dstHeight.
    return int(int64_t(i) * srcHeight / dstHeight);
}

// Destination lines from `first` on are black: luma 0, chroma 128 (chromaLines of them from firstC).
void Blacken(uint8_t* y, uint8_t* cb, uint8_t* cr, int dstWidth, int first, int dstHeight, int firstC, int chromaLines)
{
    if (first < dstHeight)
        memset(y + int64_t(first) * dstWidth, 0, size_t(dstHeight - first) * size_t(dstWidth));
    if (firstC < chromaLines) {
        const size_t n = size_t(chromaLines - firstC) * size_t(dstWidth / 2);
        memset(cb + int64_t(firstC) * (dstWidth / 2), 128, n);
        memset(cr + int64_t(firstC) * (dstWidth / 2), 128, n);
    }
}

constexpr int k720 = 720;

// 720-wide sources: the two lines unpacked at once, then the faster line scalers.
void C_UYVYToYUV420S_Ex(const uint8_t* src, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb, uint8_t* cr,
                        int dstWidth, int dstHeight)
{
    const int step = srcHeight == 2 * dstHeight ? 2 * srcPitch : srcPitch;
    const int pairs = std::min(srcHeight, dstHeight) / 2, cw = dstWidth / 2;
    uint8_t lumaLines[2 * k720], chromaU[k720 / 2], chromaV[k720 / 2];
    for (int j = 0; j < pairs; ++j) {
        const uint8_t* s = src + int64_t(2 * j) * step;
        uint8_t *ly = y + int64_t(2 * j) * dstWidth, *lcb = cb + int64_t(j) * cw, *lcr = cr + int64_t(j) * cw;
        // At 720 samples the output luma lines are 720 bytes apart, like the halves of lumaLines,
        // so the pair is unpacked straight into the planes.
        if (dstWidth == k720) {
            UYVY_YUV420_2L(s, k720, step, ly, lcb, lcr);
            continue;
        }
        UYVY_YUV420_2L(s, k720, step, lumaLines, chromaU, chromaV);
        Super_Scale_Down_Line_XX_CubicSpline(ly, lumaLines, dstWidth, k720);
        // The first luma line went through the spline; the second goes with the chroma through the
        // position table, so the two lines of a pair are scaled differently.
        ScaleSingleLineYUV(lumaLines + k720, chromaU, chromaV, ly + dstWidth, lcb, lcr, k720, dstWidth);
    }
    Blacken(y, cb, cr, dstWidth, 2 * pairs, dstHeight, pairs, dstHeight / 2);
}

void C_UYVYToYUV422S_Ex(const uint8_t* src, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb, uint8_t* cr,
                        int dstWidth, int dstHeight)
{
    const int step = srcHeight == 2 * dstHeight ? 2 * srcPitch : srcPitch;
    const int lines = std::min(srcHeight, dstHeight), cw = dstWidth / 2;
    uint8_t luma[k720], chromaU[k720 / 2], chromaV[k720 / 2];
    for (int i = 0; i < lines; ++i) {
        const uint8_t* s = src + int64_t(i) * step;
        uint8_t *ly = y + int64_t(i) * dstWidth, *lcb = cb + int64_t(i) * cw, *lcr = cr + int64_t(i) * cw;
        if (dstWidth == k720) {
            UYVY_UNB(s, ly, lcb, lcr, k720);
            continue;
        }
        UYVY_UNB(s, luma, chromaU, chromaV, k720);
        ScaleSingleLineYUV(luma, chromaU, chromaV, ly, lcb, lcr, k720, dstWidth);
    }
    // 4:2:2 has as many chroma lines as luma lines, hence the same start and end for both.
    Blacken(y, cb, cr, dstWidth, lines, dstHeight, lines, dstHeight);
}

bool Usable(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    // Heights and widths are divisors and buffer sizes further on, so zero or negative ones are
    // stopped before a line is touched.
    if (srcWidth > 0 && srcHeight > 0 && dstWidth > 0 && dstHeight > 0)
        return true;
    LOG_LIMITED(5, "OUTC", "Scaled UYVY conversion of %dx%d to %dx%d refused: empty picture", srcWidth, srcHeight,
                dstWidth, dstHeight);
    return false;
}

}  // namespace

// Two UYVY lines (the second lineStep bytes on) to two scaled luma lines and one scaled chroma line
// of each plane, the chroma the rounded mean of the two lines.
void C_UYVYToYUV420S_2Lines_XX(const uint8_t* src, int srcWidth, int lineStep, uint8_t* y, uint8_t* cb, uint8_t* cr,
                               int dstWidth)
{
    // Rounded up so that the chroma of an odd width has room. The block holds two luma lines, then
    // Cb, then Cr: for 1920 samples they start at 0, 1920, 3840 and 4800, 5760 bytes in all.
    const int c = (srcWidth + 1) / 2;
    uint8_t* s = static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Unpacked, size_t(2 * srcWidth + 2 * c)));
    // Without scratch memory the destination lines are left as they were.
    if (!s)
        return;
    C_UyvyPairTo420(src, src + lineStep, s, s + srcWidth, s + 2 * srcWidth, s + 2 * srcWidth + c, srcWidth);
    // With even widths the luma tables also serve the chroma lines, so one build can do for the
    // picture; with an odd width the pairs no longer match and the tables are rebuilt twice for
    // each pair of lines.
    Super_Scale_Down_Line_XX_CubicSpline(y, s, dstWidth, srcWidth);
    Super_Scale_Down_Line_XX_CubicSpline(y + dstWidth, s + srcWidth, dstWidth, srcWidth);
    Super_Scale_Down_Line_XX_CubicSpline(cb, s + 2 * srcWidth, dstWidth / 2, srcWidth / 2);
    Super_Scale_Down_Line_XX_CubicSpline(cr, s + 2 * srcWidth + c, dstWidth / 2, srcWidth / 2);
}

void C_UYVYToYUV422S_Line_XX(const uint8_t* src, int srcWidth, uint8_t* y, uint8_t* cb, uint8_t* cr, int dstWidth)
{
    const int c = (srcWidth + 1) / 2;
    uint8_t* s = static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Unpacked, size_t(srcWidth + 2 * c)));
    if (!s)
        return;
    C_UYVY_UN<false>(src, s, s + srcWidth, s + srcWidth + c, srcWidth);
    Super_Scale_Down_Line_XX_CubicSpline(y, s, dstWidth, srcWidth);
    Super_Scale_Down_Line_XX_CubicSpline(cb, s + srcWidth, dstWidth / 2, srcWidth / 2);
    Super_Scale_Down_Line_XX_CubicSpline(cr, s + srcWidth + c, dstWidth / 2, srcWidth / 2);
}

// The reference leads to the thread's one table set, so a call for another pair rewrites what an
// earlier caller still holds. Tables built for twice the pair are read only in their first half.
const SplineTables& CubicSplineTables(int sw, int dw)
{
    SplineTables& t = ThreadSpline();
    if ((t.srcWidth == sw && t.dstWidth == dw) || (t.srcWidth == 2 * sw && t.dstWidth == 2 * dw))
        return t;
    t.srcWidth = sw;
    t.dstWidth = dw;
    for (auto* v : {&t.k1, &t.k2, &t.k3, &t.w0, &t.w1, &t.w2})
        v->resize(size_t(std::max(dw, 0)));
    t.index.resize(size_t(std::max(dw, 0)));
    // Starting from half the width difference lines up the centres of both lines. 1920 to 720
    // starts at 600 and steps by 1920: sample 1 is at 2520 / 720 = 3.5, so base 3 and phase 0.5,
    // with K1, K2, K3 = 1092, 1638, 1365.
    int64_t b = (sw - dw) / 2;
    for (int i = 0; i < dw; ++i, b += sw) {
        const double d = double(b % dw) / dw;
        const int k1 = int(d * 2184), k2 = int(d * d * 6553), k3 = int(d * d * d * 10922);
        t.index[size_t(i)] = int(b / dw);
        t.k1[size_t(i)] = int16_t(k1);
        t.k2[size_t(i)] = int16_t(k2);
        t.k3[size_t(i)] = int16_t(k3);
        // The same sum over the differences: (7 D0 + 10 D1 - 2 D2) K1 + (5 D1 - 4 D0 - D2) K2 + (D0 - 2 D1 + D2) K3.
        t.w0[size_t(i)] = int16_t(7 * k1 - 4 * k2 + k3);
        // At phase 0.5 the weights are 2457, 16380 and -2457, so about half of the middle
        // difference is added. This one nears 32761 as the phase nears 1, which still fits 16
        // bits.
        t.w1[size_t(i)] = int16_t(10 * k1 + 5 * k2 - 2 * k3);
        t.w2[size_t(i)] = int16_t(-2 * k1 - k2 + k3);
    }
    return t;
}

void Super_Scale_Down_Line_XX_CubicSpline(uint8_t* dst, const uint8_t* src, int dw, int sw)
{
    if (dw <= 0 || sw <= 0)
        return;
    const SplineTables& t = CubicSplineTables(sw, dw);
    for (int i = 0; i < dw; ++i) {
        const int c = std::clamp(t.index[size_t(i)], 0, sw - 1);
        // The choice goes by the line at hand: a 1280-sample luma line takes nearest samples while
        // its 640-sample chroma lines are interpolated.
        if (dw > k720) {
            dst[i] = src[c];
            continue;
        }
        // Past either end the nearest sample is repeated, so the differences there are 0.
        const int p1 = src[c], p0 = c > 0 ? src[c - 1] : p1;
        const int p2 = c + 1 < sw ? src[c + 1] : p1, p3 = c + 2 < sw ? src[c + 2] : p2;
        const int d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
        const int v = (7 * d0 + 10 * d1 - 2 * d2) * t.k1[size_t(i)] + (5 * d1 - 4 * d0 - d2) * t.k2[size_t(i)] +
                      (d0 - 2 * d1 + d2) * t.k3[size_t(i)];
        // The cubic can pass its neighbours at a sharp edge, so the sum is held to a byte.
        dst[i] = uint8_t(std::clamp(p1 + SplineRound(v), 0, 255));
    }
}

void ScaleSingleLineYUV(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint8_t* dstY,
                        uint8_t* dstCb, uint8_t* dstCr, int sw, int dw)
{
    if (sw <= 0 || dw <= 0)
        return;
    // One table serves all three lines: positions follow the ratio of the widths, and the chroma
    // lines read only its first dw / 2 entries.
    const CompTable& t = CompTableFor(sw, dw);
    if (sw <= k720) {
        ScaleComp(srcY, dstY, sw, dw, t.sc);
        ScaleComp(srcCb, dstCb, sw / 2, dw / 2, t.sc);
        ScaleComp(srcCr, dstCr, sw / 2, dw / 2, t.sc);
        return;
    }
    for (int i = 0; i < dw && i < int(t.sc.size()); ++i)
        dstY[i] = srcY[std::min(t.sc[size_t(i)], sw - 1)];
    for (int i = 0; i < dw / 2 && i < int(t.sc.size()); ++i) {
        const int k = std::min(t.sc[size_t(i)], (sw + 1) / 2 - 1);
        dstCb[i] = srcCb[k];
        dstCr[i] = srcCr[k];
    }
}

void ScaledUyvyPairs(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                     uint8_t* cr, int dstWidth, int dstHeight, UyvyPairScaleFunc pair)
{
    if (!Usable(srcWidth, srcHeight, dstWidth, dstHeight))
        return;
    for (int j = 0; j < dstHeight / 2; ++j) {
        const int t = SourceLine(2 * j, srcHeight, dstHeight);
        // The pair's second line, the last line standing in past the picture.
        const int next = std::min(t + (srcHeight == 2 * dstHeight ? 2 : 1), srcHeight - 1);
        // When t is the last source line the step is 0 and both output lines come from it.
        pair(src + int64_t(t) * srcPitch, srcWidth, (next - t) * srcPitch, y + int64_t(2 * j) * dstWidth,
             cb + int64_t(j) * (dstWidth / 2), cr + int64_t(j) * (dstWidth / 2), dstWidth);
    }
}

void ScaledUyvyLines(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                     uint8_t* cr, int dstWidth, int dstHeight, UyvyLineScaleFunc line)
{
    if (!Usable(srcWidth, srcHeight, dstWidth, dstHeight))
        return;
    // Unlike in the pair walk, each output line looks up its own source line, chroma included.
    for (int i = 0; i < dstHeight; ++i)
        line(src + int64_t(SourceLine(i, srcHeight, dstHeight)) * srcPitch, srcWidth, y + int64_t(i) * dstWidth,
             cb + int64_t(i) * (dstWidth / 2), cr + int64_t(i) * (dstWidth / 2), dstWidth);
}

void C_UYVY_S_YUV420(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                     uint8_t* cr, int dstWidth, int dstHeight)
{
    // The 720 path does not scale by proportion in height, the general walk does: 720x480 to
    // 640x576 ends in 96 black lines, while a 1280x480 source is spread over all 576. An empty
    // picture fails Usable and is refused again by the walk below, so nothing is written.
    if (srcWidth == k720 && dstWidth > 320 && Usable(srcWidth, srcHeight, dstWidth, dstHeight))
        return C_UYVYToYUV420S_Ex(src, srcHeight, srcPitch, y, cb, cr, dstWidth, dstHeight);
    ScaledUyvyPairs(src, srcWidth, srcHeight, srcPitch, y, cb, cr, dstWidth, dstHeight, C_UYVYToYUV420S_2Lines_XX);
}

void C_UYVY_S_YUV422(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                     uint8_t* cr, int dstWidth, int dstHeight)
{
    // Same split as for 4:2:0: a 720-wide source going to 320 samples or fewer is still scaled by
    // the spline.
    if (srcWidth == k720 && dstWidth > 320 && Usable(srcWidth, srcHeight, dstWidth, dstHeight))
        return C_UYVYToYUV422S_Ex(src, srcHeight, srcPitch, y, cb, cr, dstWidth, dstHeight);
    ScaledUyvyLines(src, srcWidth, srcHeight, srcPitch, y, cb, cr, dstWidth, dstHeight, C_UYVYToYUV422S_Line_XX);
}
