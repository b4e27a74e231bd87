// Putting a small picture onto a decoded one: alpha blending of an overlay into a band in place, and
// opaque insertion of a planar picture at a position.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"

struct VideoFrame;

// Blenders (the table's AlphaBlend entries): target planes of T (bytes, or words of 12-bit values),
// 8-bit overlay planes and alpha, count luma samples. Weight w = a + (a >> 7), 0..256; a byte target
// becomes (over * w + out * (256 - w)) >> 8, a word target (over * 16 * w + out * (256 - w)) >> 8.
// 422: chroma with the even pixel's alpha, chroma lines of (count + 1) / 2 samples. 400: luma only.
template <class T>
void C_AlphaBlend444(void* y, void* cb, void* cr, const uint8_t* overY, const uint8_t* overCb, const uint8_t* overCr,
                     const uint8_t* overA, int count);
template <class T>
void C_AlphaBlend422(void* y, void* cb, void* cr, const uint8_t* overY, const uint8_t* overCb, const uint8_t* overCr,
                     const uint8_t* overA, int count);
template <class T>
void C_AlphaBlend400(void* y, void* cb, void* cr, const uint8_t* overY, const uint8_t* overCb, const uint8_t* overCr,
                     const uint8_t* overA, int count);

// Blends overlay lines firstLine, firstLine + 1, ... into the band's lines 0, 1, ... in place. The
// band's planes hold their lines without gaps: luma width samples apart, chroma width / 2 (width for
// 4:4:4); bytes when bits is 8, else words. The overlay's sampling is the band's. Nothing happens
// without an overlay of 8-bit samples with an alpha plane; lines past the overlay's last are left,
// and so are columns past its width. Returns 0.
int ApplyAlpha(void* y, void* cb, void* cr, int width, int height, int firstLine, int bits, const VideoFrame* overlay);

// Copies slice opaquely into frame with its top-left corner at position (column, line), clipped at
// the frame's edges; the alpha plane is not copied. -1 when the two differ in sampling, encoding or
// sample size (up to 8 bits or more); 0 otherwise, also when nothing was copied: a slice with an
// alpha plane is not inserted, and a position left of or above the frame lies outside it.
int InsertSlice(VideoFrame& frame, const VideoFrame& slice, const VideoDim& position);
