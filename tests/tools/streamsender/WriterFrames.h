// Codec packets of ZOLT3 I frames made by the test writer, for the sender: a few pictures cut
// into equal slice bands (heights in whole macroblocks, the last rows below the picture cut off
// by the decoder), encoded once and sent in turn.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "PacketWriter.h"
#include "Picture.h"

namespace streamsender {

// The codec packet bytes of one frame (slices of packets).
size_t VideoFrameBytes(const std::vector<std::vector<Bytes>>& frame);

class CWriterFrames {
public:
    // slices 1..8 of width x height (4:2:0, 4:2:2 or 4:4:4 as 0, 1, 2); quantiser 0..15 for a
    // test picture, -1 for flat pictures (every block its DC only: small, quick to decode); the
    // count of distinct pictures. False with a reason when the writer refuses the geometry.
    bool Init(int width, int height, int slices, int sampling, int quantiser, int pictures, size_t packetBytes,
              std::string* error);
    // The codec packets of every slice of frame n (pictures in turn).
    const std::vector<std::vector<Bytes>>& Frame(uint64_t n) const { return frames_[n % frames_.size()]; }
    size_t FrameBytes(uint64_t n) const { return VideoFrameBytes(Frame(n)); }
    // What the decoder shows of frame n: the slices' decoded pictures stacked and cut to the height.
    const zolt3w::Picture& Decoded(uint64_t n) const { return decoded_[n % decoded_.size()]; }

private:
    std::vector<std::vector<std::vector<Bytes>>> frames_;
    std::vector<zolt3w::Picture> decoded_;
};

}  // namespace streamsender
