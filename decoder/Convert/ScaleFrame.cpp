/*
 * Turns a pair of picture formats into sizes for two plane scalers, then cuts each slice into
 * bands for them. SetFmt sets the luma and chroma scalers and must return true before slices have
 * any effect. Bands is the one place that maps a slice to planes or fields, and both ScaleSlice
 * and ScaleBorder go through it, so the seam pass sees the same bands as the scaling pass.
 * ScaleBorder also carries the previous slice from call to call in above_.
 */
#include "Convert/ScaleFrame.h"

#include "Common/Log.h"

namespace {

inline int Shift(bool test) { return test ? 1 : 0; }

}  // namespace

bool CScaleFrame::SetFmt(const VideoFmt& src, const VideoFmt& dst, bool anamorph)
{
    // Otherwise the last slice of the previous frame could pass for the neighbour of a slice in
    // this one.
    haveAbove_ = false;
    if (src.IsWide() != dst.IsWide() || src.encoding != dst.encoding) {
        Refuse(src, dst);
        return false;
    }
    for (CScaleLanc* s : {&luma_, &chroma_}) {
        s->Line().anamorph = anamorph;
        s->Line().mode = 2;
    }
    const int w = src.width, h = src.height, dw = dst.width, dh = dst.height, bits = src.bits;
    const int s = src.sampling, d = dst.sampling;
    bool ok;
    // Sampling 0 halves chroma both ways, 2 keeps it full size, and other values halve only the
    // width: 1920x1080 at sampling 0 has 960x540 chroma. The source's interlaced flag alone
    // chooses between whole planes and fields.
    if (!src.interlaced) {
        ok = luma_.SetDim(w, h, dw, dh, bits) &&
             chroma_.SetDim(w >> Shift(s != 2), h >> Shift(s == 0), dw >> Shift(d != 2), dh >> Shift(d == 0), bits);
    } else {
        // One field is half the lines, so 1080 lines are set up as 540 and the same scaler serves
        // both fields.
        const bool lumaOk = luma_.SetDim(w, h / 2, dw, dh / 2, bits);
        bool chromaOk;
        // These three cases must agree with the strides and line counts Bands uses. Here the whole
        // source chroma plane goes to the whole target plane; in the next, one field's h / 2
        // chroma lines fill a target plane of dh / 2 lines; in the last, each field goes to its
        // own field.
        if (s == 0)
            chromaOk = chroma_.SetDim(w / 2, h / 2, dw >> Shift(d != 2), dh >> Shift(d == 0), bits);
        else if (d == 0)
            chromaOk = chroma_.SetDim(w >> Shift(s != 2), h / 2, dw / 2, dh / 2, bits);
        else
            chromaOk = chroma_.SetDim(w >> Shift(s != 2), h / 2, dw >> Shift(d != 2), dh / 2, bits);
        ok = lumaOk && chromaOk;
    }
    ready_ = ok;
    if (!ok) {
        Refuse(src, dst);
        return false;
    }
    // Stored only on success; Fits tests ready_ before it compares anything with them.
    src_ = src;
    dst_ = dst;
    return true;
}

void CScaleFrame::Refuse(const VideoFmt& src, const VideoFmt& dst)
{
    ready_ = false;
    // Only the latest refused pair is remembered, so a repeated refusal is quiet, but two pairs
    // refused in turn are logged each time.
    if (src.EqualsTo(refusedSrc_) && dst.EqualsTo(refusedDst_))
        return;
    refusedSrc_ = src;
    refusedDst_ = dst;
    char from[128], to[128];
    PrintVideoFmtFull(from, sizeof from, src);
    PrintVideoFmtFull(to, sizeof to, dst);
    LogPrint(4, LogTimer(), "SCAL", "Slices of %s cannot be scaled to %s: nothing is shown", from, to);
}

bool CScaleFrame::Fits(const VideoSlice& slice, const VideoFrame& dst) const
{
    // The sum is taken in 64 bits so that a large position cannot wrap round and pass the height
    // test.
    return ready_ && slice.Y && dst.Y && slice.width == src_.width && slice.sampling == src_.sampling &&
           slice.IsWide() == src_.IsWide() && slice.pos.height >= 0 && slice.height > 0 &&
           int64_t(slice.pos.height) + slice.height <= src_.height && dst.width == dst_.width &&
           dst.height == dst_.height && dst.sampling == dst_.sampling && dst.IsWide() == dst_.IsWide() &&
           (src_.sampling == SAMPLING_444 || (slice.U && slice.V)) && dst.U && dst.V;
}

// Returns the number of bands written, 0 when the slice does not fit. The order of the bands is
// fixed for a given format and alpha choice, and ScaleBorder pairs the bands of two slices by
// index on that basis.
int CScaleFrame::Bands(const VideoSlice& slice, VideoFrame& dst, PlaneBand* bands)
{
    if (!Fits(slice, dst))
        return 0;
    const int y0 = slice.pos.height, h = slice.height;
    const int s = src_.sampling, d = dst_.sampling;
    const int sY = slice.pitch, sC = slice.pitchC, dY = dst.pitch, dC = dst.pitchC;
    const bool alpha = slice.A && dst.A;
    int n = 0;
    auto add = [&](CScaleLanc* scaler, const uint8_t* src, int srcStride, int first, int lines, uint8_t* out,
                   int outStride) { bands[n++] = PlaneBand{scaler, src, srcStride, first, lines, out, outStride}; };
    if (!src_.interlaced) {
        add(&luma_, slice.Y, sY, y0, h, dst.Y, dY);
        if (alpha)
            add(&luma_, slice.A, sY, y0, h, dst.A, dY);
        const int c = Shift(s == 0);
        add(&chroma_, slice.U, sC, y0 >> c, h >> c, dst.U, dC);
        add(&chroma_, slice.V, sC, y0 >> c, h >> c, dst.V, dC);
        return n;
    }
    auto fields = [&](const uint8_t* in, uint8_t* out) {
        add(&luma_, in, 2 * sY, y0 / 2, h / 2, out, 2 * dY);
        add(&luma_, in + sY, 2 * sY, y0 / 2, h / 2, out + dY, 2 * dY);
    };
    fields(slice.Y, dst.Y);
    if (alpha)
        fields(slice.A, dst.A);
    for (int p = 0; p < 2; ++p) {
        const uint8_t* in = p ? slice.V : slice.U;
        uint8_t* out = p ? dst.V : dst.U;
        if (s == 0) {
            add(&chroma_, in, sC, y0 / 2, h / 2, out, dC);  // 4:2:0 chroma is one progressive plane
        } else if (d == 0) {
            add(&chroma_, in, 2 * sC, y0 / 2, h / 2, out, dC);  // the first field's chroma only
        } else {
            add(&chroma_, in, 2 * sC, y0 / 2, h / 2, out, 2 * dC);
            add(&chroma_, in + sC, 2 * sC, y0 / 2, h / 2, out + dC, 2 * dC);
        }
    }
    return n;
}

void CScaleFrame::ScaleSlice(const VideoSlice& slice, VideoFrame& dst)
{
    PlaneBand bands[kMaxBands];
    // A slice that does not fit gives no bands and leaves dst untouched.
    const int n = Bands(slice, dst, bands);
    for (int i = 0; i < n; ++i) {
        const PlaneBand& b = bands[i];
        b.scaler->ScalePart(b.src, b.srcStride, b.firstLine, b.lines, b.dst, b.dstStride);
    }
}

void CScaleFrame::ScaleBorder(const VideoSlice& slice, VideoFrame& dst)
{
    PlaneBand bands[kMaxBands], up[kMaxBands];
    const int n = Bands(slice, dst, bands);
    // The slice just above in the same view lends the last source line of each of its bands.
    const bool adjacent = haveAbove_ && above_.viewsMinus1 == slice.viewsMinus1 &&
                          int64_t(above_.pos.height) + above_.height == slice.pos.height;
    // With m = 0 no band finds a partner below and aboveLast stays null, so blended seams are left
    // as they are.
    const int m = adjacent ? Bands(above_, dst, up) : 0;
    for (int i = 0; i < n; ++i) {
        const PlaneBand& b = bands[i];
        const uint8_t* aboveLast = nullptr;
        // The counts differ when only one of the two slices has alpha, and then equal indices
        // would name different planes. The line test makes sure the two bands really touch.
        if (m == n && up[i].lines > 0 && up[i].firstLine + up[i].lines == b.firstLine)
            aboveLast = up[i].src + int64_t(up[i].lines - 1) * up[i].srcStride;
        b.scaler->SewBorder(b.firstLine, b.dst, b.dstStride, aboveLast, b.src);
    }
    // The next call reads this slice's last lines through above_, so its samples must still be
    // readable then. A slice that gave no bands is not offered as a neighbour.
    above_ = slice;
    haveAbove_ = n > 0;
}
