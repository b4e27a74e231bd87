// Portable 8x8 transforms. The inverse is the AP-922 row/column factorisation; the forward family
// serves the start-up self-test and the encoder side. Blocks are 64 int16 in row-major order
// (index 8 v + u: vertical frequency v, horizontal u); every inverse may write over its input.
#pragma once
#include <cstdint>

namespace zolt3 {

// Row constants C4, C2, C6, C1, C3, C5, C7 of the inverse's four sets (rows 0 and 4, 1 and 7, 2 and
// 6, 3 and 5): 16384 w(k) c(n) rounded.
inline constexpr int32_t IDCT_RowConstants[4][7] = {
    {16384, 21407, 8867, 22725, 19266, 12873, 4520},
    {22725, 29692, 12299, 31521, 26722, 17855, 6270},
    {21407, 27969, 11585, 29692, 25172, 16819, 5906},
    {19266, 25172, 10426, 26722, 22654, 15137, 5315},
};
inline constexpr int IDCT_SetOfRow[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Rounding of each row; row 0's 65536 adds 32 to every value of row 0, the rounding of the column
// pass's shift by 6.
inline constexpr int32_t IDCT_RowRound[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};
// Column pass: tan(pi/16), tan(2 pi/16) and tan(3 pi/16) - 1 times 2^16, cos(pi/4) times 2^15.
inline constexpr int32_t IDCT_T1 = 13036, IDCT_T2 = 27146, IDCT_T3m = -21746, IDCT_K4 = 23170;
// Lanczos weights against ringing, Q15, indexed like a coefficient block.
inline constexpr uint16_t IEEE_ANTI_GIBBS[64] = {
    32768, 32557, 31932, 30905, 29501, 27752, 25697, 23382,  //
    32557, 32349, 31727, 30707, 29312, 27574, 25532, 23232,  //
    31932, 31727, 31117, 30117, 28749, 27044, 25041, 22786,  //
    30905, 30707, 30117, 29149, 27824, 26174, 24236, 22053,  //
    29501, 29312, 28749, 27824, 26560, 24985, 23135, 21051,  //
    27752, 27574, 27044, 26174, 24985, 23504, 21763, 19803,  //
    25697, 25532, 25041, 24236, 23135, 21763, 20151, 18337,  //
    23382, 23232, 22786, 22053, 21051, 19803, 18337, 16685,  //
};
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
