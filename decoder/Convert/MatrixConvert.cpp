// Colour matrices and range changes in single precision; truncation toward zero.
#include <cstring>

#include "Convert/CoeffBlock.h"
#include "Convert/ColorConvert.h"
#include "Common/ColorMath.h"

namespace {

// Truncated toward zero and clamped to [lo, hi]; for integer bounds this is the same as clamping the
// truncated value, and it keeps the conversion to int defined for any float (NaN gives lo).
inline int TruncClamp(float v, float lo, float hi) { return int(v >= lo ? (v <= hi ? v : hi) : lo); }

// YCbCr to G, B, R of one pixel.
template <class Out>
inline void YuvPixel(const C_ConvertYuvToRgb& k, float lo, float hi, int y, int cb, int cr, Out* g, Out* b, Out* r)
{
    // The offset from C_CreateOptYuvToRgb already holds the low ends of both ranges, so luma needs
    // one multiply and one add. With luma 16..235, RGB 0..255 and a luma weight of 1, the scale is
    // 1.1644 and the offset -18.63: 16 gives 0, and 126 gives 128.08, stored as 128.
    const float base = float(y) * k.lumaScale + k.offset;
    // The centre is taken off as an integer, so neutral chroma is exactly zero and leaves R, G and
    // B equal to the luma term.
    const float u = float(cb - k.centre), v = float(cr - k.centre);
    *r = Out(TruncClamp(base + v * k.crToR, lo, hi));
    *b = Out(TruncClamp(base + u * k.cbToB, lo, hi));
    *g = Out(TruncClamp(base + u * k.cbToG + v * k.crToG, lo, hi));
}

// Chroma per pixel (1) or per pair (2).
template <class In, class Out, int ChromaStep>
void* YuvToGbr(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
               const void* coeffs)
{
    // Without a first input or a first output no pixels are converted: the call goes to BlockCall
    // with the matching creation function, and its result is returned.
    if (!in0 || !out0)
        return BlockCall<C_ConvertYuvToRgb, ColorEncodingMatrix>(in0 != nullptr, count, out0, coeffs,
                                                                C_CreateOptYuvToRgb);
    // A missing plane or block writes nothing. The result is nullptr here and after a finished
    // conversion alike, so a caller cannot tell the two apart by it.
    if (!in1 || !in2 || !out1 || !out2 || !coeffs)
        return nullptr;
    const C_ConvertYuvToRgb k = ReadBlock<C_ConvertYuvToRgb>(coeffs);
    const float lo = float(k.clampLow), hi = float(k.clampHigh);
    const In *y = static_cast<const In*>(in0), *cb = static_cast<const In*>(in1), *cr = static_cast<const In*>(in2);
    Out *g = static_cast<Out*>(out0), *b = static_cast<Out*>(out1), *r = static_cast<Out*>(out2);
    // The count is in luma pixels. At a step of 2, pixels 6 and 7 both read chroma sample 3, and
    // an odd count of 5 reads chroma samples 0 to 2, so the chroma rows must hold the rounded-up
    // half.
    for (int i = 0; i < count; ++i)
        YuvPixel(k, lo, hi, y[i], cb[i / ChromaStep], cr[i / ChromaStep], g + i, b + i, r + i);
    return nullptr;
}

template <class In, class Out, int ChromaStep>
void* GbrToYuv(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
               const void* coeffs)
{
    if (!in0 || !out0)
        return BlockCall<C_ConvertRgbToYuv, ColorEncodingMatrix>(in0 != nullptr, count, out0, coeffs,
                                                                C_CreateOptRgbToYuv);
    if (!in1 || !in2 || !coeffs)
        return nullptr;
    // Chroma outputs are optional for 4:2:2 only: if either is missing, just luma is written. At
    // 4:4:4 both are required, and the call does nothing without them.
    const bool chroma = out1 && out2;
    if (!chroma && ChromaStep == 1)
        return nullptr;
    const C_ConvertRgbToYuv k = ReadBlock<C_ConvertRgbToYuv>(coeffs);
    const float yLo = float(k.yClampLow), yHi = float(k.yClampHigh);
    // The chroma limits are moved down by the centre because the clamp works on signed values.
    // Limits 16..240 with centre 128 become -112..112, and adding the centre brings them back to
    // 16..240. Truncating before that addition treats both signs alike: -0.6 and 0.6 both end at
    // 128.
    const float cLo = float(k.cClampLow - k.centre), cHi = float(k.cClampHigh - k.centre);
    const In *g = static_cast<const In*>(in0), *b = static_cast<const In*>(in1), *r = static_cast<const In*>(in2);
    Out *y = static_cast<Out*>(out0), *cb = static_cast<Out*>(out1), *cr = static_cast<Out*>(out2);
    for (int i = 0; i < count; ++i) {
        const float G = float(g[i]), B = float(b[i]), R = float(r[i]);
        y[i] = Out(TruncClamp(G * k.yG + B * k.yB + R * k.yR + k.yOffset, yLo, yHi));
        // The chroma centre is added after truncation; 4:2:2 chroma is the even pixel's.
        if (chroma && i % ChromaStep == 0) {
            cb[i / ChromaStep] = Out(TruncClamp(G * k.cbG + B * k.cbB + R * k.cbR, cLo, cHi) + k.centre);
            cr[i / ChromaStep] = Out(TruncClamp(G * k.crG + B * k.crB + R * k.crR, cLo, cHi) + k.centre);
        }
    }
    return nullptr;
}

// Ranges must have a positive span; the YCbCr to RGB direction divides by both of them.
bool Spans(const ColorComponentRange& a, const ColorComponentRange& b) { return a.high > a.low && b.high > b.low; }

// Position within a group of four table entries: 10 to 10 bits is 0, 10 to 8 is 1, 8 to 10 is 2
// and 8 to 8 is 3. The tables in gConvert must keep this order.
int Member(int inBits, int outBits) { return (inBits < 9 ? 2 : 0) + (outBits < 9 ? 1 : 0); }

}  // namespace

// Fills the block for YuvToGbr, or returns false and leaves it untouched. An RGB span of zero is
// accepted, since it is only multiplied by here.
bool C_CreateOptYuvToRgb(const ColorEncodingMatrix& m, C_ConvertYuvToRgb* k)
{
    if (!Spans(m.luma, m.chroma) || m.rgb.high < m.rgb.low)
        return false;
    const double out = double(m.rgb.high - m.rgb.low);
    // The scale is rounded to float once and the same value goes into the offset, so the low end
    // of luma lands on the low end of RGB.
    const float s = float(double(m.m[0]) * out / double(m.luma.high - m.luma.low));
    // Only m[0], m[2], m[4], m[5] and m[7] are read. The matrix must therefore have one luma
    // weight for all three rows, no Cb in R and no Cr in B.
    const double f = out / double(m.chroma.high - m.chroma.low);
    k->lumaScale = s;
    k->crToR = float(m.m[2] * f);
    k->cbToG = float(m.m[4] * f);
    k->crToG = float(m.m[5] * f);
    k->cbToB = float(m.m[7] * f);
    k->offset = float(m.rgb.low) - float(m.luma.low) * s;
    k->centre = (m.chroma.low + m.chroma.high) / 2;
    k->clampLow = m.rgb.clampLow;
    k->clampHigh = m.rgb.clampHigh;
    return true;
}

// The RGB span is the divisor in this direction, so a zero span is refused too. As above, a
// refusal leaves the block untouched.
bool C_CreateOptRgbToYuv(const ColorEncodingMatrix& m, C_ConvertRgbToYuv* k)
{
    if (!Spans(m.luma, m.chroma) || m.rgb.high <= m.rgb.low)
        return false;
    const double in = double(m.rgb.high - m.rgb.low);
    const double ly = double(m.luma.high - m.luma.low), lc = double(m.chroma.high - m.chroma.low);
    // Rows Y, Cb, Cr over columns R, G, B; the block keeps the planes' order G, B, R.
    auto y = [&](int col) { return float(m.m[col] * ly / in); };
    // For example, c(1, 2) reads m[5], the share of B in Cb.
    auto c = [&](int row, int col) { return float(m.m[3 * row + col] * lc / in); };
    k->yG = y(1), k->yB = y(2), k->yR = y(0);
    k->cbG = c(1, 1), k->cbB = c(1, 2), k->cbR = c(1, 0);
    k->crG = c(2, 1), k->crB = c(2, 2), k->crR = c(2, 0);
    // The RGB low end is subtracted once for the whole sum, which holds when the Y weights add up
    // to 1. RGB 0..1023 to luma 64..940 gives an offset of 64; RGB 64..940 gives 0.
    k->yOffset = float(m.luma.low - m.rgb.low * ly / in);
    k->centre = (m.chroma.low + m.chroma.high) / 2;
    k->cClampLow = m.chroma.clampLow;
    k->cClampHigh = m.chroma.clampHigh;
    k->yClampLow = m.luma.clampLow;
    k->yClampHigh = m.luma.clampHigh;
    return true;
}

// Takes two consecutive ranges, input then output. Only the input needs a positive span, as the
// divisor.
bool C_CreateRangeSolo(const ColorComponentRange* ranges, C_ConvertRangeSolo* k, double nudge)
{
    const ColorComponentRange &in = ranges[0], &out = ranges[1];
    if (in.high <= in.low)
        return false;
    const float scale = float(out.high - out.low) / float(in.high - in.low);
    // The nudge shifts results before the kernels truncate. From 64..940 to 16..235 the scale is
    // 0.25 and the offset 0, so 943 gives 235.75 and is stored as 235; a nudge of 0.5 would make
    // it 236, if the clamp allows.
    k->offset = float(double(float(out.low) - float(in.low) * scale) + nudge);
    k->scale = scale;
    k->clampHigh = out.clampHigh;
    k->clampLow = out.clampLow;
    return true;
}

template <class In, class Out>
void* C_YUV444_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                      const void* coeffs)
{
    return YuvToGbr<In, Out, 1>(in0, in1, in2, count, out0, out1, out2, coeffs);
}

template <class In, class Out>
void* C_YUV422_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                      const void* coeffs)
{
    return YuvToGbr<In, Out, 2>(in0, in1, in2, count, out0, out1, out2, coeffs);
}

template <class In, class Out>
void* C_GBR444_YUV444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                      const void* coeffs)
{
    return GbrToYuv<In, Out, 1>(in0, in1, in2, count, out0, out1, out2, coeffs);
}

template <class In, class Out>
void* C_GBR444_YUV422(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                      const void* coeffs)
{
    return GbrToYuv<In, Out, 2>(in0, in1, in2, count, out0, out1, out2, coeffs);
}

template <class In, class Out>
void* C_RNG_CNV(const void* in, int count, void* out, const void* coeffs)
{
    // The creation function reads the range behind the one it is given, so the coefficients must
    // be a pair of ranges in a row. The lambda leaves the nudge at its default.
    if (!in || !out)
        return BlockCall<C_ConvertRangeSolo, ColorComponentRange>(
            in != nullptr, count, out, coeffs,
            [](const ColorComponentRange& pair, C_ConvertRangeSolo* k) { return C_CreateRangeSolo(&pair, k); });
    if (!coeffs)
        return nullptr;
    const C_ConvertRangeSolo k = ReadBlock<C_ConvertRangeSolo>(coeffs);
    const float lo = float(k.clampLow), hi = float(k.clampHigh);
    const In* s = static_cast<const In*>(in);
    Out* d = static_cast<Out*>(out);
    for (int i = 0; i < count; ++i)
        d[i] = Out(TruncClamp(float(s[i]) * k.scale + k.offset, lo, hi));
    return nullptr;
}

ORVEL_WIDTH_PAIRS(ORVEL_MATRIX_INSTANCE, C_YUV444_GBR444)
ORVEL_WIDTH_PAIRS(ORVEL_MATRIX_INSTANCE, C_YUV422_GBR444)
ORVEL_WIDTH_PAIRS(ORVEL_MATRIX_INSTANCE, C_GBR444_YUV444)
ORVEL_WIDTH_PAIRS(ORVEL_MATRIX_INSTANCE, C_GBR444_YUV422)
ORVEL_WIDTH_PAIRS(ORVEL_RANGE_INSTANCE, C_RNG_CNV)

ColorCnvFunc SelectYuv444GBR(int inBits, int outBits) { return gConvert.matrix[kMatYuv444Gbr + Member(inBits, outBits)]; }
ColorCnvFunc SelectYuv422GBR(int inBits, int outBits) { return gConvert.matrix[kMatYuv422Gbr + Member(inBits, outBits)]; }
ColorCnvFunc SelectGbrYuv444(int inBits, int outBits) { return gConvert.matrix[kMatGbrYuv444 + Member(inBits, outBits)]; }
ColorCnvFunc SelectGbrYuv422(int inBits, int outBits) { return gConvert.matrix[kMatGbrYuv422 + Member(inBits, outBits)]; }
// The range table has a single group of four, so the position needs no base.
RangeCnvFunc SelectRangeCnv(int inBits, int outBits) { return gConvert.range[Member(inBits, outBits)]; }
