// The test-side closed-loop ZOLT5 encoder of I, P and R frames over the slices of one picture. It
// keeps, per slice, the decoder's last picture and reference view as its own model makes them
// (prediction with the decoder's kernels and rounding, spare lines from the neighbouring slices,
// edge smoothing, residual, clipping), so every model picture is what a correct decoder shows.
//
//   zolt5w::InterEncoder enc;
//   enc.Init(1920, {544, 544}, zolt5w::kSampling422);  // two slices, top to bottom
//   zolt5w::EncodedFrame f;
//   enc.EncodeI(picture, zolt5w::IntraOptions(), f);   // picture: 1920 x 1088
//   zolt5w::InterOptions o;
//   o.vectorX = 3; o.vectorY = -4;          // half luma samples: 1.5 right, 2 up, from B
//   enc.EncodeP(nullptr, o, f);             // zero residual: pure motion compensation
//   o.prediction = zolt5w::kPredictBi;      // or kPredictReference, kPredictField
//   o.residual = true; o.maxLevel = 2;      // code the difference to a source, levels within +-2
//   enc.EncodeP(&next, o, f);
//   o.type = zolt5w::kFrameR; o.recycleEnd = 0; o.recycleCount = 12;
//   enc.EncodeP(&next, o, f);
//   // f.slices[i].frame.bytes: slice i's frame (decode every slice of a frame, with its
//   // neighbours set, before committing any); f.slices[i].model: what slice i then shows;
//   // f.model: all slices stacked; f.slices[i].dirty: the slice's dirty state after it.
//
// Rotation as the decoder's: after a P or R frame the reference view is the picture before the
// one just decoded; after an I frame both are the I picture.
#pragma once
#include <climits>
#include <cstdint>
#include <vector>

#include "InterFrame.h"
#include "InterPrediction.h"
#include "IntraSliceEncoder.h"

namespace zolt5w {

enum InterPredictionKind {
    kPredictLast,      // one vector, from the last picture B
    kPredictReference, // one vector, from the reference view R
    kPredictField,     // from B: vector 1 the even lines, vector 2 the odd ones
    kPredictBi,        // vector 1 from B, vector 2 from R, averaged
    kPredictMixed,     // one of the four per region, from the seed
};

constexpr int kSameVector = INT_MIN; // vector 2: vector 1 one line lower (field), equal (bi)
constexpr int kRegionsMixed = -1;    // region sizes from the seed, overlapping as they fall

struct InterOptions {
    int type = kFrameP; // kFrameP or kFrameR
    // Global motion in signed half luma samples; odd values interpolate.
    int vectorX = 0, vectorY = 0;
    int vector2X = kSameVector, vector2Y = kSameVector;
    InterPredictionKind prediction = kPredictLast;
    int jitter = 0;              // each region's vectors vary by up to +-jitter (from the seed)
    int regionSize = kRegion16;  // RegionSize or kRegionsMixed
    VectorBase vectorBase = kVectorAuto;
    bool emptyMotion = false;    // section 20 empty: zero motion from B everywhere
    // A plan per slice instead of the global motion (null: global motion).
    const std::vector<MotionPlan>* plans = nullptr;

    // Residual: the difference to the source, transformed and quantised with the inter steps.
    bool residual = false;
    int scale = 4;               // a
    int dcParam = 4;             // b (intra blocks)
    int quantIndex = 0;          // of every coded macroblock; -1: from the seed
    int maxLevel = 0;            // levels limited to +-maxLevel (0: no limit)
    int scanLength = 64;         // levels at scan positions from this on are dropped
    ScanChoice scan = kScanAllProgressive; // luma DCT of coded macroblocks
    int intraPercent = 0;        // share of coded blocks coded intra from the source
    // Without residual: end the frame after its quantisation section (scan length 0) instead of
    // a base part whose macroblocks are all empty; the pictures are the same.
    bool noCoefficients = false;

    // R frames: the recycle window, and intra coding of the macroblocks it marks 3.
    int recycleEnd = 0, recycleCount = 0;
    bool recycleThirdWord = false;
    bool intraRefresh = false;

    ByteArrayForm byteArrays = kFormShorter;
    bool longHeader = false;
    uint32_t seed = 0;
};

struct EncodedSlice {
    SliceFrame frame;
    InterContent content; // P and R frames
    Picture model;        // what the slice shows after the frame
    int dirty = kDirty;   // the slice's dirty state after the frame
};

struct EncodedFrame {
    int type = kFrameI;
    std::vector<EncodedSlice> slices; // top to bottom
    Picture model;                    // the slices stacked
};

class InterEncoder {
public:
    // Slices of `width` and these heights, top to bottom. kWriterBadDimension for a slice no
    // decoder takes or one under 32 lines.
    int Init(int width, const std::vector<int>& heights, int sampling,
             const PredictionChoices& choices = PredictionChoices());
    int EncodeI(const Picture& source, const IntraOptions& options, EncodedFrame& out);
    // A P or R frame; source (the whole picture) for the residual and intra blocks, else null.
    // kWriterBadOrder before the first I frame; kWriterBadArgument for options out of range, a
    // refused recycle window or a vector whose fetch leaves a picture and its spare lines.
    int EncodeP(const Picture* source, const InterOptions& options, EncodedFrame& out);

    int Slices() const { return int(slices_.size()); }
    Geometry SliceGeometry(int i) const { return slices_[size_t(i)].g; }
    int SliceTop(int i) const { return slices_[size_t(i)].top; }
    const Picture& Last(int i) const { return slices_[size_t(i)].last; }
    const Picture& Reference(int i) const { return slices_[size_t(i)].reference; }

private:
    struct Slice {
        Geometry g;
        int top = 0;
        RecycleState recycle;
        Picture last, reference;
    };
    // The macroblocks and levels of slice i: residual and intra blocks from the source; `after` is
    // the slice's map as the frame leaves it.
    int SliceContent(size_t i, const Picture* source, const InterOptions& o, const Picture& prediction,
                     const RecycleState& after, InterContent& f) const;

    Geometry frame_;
    PredictionChoices choices_;
    std::vector<Slice> slices_;
    bool started_ = false;
};

// A motion plan of the options' global motion for a slice (its regions, jitter and prediction
// kinds drawn from seed).
MotionPlan GlobalMotionPlan(const Geometry& g, const InterOptions& o, uint32_t seed);

// The picture `big` seen through a vector (x2, y2) in half samples: sample (x, y) of the result
// is big's (x + x2 / 2, y + y2 / 2), clamped into big; half positions average the neighbours.
// Chroma moves by the halved vector. For sources whose motion a P frame then follows.
Picture PanPicture(const Picture& big, int x2, int y2, int width, int height);

} // namespace zolt5w
