/*
 * Converts lines between RGB and YCbCr with integer sums over rows of two constant tables. TabRow
 * gives the row for a colour space and the ranges of input and output; the caller passes it to a
 * converter, which runs one of two template cores with the sample depths and chroma step fixed at
 * compile time. Towards YCbCr the pixel arithmetic comes from TabRgbToYccPixel, towards RGB from
 * Fixed. Nothing is kept between calls.
 */
#include "Convert/TableConvert.h"

#include <algorithm>
#include <type_traits>

#include "Common/ColorMath.h"

// Row 1 (full in, narrow out) at 8 bits: the luma factors sum to 450272, so white gives (450272 x
// 255 + 8388608 + 262144) >> 19 = 235, and black gives 16.
const int32_t TabRgbToYuv[kTabRows][10] = {
    {111464, 374970, 37854, 0, -60069, -202075, 262144, 262144, -238107, -24037},
    {95728, 322034, 32510, 8388608, -52766, -177509, 230276, 230276, -209161, -21115},
    {129786, 436610, 44085, -9767557, -69943, -235293, 305236, 305236, -277248, -27989},
    {111464, 374970, 37854, 0, -61440, -206689, 268129, 268129, -243543, -24586},
    {156762, 307757, 59769, 0, -88474, -173676, 262144, 262144, -219514, -42630},
    {134631, 264309, 51331, 8388608, -77712, -152564, 230276, 230276, -192827, -37448},
    {182531, 358347, 69594, -9767557, -103008, -202227, 305236, 305236, -255597, -49639},
    {156762, 307757, 59769, 0, -90494, -177641, 268129, 268129, -224526, -43603},
    {137730, 355467, 31090, 0, -73206, -188938, 262144, 262144, -241051, -21084},
    {117853, 304165, 26603, 8388608, -64071, -165361, 229432, 229432, -210979, -18453},
    {160961, 415427, 36334, -9767557, -85554, -220805, 306358, 306358, -281718, -24640},
    {137730, 355467, 31090, 0, -74878, -193252, 268129, 268129, -246564, -21565},
    {-82, 524349, 15, 0, 15700, -338875, 297461, 1074816, -841481, -165358},
};

// Row 2 (narrow in, full out) at 8 bits with neutral chroma: Y = 235 gives (152618 x 235 - 2441889
// + 65536) >> 17 = 255, and Y = 16 gives 0.
const int32_t TabYuvToRgb[kTabRows][6] = {
    {131072, 0, 206412, 243217, -24552, -61357},
    {112567, 2097152, 177271, 208880, -21086, -52695},
    {152618, -2441889, 234978, 276876, -27950, -69849},
    {131072, 0, 201805, 237788, -24005, -59988},
    {131072, 0, 183762, 232259, -45106, -93603},
    {112567, 2097152, 157819, 199469, -38738, -80388},
    {152618, -2441889, 209194, 264402, -51349, -106557},
    {131072, 0, 179661, 227075, -44099, -91513},
    {131072, 0, 193278, 246598, -21568, -74888},
    {112155, 2097152, 165384, 211009, -18455, -64080},
    {153179, -2450866, 220836, 281758, -24643, -85565},
    {131072, 0, 188964, 241094, -21086, -73216},
    {0, 0, 0, 0, 0, 0},
};

namespace {

template <int Bits>
using Sample = std::conditional_t<(Bits > 8), uint16_t, uint8_t>;

// Fixed point: a sum over factors scaled by 2^Frac, taken from InBits to OutBits with halves rounded up.
template <int Frac, int InBits, int OutBits>
struct Fixed {
    // The depth change is part of the shift: with Frac 17 it is 21 for 12 to 8 bits and 13 for 8
    // to 12. An 8-bit 255 at factor 1 thus becomes 4080, not 4095.
    static constexpr int kShift = Frac + InBits - OutBits;
    static constexpr int64_t kHalf = int64_t(1) << (kShift - 1);
    static constexpr int kMax = (1 << OutBits) - 1;
    // The table offsets are in 8-bit code units.
    static int64_t Offset(int32_t offset) { return int64_t(offset) * (InBits > 8 ? 16 : 1); }
    static int Shift(int64_t sum) { return int(sum >> kShift); }  // floor
};

// ChromaStep: 1 every pixel, 2 the even pixel of each pair, 0 none.
template <int InBits, int OutBits, int ChromaStep>
void RgbToYcc(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
              TAB_RGB_YCC index)
{
    // The index is unsigned, so a negative value turned into one is refused too. Cb and Cr may be
    // null, which leaves luma only.
    if (index >= kTabRows || !in0 || !in1 || !in2 || !out0)
        return;
    using F = TabRgbToYccPixel<InBits, OutBits>;
    using In = Sample<InBits>;
    using Out = Sample<OutBits>;
    const int32_t* p = TabRgbToYuv[index];
    const In *g = static_cast<const In*>(in0), *b = static_cast<const In*>(in1), *r = static_cast<const In*>(in2);
    Out *y = static_cast<Out*>(out0), *cb = static_cast<Out*>(out1), *cr = static_cast<Out*>(out2);
    const bool chroma = ChromaStep && cb && cr;
    const int64_t bias = F::LumaBias(p);
    for (int i = 0; i < count; ++i) {
        // 64 bits are needed: the luma factors of row 2 sum to 610481, and times 4095 that passes
        // 2^31.
        const int64_t R = r[i], G = g[i], B = b[i];
        y[i] = Out(F::Luma(p, bias, R, G, B));
        // A step of 0 makes chroma false, and testing it first keeps a remainder by zero from
        // being run.
        if (chroma && i % ChromaStep == 0) {
            const int k = i / ChromaStep;
            cb[k] = Out(F::Cb(p, R, G, B));
            cr[k] = Out(F::Cr(p, R, G, B));
        }
    }
}

template <int InBits, int OutBits, int ChromaStep>
void YccToRgb(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
              TAB_RGB_YCC index)
{
    if (index >= kTabRows || !in0 || !in1 || !in2 || !out0 || !out1 || !out2)
        return;
    using F = Fixed<17, InBits, OutBits>;
    using In = Sample<InBits>;
    using Out = Sample<OutBits>;
    const int32_t* p = TabYuvToRgb[index];
    const In *y = static_cast<const In*>(in0), *cb = static_cast<const In*>(in1), *cr = static_cast<const In*>(in2);
    Out *g = static_cast<Out*>(out0), *b = static_cast<Out*>(out1), *r = static_cast<Out*>(out2);
    // The rounding half goes in once here, since all three sums start from base.
    const int64_t offset = F::Offset(p[1]) + F::kHalf;
    constexpr int kCentre = 1 << (InBits - 1);
    for (int i = 0; i < count; ++i) {
        const int64_t base = p[0] * int64_t(y[i]) + offset;
        // With step 2, pixels 2k and 2k + 1 share chroma sample k, with no interpolation between
        // samples.
        const int64_t u = int64_t(cb[i / ChromaStep]) - kCentre, v = int64_t(cr[i / ChromaStep]) - kCentre;
        // Input codes outside the nominal range can land outside the output: in row 2, 8-bit Y = 0
        // with neutral chroma gives -19, held to 0.
        r[i] = Out(std::clamp(F::Shift(base + p[2] * v), 0, F::kMax));
        b[i] = Out(std::clamp(F::Shift(base + p[3] * u), 0, F::kMax));
        g[i] = Out(std::clamp(F::Shift(base + p[4] * u + p[5] * v), 0, F::kMax));
    }
}

}  // namespace

TAB_RGB_YCC TabRowBase(int space)
{
    switch (ColorLumaFamily(space)) {
    case FAMILY_REC601:
        return 4;
    case FAMILY_REC2020:
        return 8;
    default:
        return 0;
    }
}

// Narrow Rec.601 to full range is 4 + 2 = 6. The largest result is 8 + 3 = 11, so row 12 has to be
// passed as an index directly.
TAB_RGB_YCC TabRow(int space, bool inNarrow, bool outNarrow)
{
    return TabRowBase(space) + (inNarrow ? 2 : 0) + (outNarrow ? 1 : 0);
}

// The template bodies are in this .cpp, so callers elsewhere can link only to the four depth pairs
// instantiated here; another pair needs a line of its own.
#define ORVEL_TAB_CONVERTER(Name, Core, Step)                                                                     \
    template <int InBits, int OutBits>                                                                            \
    void Name(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,   \
              TAB_RGB_YCC index)                                                                                  \
    {                                                                                                             \
        Core<InBits, OutBits, Step>(in0, in1, in2, count, out0, out1, out2, index);                               \
    }                                                                                                             \
    template void Name<12, 12>(const void*, const void*, const void*, int, void*, void*, void*, TAB_RGB_YCC);     \
    template void Name<12, 8>(const void*, const void*, const void*, int, void*, void*, void*, TAB_RGB_YCC);      \
    template void Name<8, 8>(const void*, const void*, const void*, int, void*, void*, void*, TAB_RGB_YCC);       \
    template void Name<8, 12>(const void*, const void*, const void*, int, void*, void*, void*, TAB_RGB_YCC);
// The last argument is the chroma step: 1 for 4:4:4, 2 for 4:2:2, 0 for luma alone.
ORVEL_TAB_CONVERTER(C_TabGBR444_YUV444, RgbToYcc, 1)
ORVEL_TAB_CONVERTER(C_TabGBR444_YUV422, RgbToYcc, 2)
ORVEL_TAB_CONVERTER(C_TabGBR444_Y, RgbToYcc, 0)
ORVEL_TAB_CONVERTER(C_TabYUV444_GBR444, YccToRgb, 1)
ORVEL_TAB_CONVERTER(C_TabYUV422_GBR444, YccToRgb, 2)
#undef ORVEL_TAB_CONVERTER
