// The test writer's closed-loop P frames for the ZOLT5 benchmarks: a 4:2:2 12-bit picture panning
// by (3, -2) half samples (jittered, mixed region sizes, last/reference/field/bi regions) coded as
// an I frame then a P frame with residual, both at step scale a, in equal slices.
#pragma once
#include <cstdint>
#include <vector>

#include "Zolt5Writer.h"

namespace zolt5bench {

struct PanFrames {
    std::vector<std::vector<uint8_t>> first;   // the I frame of every slice
    std::vector<std::vector<uint8_t>> frames;  // the P frame of every slice
    zolt5w::Picture source, model;             // the P frame's source and what it decodes to
};

// Empty frames when the writer refuses.
inline PanFrames WriterPanFrames(int width, int sliceLines, int slices, int scale)
{
    PanFrames s;
    zolt5w::InterEncoder enc;
    const int H = sliceLines * slices;
    if (enc.Init(width, std::vector<int>(size_t(slices), sliceLines), zolt5w::kSampling422) != zolt5w::kWriterOk)
        return s;
    const zolt5w::Picture big = zolt5w::MakeTestPicture(width + 32, H + 32, zolt5w::kSampling422, 21);
    zolt5w::IntraOptions io;
    io.scale = scale;
    zolt5w::EncodedFrame f;
    if (enc.EncodeI(zolt5w::PanPicture(big, 16, 16, width, H), io, f) != zolt5w::kWriterOk)
        return s;
    std::vector<std::vector<uint8_t>> first;
    for (const zolt5w::EncodedSlice& slice : f.slices)
        first.push_back(slice.frame.bytes);
    zolt5w::InterOptions o;
    o.residual = true;
    o.scale = scale;
    o.vectorX = 3, o.vectorY = -2, o.jitter = 2;
    o.prediction = zolt5w::kPredictMixed;
    o.regionSize = zolt5w::kRegionsMixed;
    o.seed = 8;
    zolt5w::Picture next = zolt5w::PanPicture(big, 19, 14, width, H);
    if (enc.EncodeP(&next, o, f) != zolt5w::kWriterOk)
        return s;
    s.first = std::move(first);
    for (const zolt5w::EncodedSlice& slice : f.slices)
        s.frames.push_back(slice.frame.bytes);
    s.source = std::move(next);
    s.model = std::move(f.model);
    return s;
}

}  // namespace zolt5bench
