// Motion-compensated prediction of P and R frames: every 8x8 luma block and its chroma fetched
// from the previous and older pictures with one vector, two field vectors or two averaged
// predictions, then smoothed towards its neighbours where their vectors differ. The prediction is
// written straight into the picture being decoded; the residual is added to it afterwards.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Slice.h"

namespace zolt3 {

// Components of a prediction mask.
enum : int { kPredictLuma = 1, kPredictCb = 2, kPredictCr = 4, kPredictAll = 7 };

// Block rows [firstRow, endRow) of the components in mask, one component after the other, into
// target's planes. 0, or -1 when a vector would fetch from outside a plane's share of its picture
// block: the frame is damaged and the rows are partly written.
int ApprConstructPartComp(const CSlice* slice, const MvInfo* mvInfo, int firstRow, int endRow,
                          const CodecFrame& target, int mask);
inline int ApprConstructPart(const CSlice* slice, const MvInfo* mvInfo, int firstRow, int endRow,
                             const CodecFrame& target)
{
    return ApprConstructPartComp(slice, mvInfo, firstRow, endRow, target, kPredictAll);
}

// Approximation filters: a recursive [1 2 1] chain across the edge, left to right (top to bottom),
// whose left tap is the sample it has just filtered. VerL: 8 lines, four samples each side;
// VerC and HorC: 4 lines or columns, three each side; the 2 forms run twice, 4 apart.
void C_mFilterVerL(uint8_t* pixels, int stride);
void C_mFilterVerC(uint8_t* pixels, int stride);
void C_mFilterVerC2(uint8_t* pixels, int stride);
void C_mFilterHorC(uint8_t* pixels, int stride);
void C_mFilterHorC2(uint8_t* pixels, int stride);

}  // namespace zolt3
