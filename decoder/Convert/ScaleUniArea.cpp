/*
 * Scales a plane band by band, widths through line_ and heights either by CLineDoubler or by
 * repeating and dropping lines. SetDim has to succeed once before ProcessPart writes anything, as
 * the stored width is 0 until then. ProcessPart hands the doubler a callback that scales one
 * source line across on demand.
 */
#include "Convert/ScaleUniArea.h"

#include <algorithm>

#include "Convert/ScaleVertical.h"

namespace {

// Filter taps of a vertical mode, and the least height it doubles with.
struct Doubling {
    // The taps are the line itself plus those before and after it: 4 = 1 + 1 + 2.
    int taps, minHeight, before, after;
};

Doubling DoublingOf(int mode)
{
    switch (mode) {
    case 1:
        return {2, 2, 0, 1};
    case 3:
        return {6, 10, 2, 3};
    default:
        return {4, 6, 1, 2};
    }
}

}  // namespace

void CScaleUniArea::SetDim(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bits)
{
    if (srcHeight < 1 || dstHeight < 1 || !line_.SetLine(srcWidth, dstWidth, bits))
        return;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    bits_ = bits;
}

void CScaleUniArea::ProcessPart(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst,
                                int dstStride, bool neighbours)
{
    if (srcWidth_ <= 0 || !src || !dst || firstLine < 0 || firstLine >= srcHeight_ || lines <= 0)
        return;
    lines = std::min(lines, srcHeight_ - firstLine);
    // j counts from the band's first line and is negative for neighbours above it, so those lines
    // must be readable in front of src.
    auto row = [&](int j, uint8_t* out) { line_.ScaleWidth(src + int64_t(j) * srcStride, srcWidth_, out, dstWidth_); };

    const Doubling d = DoublingOf(verticalMode);
    // Heights below the minimum use the nearest line even when doubled: 2 to 4 lines in mode 2,
    // which needs 6.
    if (int64_t(dstHeight_) == 2 * int64_t(srcHeight_) && dstHeight_ >= d.minHeight) {
        // neighbours only as far as the source has lines
        const int before = neighbours ? std::min(d.before, firstLine) : 0;
        const int after = neighbours ? std::min(d.after, srcHeight_ - firstLine - lines) : 0;
        CLineDoubler(dst, dstStride, dstHeight_, dstWidth_, bits_, d.taps).Band(firstLine, lines, before, after, row);
        return;
    }
    // Nearest: the source line of destination line o is (o * inverse) >> 16, truncated.
    const int64_t inverse = ScaleInverse(srcHeight_, dstHeight_);
    const int first = ScaleFirstDstLine(firstLine, inverse, 0, dstHeight_);
    // The last band runs to the bottom of the destination, so rounding in the inverse cannot leave
    // lines unwritten there.
    const int end = firstLine + lines >= srcHeight_ ? dstHeight_ : ScaleFirstDstLine(firstLine + lines, inverse, 0, dstHeight_);
    for (int o = first; o < end; ++o)
        row(std::clamp(int((o * inverse) >> 16) - firstLine, 0, lines - 1), dst + int64_t(o) * dstStride);
}

void CScaleUniArea::ScaleFull(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride)
{
    ProcessPart(src, srcStride, 0, srcHeight_, dst, dstStride, false);
}
