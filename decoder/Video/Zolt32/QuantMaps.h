// Encoder-side quantisation kernels: quantising a transformed block against a step table, the
// maps of coefficients that remain, per-macroblock minima of block measures and the quantiser
// search over a line of them. They ship with the library and are installed with the other kernels;
// decoding never calls them.
#pragma once
#include <cstdint>

namespace zolt3 {

// A quantiser's encoder tables: the multipliers (QuantCoeffTab) and two rows of thresholds, the
// first the plain one (QuantBorderTab), the second raised for filtering.
struct QuantRows {
    int16_t multiplier[64];
    uint16_t threshold[2][64];
};

// Quantises a block of signed coefficients into sign-magnitude form: a magnitude below its
// threshold gives 0; otherwise c = 2 multiplier magnitude gives 0 while it fits 16 bits, else
// (c + 0x8000) >> 16 with the input's sign in bit 15. Returns 0 when every output is 0, 1 when only
// the DC is not, else 8 when a non-zero output lies outside the 4x4 corner and 4 otherwise.
int C_QuantFilter(const int16_t* in, int16_t* out, const int16_t* multiplier, const uint16_t* threshold);
// QuantFilter with the second (Flt) or first (Cln) threshold row, then UpdateZMap when the result
// is not 0.
int C_QuantFltMap(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap);
int C_QuantClnMap(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap);
// zmap[i] |= block[i].
void C_UpdateZMap(const int16_t* block, uint16_t* zmap);
// The same, returning the extent class of the block by its last non-zero coefficient (natural
// index a): 0 all zero, 1 only the DC, 8 when a lies in rows or columns 4-7, else 4.
int C_UpdateZMapBS(const int16_t* block, uint16_t* zmap);
// One macroblock row: luma holds two rows of 2 count values (one per 8x8 block), cb and cr the
// chroma blocks' rows (4:2:0 one row of count, 4:2:2 two rows of count, 4:4:4 two rows of 2
// count); out[m] is the least value of macroblock m's blocks.
void C_PrepareMinVar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, uint16_t* out, int count,
                     int sampling);
// Its value for macroblock m.
uint16_t MacroblockMinVar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, int count, int sampling, int m);
// out[i] = (v < 82 ? 15 v + 10 a + 10 : a + 2 v) 32 b / (17 a + 10 v), v = in[i], integer division
// cut to 16 bits (0 for a zero divisor). a and b are 0..255.
void C_GetQuantLine(const uint16_t* in, uint16_t* out, int count, int a, int b);
// out[i] = (in[i] - 64) >> 7 with 15..22 taken as 14, limited to [low, high].
void C_FindQIndexLine(const uint16_t* in, uint8_t* out, int count, int low, int high);

}  // namespace zolt3
