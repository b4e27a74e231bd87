// The transforms of the test encoder: a plain orthonormal forward DCT in doubles, and the
// decoder's integer inverse DCT without weighting and with ringing suppression (every
// coefficient weighted first), which the encoder's prediction must match sample for sample.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zolt3w {

// Orthonormal 2-D DCT-II of the 8x8 samples at src (rows `stride` apart): out[8v + u] holds
// vertical frequency v and horizontal frequency u; a flat block of value a gives DC 8a.
void ForwardDct(const uint8_t* src, ptrdiff_t stride, double out[64]);
// The same for signed values (residuals).
void ForwardDct(const int16_t* src, ptrdiff_t stride, double out[64]);

// The decoder's integer inverse DCT (row pass with per-row scaled cosines and rounding
// constants, column pass with tangent multipliers; 32-bit wrapping sums, 16-bit wrapping
// results). in and out may be the same block.
void InverseDct(const int16_t in[64], int16_t out[64]);

// Q15 weights of the ringing-suppressing transform: Lanczos sigma factors, (6, 6) excepted.
extern const uint16_t kAntiGibbs[64];

// The same transform after weighting every coefficient: (c x w) >> 15, kept to 16 bits.
void InverseDctWeighted(const int16_t in[64], int16_t out[64]);

} // namespace zolt3w
