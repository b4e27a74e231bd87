/*
 * Rescales planes by working back from each destination line to the source line at its centre,
 * which RoughLine then resizes across. ScaleFrameRough cuts the destination into bands, one per
 * task; RoughTask unpacks the frames and calls ScaleFrameRoughPart, which goes through EachPlane
 * and ScaleAreaSimple to ScaleAreaSlice. The tasks share both frames but write separate lines, so
 * they need no lock. The slice and band entries reach ScaleAreaSlice with their own line ranges.
 * Frame entries compare the encodings before any sample is written.
 */
#include "Convert/ScaleRough.h"

#include <algorithm>

#include "Convert/ConvertPointers.h"
#include "Convert/SampleLine.h"
#include "Convert/ScaleScratch.h"
#include "Services/SmpTask.h"

namespace {

// Size of the task array on the stack of ScaleFrameRough, which limits its number of bands to
// this.
constexpr int kMaxTasks = 64;

bool Wide(int bits) { return bits > 8; }

// One line across by nearest sample, from one sample width to another.
void RoughLine(uint8_t* dst, int dstWidth, bool dstWide, const uint8_t* src, int srcWidth, bool srcWide)
{
    if (dstWide == srcWide) {
        const HScaleFunc k = srcWidth == dstWidth ? (srcWide ? HScaleCopyW : HScaleCopyB)
                                                  : (srcWide ? HScaleNearW : HScaleNearB);
        k(dst, dstWidth, src, srcWidth);
        return;
    }
    if (srcWidth == dstWidth) {
        CopySamples(dst, dstWide, src, srcWide, dstWidth);
        return;
    }
    // The width change runs on bytes, in a line sized by the wider of the two (no fixed line to
    // overflow with very wide pictures).
    uint8_t* line = static_cast<uint8_t*>(ScaleScratch(ScaleScratchUse::Width, size_t(std::max(srcWidth, dstWidth))));
    if (!line)
        return;
    // A wide source is narrowed before the resize and a narrow one widened after it, so the
    // scratch line holds srcWidth bytes in one case and dstWidth in the other.
    if (srcWide) {
        CnvWide_W_8(line, reinterpret_cast<const uint16_t*>(src), srcWidth);
        HScaleNearB(dst, dstWidth, line, srcWidth);
    } else {
        HScaleNearB(line, dstWidth, src, srcWidth);
        CnvWide_8_W(reinterpret_cast<uint16_t*>(dst), line, dstWidth);
    }
}

// Halves round up so that an odd last column or line keeps its chroma: 1919 gives 960.
int ChromaWidth(const VideoFmt& f) { return f.sampling == SAMPLING_444 ? f.width : (f.width + 1) / 2; }
int ChromaHeight(const VideoFmt& f) { return f.sampling == SAMPLING_420 ? (f.height + 1) / 2 : f.height; }

// Every plane both frames have, each by plane(dst, dstW, dstH, dstStride, src, srcW, srcH, srcStride, chroma).
template <class F>
void EachPlane(const VideoFrame& src, VideoFrame& dst, F plane)
{
    // A plane missing on either side is skipped, so an alpha plane of dst keeps its contents when
    // src has none.
    if (src.Y && dst.Y)
        plane(dst.Y, dst.width, dst.height, dst.pitch, src.Y, src.width, src.height, src.pitch, false);
    if (src.A && dst.A)
        plane(dst.A, dst.width, dst.height, dst.pitch, src.A, src.width, src.height, src.pitch, false);
    for (int p = 0; p < 2; ++p) {
        const uint8_t* in = p ? src.V : src.U;
        uint8_t* out = p ? dst.V : dst.U;
        if (in && out)
            plane(out, ChromaWidth(dst), ChromaHeight(dst), dst.pitchC, in, ChromaWidth(src), ChromaHeight(src),
                  src.pitchC, true);
    }
}

// The frames travel as addresses in the integer arguments, so both must stay alive until the task
// has run.
int RoughTask(int64_t src, int64_t dst, int64_t part, int64_t parts, int64_t, int64_t, int64_t, int64_t)
{
    return ScaleFrameRoughPart(*reinterpret_cast<const VideoFrame*>(src), *reinterpret_cast<VideoFrame*>(dst),
                               int(part), int(parts));
}

}  // namespace

int ScaleAreaSlice(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, int dstBits, int firstLine, int lines,
                   const uint8_t* src, int srcWidth, int srcHeight, int srcStride, int srcBits)
{
    if (!dst || !src || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || firstLine < 0)
        return 0;
    // Zero or negative when the range starts at or below the bottom; the loop then does nothing.
    const int count = std::min(lines, dstHeight - firstLine);
    const int64_t step = (int64_t(srcHeight) << 16) / dstHeight;
    for (int o = firstLine; o < firstLine + count; ++o) {
        const int k = std::min(int((o * step + step / 2) >> 16), srcHeight - 1);
        RoughLine(dst + int64_t(o) * dstStride, dstWidth, Wide(dstBits), src + int64_t(k) * srcStride, srcWidth,
                  Wide(srcBits));
    }
    return 0;
}

int ScaleAreaSimple(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, int dstBits, const uint8_t* src,
                    int srcWidth, int srcHeight, int srcStride, int srcBits, int part, int parts)
{
    int first = 0, lines = dstHeight;
    if (parts > 0) {
        // Rounded up so that the bands reach the bottom: 1080 lines in 64 parts are 17 each, and
        // the last part starts at 1071 with 9 left. A chroma plane of 540 lines takes 9 each, so
        // parts 60 to 63 have nothing to do.
        const int band = (dstHeight + parts - 1) / parts;
        first = band * part;
        lines = band;
    }
    return ScaleAreaSlice(dst, dstWidth, dstHeight, dstStride, dstBits, first, lines, src, srcWidth, srcHeight,
                          srcStride, srcBits);
}

int ScaleFrameRoughPart(const VideoFrame& src, VideoFrame& dst, int part, int parts)
{
    if (src.encoding != dst.encoding)
        return -3;
    // Each plane is divided by its own height, so one part number covers about the same share of
    // luma and chroma.
    EachPlane(src, dst, [&](uint8_t* out, int dw, int dh, int ds, const uint8_t* in, int sw, int sh, int ss, bool) {
        ScaleAreaSimple(out, dw, dh, ds, dst.bits, in, sw, sh, ss, src.bits, part, parts);
    });
    return 0;
}

int ScaleFrameRoughSlice(const VideoFrame& src, VideoFrame& dst, VideoDim size, VideoDim offset)
{
    if (src.encoding != dst.encoding || src.width != size.width)
        return -3;
    EachPlane(src, dst, [&](uint8_t* out, int dw, int dh, int ds, const uint8_t* in, int sw, int sh, int ss, bool chroma) {
        const int halve = chroma && dst.sampling == SAMPLING_420 ? 1 : 0;
        ScaleAreaSlice(out, dw, dh, ds, dst.bits, offset.height >> halve, size.height >> halve, in, sw, sh, ss,
                       src.bits);
    });
    return 0;
}

int ScaleFrameRoughBand(const VideoFrame& band, VideoFrame& dst, int bandTop, int parentHeight)
{
    if (band.encoding != dst.encoding)
        return -3;
    // A band that does not fit in its parent writes nothing, yet the answer is 0.
    if (bandTop < 0 || parentHeight < bandTop + band.height)
        return 0;
    EachPlane(band, dst, [&](uint8_t* out, int dw, int dh, int ds, const uint8_t* in, int sw, int sh, int ss, bool chroma) {
        const bool half = chroma && band.sampling == SAMPLING_420;
        const int top = half ? bandTop / 2 : bandTop;
        // The parent's plane height, not the band's, sets the step, so each band picks the same
        // source lines as a whole-frame pass.
        const int whole = half ? (parentHeight + 1) / 2 : parentHeight;
        if (dh <= 0 || sh <= 0)
            return;
        // the destination lines whose source line (as ScaleAreaSlice picks it) is in the band
        const int64_t step = (int64_t(whole) << 16) / dh;
        // This must stay the same formula as in ScaleAreaSlice, or bands would leave gaps or read
        // lines outside themselves.
        auto source = [&](int o) { return std::min(int((o * step + step / 2) >> 16), whole - 1); };
        int first = 0;
        while (first < dh && source(first) < top)
            ++first;
        int end = first;
        while (end < dh && source(end) < top + sh)
            ++end;
        // the band's planes lie inside the parent's: its plane starts top lines above
        ScaleAreaSlice(out, dw, dh, ds, dst.bits, first, end - first, in - int64_t(top) * ss, sw, whole, ss,
                       band.bits);
    });
    return 0;
}

int ScaleFrameRough(const VideoFrame& src, VideoFrame& dst, int workers)
{
    if (src.encoding != dst.encoding)
        return -3;
    // A negative count becomes 0 and leads to the single call below. The destination height is a
    // limit too, so there are no more tasks than luma lines.
    const int n = std::min({workers == 0 ? int(SMP_GetNum()) : std::max(workers, 0), dst.height, kMaxTasks});
    if (n <= 0)
        return ScaleFrameRoughPart(src, dst, 0, 0);
    SmpTask tasks[kMaxTasks];
    for (int i = 0; i < n; ++i)
        tasks[i].Set(1, RoughTask, reinterpret_cast<int64_t>(&src), reinterpret_cast<int64_t>(&dst), i, n);
    // The tasks and the frame addresses they carry belong to this call, so it has to wait here
    // before returning. The one error a part can return, differing encodings, was ruled out above.
    SMP_PutLastAndWait(tasks, unsigned(n));
    return 0;
}

int ScaleMediaRough(const VideoMedia& src, VideoMedia& dst, int workers)
{
    int r = 0;
    // A view that is refused does not stop the others; its -3 survives in r.
    for (int v = 0; v < src.Views() && v < dst.Views() && v < VideoMedia::MAX_VIEWS; ++v)
        r |= ScaleFrameRough(src.view[v], dst.view[v], workers);
    return r;
}
