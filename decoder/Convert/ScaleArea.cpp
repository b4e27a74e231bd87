/*
 * Scales a plane one band of source lines at a time: line_ scales each line across, and the two
 * heights alone decide how destination lines are made downwards. SetDim has to succeed first,
 * because the later arithmetic reads the sizes it stores. ScalePart works only from its own band's
 * source lines, so a destination line that needs samples from both sides of a seam is finished by
 * SewBorder after the bands around it are in.
 */
#include "Convert/ScaleArea.h"

#include <algorithm>

#include "Convert/ScaleScratch.h"
#include "Convert/ScaleVertical.h"

namespace {

constexpr int kLancTaps = 4;
constexpr int64_t kHalfLine = 0x8000;  // the nearest scheme rounds the source position

}  // namespace

bool CScaleLanc::SetDim(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bits)
{
    // The sizes are stored only once the heights and the line scaler are accepted. Until a first
    // success srcWidth_ is 0, on which ScalePart and SewBorder return at once.
    if (srcHeight < 1 || dstHeight < 1 || !line_.SetLine(srcWidth, dstWidth, bits))
        return false;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    bits_ = bits;
    return true;
}

CScaleLanc::Scheme CScaleLanc::Pick() const
{
    const int64_t sh = srcHeight_, dh = dstHeight_;
    // This test must precede the blend test, which would take a doubling as a plain enlargement.
    // 540 to 1080 lines gives Double; 2 to 4 gives Nearest, since 4 is below 6.
    if (dh == 2 * sh)
        return dh >= 6 ? Scheme::Double : Scheme::Nearest;
    // 1080 to 720 and 1080 to 540 blend; 1080 to 500 is beyond 2:1 and falls through to Nearest,
    // as do equal heights.
    if (sh < dh || (dh < sh && sh <= 2 * dh))
        return Scheme::Blend;
    return Scheme::Nearest;
}

void CScaleLanc::ScalePart(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst, int dstStride)
{
    if (srcWidth_ <= 0 || !src || !dst || firstLine < 0 || firstLine >= srcHeight_ || lines <= 0)
        return;
    // A band that runs past the plane is cut here, so firstLine + lines is at most srcHeight_ in
    // all three schemes.
    lines = std::min(lines, srcHeight_ - firstLine);
    switch (Pick()) {
    case Scheme::Double: {
        const CLineDoubler doubler(dst, dstStride, dstHeight_, dstWidth_, bits_, kLancTaps);
        // src points to the band's first line, so the callback's j counts from there, not from the
        // top of the plane.
        doubler.Band(firstLine, lines, 0, 0,
                     [&](int j, uint8_t* out) { Row(src + int64_t(j) * srcStride, out); });
        break;
    }
    case Scheme::Blend:
        Blend(src, srcStride, firstLine, lines, dst, dstStride);
        break;
    case Scheme::Nearest:
        Nearest(src, srcStride, firstLine, lines, dst, dstStride);
        break;
    }
}

void CScaleLanc::Blend(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst, int dstStride)
{
    const int64_t inverse = ScaleInverse(srcHeight_, dstHeight_);
    const int first = ScaleFirstDstLine(firstLine, inverse, 0, dstHeight_);
    // One band's end and the next band's first come from the same call, so neighbouring bands
    // neither overlap nor leave a gap. The last band runs to dstHeight_ whatever the rounding of
    // inverse.
    const int end = firstLine + lines >= srcHeight_ ? dstHeight_ : ScaleFirstDstLine(firstLine + lines, inverse, 0, dstHeight_);
    const size_t rowBytes = size_t(dstWidth_) * (bits_ > 8 ? 2 : 1);
    uint8_t* rows[2] = {static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Held0, rowBytes)),
                        static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Held1, rowBytes))};
    if (!rows[0] || !rows[1])
        return;
    // Each band line is scaled across once: the two rows hold the last two lines asked for.
    int held[2] = {-1, -1};
    auto row = [&](int k, int keep) -> const uint8_t* {
        for (int i = 0; i < 2; ++i)
            if (held[i] == k)
                return rows[i];
        // Replaces the row that is not keep, or else the one with the lower line number. With 4
        // and 5 held, moving on to 5 and 6 reuses 5 and overwrites 4; without keep the second
        // request could overwrite the row the first one returned.
        const int v = held[0] == keep ? 1 : held[1] == keep ? 0 : held[0] < held[1] ? 0 : 1;
        Row(src + int64_t(k) * srcStride, rows[v]);
        held[v] = k;
        return rows[v];
    };
    const VWeightFunc weight = bits_ > 8 ? LinearWeightW : LinearWeightB;
    for (int o = first; o < end; ++o) {
        const int64_t pos = o * inverse;
        const int k = std::clamp(int(pos >> 16) - firstLine, 0, lines - 1);
        const int f = int(pos & 0xFFFF);
        uint8_t* out = dst + int64_t(o) * dstStride;
        if (k + 1 < lines && f != 0) {
            const uint8_t* a = row(k, k + 1);
            const uint8_t* b = row(k + 1, k);
            // Halving brings the 16-bit fraction to the kernel's 15-bit weights: f = 0x4000 gives
            // 24576 and 8192, together 32768.
            weight(a, uint16_t((0x10000 - f) >> 1), b, uint16_t(f >> 1), out, dstWidth_);
        } else if (held[0] == k || held[1] == k) {
            // The line is already scaled from an earlier blend, so this request is a hit and only
            // a copy is needed.
            CpyBytes(out, row(k, -1), int(rowBytes));
        } else {
            // a whole weight on one line is that line (every 2:1 reduction line), and so is the
            // plane's last line or a seam line that SewBorder finishes with the band below
            Row(src + int64_t(k) * srcStride, out);
        }
    }
}

void CScaleLanc::Nearest(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst, int dstStride)
{
    const int64_t inverse = ScaleInverse(srcHeight_, dstHeight_);
    const int first = ScaleFirstDstLine(firstLine, inverse, kHalfLine, dstHeight_);
    const int end =
        firstLine + lines >= srcHeight_ ? dstHeight_ : ScaleFirstDstLine(firstLine + lines, inverse, kHalfLine, dstHeight_);
    for (int o = first; o < end; ++o) {
        const int source = std::clamp(int((o * inverse + kHalfLine) >> 16), 0, srcHeight_ - 1);
        const int k = std::clamp(source - firstLine, 0, lines - 1);
        Row(src + int64_t(k) * srcStride, dst + int64_t(o) * dstStride);
    }
}

void CScaleLanc::SewBorder(int line, uint8_t* dst, int dstStride, const uint8_t* aboveLast, const uint8_t* bandFirst)
{
    if (srcWidth_ <= 0 || !dst || line <= 0 || line >= srcHeight_)
        return;
    switch (Pick()) {
    case Scheme::Double: {
        // the odd lines whose filters reach across the seam, from the even lines of both bands
        const CLineDoubler doubler(dst, dstStride, dstHeight_, dstWidth_, bits_, kLancTaps);
        for (int n = 2 * line - 3; n <= 2 * line + 1; n += 2)
            doubler.Odd(n, 0, dstHeight_ - 2);
        break;
    }
    case Scheme::Blend: {
        // the lines between the band above's last source line and this band's first
        const int64_t inverse = ScaleInverse(srcHeight_, dstHeight_);
        // Destination lines positioned from line - 1 up to, but not including, line. Blend wrote
        // them from the upper band's last line alone; they are overwritten here with the true
        // blend.
        const int lo = ScaleFirstDstLine(line - 1, inverse, 0, dstHeight_);
        const int hi = ScaleFirstDstLine(line, inverse, 0, dstHeight_);
        if (lo >= hi || !aboveLast || !bandFirst)
            break;
        const size_t rowBytes = size_t(dstWidth_) * (bits_ > 8 ? 2 : 1);
        uint8_t* a = static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Held0, rowBytes));
        uint8_t* b = static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Held1, rowBytes));
        if (!a || !b)
            break;
        Row(aboveLast, a);
        Row(bandFirst, b);
        const VWeightFunc weight = bits_ > 8 ? LinearWeightW : LinearWeightB;
        for (int o = lo; o < hi; ++o) {
            const int f = int((o * inverse) & 0xFFFF);
            // At f = 0 the weights are 32768 and 0, which returns line a unchanged.
            weight(a, uint16_t((0x10000 - f) >> 1), b, uint16_t(f >> 1), dst + int64_t(o) * dstStride, dstWidth_);
        }
        break;
    }
    // Each line comes from a single source line, so nothing reaches across a seam.
    case Scheme::Nearest:
        break;
    }
}

void CScaleLanc::ScaleFull(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride)
{
    // One band over the whole plane has no seam, so SewBorder is not needed afterwards.
    ScalePart(src, srcStride, 0, srcHeight_, dst, dstStride);
}
