// The prediction of a P or R frame as a decoder makes it, block by block in raster order, from the
// motion records, the last picture B and the reference view R (both with their spare lines):
//
// - one vector: an 8x8 luma fetch from R (reference flag) or B;
// - bi-prediction (two vectors, reference flag): vector 1 into B, vector 2 into R, averaged;
// - field prediction (two vectors, no reference flag): from B, vector 1 fills the even lines of the
//   block and vector 2 the odd ones, each 8x4 fetch stepping two lines in source and block, both
//   offsets taken from the block's own position;
// - 4:2:0 and 4:2:2 chroma: 4x4 blocks (two one above the other in 4:2:2) with the luma vector
//   halved, floor(v / 2), in both directions; field prediction one fetch from B with
//   floor((v1 + v2) / 4); 4:4:4 chroma predicted like the luma;
// - then the edge smoothing of the block's left and top edges where neighbouring vectors differ.
#pragma once
#include <vector>

#include "MotionBlock.h"
#include "SparePicture.h"

namespace zolt5w {

// The 4:4:4 edge smoothing of a block in column 0 whose top edge qualifies: its vector test names
// the left neighbour's vectors, and there is none. kNoLeftNeighbour: the test fails, such blocks
// are never smoothed; kRecordBefore: the record before it in memory (the last of the row above).
enum LeftAtColumn0 { kNoLeftNeighbour, kRecordBefore };

struct PredictionChoices {
    LeftAtColumn0 left444 = kNoLeftNeighbour;
};

// The predicted picture (out gets the slice's geometry). kWriterBadArgument when records and
// pictures do not fit the geometry or a fetch, interpolation taps included, would read outside a
// picture and its prepared spare lines (what a decoder shows then is not defined).
int PredictSlice(const std::vector<MvRecord>& records, const SparePicture& last,
                 const SparePicture& reference, Picture& out,
                 const PredictionChoices& choices = PredictionChoices());

} // namespace zolt5w
