// Nearest-sample rescaling of whole planar frames and media: every plane to the size and sample
// width of the destination's plane (so the chroma sampling changes with it), with no state between
// lines, spread over the worker pool by bands of destination lines.
#pragma once
#include <cstdint>

#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"

// Into dst's allocated size, by bands over the worker pool (0 all workers, negative one call on
// this thread). -3 when the colour encodings differ, else 0.
int ScaleFrameRough(const VideoFrame& src, VideoFrame& dst, int workers);
// ScaleFrameRough for each view both have; the OR of the results.
int ScaleMediaRough(const VideoMedia& src, VideoMedia& dst, int workers);
// Band part of parts of the destination (parts 0: all of it). -3 when the encodings differ, else 0.
int ScaleFrameRoughPart(const VideoFrame& src, VideoFrame& dst, int part, int parts);
// Only destination lines offset.height .. offset.height + size.height - 1 (chroma lines halved for a
// 4:2:0 destination) of the whole-frame resize. -3 when the encodings differ or src's width is not
// size.width, else 0.
int ScaleFrameRoughSlice(const VideoFrame& src, VideoFrame& dst, VideoDim size, VideoDim offset);

// The destination lines of the whole-frame resize (across too) whose source lines lie in band, a
// horizontal band whose planes point into a parent picture of parentHeight lines, from its line
// bandTop on (even for 4:2:0). Bands of one parent write disjoint lines and together all of them.
// -3 when the encodings differ, else 0.
int ScaleFrameRoughBand(const VideoFrame& band, VideoFrame& dst, int bandTop, int parentHeight);

// One plane: destination lines firstLine .. firstLine + lines - 1 (fewer at the bottom), each from the
// source line at its centre, resized across by nearest sample; samples are bytes up to 8 bits, else
// words, converted when the two differ. Returns 0.
int ScaleAreaSlice(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, int dstBits, int firstLine, int lines,
                   const uint8_t* src, int srcWidth, int srcHeight, int srcStride, int srcBits);
// Band part of parts (ceil(dstHeight / parts) lines each; parts 0: the whole plane). Returns 0.
int ScaleAreaSimple(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, int dstBits, const uint8_t* src,
                    int srcWidth, int srcHeight, int srcStride, int srcBits, int part, int parts);
