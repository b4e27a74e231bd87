// The test-side I-frame encoder: turns a picture into a valid I frame with a plain forward DCT
// and quantiser, and predicts the picture a decoder shows after decoding it.
//
//   zolt3w::Picture pic = zolt3w::MakeTestPicture(720, 576, zolt3w::kSampling420, 7);
//   zolt3w::EncodedIFrame f;
//   zolt3w::MakeIFrame(pic, zolt3w::IFrameOptions(), f); // quantiser 0, frame DCT
//   // f.frame.bytes: the slice frame; f.decoded: the decoder's picture, sample for sample
//
// The prediction models the decoder's reconstruction (dequantisation, integer inverse DCT,
// clipping) and its in-loop block filters in the decoder's order. With quantiser index 0 in
// every macroblock the filters do nothing, so `decoded` equals `unfiltered`.
//
// A sequence of frames goes through one IntraEncoder, which mirrors one slice decoder from its
// initialisation: its block records (I frames are not self-contained, see IFrameWriter.h) and
// its three rotating picture buffers (the filters can read margin lines and not yet written
// samples of the buffer, which hold the picture it was last used for, or 128 after the
// initialisation).
#pragma once
#include <cstdint>
#include <vector>

#include "BlockQuantiser.h"
#include "IFrameWriter.h"
#include "Picture.h"
#include "Reconstruction.h"

namespace zolt3w {

enum DcReuse {
    kDcNeverReuse,     // every DC coded
    kDcReuseWhenEqual, // b1 set where blocks 1-3 would code the DCs their records already hold
    kDcAlwaysReuse,    // b1 set everywhere: blocks 1-3 keep the DCs of the earlier frame
};

struct IFrameOptions {
    int quantiser = 0;                 // index 0..15 of every macroblock
    std::vector<uint8_t> mbQuantisers; // when not empty: one index per macroblock, raster order
    uint8_t dcLuma = 1, dcChroma = 1, dcInter = 1; // quantiser bytes: DC step / 8 per matrix set
    DctChoice dct = kDctFrame;
    DcReuse dcReuse = kDcNeverReuse;
    int maxEntries = 64;  // coefficients at scan positions from this on are dropped
    bool entryMap = true; // code entries no block uses as 0, and those of magnitude 1 only as 1
    ByteArrayForm byteArrays = kFormShorter;
    bool fitToFormat = false; // raise every quantiser index, then the DC steps, until it fits
    uint32_t seed = 0;        // for kDctMixed
};

struct EncodedIFrame {
    SliceFrame frame;      // frame.bytes is the slice frame
    IFrameContent content; // what it carries, per macroblock and block
    Picture decoded;       // the decoder's picture after the frame, block filters included
    Picture unfiltered;    // the same reconstruction without the block filters
};

class IntraEncoder {
public:
    // A decoder just initialised for this size: block records clear, pictures 128.
    // kWriterBadDimension for sizes no slice can have (table entries, whole macroblocks, at
    // most 4096 x 576 and 0x240000 samples).
    int Init(int width, int height, int sampling);
    const Geometry& geometry() const { return blocks_.geometry; }

    // Encodes a picture of this geometry (kWriterBadArgument for another). With fitToFormat
    // the quantisers and DC steps used are those of out.content.
    int Encode(const Picture& source, const IFrameOptions& options, EncodedIFrame& out);
    // A hand-made content of this geometry (any DCs, coefficients, scan bits and entry map).
    int EncodeContent(const IFrameContent& content, EncodedIFrame& out);
    // Every block DC only (entry count 1): luma 8y, chroma 8c - 1024 with DC steps of 8.
    int EncodeFlat(uint8_t y, uint8_t cb, uint8_t cr, int quantiser, EncodedIFrame& out);
    // Entry count 0: the frame ends after its quantisation section; the decoder resets every
    // record and shows luma 0, chroma 128.
    int EncodeNoCoefficients(EncodedIFrame& out);

    const SliceBlocks& blocks() const { return blocks_; }
    // The buffer the next frame decodes into, as it stands (margins included).
    const PictureBuffer& NextBuffer() const { return buffers_[current_]; }

private:
    SliceBlocks blocks_;
    QuantTables tables_;
    PictureBuffer buffers_[3];
    int current_ = 1; // the decoder's current picture; previous is 0, spare 2 after initialisation
};

// The first frame of a freshly initialised decoder.
int MakeIFrame(const Picture& source, const IFrameOptions& options, EncodedIFrame& out);
int MakeIFrame(const uint8_t* const planes[3], const int strides[3], int width, int height,
               int sampling, int quantiser, EncodedIFrame& out);
int MakeFlatIFrame(int width, int height, int sampling, uint8_t y, uint8_t cb, uint8_t cr,
                   EncodedIFrame& out);

// The content of an I frame coding `source` for a decoder whose block records are `blocks` (DC
// reuse compares with them) and whose matrices are `tables`. kWriterBadArgument for options out
// of range or a picture of another geometry.
int BuildIFrameContent(const Picture& source, const IFrameOptions& options, const SliceBlocks& blocks,
                       const QuantTables& tables, IFrameContent& out);
// fitToFormat's next step: every quantiser one index coarser, then the DC steps doubled; false
// when nothing is left to coarsen.
bool CoarsenIFrameOptions(IFrameOptions& options);

} // namespace zolt3w
