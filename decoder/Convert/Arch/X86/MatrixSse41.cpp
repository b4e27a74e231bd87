// Colour matrices and range changes on SSE4.1: eight pixels a step in single precision, rounded to the
// nearest code (ties to even). A last group of fewer than eight runs through zero-padded lines, so it
// gets the very same arithmetic without reading or writing past the caller's lines.
#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "Common/ColorMath.h"
#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/CoeffBlock.h"
#include "Convert/ColorConvert.h"

namespace {

// Blocks of the vector forms (the portable builds work out the terms; these hold them for the step).
struct SSE_ConvertYuvToRgb {
    float luma, crToR, cbToG, crToG, cbToB, offset;
    // Three 16-bit codes after six floats make 30 bytes; alignment pads the block to the 32
    // asserted below.
    uint16_t centre, clampLow, clampHigh;
};
struct SSE_ConvertRgbToYuv {
    float yG, yB, yR, cbG, cbB, cbR, crG, crB, crR, yOffset;
    // Kept signed and 32 bits wide, as GbrStep subtracts it from the chroma bounds and adds it to
    // rounded integers.
    int32_t centre;
    uint16_t cClampLow, cClampHigh, yClampLow, yClampHigh;
};
struct SSE_ConvertRangeSolo {
    float offset, scale;
    uint32_t clampHigh, clampLow;
};
static_assert(sizeof(SSE_ConvertYuvToRgb) == 32 && sizeof(SSE_ConvertRgbToYuv) == 52 &&
                  sizeof(SSE_ConvertRangeSolo) == 16,
              "block sizes are what the size queries answer");

// Saturates before narrowing, so an out-of-range bound cannot wrap: -5 becomes 0 and 70000 becomes
// 65535.
inline uint16_t Code16(int32_t v) { return uint16_t(std::clamp(v, 0, 65535)); }

// The portable builder does the arithmetic, and this only repacks its terms. The initialiser
// follows the field order of the block; as the leading fields are all floats, a swapped pair would
// still compile and give wrong colours. When the builder fails, *k is left untouched.
bool SSE_CreateOptYuvToRgb(const ColorEncodingMatrix& m, SSE_ConvertYuvToRgb* k)
{
    C_ConvertYuvToRgb c;
    if (!C_CreateOptYuvToRgb(m, &c))
        return false;
    *k = {c.lumaScale, c.crToR, c.cbToG, c.crToG, c.cbToB, c.offset, Code16(c.centre), Code16(c.clampLow),
          Code16(c.clampHigh)};
    return true;
}

// Works as the YUV to RGB builder does, but the centre is passed on as it is, without the Code16
// saturation given to the four clamps.
bool SSE_CreateOptRgbToYuv(const ColorEncodingMatrix& m, SSE_ConvertRgbToYuv* k)
{
    C_ConvertRgbToYuv c;
    if (!C_CreateOptRgbToYuv(m, &c))
        return false;
    *k = {c.yG,       c.yB,  c.yR,           c.cbG,           c.cbB,           c.cbR,          c.crG,
          c.crB,      c.crR, c.yOffset,      c.centre,        Code16(c.cClampLow), Code16(c.cClampHigh),
          Code16(c.yClampLow), Code16(c.yClampHigh)};
    return true;
}

// The clamps are saturated to 16-bit codes first and then widened to the block's 32-bit fields.
bool SSE_CreateRangeSolo(const ColorComponentRange& pair, SSE_ConvertRangeSolo* k)
{
    C_ConvertRangeSolo c;
    if (!C_CreateRangeSolo(&pair, &c, 0.001))
        return false;
    *k = {c.offset, c.scale, uint32_t(Code16(c.clampHigh)), uint32_t(Code16(c.clampLow))};
    return true;
}

// Eight samples as two vectors of four floats.
struct Eight {
    __m128 lo, hi;
};

// Reads exactly eight samples, 8 or 16 bytes, with no alignment needed. Samples are zero-extended
// to 32-bit integers because the float conversion works on those; a float holds every 16-bit code
// exactly. The byte shift brings samples 4..7 down for the second widening.
template <class T>
inline Eight Load8(const T* p)
{
    __m128i a, b;
    if constexpr (sizeof(T) == 1) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        a = _mm_cvtepu8_epi32(v);
        b = _mm_cvtepu8_epi32(_mm_srli_si128(v, 4));
    } else {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        a = _mm_cvtepu16_epi32(v);
        b = _mm_cvtepu16_epi32(_mm_srli_si128(v, 8));
    }
    return {_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(b)};
}

// Four samples, each for two neighbouring pixels.
template <class T>
inline Eight Load4Twice(const T* p)
{
    __m128i v;
    if constexpr (sizeof(T) == 1) {
        // Going through a 4-byte copy reads just the four chroma samples of the group and puts no
        // alignment demand on p.
        int32_t w;
        memcpy(&w, p, 4);
        v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(w));
    } else {
        v = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    const __m128 f = _mm_cvtepi32_ps(v);
    // Pairing f with itself repeats each sample: 10, 20, 30, 40 becomes 10, 10, 20, 20 in lo and
    // 30, 30, 40, 40 in hi, in step with the eight luma samples.
    return {_mm_unpacklo_ps(f, f), _mm_unpackhi_ps(f, f)};
}

// Clamped in float (so nothing can wrap), rounded by the current mode (nearest, ties to even).
inline __m128i Round(__m128 v, __m128 lo, __m128 hi) { return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, lo), hi)); }

// The values must be clamped beforehand. The second pack reads its words as signed, so a word
// above 32767 would come out as 0 rather than 255.
template <class T>
inline void Store8(T* p, __m128i a, __m128i b)
{
    const __m128i w = _mm_packus_epi32(a, b);
    if constexpr (sizeof(T) == 1)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
}

// Writes four samples and no more, 4 or 8 bytes, so a chroma group does not spill into the next
// one.
template <class T>
inline void Store4(T* p, __m128i a)
{
    const __m128i w = _mm_packus_epi32(a, a);
    if constexpr (sizeof(T) == 1) {
        const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
        memcpy(p, &v, 4);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), w);
    }
}

// The highest code an output sample can take.
template <class Out>
inline float OutMax(uint32_t clampHigh)
{
    // A clampHigh of 1023 gives 255 for byte output and stays 1023 for word output.
    return float(std::min<uint32_t>(clampHigh, sizeof(Out) == 1 ? 255 : 65535));
}

// Runs step(first) over whole groups of eight, then the last pixels through padded lines. Planes are
// given with their samples per group (8, or 4 for 4:2:2 chroma); null planes stay null.
struct Lines {
    const void* in[3];
    // Samples per eight pixels, so pixel i sits at sample i * step / 8: at i = 16 a step of 4
    // leads to chroma sample 8. An absent plane may have step 0, which makes its copy lengths 0.
    int inStep[3];
    void* out[3];
    int outStep[3];
};

// Step needs two entries: operator()(i), which works on the lines it points to, and Run(lines, i),
// which takes them as an argument. The second lets the tail use the same arithmetic on the padded
// copies.
template <class In, class Out, class Step>
void RunLines(const Lines& l, int count, Step step)
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        step(i);
    // With count = 21, groups run at 0 and 8, leaving i = 16 and rest = 5. A count that is a
    // multiple of eight, zero or negative ends here.
    const int rest = count - i;
    if (rest <= 0)
        return;
    // Zero-padded copies of the last group; the step runs on them at position 0.
    alignas(16) In in[3][8] = {};
    alignas(16) Out out[3][8] = {};
    Lines pad = l;
    for (int p = 0; p < 3; ++p) {
        const int have = (rest * l.inStep[p] + 7) / 8;  // 4:2:2: (rest + 1) / 2 chroma samples
        // For rest = 5, a plane of step 4 copies (5 * 4 + 7) / 8 = 3 samples starting at sample 8;
        // a plane of step 8 copies 5 starting at 16.
        if (l.in[p])
            memcpy(in[p], static_cast<const In*>(l.in[p]) + i * l.inStep[p] / 8, size_t(have) * sizeof(In));
        pad.in[p] = l.in[p] ? in[p] : nullptr;
        pad.out[p] = l.out[p] ? out[p] : nullptr;
    }
    // The step fills whole groups in the padded output; the loop below copies back only the
    // samples that belong to the line, and the results for padding pixels are dropped.
    step.Run(pad, 0);
    for (int p = 0; p < 3; ++p)
        if (l.out[p])
            memcpy(static_cast<Out*>(l.out[p]) + i * l.outStep[p] / 8, out[p],
                   size_t((rest * l.outStep[p] + 7) / 8) * sizeof(Out));
}

template <class In, class Out, int ChromaStep>
struct YuvStep {
    __m128 gain, crR, cbG, crG, cbB, offset, centre, lo, hi;
    // Must be set after construction and before RunLines, which takes the step by value:
    // operator() dereferences this pointer, and the constructor leaves it null.
    const Lines* lines;

    // The upper bound is raised to at least the lower one, so hi >= lo holds even when clampHigh
    // is smaller or the output type cuts it down. In that case every result becomes clampLow.
    explicit YuvStep(const SSE_ConvertYuvToRgb& k)
        : gain(_mm_set1_ps(k.luma)), crR(_mm_set1_ps(k.crToR)), cbG(_mm_set1_ps(k.cbToG)),
          crG(_mm_set1_ps(k.crToG)), cbB(_mm_set1_ps(k.cbToB)), offset(_mm_set1_ps(k.offset)),
          centre(_mm_set1_ps(float(k.centre))), lo(_mm_set1_ps(float(k.clampLow))),
          hi(_mm_set1_ps(std::max(float(k.clampLow), OutMax<Out>(k.clampHigh)))), lines(nullptr)
    {
    }
    void operator()(int i) const { Run(*lines, i); }
    // Position i is a multiple of eight, so i / 2 is an exact chroma offset. All three inputs are
    // loaded before the first store.
    void Run(const Lines& l, int i) const
    {
        const Eight y = Load8(static_cast<const In*>(l.in[0]) + i);
        const Eight u = ChromaStep == 1 ? Load8(static_cast<const In*>(l.in[1]) + i)
                                        : Load4Twice(static_cast<const In*>(l.in[1]) + i / 2);
        const Eight v = ChromaStep == 1 ? Load8(static_cast<const In*>(l.in[2]) + i)
                                        : Load4Twice(static_cast<const In*>(l.in[2]) + i / 2);
        __m128i g[2], b[2], r[2];
        const __m128 ys[2] = {y.lo, y.hi}, us[2] = {u.lo, u.hi}, vs[2] = {v.lo, v.hi};
        for (int h = 0; h < 2; ++h) {
            // The luma term is shared by the three outputs. With luma 1, offset 0, centre 128 and
            // crToR 1.5, y = 100 and v = 138 give r = 100 + 10 * 1.5 = 115.
            const __m128 base = _mm_add_ps(_mm_mul_ps(ys[h], gain), offset);
            const __m128 cu = _mm_sub_ps(us[h], centre), cv = _mm_sub_ps(vs[h], centre);
            r[h] = Round(_mm_add_ps(base, _mm_mul_ps(cv, crR)), lo, hi);
            b[h] = Round(_mm_add_ps(base, _mm_mul_ps(cu, cbB)), lo, hi);
            g[h] = Round(_mm_add_ps(_mm_add_ps(base, _mm_mul_ps(cu, cbG)), _mm_mul_ps(cv, crG)), lo, hi);
        }
        // The planes leave in the order G, B, R, the same order GbrStep reads them in.
        Store8(static_cast<Out*>(l.out[0]) + i, g[0], g[1]);
        Store8(static_cast<Out*>(l.out[1]) + i, b[0], b[1]);
        Store8(static_cast<Out*>(l.out[2]) + i, r[0], r[1]);
    }
};

template <class In, class Out, int ChromaStep>
struct GbrStep {
    __m128 yG, yB, yR, cbG, cbB, cbR, crG, crB, crR, yOffset, yLo, yHi, cLo, cHi;
    __m128i centre;
    const Lines* lines;

    // Chroma bounds are signed distances from the centre: clamps of 16 and 240 around 128 become
    // -112 and 112. The upper luma and chroma bounds are first raised to their lower ones, as in
    // YuvStep.
    explicit GbrStep(const SSE_ConvertRgbToYuv& k)
        : yG(_mm_set1_ps(k.yG)), yB(_mm_set1_ps(k.yB)), yR(_mm_set1_ps(k.yR)), cbG(_mm_set1_ps(k.cbG)),
          cbB(_mm_set1_ps(k.cbB)), cbR(_mm_set1_ps(k.cbR)), crG(_mm_set1_ps(k.crG)), crB(_mm_set1_ps(k.crB)),
          crR(_mm_set1_ps(k.crR)), yOffset(_mm_set1_ps(k.yOffset)), yLo(_mm_set1_ps(float(k.yClampLow))),
          yHi(_mm_set1_ps(std::max(float(k.yClampLow), OutMax<Out>(k.yClampHigh)))),
          // The centre is added after rounding: the chroma bounds are taken relative to it.
          cLo(_mm_set1_ps(float(k.cClampLow - k.centre))),
          cHi(_mm_set1_ps(std::max(float(k.cClampLow), OutMax<Out>(k.cClampHigh)) - float(k.centre))),
          centre(_mm_set1_epi32(k.centre)), lines(nullptr)
    {
    }
    // One weighted sum serves both chroma planes; the caller picks Cb or Cr through the three
    // factors. The bounds already have the centre taken off, so adding it after Round lands the
    // result inside the code range.
    __m128i Chroma(__m128 g, __m128 b, __m128 r, __m128 kg, __m128 kb, __m128 kr) const
    {
        const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(g, kg), _mm_mul_ps(b, kb)), _mm_mul_ps(r, kr));
        return _mm_add_epi32(Round(s, cLo, cHi), centre);
    }
    void operator()(int i) const { Run(*lines, i); }
    void Run(const Lines& l, int i) const
    {
        const Eight g = Load8(static_cast<const In*>(l.in[0]) + i);
        const Eight b = Load8(static_cast<const In*>(l.in[1]) + i);
        const Eight r = Load8(static_cast<const In*>(l.in[2]) + i);
        auto luma = [&](__m128 G, __m128 B, __m128 R) {
            const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(G, yG), _mm_mul_ps(B, yB)), _mm_mul_ps(R, yR));
            return Round(_mm_add_ps(s, yOffset), yLo, yHi);
        };
        // Luma goes out before the chroma test, so a call without chroma planes still gets its
        // full luma line.
        Store8(static_cast<Out*>(l.out[0]) + i, luma(g.lo, b.lo, r.lo), luma(g.hi, b.hi, r.hi));
        if (!l.out[1] || !l.out[2])
            return;
        Out* cb = static_cast<Out*>(l.out[1]);
        Out* cr = static_cast<Out*>(l.out[2]);
        if (ChromaStep == 1) {
            Store8(cb + i, Chroma(g.lo, b.lo, r.lo, cbG, cbB, cbR), Chroma(g.hi, b.hi, r.hi, cbG, cbB, cbR));
            Store8(cr + i, Chroma(g.lo, b.lo, r.lo, crG, crB, crR), Chroma(g.hi, b.hi, r.hi, crG, crB, crR));
        } else {
            // The even pixel of each pair.
            constexpr int kEven = _MM_SHUFFLE(2, 0, 2, 0);
            // Takes elements 0 and 2 of each half, that is pixels 0, 2, 4 and 6; the odd pixels do
            // not enter the chroma. In a tail of 5 pixels the three chroma samples kept come from
            // pixels 0, 2 and 4, so zero padding never reaches them.
            const __m128 ge = _mm_shuffle_ps(g.lo, g.hi, kEven), be = _mm_shuffle_ps(b.lo, b.hi, kEven),
                         re = _mm_shuffle_ps(r.lo, r.hi, kEven);
            Store4(cb + i / 2, Chroma(ge, be, re, cbG, cbB, cbR));
            Store4(cr + i / 2, Chroma(ge, be, re, crG, crB, crR));
        }
    }
};

// One entry serves two purposes. With in0 or out0 null nothing is converted: the call goes to
// BlockCall along with the block type and its builder, and its answer is returned. With both
// present the line is converted and the result is null.
template <class In, class Out, int ChromaStep>
void* YuvToGbr(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
               const void* coeffs)
{
    if (!in0 || !out0)
        return BlockCall<SSE_ConvertYuvToRgb, ColorEncodingMatrix>(in0 != nullptr, count, out0, coeffs,
                                                                  SSE_CreateOptYuvToRgb);
    // A missing plane or block leaves the outputs unwritten. The return is null here as well as
    // after a conversion, so the caller cannot tell the two apart.
    if (!in1 || !in2 || !out1 || !out2 || !coeffs)
        return nullptr;
    YuvStep<In, Out, ChromaStep> step(ReadBlock<SSE_ConvertYuvToRgb>(coeffs));
    // 8 chroma samples per group for 4:4:4, 4 for 4:2:2.
    const int c = 8 / ChromaStep;
    const Lines l{{in0, in1, in2}, {8, c, c}, {out0, out1, out2}, {8, 8, 8}};
    // The step borrows the local l, which outlives the RunLines call; the step must not be kept
    // beyond this function.
    step.lines = &l;
    RunLines<In, Out>(l, count, step);
    return nullptr;
}

// Handles null in0 or out0 as YuvToGbr does, with its own block type and builder.
template <class In, class Out, int ChromaStep>
void* GbrToYuv(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
               const void* coeffs)
{
    if (!in0 || !out0)
        return BlockCall<SSE_ConvertRgbToYuv, ColorEncodingMatrix>(in0 != nullptr, count, out0, coeffs,
                                                                  SSE_CreateOptRgbToYuv);
    if (!in1 || !in2 || !coeffs)
        return nullptr;
    // Chroma is all or nothing: if one of the two planes is missing, the other is not written
    // either. Only the 4:2:2 form goes on with luma alone; the 4:4:4 form returns without writing.
    const bool chroma = out1 && out2;
    if (!chroma && ChromaStep == 1)
        return nullptr;
    GbrStep<In, Out, ChromaStep> step(ReadBlock<SSE_ConvertRgbToYuv>(coeffs));
    const int c = 8 / ChromaStep;
    const Lines l{{in0, in1, in2}, {8, 8, 8}, {out0, chroma ? out1 : nullptr, chroma ? out2 : nullptr}, {8, c, c}};
    step.lines = &l;
    RunLines<In, Out>(l, count, step);
    return nullptr;
}

// Computes x * scale + offset for a single plane. Ties show in the rounding: with scale 0.5,
// offset 0 and wide enough clamps, 5 gives 2.5 and is stored as 2, while 7 gives 3.5 and is stored
// as 4.
template <class In, class Out>
struct RangeStep {
    __m128 scale, offset, lo, hi;
    const Lines* lines;

    explicit RangeStep(const SSE_ConvertRangeSolo& k)
        : scale(_mm_set1_ps(k.scale)), offset(_mm_set1_ps(k.offset)), lo(_mm_set1_ps(float(k.clampLow))),
          hi(_mm_set1_ps(std::max(float(k.clampLow), OutMax<Out>(k.clampHigh)))), lines(nullptr)
    {
    }
    void operator()(int i) const { Run(*lines, i); }
    void Run(const Lines& l, int i) const
    {
        const Eight x = Load8(static_cast<const In*>(l.in[0]) + i);
        Store8(static_cast<Out*>(l.out[0]) + i, Round(_mm_add_ps(_mm_mul_ps(x.lo, scale), offset), lo, hi),
               Round(_mm_add_ps(_mm_mul_ps(x.hi, scale), offset), lo, hi));
    }
};

}  // namespace

template <class In, class Out>
void* SSE41_YUV444_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                          void* out2, const void* coeffs)
{
    return YuvToGbr<In, Out, 1>(in0, in1, in2, count, out0, out1, out2, coeffs);
}

// in1 and in2 hold one sample per two pixels, and (count + 1) / 2 samples are read from each; with
// an odd count the last one serves a single pixel.
template <class In, class Out>
void* SSE41_YUV422_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                          void* out2, const void* coeffs)
{
    return YuvToGbr<In, Out, 2>(in0, in1, in2, count, out0, out1, out2, coeffs);
}

template <class In, class Out>
void* SSE41_GBR444_YUV444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                          void* out2, const void* coeffs)
{
    return GbrToYuv<In, Out, 1>(in0, in1, in2, count, out0, out1, out2, coeffs);
}

// out1 and out2 receive (count + 1) / 2 samples each, or may both be null for a luma-only line.
template <class In, class Out>
void* SSE41_GBR444_YUV422(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                          void* out2, const void* coeffs)
{
    return GbrToYuv<In, Out, 2>(in0, in1, in2, count, out0, out1, out2, coeffs);
}

// A null in or out hands the call to BlockCall with the range builder; null coeffs with both lines
// present writes nothing.
template <class In, class Out>
void* SSE41_RNG_CNV(const void* in, int count, void* out, const void* coeffs)
{
    if (!in || !out)
        return BlockCall<SSE_ConvertRangeSolo, ColorComponentRange>(in != nullptr, count, out, coeffs,
                                                                   SSE_CreateRangeSolo);
    if (!coeffs)
        return nullptr;
    RangeStep<In, Out> step(ReadBlock<SSE_ConvertRangeSolo>(coeffs));
    // Only plane 0 is in use. The null planes with step 0 pass through the tail code of RunLines
    // without being read or written.
    const Lines l{{in, nullptr, nullptr}, {8, 0, 0}, {out, nullptr, nullptr}, {8, 0, 0}};
    step.lines = &l;
    RunLines<In, Out>(l, count, step);
    return nullptr;
}

ORVEL_WIDTH_PAIRS(ORVEL_MATRIX_INSTANCE, SSE41_YUV444_GBR444)
ORVEL_WIDTH_PAIRS(ORVEL_MATRIX_INSTANCE, SSE41_YUV422_GBR444)
ORVEL_WIDTH_PAIRS(ORVEL_MATRIX_INSTANCE, SSE41_GBR444_YUV444)
ORVEL_WIDTH_PAIRS(ORVEL_MATRIX_INSTANCE, SSE41_GBR444_YUV422)
ORVEL_WIDTH_PAIRS(ORVEL_RANGE_INSTANCE, SSE41_RNG_CNV)
