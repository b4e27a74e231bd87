#include "Common/ColorMath.h"

#include <algorithm>

#include "Common/Log.h"
#include "Common/Matrix2D.h"

namespace {

constexpr ColorSystem kNone = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr ColorSystem kRec709 = {0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06};
constexpr ColorSystem kRec601 = {0.3127, 0.329, 0.63, 0.34, 0.31, 0.595, 0.155, 0.07};
constexpr ColorSystem kRec2020 = {0.3127, 0.329, 0.708, 0.292, 0.17, 0.797, 0.131, 0.046};
constexpr ColorSystem kP3D65 = {0.3127, 0.329, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06};
constexpr ColorSystem kP3D63 = {0.314, 0.351, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06};
constexpr ColorSystem kXYZ = {1.0 / 3, 1.0 / 3, 1, 0, 0, 1, 0, 0};

const ColorSystem* const kSystems[] = {&kNone,  &kRec709, &kRec601, &kRec2020, &kRec2020,
                                       &kP3D65, &kP3D63,  &kXYZ,    &kRec709,  &kXYZ};

int Shift(int bits) { return std::clamp(bits - 8, 0, 8); }

// Effective bits: the given ones when not 0 and below bits, else bits.
int Effective(int bits, int eff) { return eff > 0 && eff < bits ? eff : bits; }

// (2^e - 1) << (bits - e): the highest code of e significant bits.
int32_t TopCode(int bits, int e) { return ((int32_t(1) << e) - 1) << (bits - e); }

double Span(const ColorComponentRange& r) { return r.high != r.low ? double(r.high - r.low) : 1; }

}  // namespace

const ColorSystem& ColorSystemMatrix(int space)
{
    return space >= 0 && space <= 9 ? *kSystems[space] : kNone;
}

EColorFamily ColorLumaFamily(int space)
{
    switch (space) {
    case SPACE_UNKNOWN:
    case SPACE_REC709:
    case SPACE_SRGB:
        return FAMILY_REC709;
    case SPACE_REC601:
        return FAMILY_REC601;
    case SPACE_REC2020:
    case SPACE_REC2100:  // its Y'CbCr is BT.2020's non-constant-luminance form
    case SPACE_P3D65:
    case SPACE_P3D63:
        return FAMILY_REC2020;
    default:
        return FAMILY_NONE;
    }
}

bool ColorLumaCoefficients(int space, double* kb, double* kr)
{
    static const double kKb[] = {0.0722, 0.114, 0.0593}, kKr[] = {0.2126, 0.299, 0.2627};
    const EColorFamily family = ColorLumaFamily(space);
    if (family == FAMILY_NONE)
        return false;
    if (kb)
        *kb = kKb[family];
    if (kr)
        *kr = kKr[family];
    return true;
}

void ColorComponentRange::Set(int bitsIn, int rangeIn, int effBits, bool reserve, int white8, bool chromaLow)
{
    bits = std::clamp(bitsIn, 1, 16);
    range = EPixelRange(rangeIn);
    if (rangeIn == RANGE_NARROW) {
        int s = Shift(bits);
        low = 16 << s;
        high = white8 << s;
        clampLow = reserve ? 1 << s : low;
        clampHigh = reserve ? ((1 << bits) - 1) - (1 << s) : high;
    } else {
        int e = Effective(bits, effBits);
        low = chromaLow ? 1 << (bits - e) : 0;
        clampLow = 0;
        high = clampHigh = TopCode(bits, e);
    }
}

void ColorComponentRange::SetYRGB(int bits, int range, int effBits, bool reserve)
{
    Set(bits, range, effBits, reserve, 235, false);
}

void ColorComponentRange::SetCbCr(int bits, int range, int effBits, bool reserve)
{
    Set(bits, range, effBits, reserve, 240, true);
}

bool ColorEncodingMatrix::MatrixYuvToRgb(int inBits, int inEffBits, int inRange, int spaceIn, int outBits,
                                         int outEffBits, int outRange, bool scale)
{
    double kb, kr;
    const bool known = ColorLumaCoefficients(spaceIn, &kb, &kr);
    if (!known) {
        LogPrint(5, LogTimer(), "CSPC", "Incorrect input space %s", TextEColorSpace(spaceIn));
        LogPrint(4, LogTimer(), "CSPC", "%s coefficients used in its place", TextEColorSpace(SPACE_REC709));
        ColorLumaCoefficients(SPACE_REC709, &kb, &kr);
        spaceIn = SPACE_REC709;
    }
    int inEff = std::min(inEffBits, inBits);
    luma.SetYRGB(inBits, inRange, inEff, true);
    chroma.SetCbCr(inBits, inRange, inEff, true);
    rgb.SetYRGB(outBits, outRange, std::min(outEffBits, outBits), true);
    space = spaceIn == SPACE_UNKNOWN ? SPACE_REC709 : EColorSpace(spaceIn);

    double ly = scale ? Span(rgb) / Span(luma) : 1;
    double lc = scale ? Span(rgb) / Span(chroma) : 1;
    double kg = 1 - kb - kr;
    const double v[9] = {
        ly, 0,                            2 * lc * (1 - kr),
        ly, -2 * lc * kb * (1 - kb) / kg, -2 * lc * kr * (1 - kr) / kg,
        ly, 2 * lc * (1 - kb),            0,
    };
    for (int i = 0; i < 9; ++i)
        m[i] = float(v[i]);
    return known;
}

bool ColorEncodingMatrix::MatrixRgbToYuv(int inBits, int inEffBits, int inRange, int outBits, int outEffBits,
                                         int outRange, int spaceIn, bool scale)
{
    const bool known = MatrixYuvToRgb(outBits, outEffBits, outRange, spaceIn, inBits, inEffBits, inRange, scale);
    Matrix2D fwd;
    fwd.Set(3, 3, m);
    fwd.Inv().CopyTo(m);
    return known;
}
