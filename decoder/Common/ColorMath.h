// Colour systems and the YCbCr/RGB matrices with the code ranges they work between.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"

// Chromaticities of a colour space: white point, then red, green and blue primaries.
struct ColorSystem {
    double whiteX, whiteY;
    double redX, redY, greenX, greenY, blueX, blueY;
};

// The record of a colour space; values above 9 (or below 0) give that of space 0.
const ColorSystem& ColorSystemMatrix(int space);

// The family of luma coefficients a space's YCbCr form uses: Rec.709 (also space 0 and sRGB),
// Rec.601, or Rec.2020 (also Rec.2100 and both DCI P3); none for the spaces without a YCbCr form.
// Every YCbCr conversion picks its coefficients by this one mapping.
enum EColorFamily { FAMILY_NONE = -1, FAMILY_REC709, FAMILY_REC601, FAMILY_REC2020 };
EColorFamily ColorLumaFamily(int space);

// Luma coefficients (Kb, Kr) of the spaces with a YCbCr form; false for the others.
bool ColorLumaCoefficients(int space, double* kb, double* kr);

// Codes of one component class: the nominal range and the codes allowed around it.
struct ColorComponentRange {
    int32_t low = 0, high = 0;            // nominal black (or lowest) and white (or highest)
    int32_t clampLow = 0, clampHigh = 0;  // allowed codes
    int32_t bits = 0;
    EPixelRange range = RANGE_FULL;

    // Luma or R, G, B. Narrow: 16..235 at 8 bits, with reserve all but the lowest and highest
    // codes allowed. Otherwise the top effBits bits (0 or not below bits: all of them).
    void SetYRGB(int bits, int range, int effBits, bool reserve);
    // Chroma: as luma with 240 in place of 235; otherwise the lowest nominal code is one step
    // of effBits, so the centre is (low + high) / 2.
    void SetCbCr(int bits, int range, int effBits, bool reserve);

private:
    void Set(int bits, int range, int effBits, bool reserve, int white8, bool chromaLow);
};

// A 3x3 matrix between YCbCr and RGB (no offsets: users take away the input black and chroma
// centre and add the output black from the ranges) and the ranges it was built for.
struct ColorEncodingMatrix {
    float m[9] = {};  // row by row: R, G, B over Y, Cb, Cr; or, inverted, Y, Cb, Cr over R, G, B
    ColorComponentRange luma;
    ColorComponentRange chroma;
    ColorComponentRange rgb;
    EColorSpace space = SPACE_UNKNOWN;

    // With scale the matrix also maps the YCbCr nominal spans onto the RGB span.
    // A space without YCbCr coefficients is refused (logged, false), and the matrix is built with
    // Rec.709's in its place, so that a caller that goes on never converts with an unset matrix.
    bool MatrixYuvToRgb(int inBits, int inEffBits, int inRange, int space, int outBits, int outEffBits,
                        int outRange, bool scale);
    bool MatrixRgbToYuv(int inBits, int inEffBits, int inRange, int outBits, int outEffBits, int outRange,
                        int space, bool scale);
};
