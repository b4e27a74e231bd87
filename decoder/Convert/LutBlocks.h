// The parameter blocks the LUT engine hands its kernels (little-endian 32-bit fields, IEEE single
// floats), built by pure functions, and the same blocks as the kernels read them back.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "Common/ColorMath.h"
#include "Common/VideoFmt.h"
#include "Common/VideoPack.h"

// Buffer indices of the kernels.
enum ELutSlot {
    LUT_SLOT_PLANE0 = 0,  // Y or G
    LUT_SLOT_PLANE1 = 1,  // Cb or B
    LUT_SLOT_PLANE2 = 2,  // Cr or R
    LUT_SLOT_SOURCE = 3,  // source block; the blank block of "BLANK_PACK"
    LUT_SLOT_OUTPUT = 4,
    LUT_SLOT_PACK = 5,
    LUT_SLOT_TABLES = 6,  // the LUT block
    LUT_SLOT_ART3D = 7,
    LUT_SLOT_CAL3D = 8,
    LUT_SLOT_CAL1D = 9,
    LUT_SLOT_FALSECOLOR = 10,
};

// Kernel flags (function constants 0 to 4); pipeline index = 3 x flags + source sampling.
enum ELutFlag {
    LUT_FLAG_WIDE = 1,  // source samples of more than 8 bits
    LUT_FLAG_CAL1D = 2,
    LUT_FLAG_ART3D = 4,
    LUT_FLAG_CAL3D = 8,
    LUT_FLAG_FALSECOLOR = 16,
};
constexpr int kLutFlagCombos = 32;
constexpr int kLutPipelines = 3 * kLutFlagCombos;
constexpr int kLutFalseColorEntries = 4096;  // of R, G, B and 1 - alpha

using LutInputBytes = std::array<uint8_t, 32>;
using LutSourceBytes = std::array<uint8_t, 56>;
using LutQuantBytes = std::array<uint8_t, 84>;
using LutPackBytes = std::array<uint8_t, 92>;
using LutTableBytes = std::array<uint8_t, 24>;
using LutBlankBytes = std::array<uint8_t, 8>;

// The engine's colour-space families: Rec.601, Rec.2020 (also Rec.2100 and both DCI P3), else
// Rec.709; and their luma coefficients.
EColorFamily LutFamily(EColorSpace space);
void LutFamilyCoefficients(EColorSpace space, double* kb, double* kr);

// The input conversion of a source to normalised R, G, B (bits taken as at least 8): for RGB the
// offset and scale; for YCbCr the chroma middle, luma offset, chroma middle, luma scale and the
// four chroma terms.
LutInputBytes LutInputBlock(EColorEncoding encoding, int bits, EPixelRange range, EColorSpace space);
LutSourceBytes LutSourceBlock(int width, int rows, int bits, int lumaPitch, int chromaPitch, bool ycc,
                              const LutInputBytes& input);
// The quantisation of an output of bits (at least 8): scale, offset, minimum and maximum for R, G, B
// (or Cr, Y, Cb), and for YCbCr the matrix from full-range R, G, B to Cr, Y, Cb.
LutQuantBytes LutQuantBlock(EColorEncoding encoding, int bits, EPixelRange range, EColorSpace space);
LutPackBytes LutPackBlock(int pitch, VideoPack fourcc, const LutQuantBytes& quant);
// Sizes of the LUTs in use (0 for a slot not in use); a 1D LUT of three curves over a domain, or
// one shared curve over 0..1.
LutTableBytes LutTableBlock(int artSize, int calSize, int curveCount, bool threeCurves, float domainMin,
                            float domainMax);
LutBlankBytes LutBlankBlock(int width, int rows);

// ---- as the kernels read them ----

struct LutSource {
    int32_t width, rows, bits, lumaPitch, chromaPitch;
    bool ycc;
    int32_t rgbOffset;
    float rgbScale;
    int32_t crMiddle, lumaOffset, cbMiddle;
    float lumaScale, crToR, cbToB, cbToG, crToG;
};
struct LutPack {
    int32_t pitch;
    VideoPack fourcc;
    float scale[3], offset[3];  // R, G, B or Cr, Y, Cb
    int32_t low[3], high[3];
    float matrix[9];
    bool ycc;  // a matrix is given
};
struct LutTable {
    int32_t artSize;
    float artScale;
    int32_t calSize;
    float calScale;
    int32_t curveCount;  // 0 for one shared curve
    float curveScale;
};
struct LutBlank {
    int32_t width, rows;
};

// False when the bytes are too few.
bool LutReadSource(const uint8_t* p, size_t length, LutSource* out);
bool LutReadPack(const uint8_t* p, size_t length, LutPack* out);
bool LutReadTable(const uint8_t* p, size_t length, LutTable* out);
bool LutReadBlank(const uint8_t* p, size_t length, LutBlank* out);
