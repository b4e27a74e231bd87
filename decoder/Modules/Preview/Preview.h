// Preview images of the output picture, made on request for the control port: a BMP of at most
// 512x288, a JPEG of at most 512x288 and a JPEG of at most 2048x1080. Fetching an image asks for
// the next one; the next picture that passes is then sampled slice by slice (on the worker pool)
// and the module's thread "Preview" encodes and publishes it. Nobody watching costs nothing.
#pragma once
#include <cstdint>

#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"

enum EPrevType : int { PREV_BMP_SMALL = 0, PREV_JPEG_SMALL = 1, PREV_JPEG_FULL = 2, PREV_TIFF_GRAB = 3 };

// True while the module is created.
bool PreviewEnabled();
// True when some preview wants a picture.
bool PreviewIsNeedUpdate();
// Every preview to the format and slice count (a new one restarts the sampling); with a frame of
// that format, the frame is sampled at once.
void PreviewConfig(const VideoFmt& fmt, int slices, double ratio, VideoFrame* frame = nullptr);
// Slice index of the configured picture, into every preview that wants one. The slices of a
// picture of v views come view by view, n / v each: slice i belongs to view i / (n / v). Whole and
// offset place the slice in its view. False for a null pointer.
bool PreviewUpdateSlice(int index, const VideoFrame* frame, const VideoDim* whole, const VideoDim* offset);
bool PreviewUpdateSlice(int index, const VideoSlice& slice);
// A whole picture, or all views of a media record (nothing for null), sampled into every preview.
void PreviewImage(const VideoFrame& frame, double ratio);
void PreviewMedia(const VideoMedia* media, double ratio);
// The published image of the kind, written to the socket; the bytes sent, 0 without an image.
int PreviewSendTo(EPrevType type, int socket);
// Quality 0..100 (clamped) of a JPEG kind; other kinds ignore it.
void PreviewSetQuality(EPrevType type, int quality);
// Bit 0: the small JPEG was fetched in the last 10 s; bit 1: the full one was.
uint32_t PreviewGetActivity();
// The last published small picture saved as a still-image file (by its extension): 0, the
// saver's error, or -100 without a picture.
int PreviewSave(const char* path);
