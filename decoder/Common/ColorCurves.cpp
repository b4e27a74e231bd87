#include "Common/ColorCurves.h"

#include <algorithm>
#include <cmath>

#include "Common/HalfFloat.h"

namespace {

constexpr double kPqM1 = 0.1593017578125, kPqM2 = 78.84375;
constexpr double kPqC1 = 0.8359375, kPqC2 = 18.8515625, kPqC3 = 18.6875;
constexpr double kHlgA = 0.17883277, kHlgB = 0.28466892, kHlgC = 0.559910729529562;

// Share of the full scale, 0..1 (a not-a-number counts as 0).
double Unit(double v, double full)
{
    if (!(full > 0) || !(v > 0))
        return 0;
    return v < full ? v / full : 1;
}

int Code(double v) { return int(std::lround(v)); }

double GammaVtoL(int code, int max, double peak, double g) { return std::pow(Unit(code, max), g) * peak; }
int GammaLtoV(double light, int max, double peak, double g)
{
    return Code(max * std::pow(Unit(light, peak), 1 / g));
}

}  // namespace

double G22_VtoL(int code, int max, double peak) { return GammaVtoL(code, max, peak, 2.2); }
double G24_VtoL(int code, int max, double peak) { return GammaVtoL(code, max, peak, 2.4); }
double G26_VtoL(int code, int max, double peak) { return GammaVtoL(code, max, peak, 2.6); }
int G22_LtoV(double light, int max, double peak) { return GammaLtoV(light, max, peak, 2.2); }
int G24_LtoV(double light, int max, double peak) { return GammaLtoV(light, max, peak, 2.4); }
int G26_LtoV(double light, int max, double peak) { return GammaLtoV(light, max, peak, 2.6); }

double PQ_VtoL(int code, int max, double peak)
{
    double n = std::pow(Unit(code, max), 1 / kPqM2);
    if (n <= kPqC1)
        return 0;
    return peak * std::pow((n - kPqC1) / (kPqC2 - kPqC3 * n), 1 / kPqM1);
}

int PQ_LtoV(double light, int max, double peak)
{
    double ym = std::pow(Unit(light, peak), kPqM1);
    return Code(max * std::pow((kPqC1 + kPqC2 * ym) / (1 + kPqC3 * ym), kPqM2));
}

double HLG_VtoL(int code, int max, double peak)
{
    double v = Unit(code, max);
    if (v <= 0.5)
        return peak * v * v / 3;
    return peak * (std::exp((v - kHlgC) / kHlgA) + kHlgB) / 12;
}

int HLG_LtoV(double light, int max, double peak)
{
    double e = Unit(light, peak);
    double v = e <= 1.0 / 12 ? std::sqrt(3 * e) : kHlgA * std::log(12 * e - kHlgB) + kHlgC;
    return Code(max * v);
}

double LIN_VtoL(int code, int, double)
{
    uint16_t half = uint16_t(code);
    if ((half & 0x7FFF) > 0x7C00)
        half = 0x7E00;
    return HalfToSingle(half);
}

int LIN_LtoV(double light, int, double peak) { return SingleToHalf(float(std::min(light, peak))); }

void CCodeCurve::SetStd(int eotf, int bits, int range)
{
    struct Curve {
        CodeToLight toLight;
        LightToCode toCode;
        double peak;
    } c;
    switch (eotf) {
    case OTF_SDR:
        c = {G24_VtoL, G24_LtoV, 100};
        break;
    case OTF_CRT:
        c = {G24_VtoL, G24_LtoV, 1000};
        break;
    case OTF_PQ:
        c = {PQ_VtoL, PQ_LtoV, 10000};
        break;
    case OTF_HLG:
        c = {HLG_VtoL, HLG_LtoV, 1000};
        break;
    case OTF_G22:
        c = {G22_VtoL, G22_LtoV, 100};
        break;
    case OTF_G24:
        c = {G24_VtoL, G24_LtoV, 100};
        break;
    case OTF_G26:
        c = {G26_VtoL, G26_LtoV, 100};
        break;
    default:
        c = {LIN_VtoL, LIN_LtoV, 16383};
        break;
    }
    toLight_ = c.toLight;
    toCode_ = c.toCode;
    peak_ = c.peak;
    bits = std::clamp(bits, 1, 16);
    int s = std::max(bits - 8, 0);
    offset_ = range == RANGE_NARROW ? 16 << s : 0;
    span_ = range == RANGE_NARROW ? 219 << s : (1 << bits) - 1;
}

double CValueToLuma::VtoL(int code) const
{
    int64_t c = std::clamp<int64_t>(int64_t(code) - offset_, 0, span_);
    return toLight_(int(c), span_, peak_);
}

int CLumaToValue::LtoV(double light) const { return toCode_(light, span_, peak_) + offset_; }

void ColorRGB::ConvertOtf(int inEotf, int inBits, int inRange, int outEotf, int outBits, int outRange)
{
    CValueToLuma in;
    CLumaToValue out;
    in.SetStd(inEotf, inBits, inRange);
    out.SetStd(outEotf, outBits, outRange);
    for (uint16_t* c : {&r, &g, &b})
        *c = uint16_t(std::clamp(out.LtoV(in.VtoL(*c)), 0, 0xFFFF));
}
