// The codec host's frame scaler: each decoded slice goes into its place in the target picture,
// the slices in parallel on their own threads; the seams between them are smoothed afterwards.
#pragma once
#include "Common/VideoFmt.h"
#include "Common/VideoFrame.h"

class CScaleFrame {
public:
    CScaleFrame() = default;
    CScaleFrame(const CScaleFrame&) = delete;
    CScaleFrame& operator=(const CScaleFrame&) = delete;

    // False when the slices of src cannot be brought to dst (then ScaleSlice does nothing).
    bool SetFmt(const VideoFmt& src, const VideoFmt& dst, bool exact);
    // One slice into its place in dst; slices of one destination may run in parallel.
    void ScaleSlice(const VideoSlice& slice, VideoFrame& dst) const;
    // After every slice is in: the seam rows between this slice and the next.
    void ScaleBorder(const VideoSlice& slice, VideoFrame& dst) const;

private:
    bool ready_ = false;
    VideoFmt refusedSrc_, refusedDst_;  // the pair last refused, logged once
};
