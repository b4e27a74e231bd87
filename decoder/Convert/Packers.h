// Packers: one line of a packed output picture from three planes (first Y or G, second Cb or B,
// third Cr or R), or a two-plane line. S is the source sample: uint8_t for planes of up to 8 bits,
// uint16_t for 12-bit words. Sample widths change by shifts only, without rounding: bytes become
// 10-, 12- and 16-bit fields shifted left by 2, 4 and 8; words become 8-, 10- and 16-bit fields
// shifted right by 4, right by 2 and left by 4. A field keeps only its own bits, so a word past 12
// bits never spills into its neighbour.
//
// Writers do not pad line ends. Packings of 4 pixels (PR10, P410) write whole groups only; of 2
// pixels (PR12, P412, P210, P212) whole pairs only; R12L, UYVY, YUY2 and UYV4 finish an odd count
// with a whole pair whose second pixel repeats the last. V210 writes whole groups of 6, then of a
// remainder of 2 or 3 the first word and a word holding Y1 only, of 4 or 5 the first two words and
// a word holding Cr1 and Y3, of 1 nothing. 4:2:2 chroma lines hold (count + 1) / 2 samples.
// Words are read from 2-byte aligned lines and 16-bit outputs written to them.
#pragma once
#include <cstdint>

#include "Convert/ConvertPointers.h"
#include "Common/VideoPack.h"

#define ORVEL_PACK_LINE(name) \
    template <class S>        \
    void name(uint8_t* out, const void* in0, const void* in1, const void* in2, int count);
ORVEL_PACK_LINE(C_RGB8_PK)  // R, G, B
ORVEL_PACK_LINE(C_BGR8_PK)  // B, G, R; on Y, Cb, Cr planes: Cb, Y, Cr (UYV8)
ORVEL_PACK_LINE(C_RGBA_PK)  // R, G, B, 255
ORVEL_PACK_LINE(C_BGRA_PK)  // B, G, R, 255
ORVEL_PACK_LINE(C_ARGB_PK)  // 255, R, G, B
ORVEL_PACK_LINE(C_R10L_PK)  // little-endian word: R 31-22, G 21-12, B 11-2
ORVEL_PACK_LINE(C_R10B_PK)  // the R10L word big-endian
ORVEL_PACK_LINE(C_R210_PK)  // big-endian word: R 29-20, G 19-10, B 9-0
ORVEL_PACK_LINE(C_AR30_PK)  // little-endian word: R 29-20, G 19-10, B 9-0
ORVEL_PACK_LINE(C_AB30_PK)  // little-endian word: 1 1, B 29-20, G 19-10, R 9-0
ORVEL_PACK_LINE(C_PR10_PK)  // big-endian bit stream of 10-bit R, G, B; 15 bytes per 4 pixels
ORVEL_PACK_LINE(C_P410_PK)  // PR10 with the planes Y, Cr, Cb: Cb, Y, Cr per pixel
ORVEL_PACK_LINE(C_R12L_PK)  // little-endian bit stream of 12-bit R, G, B; 9 bytes per 2 pixels
ORVEL_PACK_LINE(C_PR12_PK)  // big-endian bit stream of 12-bit R, G, B
ORVEL_PACK_LINE(C_P412_PK)  // PR12 with the planes Y, Cr, Cb
ORVEL_PACK_LINE(C_L64A_PK)  // 16-bit little-endian 0xFFFF, R, G, B
ORVEL_PACK_LINE(C_A46L_PK)  // 16-bit little-endian B, G, R, 0xFFFF
ORVEL_PACK_LINE(C_L48R_PK)  // 16-bit little-endian R, G, B
ORVEL_PACK_LINE(C_UYV4_PK)  // UYVY from 4:4:4 planes: the even pixel's chroma
ORVEL_PACK_LINE(C_V210_PK)  // 4:2:2, 16 bytes per 6 pixels
ORVEL_PACK_LINE(C_P210_PK)  // 4:2:2, big-endian 40 bits of 10-bit Cb, Y0, Cr, Y1 per pair
ORVEL_PACK_LINE(C_P212_PK)  // 4:2:2, big-endian 48 bits of 12-bit Cb, Y0, Cr, Y1 per pair
#undef ORVEL_PACK_LINE
// 4:2:2: Cb, Y0, Cr, Y1 (UYVY) or Y0, Cb, Y1, Cr (YUY2).
template <class S, bool Yuy2>
void C_UYVY_PK(uint8_t* out, const void* in0, const void* in1, const void* in2, int count);

// count chroma samples: 8-bit Cb, Cr pairs (or Cr, Cb), 16-bit little-endian Cb, Cr pairs.
template <class S, bool Swap>
void C_UV8B_PK(uint8_t* out, const void* cb, const void* cr, int count);
template <class S>
void C_UV16_PK(uint8_t* out, const void* cb, const void* cr, int count);
// Two-plane lines: 8-bit luma (words through CnvWide_W_8), interleaved chroma of count / 2 samples,
// or count for 4:4:4 (Full); Swap puts Cr first.
template <class S, bool Swap, bool Full>
void C_NV_PK(uint8_t* outY, uint8_t* outUV, const void* y, const void* cb, const void* cr, int count);
// 16-bit luma (through CnvWide_8_16 or CnvWide_W_16) and 16-bit Cb, Cr pairs of count / 2.
template <class S>
void C_P216_PK(uint8_t* outY, uint8_t* outUV, const void* y, const void* cb, const void* cr, int count);

// G, B, R, alpha planes to R, G, B, A bytes, and back (a null alpha plane is skipped).
template <class S>
void C_ARGBA8_PK(uint8_t* out, const void* g, const void* b, const void* r, const void* a, int count);
void C_ARGBA8_UN(const uint8_t* in, uint8_t* g, uint8_t* b, uint8_t* r, uint8_t* a, int count);
// UYVY (or YUY2) bytes to 4:2:2 planes; with no chroma planes only the luma is taken.
template <bool Yuy2>
void C_UYVY_UN(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count);

// The current writer for an output packing, a source bit width (words from 9 bits on) and the source
// sampling; null for combinations that have none.
PackLineFunc TrioPackFunc(VideoPack pack, int bits, EColorSampling sampling);
PackSemiFunc SemiPackFunc(VideoPack pack, int bits, EColorSampling sampling);
