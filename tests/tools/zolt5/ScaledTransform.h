// The transforms of the intra encoder: the decoder's integer inverse transforms (full, 4x4 and
// DC only), a double-precision model of the same scaled inverse, and the forward transform that
// is its exact inverse.
//
// The inverse is an AAN-scaled IDCT: one dimension maps coefficient u to the samples
// cos((2n + 1) u pi / 16) / cos(u pi / 16), so a flat block of sample s has the single
// coefficient 4s at element 0. It is also transposed: element 8r + c of a coefficient block holds
// horizontal frequency r and vertical frequency c (the first pass runs down each column of the
// block, the second down each column of the intermediate), which is why an orthonormal DCT
// cannot stand in for the forward transform.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zolt5w {

// Samples of an 8x8 block (8 lines `stride` samples apart) to its 64 coefficients, unrounded,
// in the decoder's layout; out[0] = 4 x the mean.
void ForwardScaled(const uint16_t* src, ptrdiff_t stride, double out[64]);
// The same for 64 values without gaps (differences, for instance).
void ForwardScaled(const double src[64], double out[64]);
// The exact inverse of ForwardScaled: coefficients to samples (8 per line), no rounding.
void InverseScaledModel(const double in[64], double out[64]);

// The decoder's integer forms. 16-bit wrapping intermediates, 32-bit products rounded by
// (v + 16384) >> 15, the second pass adding 2 and shifting by 2.
void IdctX8(const int16_t in[64], int16_t out[64]);
// Reads rows 0-3, columns 0-3 only; not equal to IdctX8 on the same block.
void IdctX4(const int16_t in[64], int16_t out[64]);
// Every output (dc + 2) >> 2.
void IdctDc(int16_t dc, int16_t out[64]);

} // namespace zolt5w
