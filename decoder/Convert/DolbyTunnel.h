// Dolby Vision tunnel line writers: 12-bit YCbCr 4:2:2 carried in 8-bit RGB pixels, with the
// display's metadata in the low bit of the chroma samples, in one pass per line. Pixel 2k carries
// (Y[2k], Cb[k]), pixel 2k+1 (Y[2k+1], Cr[k]); in 8-bit terms R = C >> 4, G = Y >> 4,
// B = (C & 15) << 4 | (Y & 15). Packings:
//   RGBL10 ('R10L')  little-endian word: R << 24 | G << 14 | B << 4 (10-bit fields, bits 0-1 zero)
//   RGB10  ('AB30')  little-endian word: R << 2 | G << 12 | B << 22 | 3 << 30
//   BGRA             bytes B, G, R, 255
//   RGBX   ('RGBA')  bytes R, G, B, 255
//
// Every writer handles min(lines, lines2) lines of min(width, outWidth) pixels. Input lines are
// pitch bytes apart (pitchC for the two chroma planes), output lines outPitch bytes. While fewer
// than metaLen bytes of meta are embedded, each pixel (along the line, line after line) has its
// luma held to 17..4078 and its chroma to 16..4079 and carries one bit, most significant first:
// chroma bit 0 becomes the bit XOR the parity of the luma's 12 bits and chroma bits 1-11. The
// pixels after the last byte are written as they are. Returns the whole bytes embedded; a call
// that ends inside a byte does not count it, and the next call starts again at its bit 7.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Common/VideoPack.h"
#include "Convert/ConvertPointers.h"

enum ETunnelPack { TUNNEL_RGBL10 = 0, TUNNEL_BGRA = 1, TUNNEL_RGBX = 2, TUNNEL_RGB10 = 3 };

// RGB planes (G, B, R) to YCbCr by row index of TabRgbToYuv (TableConvert.h): 10 for a narrow-range
// picture, 8 for a full-range one. An index past the table writes nothing. 10b: 12-bit words, 8b: bytes.
template <ETunnelPack Pack>
int C_GBR_TUNNEL10b(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch, int pitchC,
                    uint8_t* out, int outWidth, int lines2, int outPitch, unsigned index, const uint8_t* meta,
                    int metaLen);
template <ETunnelPack Pack>
int C_GBR_TUNNEL8b(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch, int pitchC,
                   uint8_t* out, int outWidth, int lines2, int outPitch, unsigned index, const uint8_t* meta,
                   int metaLen);
// YCbCr planes; 4:4:4 takes the even pixel's chroma of each pair.
template <ETunnelPack Pack>
int C_YUV444_TUNNEL10b(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch,
                       int pitchC, uint8_t* out, int outWidth, int lines2, int outPitch, const uint8_t* meta,
                       int metaLen);
template <ETunnelPack Pack>
int C_YUV422_TUNNEL10b(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch,
                       int pitchC, uint8_t* out, int outWidth, int lines2, int outPitch, const uint8_t* meta,
                       int metaLen);
template <ETunnelPack Pack>
int C_YUV444_TUNNEL8b(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch,
                      int pitchC, uint8_t* out, int outWidth, int lines2, int outPitch, const uint8_t* meta,
                      int metaLen);
template <ETunnelPack Pack>
int C_YUV422_TUNNEL8b(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch,
                      int pitchC, uint8_t* out, int outWidth, int lines2, int outPitch, const uint8_t* meta,
                      int metaLen);

// The writer of an output packing (R10L, BGRA, AB30, RGBA) for a picture's sampling and sample
// size, from the table; null for any other packing (and for RGB pictures not 4:4:4, or YCbCr 4:2:0).
DolbyTunnelGbrFunc SelectTunnelGbr(VideoPack pack, EColorSampling sampling, bool bytes);
DolbyTunnelYuvFunc SelectTunnelYuv(VideoPack pack, EColorSampling sampling, bool bytes);
