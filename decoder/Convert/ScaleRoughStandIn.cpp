// STAND-IN until rough scaling, the encoding and the PQ conversion are built: frames of the same size and
// layout are copied, anything else is refused with one line per kind.
#include "Common/LogLimiter.h"
#include "Convert/ScaleRough.h"

int ScaleFrameRough(const VideoFrame& src, VideoFrame& dst, int)
{
    if (src.encoding != dst.encoding)
        return -3;
    if (src.width != dst.width || src.height != dst.height || src.sampling != dst.sampling ||
        src.IsWide() != dst.IsWide()) {
        LOG_LIMITED(4, "SCAL", "Rough scaling %dx%d -> %dx%d is not available in this build", src.width, src.height,
                    dst.width, dst.height);
        return -1;
    }
    dst.InsertSlice(src, src.Dim(), VideoDim{});
    return 0;
}

int ScaleMediaRough(const VideoMedia& src, VideoMedia& dst, int workers)
{
    int r = 0;
    for (int v = 0; v < src.Views() && v < dst.Views() && v < VideoMedia::MAX_VIEWS; ++v)
        r |= ScaleFrameRough(src.view[v], dst.view[v], workers);
    return r;
}

VideoFrame* FrameConvertEncoding(const VideoFrame&, VideoFrame*, int)
{
    LOG_LIMITED(4, "SCAL", "Frame encoding conversion is not available in this build");
    return nullptr;
}

VideoFrame* FrameConvertPQ(const VideoFrame&, VideoFrame*)
{
    LOG_ONCE(4, "SCAL", "PQ conversion of banners is not available in this build: they keep their transfer function");
    return nullptr;
}
