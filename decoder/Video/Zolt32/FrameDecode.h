// Decoding of one slice frame into the slice's current picture, and the picture rotation after it.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Slice.h"

namespace zolt3 {

struct ArithmCode;

// Reads the header into the slice's frame type and re-initialises the slice when the frame's
// size differs from it: 7, or 0 (logged).
int CodecHeaderExtract(CSlice* slice, const uint8_t* frame, EColorSampling sampling, EColorEncoding encoding);
// The work of one component (0 luma, 1 Cb, 2 Cr) on every block-row pair of the slice, with its AC
// decoder, predicted first in P and R frames (predict set): 0, or a negative code when its AC data
// is malformed or a vector reaches outside the reference picture. A task of its own in SMP mode.
int DecodeComponent(CSlice* slice, ArithmCode* ac, long component, long predict);
// The result of Decompress: 0 on failure, 7 for a skip frame, else the bytes the sections covered.
int CodecDecompressMainLoopCached(CSlice* slice, const uint8_t* frame);
// Rotates the pictures after a decoded frame; nothing after a skip frame or a frame not decoded.
int CodecPostProcess(CSlice* slice);

}  // namespace zolt3
