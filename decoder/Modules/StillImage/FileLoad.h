// Still-image files read into planar frames, chosen by the file name's extension: PNG (RGB with
// alpha), 24-bit BMP (RGB) and raw YUV with its 16-byte header (YCbCr). Every loader refuses what
// it cannot convert with a log line and leaves the frame's old planes alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/VideoFrame.h"

// Largest picture a file may give: a bound on what a hostile header can make us allocate.
constexpr int64_t kStillMaxPixels = 8192ll * 4320ll;

// 0 when loaded. -1 no path; -2 a path of fewer than 4 or more than 259 characters, or a file
// that is not readable; -3 no extension; -4 a numbered sequence (index not 0) without digits in
// the path; -5 an extension not known; -10 TIFF or a file that cannot be opened; -11 a file that is
// no picture of its kind. A YUV file with a bad header gives the positive count of bad fields.
// index: for ".yuv" the frames to skip, else the step from the number in the name.
int FileLoad(const char* path, VideoFrame& frame, int index);

int LoadPng(const char* path, VideoFrame& frame);
int LoadBmp(const char* path, VideoFrame& frame);
int LoadYuv(const char* path, VideoFrame& frame, int index);

// The parsers behind LoadPng and LoadBmp, over a file's bytes; name is for the log lines.
int LoadPngBytes(const uint8_t* bytes, size_t size, VideoFrame& frame, const char* name);
int LoadBmpBytes(const uint8_t* bytes, size_t size, VideoFrame& frame, const char* name);

// The frame format of a loaded RGB picture: 4:4:4, 8 bits, full range.
VideoFmt StillRgbFmt(int width, int height, EColorSpace space, bool alpha);

// The raw YUV header: width, height, sampling, rate. The count of fields missing or out of range.
struct YuvFileHeader {
    uint32_t width = 0, height = 0, sampling = 0, rate = 0;

    static constexpr size_t kSize = 16;
    int Parse(const uint8_t* bytes, size_t size);
    size_t FrameBytes() const;
    VideoFmt Fmt() const;
};
