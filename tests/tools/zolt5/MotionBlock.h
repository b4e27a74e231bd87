// The motion block of P and R frames (sections 16-20: signs, not-predicted flags, horizontal and
// vertical residuals, structure) and the motion records a decoder rebuilds from it, one per 8x8
// luma block, row-major.
//
// Walk order (the format names the rows and columns but not which one runs inside): block rows
// top to bottom, and within a row the blocks left to right, skipping blocks an earlier region
// covered. At each visited block (u, n) a region is decoded: the two-vector and reference flags,
// one or two vectors predicted from the left record A and the one above B as they stand then
// (row 0: both the left one; column 0: both the one above; (0, 0): the default record), and its
// size. 16x16, 32x32 and 64x64 regions copy the record over 2x2 blocks at a time; copies and
// cover flags are clipped to the slice, so a region starting in the last block row or column
// never reaches into the next row. The writer takes a plan (what a region starting at each block
// carries), visits the blocks as a decoder does and codes the plan's entry at every visited one.
#pragma once
#include <cstdint>
#include <vector>

#include "RecycleMap.h"
#include "SliceFrame.h"
#include "Zolt3Shared.h"

namespace zolt5w {

constexpr int kMvBias = 16384; // a stored component 16384 + v, v in half samples
constexpr int kMvMax = 32767;

struct MvRecord {
    uint16_t x1 = kMvBias, y1 = kMvBias, x2 = kMvBias, y2 = kMvBias;
    uint8_t two = 0;   // two vectors
    uint8_t ref = 0;   // one vector: from the reference view; two: bi-prediction (else field)
    uint8_t mode = 0;  // macroblock map entry
    uint8_t level = 0; // on a region's first record: 1 16x16, 2 32x32, 3 64x64; else 0

    bool operator==(const MvRecord& o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && two == o.two && ref == o.ref &&
               mode == o.mode && level == o.level;
    }
    bool Bi() const { return two && ref; }
    bool Field() const { return two && !ref; }
};

enum RegionSize : uint8_t { kRegion8 = 0, kRegion16 = 1, kRegion32 = 2, kRegion64 = 3 };

enum VectorBase {
    kVectorAuto,           // from the prediction or from no motion, whichever codes shorter
    kVectorFromPrediction, // not-predicted decision 0
    kVectorFromZero,       // not-predicted decision 1: the residual counts from 16384
};

// What a region starting at one block carries; x2, y2 are read only with `two`.
struct RegionChoice {
    uint8_t size = kRegion16;
    uint16_t x1 = kMvBias, y1 = kMvBias, x2 = kMvBias, y2 = kMvBias;
    uint8_t two = 0, ref = 0;
};

struct MotionPlan {
    bool empty = false;               // section 20 empty: every record zero motion, mode 0
    std::vector<RegionChoice> regions; // one per 8x8 luma block, row-major
    VectorBase base = kVectorAuto;

    void Init(const Geometry& g, const RegionChoice& fill = RegionChoice());
    RegionChoice& At(const Geometry& g, int bx, int by)
    {
        return regions[size_t(by * g.BlocksPerRow(0) + bx)];
    }
};

// Half the sum of the two displacements, rounded away from zero, biased.
int PredictVector(int a, int b);

// The records a decoder holds after the plan (modes from the map). kWriterBadArgument for a plan
// of the wrong size, a component outside 0..32767, a size above 3 or flags above 1.
int MotionRecords(const MotionPlan& plan, const Geometry& g, const RecycleState& recycle,
                  std::vector<MvRecord>& records);

// Codes the plan into sections 16-20 of `builder` (which must expect 16 next) and gives the
// records.
int WriteMotionBlock(const MotionPlan& plan, const Geometry& g, const RecycleState& recycle,
                     std::vector<MvRecord>& records, SliceFrameBuilder& builder);

} // namespace zolt5w
