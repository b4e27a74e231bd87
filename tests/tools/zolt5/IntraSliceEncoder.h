// The test-side ZOLT5 intra encoder: turns a 12-bit picture into a valid I frame with the forward
// transform that inverts the decoder's scaled IDCT, a rounding quantiser and (by default) a few
// rounds of feeding the integer transform's error back into the levels, and gives the picture a
// decoder must make of it (the model of IntraFrame.h), sample for sample.
//
//   zolt5w::Picture pic = zolt5w::MakeTestPicture(1920, 144, zolt5w::kSampling422, 7);
//   zolt5w::IntraOptions o;              // a = 4, b = 4, quant index 0, progressive
//   zolt5w::EncodedIntraFrame f;
//   zolt5w::EncodeIntraFrame(pic, o, f); // f.frame.bytes: the slice frame; f.model: the picture
//   zolt5w::Packetise(f.frame, zolt5w::PacketOptions(), p);       // its codec packets
//
//   o = zolt5w::IntraOptions::NearLossless();  // every step 1
//   o.scanLength = 1;                          // DC only
//   zolt5w::EncodeIntraSlices(frame1080, {144, 144, ..., 128}, o, slices); // one per slice
#pragma once
#include <cstdint>
#include <vector>

#include "IntraFrame.h"
#include "Picture12.h"

namespace zolt5w {

enum ScanChoice {
    kScanAllProgressive, // every luma block 8 consecutive lines
    kScanAllField,       // every luma column of a macroblock a field pair
    kScanMixed,          // progressive or field per luma column, from the seed
};

struct IntraOptions {
    int scale = 4;      // a: AC steps DCT_QS[q] x a x window / 16 (0: all 1)
    int dcParam = 4;    // b: the intra DC step (clamped to 1..368)
    int quantIndex = 0; // of every macroblock; -1: a different index per macroblock from the seed
    int scanLength = 64;    // n, 1..64: levels at scan positions from n on are dropped; 1: DC only
    bool compactMap = false; // map positions no block uses as 0, those of magnitude 1 only as 1
    bool refine = true; // feed the error of the decoder's integer transform back into the levels
    ScanChoice scan = kScanAllProgressive;
    ByteArrayForm byteArrays = kFormShorter;
    bool longHeader = false;
    uint32_t seed = 0;

    // a = 0, b = 1: every DC and AC step 1.
    static IntraOptions NearLossless()
    {
        IntraOptions o;
        o.scale = 0;
        o.dcParam = 1;
        return o;
    }
};

// value / step to the nearest level (halves away from zero) whose dequantised product stays
// within 16 bits; 0 for a step of 0 (the decoder zeroes such a coefficient).
int16_t Quantise(double value, int step);

struct EncodedIntraFrame {
    SliceFrame frame;     // frame.bytes: the slice frame, size field first
    IntraContent content; // what it carries per macroblock and block
    Picture model;        // the decoder's picture after decoding it
};

// The levels of `source` under the options (kWriterBadArgument for options out of range,
// kWriterBadDimension for a picture no slice can have).
int BuildIntraContent(const Picture& source, const IntraOptions& options, IntraContent& out);

// Content, frame and model. kWriterTooLong when the frame passes 510000 bytes (coarser steps or
// more slices then).
int EncodeIntraFrame(const Picture& source, const IntraOptions& options, EncodedIntraFrame& out);

// One frame per slice of a picture cut into bands of `heights` lines (whole macroblocks, adding
// up to the picture's height), top to bottom; the frame's picture is StackRows of the models.
int EncodeIntraSlices(const Picture& source, const std::vector<int>& heights,
                      const IntraOptions& options, std::vector<EncodedIntraFrame>& out);

} // namespace zolt5w
