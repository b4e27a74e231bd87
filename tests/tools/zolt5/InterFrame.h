// ZOLT5 P and R frames: the recycle section (R), the motion block, the quantisation section and,
// unless its scan length is 0, the base part (Present, Intra, Quant, DC, Scan) and the three AC
// sections, written from what every macroblock and block carries; and the model of the decoder's
// picture: the prediction (InterPrediction.h) with every coded block's inverse transform added
// (inter) or written (intra), clipped.
//
//   P: 16-20 motion, 1 quantisation, 2 Present, 3 Intra, 4 Quant, 5 DC, 58 Scan, 7 8 9 AC
//   R: 62 recycle, then as P
//
// A macroblock either carries nothing (Present 0: its blocks keep the prediction) or names its
// coded blocks (8 Present bits, 12 in 4:4:4), their intra bits, its quant index and, with coded
// luma, the scan bits of its two luma columns. A coded block's DC is predicted from the nearest
// coded blocks of its own kind (intra or inter) to the left and above; with none the prediction
// is 0. AC levels use a = q, the quant index.
#pragma once
#include <cstdint>
#include <vector>

#include "IntraFrame.h"
#include "MotionBlock.h"
#include "PFrameWriter.h"

namespace zolt5w {

using zolt3w::kPresentCb;
using zolt3w::kPresentCbLower;
using zolt3w::kPresentCbLowerRight;
using zolt3w::kPresentCbUpperRight;
using zolt3w::kPresentCr;
using zolt3w::kPresentCrLower;
using zolt3w::kPresentCrLowerRight;
using zolt3w::kPresentCrUpperRight;
using zolt3w::kPresentLuma;
using zolt3w::kPresentLuma0;
using zolt3w::kPresentLuma1;
using zolt3w::kPresentLuma2;
using zolt3w::kPresentLuma3;

struct InterMacroblock {
    uint16_t present = 0; // PresentBit flags; 0: nothing else is coded
    uint16_t intra = 0;   // the same bits: the coded block is intra
    uint8_t quant = 0;    // 0..15
    uint8_t scan = kScanProgressive;
};

struct InterContent {
    Geometry geometry;
    int type = kFrameP;
    int recycleEnd = 0, recycleCount = 0; // R frames
    bool recycleThirdWord = false;
    // Non-empty: the recycle section's body as given, for frames a decoder must refuse (f above
    // e, e past the macroblocks, a third word not 0); the writer's map and state stay as they were.
    std::vector<uint8_t> recycleBytes;
    MotionPlan motion;
    QuantParams quant;                // scan length 0: the frame ends after the section
    std::vector<InterMacroblock> mbs; // raster order
    std::vector<int16_t> blocks[3];   // per component, 64 levels per block in the decoder's layout
                                      // ([0] the DC level); read for coded blocks
    ByteArrayForm byteArrays = kFormShorter;
    bool longHeader = false;

    // Zero motion from the last picture, no macroblock data, steps 1, scan length 64.
    void Init(const Geometry& g, int frameType);
    int16_t* Block(int c, int bx, int by)
    {
        return blocks[c].data() + 64 * size_t(by * geometry.BlocksPerRow(c) + bx);
    }
    const int16_t* Block(int c, int bx, int by) const
    {
        return blocks[c].data() + 64 * size_t(by * geometry.BlocksPerRow(c) + bx);
    }
    const InterMacroblock& Mb(int c, int bx, int by) const
    {
        return mbs[size_t(geometry.MbRow(c, by) * geometry.MbPerRow() + geometry.MbColumn(c, bx))];
    }
    // The Present bit of block (bx, by) of component c.
    uint16_t PresentBit(int c, int bx, int by) const;
};

// Slices a P or R frame can be made for: those of I frames, at least 32 lines (mirrored spare
// lines then stay inside the picture).
bool IsInterGeometry(const Geometry& g);

// Writes the frame for a slice whose map and refresh state are `recycle`, which becomes what the
// decoder holds afterwards, and gives the motion records. Vectors are written as the plan has
// them, however far they reach (PredictSlice says whether a picture follows from them). On failure nothing changes:
// kWriterBadDimension for a geometry, kWriterBadArgument for content the format cannot carry or
// a recycle window that is refused (RecycleState::ApplyR), kWriterTooLong past a limit.
int WriteInterFrame(const InterContent& content, RecycleState& recycle, std::vector<MvRecord>& records,
                    SliceFrame& out);

// The decoder's picture: `prediction` (PredictSlice of the records) with the coded blocks
// reconstructed into it.
int ReconstructInter(const InterContent& content, const Picture& prediction, Picture& out);

} // namespace zolt5w
