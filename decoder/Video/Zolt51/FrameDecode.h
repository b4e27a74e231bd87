// Decoding of one ZOLT5 slice frame into the slice's decode target, and the commit of the decoded
// picture into the frame history once every slice of the frame is done.
#pragma once
#include <cstdint>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {

struct ArithmCode;

// Reads the header into the slice (its frame type), re-initialising the slice without its
// pictures when the size, sampling or encoding differ; the header length, or 0 (logged).
int CodecHeaderExtract(CSlice* slice, const uint8_t* frame, EColorSampling sampling, EColorEncoding encoding);
// The frame's size + 4 on success, the header length for a skip frame, 0 on failure (a frame
// whose sections do not fill it exactly included).
int CodecDecompressMainLoopCached(CSlice* slice, const uint8_t* frame);
// Prediction (for P and R frames), AC decoding and reconstruction of one component over the
// whole slice, band by band: 0, or -1 for damaged AC data.
int DecodeComponent(CSlice* slice, ArithmCode* ac, long component, long predict);
// Rotates the frame history after a frame that decoded a picture; 0.
int CodecPostProcess(CSlice* slice);

}  // namespace zolt5
