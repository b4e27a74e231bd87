// Portable 8x8 transforms. The inverse is the AP-922 row/column factorisation; the forward family
// serves the start-up self-test and the encoder side. Blocks are 64 int16 in row-major order
// (index 8 v + u: vertical frequency v, horizontal u); every inverse may write over its input.
#pragma once
#include <cstdint>

namespace zolt3 {

// Row constants C4, C2, C6, C1, C3, C5, C7 of the inverse's four sets (rows 0 and 4, 1 and 7, 2 and
// 6, 3 and 5): 16384 w(k) c(n) rounded.
extern const int32_t IDCT_RowConstants[4][7];
// Lanczos weights against ringing, Q15, indexed like a coefficient block.
extern const uint16_t IEEE_ANTI_GIBBS[64];
// Q15 factors that turn C_AAN_FDCT_base's output into the orthonormal DCT.
extern const uint16_t AAN_FDCT_ScaleTab[64];

// v cut to 16 bits, two's complement: out-of-range blocks wrap as the reference's do.
inline int16_t Wrap16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// Inverse without weighting (IEEE 1180 accurate), and with the weights applied first. The short
// forms read only the top-left 4x4 coefficients and write all 64 outputs.
void C_IEEE_IDCT_NoAntiGibbs(const int16_t* coefficients, int16_t* out);
void C_IEEE_IDCT_NoAntiGibbs_short(const int16_t* coefficients, int16_t* out);
void C_IEEE_IDCT(const int16_t* coefficients, int16_t* out);
void C_IEEE_IDCT_short(const int16_t* coefficients, int16_t* out);

// One 8-point forward butterfly over in[0], in[step], ... in[7 step]; in and out may be the same.
void C_FDCT_1DS(const int16_t* in, int16_t* out, int step);
// Unscaled forward DCT of the 8x8 block whose rows start stride elements apart (flat 128 -> DC 4096).
void C_AAN_FDCT_base(const int16_t* source, int stride, int16_t* out);
// FDCT_BASE, then FDCT_SCALE when there is one (flat 128 -> DC 1024).
void C_FDCTW(const int16_t* source, int stride, int16_t* out);
void C_AAN_FDCT_base_x2(const int16_t* sourceA, const int16_t* sourceB, int stride, int16_t* outA, int16_t* outB);
void C_FDCTW_x2(const int16_t* sourceA, const int16_t* sourceB, int stride, int16_t* outA, int16_t* outB);

}  // namespace zolt3
