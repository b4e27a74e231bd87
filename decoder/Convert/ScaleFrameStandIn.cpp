// STAND-IN until the frame and slice scaler is built: slices are copied into a target of their
// own size, sampling, sample width and encoding; any other target is refused (logged once per
// pair of formats) and receives nothing.
#include "Common/Log.h"
#include "Convert/ScaleFrame.h"

namespace {
bool SameLayout(const VideoFmt& a, const VideoFmt& b)
{
    return a.width == b.width && a.height == b.height && a.sampling == b.sampling && a.IsWide() == b.IsWide() &&
           a.encoding == b.encoding;
}
}  // namespace

bool CScaleFrame::SetFmt(const VideoFmt& src, const VideoFmt& dst, bool)
{
    ready_ = SameLayout(src, dst);
    if (!ready_ && !(src.EqualsTo(refusedSrc_) && dst.EqualsTo(refusedDst_))) {
        refusedSrc_ = src;
        refusedDst_ = dst;
        char from[128], to[128];
        PrintVideoFmtFull(from, sizeof from, src);
        PrintVideoFmtFull(to, sizeof to, dst);
        LogPrint(4, LogTimer(), "SCAL", "Slice scaling %s -> %s is not available in this build: nothing is shown",
                 from, to);
    }
    return ready_;
}

void CScaleFrame::ScaleSlice(const VideoSlice& slice, VideoFrame& dst) const
{
    if (ready_)
        dst.InsertSlice(slice, VideoDim{slice.width, slice.height}, slice.pos);
}

void CScaleFrame::ScaleBorder(const VideoSlice&, VideoFrame&) const {}  // copied slices have no seam
