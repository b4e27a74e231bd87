// Reconstruction of a component band: dequantisation, the inverse transform each block's class
// calls for, and the result written (intra) or added to the prediction (inter) with clipping.
#pragma once
#include <cstdint>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {

// The component's blocks of macroblock rows first..end - 1 into target (its plane of the decode
// target). luma8 is the plane of an 8-bit luma copy, which decoding never has.
void FastDCTReconstructComponent(CSlice* slice, int component, uint16_t* luma8, uint16_t* target, int first, int end);

}  // namespace zolt5
