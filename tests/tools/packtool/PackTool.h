// The comparison packer of the tests: planar pictures in ffmpeg's raw layout (each plane whole, then
// the next; samples above 8 bits as 16-bit little-endian) packed into any output packing by the
// decoder's own band packing, and packed frames written out row by row as the pixel-keeping output
// stores them.
#pragma once
#include <string>

#include "Common/VideoFrame.h"

namespace packtool {

// ffmpeg's names of the planar formats read here: yuv420p, yuv422p, yuv444p, gbrp, each also with
// "10le", "12le" or "16le"; false for any other name.
bool PlanarFormat(const std::string& name, VideoFmt* fmt);
// A packing from its four-letter text ("V210", "PLAN"); VP_NULL when the text names none.
VideoPack PackFromText(const std::string& text);

// Bytes of a picture of fmt in ffmpeg's layout.
size_t PlanarBytes(const VideoFmt& fmt);
// A planar frame of fmt filled from bytes in ffmpeg's layout; false with a reason when the size is wrong.
bool LoadPlanes(const std::string& bytes, const VideoFmt& fmt, VideoPacked* frame, std::string* why);

// in packed into out (allocated by the caller) cut into `bands` bands packed at the same time, each
// on a thread of its own (as the converter's workers do).
void PackInto(const VideoFrame& in, int bands, VideoPacked* out);
// in packed into a new frame of the packing at width x height, cut into `bands` bands packed at the
// same time (as the converter's workers do). False with a reason when the frame cannot be made.
bool PackBands(const VideoFrame& in, VideoPack pack, int width, int height, int bands, VideoPacked* out,
               std::string* why);

// The picture as stored: packed rows of their line bytes; a two-plane frame's luma rows, then its
// chroma rows; a planar frame in ffmpeg's layout.
std::string Rows(const VideoPacked& frame);

}  // namespace packtool
