// Motion-compensated prediction of P and R frames: every 8x8 luma block and its chroma fetched
// from the last frame and the reference view with one vector, two field vectors or two averaged
// predictions, written straight into the output view, then smoothed across block edges whose
// vectors differ. The residual is added afterwards.
#pragma once
#include <cstdint>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {

// Components of a prediction mask.
enum : int { kPredictY = 1, kPredictU = 2, kPredictV = 4, kPredictAll = 7 };

// Luma block rows first..end - 1 of the components in mask, one component after the other, into
// the output view's planes. Every fetch stays inside the source plane's storage: a vector that
// reaches past it reads from the nearest position inside instead.
void ApprConstructPartComp(const CSlice* slice, const MvInfo* records, int first, int end, const CodecFrame* output,
                           int mask);
inline void ApprConstructPart(const CSlice* slice, const MvInfo* records, int first, int end,
                              const CodecFrame* output)
{
    ApprConstructPartComp(slice, records, first, end, output, kPredictAll);
}

}  // namespace zolt5
