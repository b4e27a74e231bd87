// Nearest-sample rescaling of whole frames and media, and the conversion of a frame between
// YCbCr and RGB.
#pragma once
#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"

// Into dst's allocated size, by rows over the worker pool (0 all workers, negative one call).
// -3 when the colour encodings differ, 0 on success, another negative value when refused.
int ScaleFrameRough(const VideoFrame& src, VideoFrame& dst, int workers);
// ScaleFrameRough for each view both have; the OR of the results.
int ScaleMediaRough(const VideoMedia& src, VideoMedia& dst, int workers);
// src in the other encoding, into dst (allocated when null; then owned by the caller and freed
// with its planes); null on failure.
VideoFrame* FrameConvertEncoding(const VideoFrame& src, VideoFrame* dst, int workers);
// src converted to the PQ transfer function, into dst (allocated when null; then owned by the
// caller and freed with its planes); null on failure.
VideoFrame* FrameConvertPQ(const VideoFrame& src, VideoFrame* dst);
