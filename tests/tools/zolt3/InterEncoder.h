// The test-side closed-loop encoder of I, P, R and skip frames over the slices of one picture,
// with the decoder's pictures predicted sample for sample by the writer's own model.
//
//   zolt3w::InterEncoder enc;
//   enc.Init(720, {288, 288}, zolt3w::kSampling420);     // two slices, top to bottom
//   zolt3w::EncodedFrame f;
//   enc.EncodeI(picture, zolt3w::IFrameOptions(), f);    // picture: 720 x 576
//   zolt3w::InterOptions o;
//   o.vectorX = 3; o.vectorY = -4;                        // half luma samples: 1.5 right, 2 up
//   enc.EncodeInter(nullptr, o, f);                       // skip blocks: the shifted reference
//   o.residual = zolt3w::kResidualCoded;                  // or code the difference to a source
//   enc.EncodeInter(&next, o, f);
//   o.type = zolt3w::kFrameR; o.refreshPosition = 0; o.refreshCount = 12;
//   enc.EncodeInter(&next, o, f);
//   enc.EncodeSkip(f);
//   // f.slices[i].frame.bytes: slice i's slice frame (Decompress it in slice i's decompressor,
//   // SetSlice with the slices above and below, every slice before any PostProcess);
//   // f.slices[i].decoded: the picture the decompressor then shows (GetSlice(false) after
//   // Decompress; for a skip frame the previous picture, GetSlice(true));
//   // f.slices[i].pictureState: 2 when IsDirty(false) is false; f.decoded: all slices stacked.
//
// The model is the decoder's: prediction with its kernels, rounding and approximation filters,
// the margins above and below each slice (from the neighbour's reference pictures where it has
// at least 64 lines, mirrored otherwise), the block reconstruction with and without ringing
// suppression and the I, P and R block filters, in the decoder's order, on pictures laid out
// as the decoder lays them out (each plane 0x1F000 bytes into a 0x27E000-byte share, all of it
// 128 at the start), rotated only after a rebuilt frame. Reads beyond the prepared margins give
// whatever the buffer holds there: 128 unless an earlier margin, mirror or filter wrote it.
//
// Choices where the format leaves the value open, as this writer makes them:
// - a coded block of a P or R frame with no coded neighbour of its kind to the left or above
//   has its DC coded from zero, so the undefined prediction never matters (PredictDcP gives 0);
// - slices under 32 lines (where the mirrored margins would read beyond the slice) take no P or
//   R frames: Init refuses them;
// - a vector whose fetch, interpolation taps included, would leave a plane's share is refused
//   (kWriterBadArgument); a decoder fails such a frame;
// - the approximation filters of 4:2:0 and 4:2:2 act, as their rules read, on the left edges of
//   block row 0 and the top edges of block column 0 (where one summary of the format says
//   they never do): jittered units therefore start only from block row and column 1 on, so that
//   every edge the two readings disagree on carries equal vectors and no filter acts there;
// - the 4:4:4 filter of a block in column 0 is decided on the record before it in memory, the
//   last of the row above, as the rules say.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "BlockQuantiser.h"
#include "FrameWriter.h"
#include "IntraEncoder.h"
#include "PFrameWriter.h"
#include "Picture.h"
#include "SliceModel.h"

namespace zolt3w {

enum InterPrediction {
    kPredictPrevious, // one vector, from the previous picture
    kPredictOlder,    // one vector, from the picture before it (after an I frame the I frame)
    kPredictField,    // field prediction from the previous picture: vector 1 fills the even
                      // lines of each block, vector 2 the odd ones, each reading every other line
    kPredictBi,       // vector 1 from the previous picture, vector 2 from the older, averaged
};

enum ResidualMode {
    kResidualNone,  // no macroblock carries data: every block keeps its prediction (skip blocks)
    kResidualCoded, // the difference to the source, transformed and quantised (inter blocks)
};

constexpr int kSameVector = INT_MIN; // vector 2: one line below vector 1 (field), equal (bi)
constexpr int kUnitsMixed = -1;      // unit sizes drawn from the seed, overlapping as they fall

struct InterOptions {
    int type = kFrameP; // kFrameP or kFrameR
    // Global motion in half luma samples: the block at (x, y) is predicted from (x + vx / 2,
    // y + vy / 2) of the reference; odd values interpolate half-way.
    int vectorX = 0, vectorY = 0;
    int vector2X = kSameVector, vector2Y = kSameVector;
    InterPrediction prediction = kPredictPrevious;
    // Each unit's vectors vary by up to +-jitter half-samples (from the seed), so that the
    // approximation filters act on the edges between units that differ.
    int jitter = 0;
    int unitSize = 1; // 0 8x8, 1 16x16, 2 32x32, 3 64x64, or kUnitsMixed
    VectorBase vectorBase = kVectorAuto;

    ResidualMode residual = kResidualNone;
    // With kResidualNone: the frame ends after its quantisation section (entry count 0) instead
    // of carrying a base part whose macroblocks are all empty. The pictures are the same.
    bool noCoefficients = false;
    int quantiser = 0;      // inter quantiser index (0: no ringing suppression, no edge filters)
    int maxMagnitude = 0;   // coefficient magnitudes limited to this (0: no limit)
    int maxEntries = 64;    // coefficients at scan positions from this on are dropped
    DctChoice dct = kDctFrame; // luma DCT of coded macroblocks (adaptive judges the source)
    uint8_t dcInter = 1, dcLuma = 1, dcChroma = 1; // DC steps / 8
    bool fitToFormat = true; // coarser quantisers (then DC steps) until every section fits

    // R frames: the refresh section, and intra coding (from the source) of the macroblocks it
    // refreshes in this frame (refresh class 3).
    int refreshPosition = 0, refreshCount = 0;
    bool intraRefresh = false;

    ByteArrayForm byteArrays = kFormShorter;
    uint32_t seed = 0;
};

struct EncodedSlice {
    SliceFrame frame;
    Picture decoded;  // what the slice shows after the frame
    int pictureState; // the decompressor's picture state after the frame (kPictureValid: clean)
};

struct EncodedFrame {
    int type = kFrameI;
    std::vector<EncodedSlice> slices; // top to bottom
    Picture decoded;                  // the slices' pictures stacked
};

class InterEncoder {
public:
    // Slices of `width` and the given heights, top to bottom, each a decoder just initialised:
    // pictures 128, no valid picture. kWriterBadDimension for a slice no decoder takes (table
    // entries, whole macroblocks, at most 4096 x 576 and 0x240000 samples) or under 32 lines.
    int Init(int width, const std::vector<int>& sliceHeights, int sampling);

    // An I frame of the whole picture (width x the sum of the heights), each slice from its
    // lines. The options are IntraEncoder's; with fitToFormat each slice coarsens on its own.
    int EncodeI(const Picture& source, const IFrameOptions& options, EncodedFrame& out);
    // A P or R frame. source (the whole picture) is needed for kResidualCoded and intraRefresh.
    // kWriterBadArgument for options out of range, a refresh section a decoder refuses, or
    // vectors whose fetches would leave a reference plane's share.
    int EncodeInter(const Picture* source, const InterOptions& options, EncodedFrame& out);
    // Skip frames: header only; every slice shows its previous picture.
    int EncodeSkip(EncodedFrame& out);

    int Slices() const { return int(slices_.size()); }
    const SliceModel& Slice(int i) const { return *slices_[size_t(i)]; }
    const Geometry& SliceGeometry(int i) const { return slices_[size_t(i)]->geometry(); }
    int SliceTop(int i) const { return tops_[size_t(i)]; }
    Geometry FrameGeometry() const { return frame_; }

private:
    struct Planned; // a slice's refresh state and motion records for the frame
    void CodeMacroblocks(int slice, const Picture& source, const InterOptions& o, const Planned& plan,
                         const PictureBuffer& prediction, InterFrameContent& content) const;
    // The slices' states after the frame, their pictures rebuilt and turned; `out` filled.
    void Commit(int type, std::vector<SliceState>& states, std::vector<EncodedSlice>& slices, EncodedFrame& out);
    // The picture stacked from out.slices and the picture states.
    void Finish(int type, EncodedFrame& out);

    Geometry frame_;
    std::vector<std::unique_ptr<SliceModel>> slices_;
    std::vector<int> tops_;
};

// A picture of width x height cut from `big` at (x2 / 2, y2 / 2): half-sample positions (odd
// x2, y2) average the two or four samples around them. Chroma is cut at the matching position.
Picture PanPicture(const Picture& big, int x2, int y2, int width, int height);

} // namespace zolt3w
