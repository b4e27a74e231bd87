// The motion-vector block of P and R frames: five context-coded streams (signs, resets,
// horizontal and vertical changes, structure) from which a decoder rebuilds one motion record
// per 8x8 luma block.
//
// A decoder visits the blocks column by column, top to bottom within a column, skipping blocks
// an earlier unit covered. At each visited block it decodes a unit: one or two vectors,
// predicted from the records above and to the left as they stand at that moment, and the
// unit's size; it then exports the unit's record over the 8x8, 16x16, 32x32 or 64x64 square
// starting there. Units may overlap earlier ones (a unit below an 8x8 unit can start at an odd
// row and cover blocks to its right that a later unit then overwrites), and they are clipped to
// the slice. The writer therefore takes a plan, what a unit starting at each block carries, and
// visits the blocks as the decoder will, coding the plan's entry at every visited block and
// keeping the records exactly as the decoder will hold them.
#pragma once
#include <cstdint>
#include <vector>

#include "FrameWriter.h"
#include "Geometry.h"
#include "MotionRecord.h"
#include "RefreshMap.h"

namespace zolt3w {

class ArithEncoder;

// What a unit starting at one block carries.
struct UnitChoice {
    uint8_t size = 0; // 0 8x8, 1 16x16, 2 32x32, 3 64x64
    uint16_t v1x = kVectorBias, v1y = kVectorBias;
    uint16_t v2x = kVectorBias, v2y = kVectorBias; // used only with dual
    uint8_t dual = 0, useOlder = 0;
};

enum VectorBase {
    kVectorAuto,           // from the prediction or from zero, whichever codes shorter
    kVectorFromPrediction, // reset decision 0
    kVectorFromZero,       // reset decision 1: the change counts from 4096
};

struct MotionContent {
    bool empty = false;           // structure stream empty: every record the default one
    std::vector<UnitChoice> plan; // one per 8x8 luma block, row-major
    VectorBase base = kVectorAuto;

    // Every block an 8x8 unit without motion.
    void Init(const Geometry& g);
    UnitChoice& At(const Geometry& g, int bx, int by) { return plan[size_t(by * g.BlocksPerRow(0) + bx)]; }
};

// The five streams of the block, in the order of their sections (16..20).
struct MotionStreams {
    enum { kSign, kReset, kHorizontal, kVertical, kStructure };
    ArithEncoder* s[5];
};

// One component's change d in the class-k contexts: the no-change decision at 16k, else a unary
// length m at 16k + 1..m, the low m bits of |d| + 1 at 512.. and the sign at k in `sign`; and
// the decisions that takes. Both generations code vector changes alike.
void EncodeVectorComponent(ArithEncoder& e, ArithEncoder& sign, int k, long d);
int VectorChangeCost(long d);

// Codes one vector against its prediction as a decoder reads it: a reset decision, then per
// component no change or a unary length with its bits, and a sign shared by both components'
// class. Both components must lie in 0..8191.
void EncodeVector(MotionStreams& m, int x, int y, int predX, int predY, VectorBase base);
// Raw coding for malformed streams: the decoder adds dx and dy to the base (4096 for fromZero,
// else the prediction), whatever that gives; a change of magnitude m takes a unary run of
// floor(log2(m + 1)) + 1 decisions.
void EncodeVectorChange(MotionStreams& m, int predX, int predY, bool fromZero, long dx, long dy);

// Visits the blocks as a decoder does and codes the plan into the five sections of `builder`
// (which must expect section 16 next); `records` becomes what the decoder holds afterwards.
// refresh gives each unit's refresh class (the map of the frame, cleared for P frames).
// kWriterBadArgument for a plan of the wrong size or with a component outside 0..8191, a size
// above 3 or flags above 1.
int WriteMotion(const MotionContent& m, const Geometry& g, const RefreshState& refresh,
                std::vector<MotionRecord>& records, SliceFrameBuilder& builder);

// The records the plan gives, without writing anything.
int PlanRecords(const MotionContent& m, const Geometry& g, const RefreshState& refresh,
                std::vector<MotionRecord>& records);

} // namespace zolt3w
