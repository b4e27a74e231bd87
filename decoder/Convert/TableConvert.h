// RGB/YCbCr line converters by built-in fixed-point tables: no set-up call, integer arithmetic only.
// Every converter is called as (in0, in1, in2, count, out0, out1, out2, index): RGB planes G, B, R,
// YCbCr planes Y, Cb, Cr, 8-bit samples in bytes and 12-bit samples in 16-bit words, and index a row
// of the tables (TAB_RGB_YCC). An index past the tables converts nothing.
// 4:2:2 chroma lines hold (count + 1) / 2 samples: an odd last pixel has a chroma sample of its own.
#pragma once
#include <cstdint>

using TAB_RGB_YCC = unsigned;

// Rows come in groups of four per colour family (Rec.709 at 0, Rec.601 at 4, Rec.2020 at 8); inside
// a group the row is 2 x (input narrow) + (output narrow). Row 12 is for Native XYZ pictures.
constexpr unsigned kTabRows = 13;
extern const int32_t TabRgbToYuv[kTabRows][10];  // Y.R Y.G Y.B offset Cb.R Cb.G Cb.B Cr.R Cr.G Cr.B, 2^19
extern const int32_t TabYuvToRgb[kTabRows][6];   // luma offset Cr>R Cb>B Cb>G Cr>G, 2^17

// The group of a colour space, by the family of its YCbCr coefficients (so DCI P3 and Rec.2100
// convert with the Rec.2020 rows, as the colour matrices do); spaces without one take Rec.709's.
TAB_RGB_YCC TabRowBase(int space);
TAB_RGB_YCC TabRow(int space, bool inNarrow, bool outNarrow);

// The arithmetic of one RGB pixel by a row p of TabRgbToYuv, InBits to OutBits (every converter
// that uses the table computes with these): fixed point at 2^19, halves rounded up, luma held to
// the output range, chroma centred and never 0.
template <int InBits, int OutBits>
struct TabRgbToYccPixel {
    static constexpr int kShift = 19 + InBits - OutBits;
    static constexpr int64_t kHalf = int64_t(1) << (kShift - 1);
    static constexpr int kMax = (1 << OutBits) - 1;
    static constexpr int kCentre = 1 << (OutBits - 1);

    // The luma offset of the row with the rounding half (the table offsets are in 8-bit units).
    static int64_t LumaBias(const int32_t* p) { return int64_t(p[3]) * (InBits > 8 ? 16 : 1) + kHalf; }
    static int Luma(const int32_t* p, int64_t bias, int64_t r, int64_t g, int64_t b)
    {
        return Held(int((p[0] * r + p[1] * g + p[2] * b + bias) >> kShift), 0);
    }
    static int Cb(const int32_t* p, int64_t r, int64_t g, int64_t b) { return Chroma(p + 4, r, g, b); }
    static int Cr(const int32_t* p, int64_t r, int64_t g, int64_t b) { return Chroma(p + 7, r, g, b); }

private:
    static int Held(int v, int lo) { return v < lo ? lo : v > kMax ? kMax : v; }
    static int Chroma(const int32_t* q, int64_t r, int64_t g, int64_t b)
    {
        return Held(int((q[0] * r + q[1] * g + q[2] * b + kHalf) >> kShift) + kCentre, 1);
    }
};

// InBits, OutBits: 8 or 12.
template <int InBits, int OutBits>
void C_TabGBR444_YUV444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                        void* out2, TAB_RGB_YCC index);
// Chroma from the even pixel of each pair; with out1 or out2 null only luma, for every pixel.
template <int InBits, int OutBits>
void C_TabGBR444_YUV422(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                        void* out2, TAB_RGB_YCC index);
template <int InBits, int OutBits>
void C_TabGBR444_Y(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1, void* out2,
                   TAB_RGB_YCC index);
template <int InBits, int OutBits>
void C_TabYUV444_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                        void* out2, TAB_RGB_YCC index);
template <int InBits, int OutBits>
void C_TabYUV422_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                        void* out2, TAB_RGB_YCC index);
