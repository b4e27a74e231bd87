// Transfer curves between code values and light: SDR gammas, PQ (SMPTE ST 2084), HLG
// (ITU-R BT.2100) and a linear half-float form; and one colour converted between settings.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"

// Code to light: (code, maximum code, peak light) -> light in the peak's unit.
double G22_VtoL(int code, int max, double peak);
double G24_VtoL(int code, int max, double peak);
double G26_VtoL(int code, int max, double peak);
double PQ_VtoL(int code, int max, double peak);
double HLG_VtoL(int code, int max, double peak);
double LIN_VtoL(int code, int max, double peak);  // the code is a half-float pattern

// Light to code: (light, maximum code, peak light) -> code rounded to nearest, ties away from 0.
// Light is limited to 0 .. peak, so codes stay within 0 .. max.
int G22_LtoV(double light, int max, double peak);
int G24_LtoV(double light, int max, double peak);
int G26_LtoV(double light, int max, double peak);
int PQ_LtoV(double light, int max, double peak);
int HLG_LtoV(double light, int max, double peak);
int LIN_LtoV(double light, int max, double peak);  // a half-float pattern

using CodeToLight = double (*)(int code, int max, double peak);
using LightToCode = int (*)(double light, int max, double peak);

// The curve, peak light and code range of a transfer function, bit depth and range: SDR and
// the gammas peak at 100, CRT and HLG at 1000, PQ at 10000, anything else is the linear
// half-float form at 16383. Narrow codes start at 16 and span 219 (at 8 bits).
class CCodeCurve {
public:
    double Peak() const { return peak_; }
    void SetStd(int eotf, int bits, int range);

protected:
    CCodeCurve(int eotf, int bits, int range) { SetStd(eotf, bits, range); }

    CodeToLight toLight_ = nullptr;
    LightToCode toCode_ = nullptr;
    double peak_ = 0;
    int32_t offset_ = 0;
    int32_t span_ = 0;
};

// Code to light for a transfer function, bit depth and range.
class CValueToLuma : public CCodeCurve {
public:
    CValueToLuma() : CCodeCurve(OTF_SDR, 8, RANGE_FULL) {}
    // The code less the offset, limited to the span.
    double VtoL(int code) const;
};

// Light to code for a transfer function, bit depth and range.
class CLumaToValue : public CCodeCurve {
public:
    CLumaToValue() : CCodeCurve(OTF_SDR, 8, RANGE_FULL) {}
    int LtoV(double light) const;
};

struct ColorRGB {
    uint16_t r = 0, g = 0, b = 0;

    // Each component through light from one (curve, bits, range) to another.
    void ConvertOtf(int inEotf, int inBits, int inRange, int outEotf, int outBits, int outRange);
};
