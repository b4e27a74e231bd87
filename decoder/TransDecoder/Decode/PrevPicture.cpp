// The picture across a re-initialisation of the decompressors: kept from the old slices, brought
// to the new plane format and written into the new slices' previous pictures, so that the first
// inter frame after the change predicts from the old picture.
#include <algorithm>

#include "Convert/ScaleRough.h"
#include "TransDecoder/Decode/DecSlice.h"
#include "TransDecoder/Decode/VideoDecoder.h"
#include "Video/Interface/ZoltDecompress.h"

bool CVideoDecoder::PreservePrevFrame()
{
    PosixLock lock(mx_);
    if (!preserved_.MediaAlloc(viewFmt_, VP_PLAN, true))
        return false;
    for (int i = 0; i < active_; ++i) {
        const VideoSlice& s = slot_[i]->picture;
        const int v = s.viewsMinus1;
        if (s.Y && v >= 0 && v < preserved_.Views() && v < VideoMedia::MAX_VIEWS)
            preserved_.view[v].InsertSlice(s, s.Dim(), s.pos);
    }
    return true;
}

bool CVideoDecoder::RestorePrevFrame()
{
    PosixLock lock(mx_);
    if (!restored_.MediaAlloc(viewFmt_, VP_PLAN, true) || ScaleMediaRough(preserved_, restored_, 0) != 0)
        return false;
    const int planes = std::min(viewFmt_.viewsMinus1 + 1, int(VideoMedia::MAX_VIEWS));
    const int perPlane = active_ / planes;
    for (int p = 0; p < planes; ++p) {
        const VideoComplete& src = restored_.view[p];
        int line = 0;
        for (int j = 0; j < perPlane; ++j) {
            VideoSlice prev = slot_[p * perPlane + j]->dec->GetSlice(true);
            if (!prev.Y || prev.IsWide() != src.IsWide())
                continue;
            const int rows = std::clamp(src.height - line, 0, prev.height);
            if (rows > 0) {
                VideoSlice band;
                band.SetSlice(src, VideoDim{src.width, rows}, VideoDim{0, line});
                prev.InsertSlice(band, band.Dim(), VideoDim{});
                line += rows;
            }
            if (rows < prev.height) {
                // below the old picture: luma 0, chroma neutral (0 for RGB)
                VideoSlice rest;
                rest.SetSlice(prev, VideoDim{prev.width, prev.height - rows}, VideoDim{0, rows});
                rest.range = RANGE_FULL;
                rest.ClearBlack();
            }
        }
    }
    return true;
}
