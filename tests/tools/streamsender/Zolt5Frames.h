// Codec packets of ZOLT5 frames made by the test writer, for the sender: a few 12-bit pictures
// (content of 10 or 12 bits) cut into equal slice bands of whole macroblocks, encoded once and sent
// in turn; or, with a group of pictures, one I frame then P frames of a moving picture from the
// writer's closed-loop encoder, the group sent again and again (each I frame starts the decoder's
// pictures afresh, so every round shows the same pictures). A slice frame too large for the 255
// packets of the short header is coded with the long header and travels in grouped packet numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CodecPackets.h"
#include "Picture12.h"
#include "WriterFrames.h"

namespace streamsender {

struct Zolt5FrameOptions {
    int width = 1920, height = 1080;
    int slices = 1;       // 1..8
    int sampling = 1;     // 4:2:0, 4:2:2 or 4:4:4 as 0, 1, 2
    int bits = 12;        // 8, 10 or 12: the depth of the pictures' content
    int scale = 4;        // the intra step scale a (0: every step 1)
    int pictures = 2;     // distinct pictures sent in turn (I frames only)
    int gop = 1;          // more than 1: one I frame then gop - 1 P frames, in place of `pictures`
    size_t packetBytes = 1400;  // codec packet bytes at most, header included
};

class CZolt5Frames {
public:
    // False with a reason when the writer refuses the geometry or a frame does not fit.
    bool Init(const Zolt5FrameOptions& options, std::string* error);
    const std::vector<std::vector<Bytes>>& Frame(uint64_t n) const { return frames_[n % frames_.size()]; }
    size_t FrameBytes(uint64_t n) const { return VideoFrameBytes(Frame(n)); }
    // What the decoder shows of frame n: the slices' model pictures stacked and cut to the height.
    const zolt5w::Picture& Decoded(uint64_t n) const { return decoded_[n % decoded_.size()]; }
    // Whether some slice of some frame travels in grouped packet numbers.
    bool Grouped() const { return grouped_; }
    // The lines of each slice band the decoder shows (the last cut to the height).
    const std::vector<int>& BandLines() const { return bands_; }
    // Frames before the sequence repeats.
    size_t Count() const { return frames_.size(); }
    // Whether frame n is a P frame.
    bool Predicted(uint64_t n) const { return predicted_[n % predicted_.size()]; }

private:
    bool IntraPictures(const Zolt5FrameOptions& o, int band, std::string* error);
    // One I frame then P frames; kWriterTooManyPackets when a slice needs the long header.
    int Group(const Zolt5FrameOptions& o, int band, bool longHeader);
    // Keeps one frame's slice packets with the stacked model cut to `height`.
    void AddFrame(std::vector<zolt5w::Packetisation>& packets, const std::vector<const zolt5w::Picture*>& models,
                  int height, bool predicted);
    void Clear();

    std::vector<std::vector<std::vector<Bytes>>> frames_;
    std::vector<zolt5w::Picture> decoded_;
    std::vector<int> bands_;
    std::vector<bool> predicted_;
    bool grouped_ = false;
};

}  // namespace streamsender
