/*
 * Converts whole planar frames or slices between RGB and YCbCr, and RGB frames from gamma 2.4 to
 * PQ. Both encoding functions describe their work in an EncodingJob, whose Run picks a table
 * converter for each line from gConvert. The frame version settles the target format, reallocates
 * the output and may spread bands of lines over worker tasks; the slice version writes into an
 * existing frame on the calling thread. The PQ path stands apart and puts every plane through one
 * lookup curve.
 */
#include "Convert/FrameConvert.h"

#include <algorithm>

#include "Common/LogLimiter.h"
#include "Convert/ColorConvert.h"
#include "Convert/ColorLut1D.h"
#include "Convert/ConvertPointers.h"
#include "Convert/SampleLine.h"
#include "Convert/TableConvert.h"
#include "Services/SmpTask.h"

namespace {

// Size of the task array on the stack, so the number of bands must stay within it.
constexpr int kMaxTasks = 64;
// Keeps small pictures from being cut too finely: 720 lines over 16 workers make 12 bands of 64
// lines or fewer, not 16.
constexpr int kMinBandLines = 64;

// Positions of the table converters of one sampling in their groups, by input and output width:
// RGB to YCbCr W-W, W-B, B-B, B-W; YCbCr to RGB W-W, W-B, B-W, B-B.
int GbrYuvMember(bool inWide, bool outWide) { return inWide ? (outWide ? 0 : 1) : (outWide ? 3 : 2); }
// Not interchangeable with GbrYuvMember: byte input to wide output is 2 here but 3 there.
int YuvGbrMember(bool inWide, bool outWide) { return inWide ? (outWide ? 0 : 1) : (outWide ? 2 : 3); }

// Lines of src (from srcLine0) into dst (from dstLine0), one encoding to the other, width samples a
// line. 4:2:0 goes by pairs of picture lines: RGB to YCbCr takes a pair's chroma from its first line;
// YCbCr to RGB reads the pair's one chroma line for both.
struct EncodingJob {
    // In an RGB frame the Y plane holds G, U holds B and V holds R.
    const VideoFrame* src;
    VideoFrame* dst;
    int srcLine0, dstLine0, width;
    TAB_RGB_YCC row;

    // first counts from the job's start, not from the top of either picture. It changes nothing in
    // the job, so several tasks can share one.
    void Run(int first, int count) const
    {
        const bool inWide = src->IsWide(), outWide = dst->IsWide();
        // Alpha is copied only when both frames have the plane; otherwise the output's alpha, if
        // there is one, is not touched.
        const bool alpha = src->A && dst->A;
        for (int i = first; i < first + count; ++i) {
            const int sl = srcLine0 + i, dl = dstLine0 + i;
            const uint8_t* y = src->Y + int64_t(sl) * src->pitch;
            uint8_t* oy = dst->Y + int64_t(dl) * dst->pitch;
            if (src->encoding == ENCODING_RGB) {
                const EColorSampling s = dst->sampling;
                const int dc = s == SAMPLING_420 ? dl / 2 : dl;
                const uint8_t *b = src->U + int64_t(sl) * src->pitchC, *r = src->V + int64_t(sl) * src->pitchC;
                uint8_t *cb = dst->U + int64_t(dc) * dst->pitchC, *cr = dst->V + int64_t(dc) * dst->pitchC;
                const int m = GbrYuvMember(inWide, outWide);
                if (s == SAMPLING_444)
                    gConvert.tabGbrYuv[m](y, b, r, width, oy, cb, cr, row);
                else if (s == SAMPLING_422 || (dl & 1) == 0)
                    gConvert.tabGbrYuv[4 + m](y, b, r, width, oy, cb, cr, row);
                else
                    gConvert.tabGbrYuv[8 + m](y, b, r, width, oy, nullptr, nullptr, row);
            } else {
                const EColorSampling s = src->sampling;
                const int sc = s == SAMPLING_420 ? sl / 2 : sl;
                const uint8_t *cb = src->U + int64_t(sc) * src->pitchC, *cr = src->V + int64_t(sc) * src->pitchC;
                uint8_t *b = dst->U + int64_t(dl) * dst->pitchC, *r = dst->V + int64_t(dl) * dst->pitchC;
                gConvert.tabYuvGbr[(s == SAMPLING_444 ? 0 : 4) + YuvGbrMember(inWide, outWide)](y, cb, cr, width, oy,
                                                                                                 b, r, row);
            }
            if (alpha)
                CopySamples(dst->A + int64_t(dl) * dst->pitch, outWide, src->A + int64_t(sl) * src->pitch, inWide,
                            width);
        }
    }
};

// The task interface passes plain integers, so the job travels as its address and must outlive the
// task.
int EncodingTask(int64_t job, int64_t first, int64_t count, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    reinterpret_cast<const EncodingJob*>(job)->Run(int(first), int(count));
    return 0;
}

// Planes the table converters serve: up to 12 bits; RGB only as 4:4:4.
bool Convertible(const VideoFmt& f) { return f.bits <= 12 && (f.encoding != ENCODING_RGB || f.sampling == SAMPLING_444); }

// Anything other than RANGE_NARROW counts as full range when the table row is chosen.
bool Narrow(const VideoFmt& f) { return f.range == RANGE_NARROW; }

}  // namespace

VideoFrame* FrameConvertEncoding(const VideoFrame& src, VideoFrame* dst, int workers)
{
    // A height of 1 would become 0 once it is made even.
    if (!Convertible(src) || src.height < 2 || !src.Y || !src.U || !src.V)
        return nullptr;
    VideoFmt target = dst ? dst->Fmt() : src.Fmt();
    target.height &= ~1;
    // A dst that already has the source's encoding is switched to the other one; without a dst
    // this always applies, as the target starts as a copy of the source's format.
    if (target.encoding == src.encoding)
        target.encoding = src.encoding == ENCODING_RGB ? ENCODING_YCC : ENCODING_RGB;
    if (target.bits > 12)
        target.bits = src.bits;
    if (target.encoding == ENCODING_RGB)
        target.sampling = SAMPLING_444;
    VideoFrame* out = dst ? dst : new VideoFrame;
    // a target larger than the source keeps black where nothing is converted
    if (!out->Realloc(target, target.width > src.width || target.height > src.height)) {
        // Only a frame made here is freed; the caller's dst stays the caller's.
        if (!dst)
            delete out;
        LOG_LIMITED(4, "SCAL", "No memory for a %dx%d picture in the other colour encoding", target.width, target.height);
        return nullptr;
    }
    const int lines = std::min(src.height, target.height);
    const EncodingJob job{&src, out, 0, 0, std::min(src.width, target.width),
                          TabRow(target.space, Narrow(src), Narrow(target))};
    // 0 asks for as many bands as there are workers; a negative count becomes 0 and runs the job
    // on the calling thread.
    const int n = std::min(workers == 0 ? int(SMP_GetNum()) : std::max(workers, 0), kMaxTasks);
    if (n <= 0) {
        job.Run(0, lines);
        return out;
    }
    // Rounded up to an even count, so a 4:2:0 line pair never falls into two bands. 1080 lines
    // over 8 workers give bands of 136, the last one 128.
    const int band = std::max(kMinBandLines, ((lines + n - 1) / n + 1 + 1) & ~1);
    SmpTask tasks[kMaxTasks];
    unsigned count = 0;
    for (int first = 0; first < lines; first += band)  // at most n bands
        tasks[count++].Set(1, EncodingTask, reinterpret_cast<int64_t>(&job), first, std::min(band, lines - first));
    // Must wait: job and tasks are on this function's stack, and the workers use them through
    // pointers.
    SMP_PutLastAndWait(tasks, count);
    return out;
}

int SliceConvertEncoding(const VideoFrame& slice, VideoDim offset, VideoFrame& dst)
{
    if (!Convertible(slice) || !Convertible(dst) || slice.encoding == dst.encoding || !slice.Y || !slice.U ||
        !slice.V || !dst.Y || !dst.U || !dst.V || offset.height < 0)
        return 0;
    // Clipped to the output: 64 lines at offset 1040 of a 1080-line frame convert 40. Only the
    // offset's height counts; columns start at 0.
    const int lines = std::min(slice.height, dst.height - offset.height);
    if (lines <= 0)
        return 0;
    const EncodingJob job{&slice, &dst, 0, offset.height, std::min(slice.width, dst.width),
                          TabRow(slice.space, Narrow(slice), Narrow(slice))};
    job.Run(0, lines);
    return lines;
}

VideoFrame* FrameConvertPQ(const VideoFrame& src, VideoFrame* dst)
{
    if (src.encoding != ENCODING_RGB || src.sampling != SAMPLING_444 || (src.bits != 8 && src.bits != 12) || !src.Y ||
        !src.U || !src.V)
        return nullptr;
    // Size, range and the other fields carry over from the source; only depth and transfer change.
    VideoFmt target = src.Fmt();
    target.bits = 12;
    target.eotf = OTF_PQ;
    VideoFrame* out = dst ? dst : new VideoFrame;
    if (!out->Realloc(target, false)) {
        if (!dst)
            delete out;
        LOG_LIMITED(4, "SCAL", "No memory for a %dx%d PQ picture", target.width, target.height);
        return nullptr;
    }
    // Every code of the source through light: gamma 2.4 at the source's depth and range to PQ; the
    // one curve serves all three planes.
    ColorLut1D curve;
    // The source's own eotf field is not consulted: its codes are taken as gamma 2.4.
    if (!CreateColorLut1D(OTF_G24, uint8_t(src.bits), src.range, OTF_PQ, 12, target.range, &curve)) {
        LOG_LIMITED(4, "SCAL", "No PQ curve: the picture is left unconverted");
        return out;
    }
    const ColorLut1D3 curves(curve);
    if (!curves.count) {
        LOG_LIMITED(4, "SCAL", "No PQ curve: the picture is left unconverted");
        return out;
    }
    const Lut1D3Func apply = SelectLut1D3(src.bits, 12);
    const int width = std::min(src.width, out->width), lines = std::min(src.height, out->height);
    for (int l = 0; l < lines; ++l) {
        // The offsets are in bytes for either sample size. U and V have full height here, as only
        // 4:4:4 gets this far, so the chroma line number is l itself.
        const int64_t y = int64_t(l) * src.pitch, c = int64_t(l) * src.pitchC;
        const int64_t oy = int64_t(l) * out->pitch, oc = int64_t(l) * out->pitchC;
        apply(src.Y + y, src.U + c, src.V + c, width, out->Y + oy, out->U + oc, out->V + oc, &curves);
    }
    return out;
}
