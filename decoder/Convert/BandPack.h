// One horizontal band of a decoded planar picture (or a whole banner picture) into the matching rows
// of an output frame: centred, cropped or letterboxed (BandGeometry.h), the overlay blended, and the
// lines converted and written by the output packing's writer. Bands of one frame run at once on
// worker threads and write disjoint output rows; letterbox lines belong to the first and last band.
#pragma once
#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"
#include "Convert/ConvertPointers.h"

// origin: the band's first line in its parent picture; parentSize: the parent's size. Returns 1.
int FillFramePart(VideoPacked* out, const VideoFrame* band, const VideoFrame* overlay, const VideoDim* origin,
                  const VideoDim* parentSize, const VideoHdrMeta* meta, long previewIndex);
// Worker-task form: the band's own origin and parent size.
int FillFrameSlice(VideoPacked* out, const VideoSlice* band, const VideoSlice* overlay, const VideoHdrMeta* meta,
                   long previewIndex);

// The YCbCr-to-RGB line converter of a band sampling: 4:4:4, or the 4:2:2 one for every other.
ColorCnvFunc SelectYuvToGBR(EColorSampling sampling, int bandBits, int outBits);
