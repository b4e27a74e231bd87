// Whole-frame conversions of planar pictures: between YCbCr and RGB through the fixed coefficient
// tables (a frame, or one slice into its place in a bigger frame), and an RGB picture from gamma 2.4
// to the PQ transfer for HDR outputs.
#pragma once
#include "Common/VideoFrame.h"

// src in the other encoding, size kept (the height made even), up to 12 bits, into dst reallocated
// for it, or into a new frame when dst is null (owned by the caller, freed with its planes). Lines
// in bands over the worker pool (0 all workers, negative one call). Null on failure.
VideoFrame* FrameConvertEncoding(const VideoFrame& src, VideoFrame* dst, int workers);
// The slice, in the other encoding, into dst's lines from offset.height on (clipped to dst). The
// lines converted; 0 when nothing was (same encoding, more than 12 bits, RGB that is not 4:4:4).
int SliceConvertEncoding(const VideoFrame& slice, VideoDim offset, VideoFrame& dst);
// An 8- or 12-bit RGB 4:4:4 picture as 12-bit PQ, into dst reallocated for it or a new frame; null
// for any other picture. When the curve cannot be had the frame comes back unconverted.
VideoFrame* FrameConvertPQ(const VideoFrame& src, VideoFrame* dst);
