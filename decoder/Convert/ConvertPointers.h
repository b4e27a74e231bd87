// The converter pointer table: every piece of per-line pixel work (fills, copies, bit-width changes,
// colour matrices, ranges, curves, blending, table converters, packers, scaler kernels) is called
// through one of these pointers. Each holds its portable form from program load;
// ConvertOptimizedPointers switches a fixed set of them to vector forms once at start, before any
// converter runs, and nothing writes them afterwards, so callers read them without a lock.
//
// The groups and the order inside them are part of the interface: selectors pick a member by its
// position in its group, and a 4:2:2 group follows its 4:4:4 sibling at a distance of four
// (&YUV444W_GBR444W + 4 == &YUV422W_GBR444W).
#pragma once
#include <cstdint>

// Declares one global record of function pointers and gives each slot a global name of its own. A
// single macro list ties every slot to its name and its portable function, so the record, the
// names and the defaults can be kept in step from one place. Code reaches a converter either by
// name or by adding an offset to the first slot of a group, and the enums hold those offsets.
// Installing first restores the portable forms and then overlays vector forms, so it has to finish
// before other threads begin calling through the table.
struct CpuCapability;
// The LUT types are only named here because the signatures below use nothing but pointers to them.
// Code that fills or reads a LUT needs the full definition as well.
struct ColorLut1D;
struct ColorLut1D3;

// Colour matrices (and the three-curve LUTs' shape): a size query, a build of the coefficient
// block or a line conversion, told apart by which arguments are null (ColorConvert.h).
typedef void* (*ColorCnvFunc)(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                              void* out2, const void* coeffs);
// Works on one plane. The void pointers hide the sample width, so the compiler accepts a byte
// entry where a word entry is needed; only the slot chosen in the range group decides how the
// memory is read and written.
typedef void* (*RangeCnvFunc)(const void* in, int count, void* out, const void* coeffs);
// One curve applied to one plane. As with the range converters, the sample widths are a property
// of the chosen slot and not of this type.
typedef void (*Lut1D1Func)(const void* in, int count, void* out, const ColorLut1D* lut);
typedef const ColorLut1D3* (*Lut1D3Func)(const void* in0, const void* in1, const void* in2, int count, void* out0,
                                         void* out1, void* out2, const ColorLut1D3* lut);

// The destination comes first here and in the copy, widen and narrow types. The byte-pair swaps,
// the packed-picture readers and the vertical scaler kernels take their source first, so check the
// order when moving a call from one kind to another.
typedef void (*SetBytesFunc)(uint8_t* dst, int value, int count);
typedef void (*SetWordsFunc)(uint16_t* dst, int value, int count);
// The returned end pointer lets a caller append the next run without working out the position
// again: after 16 bytes copied to dst, the result is dst + 16.
typedef uint8_t* (*CpyBytesFunc)(uint8_t* dst, const uint8_t* src, int count);  // returns dst + count
typedef uint16_t* (*CpyWordsFunc)(uint16_t* dst, const uint16_t* src, int count);
// Two slots share this type but not their result: one is built with template argument 8, the other
// with 4. Exchanging them compiles without complaint and yields different words.
typedef void (*WidenFunc)(uint16_t* dst, const uint8_t* src, int count);
typedef void (*NarrowFunc)(uint8_t* dst, const uint16_t* src, int count);
// Same width in and out, unlike the widening and narrowing types, so the conversion changes the
// sample values and not the storage size.
typedef void (*WordsFunc)(uint16_t* dst, const uint16_t* src, int count);

// Target planes (bytes or words), 8-bit overlay planes and alpha, luma samples of the line.
typedef void (*AlphaBlendFunc)(void* y, void* cb, void* cr, const uint8_t* overY, const uint8_t* overCb,
                               const uint8_t* overCr, const uint8_t* overA, int count);
// Table-driven RGB/YCbCr converters; index is a row of the built-in tables (TableConvert.h).
typedef void (*TabCnvFunc)(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                           void* out2, unsigned index);

// There is a pitch but no height, so the number of lines handled by one call is fixed by the
// function. The caller has to step the source and all three output pointers through the picture.
typedef void (*Uyvy2LinesFunc)(const uint8_t* src, int width, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr);
// Takes the size of both pictures, but a pitch for the source only. The output planes therefore
// have no way to describe padding between their lines.
typedef void (*UyvyQuasiFunc)(const uint8_t* src, int width, int height, int pitch, uint8_t* y, uint8_t* cb,
                              uint8_t* cr, int outWidth, int outHeight);
// A UYVY picture to planar 8-bit YCbCr of another size, each line scaled (ScaledUyvy.h).
typedef void (*UyvyScaledFunc)(const uint8_t* src, int width, int height, int pitch, uint8_t* y, uint8_t* cb,
                               uint8_t* cr, int outWidth, int outHeight);
// The length is in bytes, not pixels: a line of 1920 pixels at two bytes each needs 3840. The
// source comes before the destination, the reverse of the byte copy type.
typedef void (*SwapPairsFunc)(const uint8_t* src, uint8_t* dst, int byteCount);
// No chroma pitch is named among the arguments. A call must still pass a value for spare, since it
// keeps dst in sixth place.
typedef void (*QuasiYuy2Func)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int lumaPitch, int spare,
                              uint8_t* dst, int width, int height, int dstPitch);
// The output planes are ordered G, B, R, the same order as the GBR in the slot names. Passing them
// as R, G, B compiles, because all three have one type, and gives wrong colours.
typedef void (*Bmp24Func)(const uint8_t* src, int width, int height, int pitch, uint8_t* g, uint8_t* b, uint8_t* r,
                          int outWidth, int outHeight);
// Dolby Vision tunnel writers (DolbyTunnel.h): RGB planes by a table row, or YCbCr planes, to
// tunnelled RGB lines with metadata; the result is the metadata bytes embedded.
typedef int (*DolbyTunnelGbrFunc)(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch,
                                  int pitchC, uint8_t* out, int outWidth, int lines2, int outPitch, unsigned index,
                                  const uint8_t* meta, int metaLen);
// Differs from the RGB writer type only by the absent table row before meta. The two types are not
// interchangeable, so a selector has to know the colour family before it picks a group.
typedef int (*DolbyTunnelYuvFunc)(const void* in0, const void* in1, const void* in2, int width, int lines, int pitch,
                                  int pitchC, uint8_t* out, int outWidth, int lines2, int outPitch,
                                  const uint8_t* meta, int metaLen);

// Packers (Packers.h): one packed line from three planes, from two chroma planes, or a two-plane line.
typedef void (*PackLineFunc)(uint8_t* out, const void* in0, const void* in1, const void* in2, int count);
// Takes no luma, because its output is a chroma plane alone. A two-plane format built with it
// needs its luma line written by a separate call.
typedef void (*PackChromaFunc)(uint8_t* out, const void* cb, const void* cr, int count);
// Writes luma and interleaved chroma in one call through two output pointers. Both must point at
// the right line, and with formats of halved chroma height the two advance at different rates.
typedef void (*PackSemiFunc)(uint8_t* outY, uint8_t* outUV, const void* y, const void* cb, const void* cr,
                             int count);
// Alpha is a real input plane here, which is why these entries cannot share the three-plane packer
// type. The colour planes come in G, B, R order with alpha last.
typedef void (*PackArgbaFunc)(uint8_t* out, const void* g, const void* b, const void* r, const void* a, int count);
// The reverse of the packer above, with the same G, B, R, A plane order. Its outputs are bytes, so
// there is no word twin to select.
typedef void (*UnpackArgbaFunc)(const uint8_t* in, uint8_t* g, uint8_t* b, uint8_t* r, uint8_t* a, int count);
// Both packed 4:2:2 readers have this type. They differ in byte order, so choosing the wrong one
// compiles but mixes luma with chroma.
typedef void (*UnpackYuvFunc)(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count);

// Scaler kernels (ScaleKernels.h), bytes or 16-bit words by the entry's B or W. Horizontal ones turn a
// line of srcWidth samples into dstWidth and return the end of what they wrote; vertical ones make
// one line of width samples from lines already at that width, and out may be one of their inputs.
typedef void* (*HScaleFunc)(void* dst, int dstWidth, const void* src, int srcWidth);
// The vertical types take their source lines first and the output after them, while the horizontal
// type takes its destination first. Here void pointers hide the mistake if the two orders are
// confused.
typedef void (*VScale2Func)(const void* l0, const void* l1, void* out, int width);
// The four pointers are separate lines and need not be adjacent in memory. At the top and bottom
// of a picture the caller has to supply some line for each of them, since the type has no way to
// say that one is absent.
typedef void (*VScale4Func)(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width);
// Six source lines feed each output line, so a caller that keeps a window of scaled lines needs
// room for six, against four for the Lanczos and filter kernels.
typedef void (*VScale6Func)(const void* l0, const void* l1, const void* l2, const void* l3, const void* l4,
                            const void* l5, void* out, int width);
// Each line is paired with its own weight, so swapping the lines means swapping the weights too.
// The weights are 16 bits wide: 65535 is the largest that fits, and 65536 would arrive as 0.
typedef void (*VWeightFunc)(const void* a, uint16_t weightA, const void* b, uint16_t weightB, void* out, int width);
// The source positions and weights arrive as ready-made tables, so the costly setup can be done
// once for a pair of widths and reused for every line. Tables made for one pair of widths do not
// suit another.
typedef void (*SplineLineFunc)(const void* src, int srcWidth, void* dst, int dstWidth, const int* index,
                               const int* weight1, const int* weight2, const int* weight3);

// Positions inside the groups. Matrix groups by (input, output) width class, W (words) before B.
enum { kCnvWW = 0, kCnvWB = 1, kCnvBW = 2, kCnvBB = 3 };
// These are the first slots of the four matrix groups; add a width class to reach an entry. 4:2:2
// YCbCr bytes to RGB words is kMatYuv422Gbr + kCnvBW = 4 + 2 = 6, which is FYUV422B_GBR444W.
enum { kMatYuv444Gbr = 0, kMatYuv422Gbr = 4, kMatGbrYuv444 = 8, kMatGbrYuv422 = 12 };
// The LUT groups count the other way: (8, 8), (8, W), (W, 8), (W, W).
// Table-driven groups: 12 to 12, 12 to 8, 8 to 8, 8 to 12 (RGB to YCbCr); 12/12, 12/8, 8/12, 8/8 back.
enum { kTabGbrYuv444 = 0, kTabGbrYuv422 = 4, kTabGbrY = 8 };
// Inside these two groups the order matches the kCnv width classes, unlike the RGB to YCbCr
// groups. Bytes to words is 2 here but 3 there, so one offset cannot serve both directions.
enum { kTabYuv444Gbr = 0, kTabYuv422Gbr = 4 };
// The target width is added to the group start: a 4:2:2 byte target is kBlend422 + 1 = 3, which is
// AlphaBlend422B. Overlay and alpha are bytes in both forms, so only the target planes decide the
// offset.
enum { kBlend444 = 0, kBlend422 = 2, kBlend400 = 4 };  // then +0 words, +1 bytes
// Dolby writers by packing (ETunnelPack): RGB two apart, YCbCr four apart (4:4:4, then 4:2:2);
// each word-input writer is followed by its byte twin.
enum { kTunnelGbrStep = 2, kTunnelYuvStep = 4, kTunnelYuv422 = 2, kTunnelBytes = 1 };

// A plain record without constructor or checks. A new member needs its own line in the macro list
// below, or it gets neither a global name nor a portable form from that list. Arrays are used
// where a slot is computed from an offset; single members are reached by name only. Reordering an
// array breaks the selectors without any compile error.
struct ConvertPointers {
    // Four groups of four, each in kCnv order. RGB words to 4:4:4 YCbCr bytes is kMatGbrYuv444 +
    // kCnvWB = 8 + 1 = 9, FGBR444W_YUV444B.
    ColorCnvFunc matrix[16];
    // A single group, so the kCnv value is the index itself: kCnvBW = 2 selects FRNG_CNV_BW.
    RangeCnvFunc range[4];
    // The index is 2 for word input plus 1 for word output, so words to bytes is 2. Using kCnvWB,
    // which is 1, would select bytes to words instead and make the function read and write at the
    // wrong widths.
    Lut1D1Func lut1D1[4];
    // Same order as the one-curve group, so one computed index serves both. The portable forms
    // take that index as their template argument, 0 to 3.
    Lut1D3Func lut1D3[4];
    // Fills, copies and their word twins are separate slots, so each can be switched to a vector
    // form without touching the others.
    SetBytesFunc setBytes;
    SetWordsFunc setWords;
    CpyBytesFunc cpyBytes;
    CpyWordsFunc cpyWords;
    // Starts with the same portable function as cpyBytes, so the two behave alike until a vector
    // form is installed. Keep calls on the slot they were written for, since the two may differ
    // afterwards.
    CpyBytesFunc cpyBytesUC;
    CpyWordsFunc cpyWordsUC;
    // Ordered by chroma format, then words before bytes. The 4:0:0 pair at 4 and 5 keeps the full
    // signature, chroma pointers included, so that one call site can serve all six.
    AlphaBlendFunc alphaBlend[6];
    Uyvy2LinesFunc uyvyYuv420_2L;
    // Built from the same template as the next slot, with 8 as its argument where that one has 4.
    // The results are on different scales, so pick the slot by what the next stage expects.
    WidenFunc cnvWide8_16;
    WidenFunc cnvWide8_W;
    // The only slot here that narrows words to bytes; it has no counterpart for the other word
    // scale, unlike the widening pair.
    NarrowFunc cnvWideW_8;
    WordsFunc cnvWideW_16;
    // Three groups of four: 4:4:4, 4:2:2 and luma only. The last two places are 8 to 8, then 8 to
    // 12, so 8-bit RGB to 8-bit 4:2:2 is kTabGbrYuv422 + 2 = 6, GBR444_YUV422. The kCnvBB value 3
    // would give GBR444_YUV422W, whose word output needs twice the space of a byte plane.
    TabCnvFunc tabGbrYuv[12];
    // Follows the kCnv order, so 8-bit 4:2:2 to 8-bit RGB is kTabYuv422Gbr + kCnvBB = 4 + 3 = 7,
    // YUV422B_GBR444B.
    TabCnvFunc tabYuvGbr[8];
    // Shares its signature with the 4:2:0 slot below, yet it fills chroma planes of full height.
    // Buffers sized for 4:2:0 are half as tall and too small for it.
    UyvyScaledFunc uyvyScaled422;
    UyvyScaledFunc uyvyScaled420;
    UyvyQuasiFunc uyvyYuv420Quasi;
    // This slot and the next begin with the same portable function. Exchanging the two bytes of
    // each pair turns U Y V Y into Y U Y V, and doing it again restores the first order, so one
    // routine serves both directions.
    SwapPairsFunc uyvyYuy2;
    SwapPairsFunc yuy2Uyvy;
    QuasiYuy2Func yuv420Yuy2Quasi;
    Bmp24Func bmp24Gbr444;
    // The index is the packing times kTunnelGbrStep, plus kTunnelBytes for byte input. The packing
    // in third place (2) with byte input gives 2 * 2 + 1 = 5, GBR444B_RGBX_DOLBY.
    DolbyTunnelGbrFunc tunnelGbr[8];
    // The index is the packing times kTunnelYuvStep, plus kTunnelYuv422 for 4:2:2, plus
    // kTunnelBytes for byte input. The third packing (2) from 4:2:2 bytes gives 2 * 4 + 2 + 1 =
    // 11, YUV422B_RGBX_DOLBY.
    DolbyTunnelYuvFunc tunnelYuv[16];

    // Packers, a byte-source and a word-source writer per packing.
    PackLineFunc RGB8_PKB, RGB8_PKW, BGR8_PKB, BGR8_PKW, UYV8_PKB, UYV8_PKW;
    // From here on slots are single members picked by name. The B or W at the end tells the width
    // of the source planes, not of the packed output.
    PackLineFunc RGBA_PKB, RGBA_PKW, BGRA_PKB, BGRA_PKW, ARGB_PKB, ARGB_PKW;
    PackLineFunc R10L_PKB, R10L_PKW, R10B_PKB, R10B_PKW, R210_PKB, R210_PKW;
    PackLineFunc AR30_PKB, AR30_PKW, AB30_PKB, AB30_PKW;
    PackLineFunc PR10_PKB, PR10_PKW, P410_PKB, P410_PKW;
    PackLineFunc R12L_PKB, R12L_PKW, PR12_PKB, PR12_PKW, P412_PKB, P412_PKW;
    PackLineFunc L64A_PKB, L64A_PKW, A46L_PKB, A46L_PKW, L48R_PKB, L48R_PKW;
    // The UYVY and YUY2 writers are one template with a flag, false for UYVY and true for YUY2. A
    // change to that template affects both formats.
    PackLineFunc UYVY_PKB, UYVY_PKW, YUY2_PKB, YUY2_PKW, UYV4_PKB, UYV4_PKW;
    PackLineFunc V210_PKB, V210_PKW, P210_PKB, P210_PKW, P212_PKB, P212_PKW;
    // UV8B and VU8B differ only in a template flag that swaps the two chroma samples. Calling one
    // in place of the other exchanges Cb and Cr without any error.
    PackChromaFunc UV8B_PKB, UV8B_PKW, VU8B_PKB, VU8B_PKW, UV16_PKB, UV16_PKW;
    // One template with two flags makes all four formats: the first puts Cr before Cb, the second
    // selects full chroma width. NV21 is true, false; NV24 is false, true; NV42 sets both.
    PackSemiFunc NV12_PKB, NV12_PKW, NV21_PKB, NV21_PKW, NV24_PKB, NV24_PKW, NV42_PKB, NV42_PKW;
    PackSemiFunc P216_PKB, P216_PKW;
    PackArgbaFunc ARGBA8_PKB, ARGBA8_PKW;
    // Has a byte form only, although the packer above also accepts words. A path that works in
    // words has to widen the planes after this call.
    UnpackArgbaFunc ARGBA8_UNB;
    UnpackYuvFunc UYVY_UNB, YUY2_UNB;

    // Scaler kernels, each a byte and a word form.
    HScaleFunc HScaleNearB, HScaleNearW, HScaleCopyB, HScaleCopyW;
    // The portable Lanczos, filter, good and spline kernels are built with a bit depth beside the
    // sample type: 8 for bytes and 12 for words. Word samples on another scale do not match these
    // kernels.
    VScale4Func ScaleLancV2B, ScaleLancV2W;
    HScaleFunc ScaleLancH2B, ScaleLancH2W;
    VScale4Func ScaleFiltV2B, ScaleFiltV2W;
    // The filter and linear slots share a type, but the linear templates take only the sample type
    // and have no bit depth.
    HScaleFunc ScaleFiltH2B, ScaleFiltH2W, ScaleLinearH2B, ScaleLinearH2W;
    // Needs two source lines where the kernels above need four, so the caller's line window
    // depends on which vertical kernel was chosen.
    VScale2Func ScaleLineV2B, ScaleLineV2W;
    // These keep the general horizontal signature, so they can stand in the same function pointer
    // variable as the other horizontal kernels. Both widths must still be passed.
    HScaleFunc Restore43B, Restore43W, Restore32B, Restore32W;
    HScaleFunc HScale2KHDB, HScale2KHDW, HScale4KHDB, HScale4KHDW;
    // The only vertical kernel with six source lines. Its separate type stops it from being put
    // into a variable meant for a four-line kernel.
    VScale6Func ScaleGoodV2B, ScaleGoodV2W;
    // Unlike the two-line linear kernel, it takes its weights at each call, so the mix can change
    // from one output line to the next.
    VWeightFunc LinearWeightB, LinearWeightW;
    // Horizontal like the HScale entries, but with the source first and the tables last, and
    // without an end pointer as its result. A caller that appends lines has to advance by dstWidth
    // itself.
    SplineLineFunc CubicSplineLineB, CubicSplineLineW;
};

// Every entry in table order: its place in the record, its name and its portable form.
#define ORVEL_CONVERT_TABLE(X)                                                          \
    X(matrix[0], FYUV444W_GBR444W, (C_YUV444_GBR444<uint16_t, uint16_t>))               \
    X(matrix[1], FYUV444W_GBR444B, (C_YUV444_GBR444<uint16_t, uint8_t>))                \
    X(matrix[2], FYUV444B_GBR444W, (C_YUV444_GBR444<uint8_t, uint16_t>))                \
    X(matrix[3], FYUV444B_GBR444B, (C_YUV444_GBR444<uint8_t, uint8_t>))                 \
    X(matrix[4], FYUV422W_GBR444W, (C_YUV422_GBR444<uint16_t, uint16_t>))               \
    X(matrix[5], FYUV422W_GBR444B, (C_YUV422_GBR444<uint16_t, uint8_t>))                \
    X(matrix[6], FYUV422B_GBR444W, (C_YUV422_GBR444<uint8_t, uint16_t>))                \
    X(matrix[7], FYUV422B_GBR444B, (C_YUV422_GBR444<uint8_t, uint8_t>))                 \
    X(matrix[8], FGBR444W_YUV444W, (C_GBR444_YUV444<uint16_t, uint16_t>))               \
    X(matrix[9], FGBR444W_YUV444B, (C_GBR444_YUV444<uint16_t, uint8_t>))                \
    X(matrix[10], FGBR444B_YUV444W, (C_GBR444_YUV444<uint8_t, uint16_t>))               \
    X(matrix[11], FGBR444B_YUV444B, (C_GBR444_YUV444<uint8_t, uint8_t>))                \
    X(matrix[12], FGBR444W_YUV422W, (C_GBR444_YUV422<uint16_t, uint16_t>))              \
    X(matrix[13], FGBR444W_YUV422B, (C_GBR444_YUV422<uint16_t, uint8_t>))               \
    X(matrix[14], FGBR444B_YUV422W, (C_GBR444_YUV422<uint8_t, uint16_t>))               \
    X(matrix[15], FGBR444B_YUV422B, (C_GBR444_YUV422<uint8_t, uint8_t>))                \
    X(range[0], FRNG_CNV_WW, (C_RNG_CNV<uint16_t, uint16_t>))                           \
    X(range[1], FRNG_CNV_WB, (C_RNG_CNV<uint16_t, uint8_t>))                            \
    X(range[2], FRNG_CNV_BW, (C_RNG_CNV<uint8_t, uint16_t>))                            \
    X(range[3], FRNG_CNV_BB, (C_RNG_CNV<uint8_t, uint8_t>))                             \
    X(lut1D1[0], Lut1D1_8_8, (C_Lut1D1<uint8_t, uint8_t>))                              \
    X(lut1D1[1], Lut1D1_8_W, (C_Lut1D1<uint8_t, uint16_t>))                             \
    X(lut1D1[2], Lut1D1_W_8, (C_Lut1D1<uint16_t, uint8_t>))                             \
    X(lut1D1[3], Lut1D1_W_W, (C_Lut1D1<uint16_t, uint16_t>))                            \
    X(lut1D3[0], Lut1D3_8_8, (C_Lut1D3<0>))                                             \
    X(lut1D3[1], Lut1D3_8_W, (C_Lut1D3<1>))                                             \
    X(lut1D3[2], Lut1D3_W_8, (C_Lut1D3<2>))                                             \
    X(lut1D3[3], Lut1D3_W_W, (C_Lut1D3<3>))                                             \
    X(setBytes, SetBytes, C_SetBytes)                                                   \
    X(setWords, SetWords, C_SetWords)                                                   \
    X(cpyBytes, CpyBytes, C_CpyBytes)                                                   \
    X(cpyWords, CpyWords, C_CpyWords)                                                   \
    X(cpyBytesUC, CpyBytesUC, C_CpyBytes)                                               \
    X(cpyWordsUC, CpyWordsUC, C_CpyWords)                                               \
    X(alphaBlend[0], AlphaBlend444W, C_AlphaBlend444<uint16_t>)                         \
    X(alphaBlend[1], AlphaBlend444B, C_AlphaBlend444<uint8_t>)                          \
    X(alphaBlend[2], AlphaBlend422W, C_AlphaBlend422<uint16_t>)                         \
    X(alphaBlend[3], AlphaBlend422B, C_AlphaBlend422<uint8_t>)                          \
    X(alphaBlend[4], AlphaBlend400W, C_AlphaBlend400<uint16_t>)                         \
    X(alphaBlend[5], AlphaBlend400B, C_AlphaBlend400<uint8_t>)                          \
    X(uyvyYuv420_2L, UYVY_YUV420_2L, C_UYVY_YUV420_2L)                                  \
    X(cnvWide8_16, CnvWide_8_16, C_Cnv8b<8>)                                            \
    X(cnvWide8_W, CnvWide_8_W, C_Cnv8b<4>)                                              \
    X(cnvWideW_8, CnvWide_W_8, C_CnvWDown)                                              \
    X(cnvWideW_16, CnvWide_W_16, C_CW_C16b)                                             \
    X(tabGbrYuv[0], GBR444W_YUV444W, (C_TabGBR444_YUV444<12, 12>))                      \
    X(tabGbrYuv[1], GBR444W_YUV444, (C_TabGBR444_YUV444<12, 8>))                        \
    X(tabGbrYuv[2], GBR444_YUV444, (C_TabGBR444_YUV444<8, 8>))                          \
    X(tabGbrYuv[3], GBR444_YUV444W, (C_TabGBR444_YUV444<8, 12>))                        \
    X(tabGbrYuv[4], GBR444W_YUV422W, (C_TabGBR444_YUV422<12, 12>))                      \
    X(tabGbrYuv[5], GBR444W_YUV422, (C_TabGBR444_YUV422<12, 8>))                        \
    X(tabGbrYuv[6], GBR444_YUV422, (C_TabGBR444_YUV422<8, 8>))                          \
    X(tabGbrYuv[7], GBR444_YUV422W, (C_TabGBR444_YUV422<8, 12>))                        \
    X(tabGbrYuv[8], GBR444W_YW, (C_TabGBR444_Y<12, 12>))                                \
    X(tabGbrYuv[9], GBR444W_Y, (C_TabGBR444_Y<12, 8>))                                  \
    X(tabGbrYuv[10], GBR444_Y, (C_TabGBR444_Y<8, 8>))                                   \
    X(tabGbrYuv[11], GBR444_YW, (C_TabGBR444_Y<8, 12>))                                 \
    X(tabYuvGbr[0], YUV444W_GBR444W, (C_TabYUV444_GBR444<12, 12>))                      \
    X(tabYuvGbr[1], YUV444W_GBR444B, (C_TabYUV444_GBR444<12, 8>))                       \
    X(tabYuvGbr[2], YUV444B_GBR444W, (C_TabYUV444_GBR444<8, 12>))                       \
    X(tabYuvGbr[3], YUV444B_GBR444B, (C_TabYUV444_GBR444<8, 8>))                        \
    X(tabYuvGbr[4], YUV422W_GBR444W, (C_TabYUV422_GBR444<12, 12>))                      \
    X(tabYuvGbr[5], YUV422W_GBR444B, (C_TabYUV422_GBR444<12, 8>))                       \
    X(tabYuvGbr[6], YUV422B_GBR444W, (C_TabYUV422_GBR444<8, 12>))                       \
    X(tabYuvGbr[7], YUV422B_GBR444B, (C_TabYUV422_GBR444<8, 8>))                        \
    X(uyvyScaled422, UYVY_S_YUV422, C_UYVY_S_YUV422)                                    \
    X(uyvyScaled420, UYVY_S_YUV420, C_UYVY_S_YUV420)                                    \
    X(uyvyYuv420Quasi, UYVY_YUV420_Quasi, C_UYVY_YUV420_Quasi)                          \
    X(uyvyYuy2, UYVY_YUY2, C_EvenSwapOdd)                                               \
    X(yuy2Uyvy, YUY2_UYVY, C_EvenSwapOdd)                                               \
    X(yuv420Yuy2Quasi, YUV420_YUY2_Quasi, C_YUV420ToYUY2_Quasi)                         \
    X(bmp24Gbr444, BMP24_GBR444, C_BMP24_GBR444)                                        \
    X(tunnelGbr[0], GBR444W_RGBL10_DOLBY, C_GBR_TUNNEL10b<TUNNEL_RGBL10>)                 \
    X(tunnelGbr[1], GBR444B_RGBL10_DOLBY, C_GBR_TUNNEL8b<TUNNEL_RGBL10>)                  \
    X(tunnelGbr[2], GBR444W_BGRA_DOLBY, C_GBR_TUNNEL10b<TUNNEL_BGRA>)                     \
    X(tunnelGbr[3], GBR444B_BGRA_DOLBY, C_GBR_TUNNEL8b<TUNNEL_BGRA>)                      \
    X(tunnelGbr[4], GBR444W_RGBX_DOLBY, C_GBR_TUNNEL10b<TUNNEL_RGBX>)                     \
    X(tunnelGbr[5], GBR444B_RGBX_DOLBY, C_GBR_TUNNEL8b<TUNNEL_RGBX>)                      \
    X(tunnelGbr[6], GBR444W_RGB10_DOLBY, C_GBR_TUNNEL10b<TUNNEL_RGB10>)                   \
    X(tunnelGbr[7], GBR444B_RGB10_DOLBY, C_GBR_TUNNEL8b<TUNNEL_RGB10>)                    \
    X(tunnelYuv[0], YUV444W_RGBL10_DOLBY, C_YUV444_TUNNEL10b<TUNNEL_RGBL10>)              \
    X(tunnelYuv[1], YUV444B_RGBL10_DOLBY, C_YUV444_TUNNEL8b<TUNNEL_RGBL10>)               \
    X(tunnelYuv[2], YUV422W_RGBL10_DOLBY, C_YUV422_TUNNEL10b<TUNNEL_RGBL10>)              \
    X(tunnelYuv[3], YUV422B_RGBL10_DOLBY, C_YUV422_TUNNEL8b<TUNNEL_RGBL10>)               \
    X(tunnelYuv[4], YUV444W_BGRA_DOLBY, C_YUV444_TUNNEL10b<TUNNEL_BGRA>)                  \
    X(tunnelYuv[5], YUV444B_BGRA_DOLBY, C_YUV444_TUNNEL8b<TUNNEL_BGRA>)                   \
    X(tunnelYuv[6], YUV422W_BGRA_DOLBY, C_YUV422_TUNNEL10b<TUNNEL_BGRA>)                  \
    X(tunnelYuv[7], YUV422B_BGRA_DOLBY, C_YUV422_TUNNEL8b<TUNNEL_BGRA>)                   \
    X(tunnelYuv[8], YUV444W_RGBX_DOLBY, C_YUV444_TUNNEL10b<TUNNEL_RGBX>)                  \
    X(tunnelYuv[9], YUV444B_RGBX_DOLBY, C_YUV444_TUNNEL8b<TUNNEL_RGBX>)                   \
    X(tunnelYuv[10], YUV422W_RGBX_DOLBY, C_YUV422_TUNNEL10b<TUNNEL_RGBX>)                 \
    X(tunnelYuv[11], YUV422B_RGBX_DOLBY, C_YUV422_TUNNEL8b<TUNNEL_RGBX>)                  \
    X(tunnelYuv[12], YUV444W_RGB10_DOLBY, C_YUV444_TUNNEL10b<TUNNEL_RGB10>)               \
    X(tunnelYuv[13], YUV444B_RGB10_DOLBY, C_YUV444_TUNNEL8b<TUNNEL_RGB10>)                \
    X(tunnelYuv[14], YUV422W_RGB10_DOLBY, C_YUV422_TUNNEL10b<TUNNEL_RGB10>)               \
    X(tunnelYuv[15], YUV422B_RGB10_DOLBY, C_YUV422_TUNNEL8b<TUNNEL_RGB10>)                \
    X(RGB8_PKB, RGB8_PKB, C_RGB8_PK<uint8_t>)                                           \
    X(RGB8_PKW, RGB8_PKW, C_RGB8_PK<uint16_t>)                                          \
    X(BGR8_PKB, BGR8_PKB, C_BGR8_PK<uint8_t>)                                           \
    X(BGR8_PKW, BGR8_PKW, C_BGR8_PK<uint16_t>)                                          \
    X(UYV8_PKB, UYV8_PKB, C_BGR8_PK<uint8_t>)                                           \
    X(UYV8_PKW, UYV8_PKW, C_BGR8_PK<uint16_t>)                                          \
    X(RGBA_PKB, RGBA_PKB, C_RGBA_PK<uint8_t>)                                           \
    X(RGBA_PKW, RGBA_PKW, C_RGBA_PK<uint16_t>)                                          \
    X(BGRA_PKB, BGRA_PKB, C_BGRA_PK<uint8_t>)                                           \
    X(BGRA_PKW, BGRA_PKW, C_BGRA_PK<uint16_t>)                                          \
    X(ARGB_PKB, ARGB_PKB, C_ARGB_PK<uint8_t>)                                           \
    X(ARGB_PKW, ARGB_PKW, C_ARGB_PK<uint16_t>)                                          \
    X(R10L_PKB, R10L_PKB, C_R10L_PK<uint8_t>)                                           \
    X(R10L_PKW, R10L_PKW, C_R10L_PK<uint16_t>)                                          \
    X(R10B_PKB, R10B_PKB, C_R10B_PK<uint8_t>)                                           \
    X(R10B_PKW, R10B_PKW, C_R10B_PK<uint16_t>)                                          \
    X(R210_PKB, R210_PKB, C_R210_PK<uint8_t>)                                           \
    X(R210_PKW, R210_PKW, C_R210_PK<uint16_t>)                                          \
    X(AR30_PKB, AR30_PKB, C_AR30_PK<uint8_t>)                                           \
    X(AR30_PKW, AR30_PKW, C_AR30_PK<uint16_t>)                                          \
    X(AB30_PKB, AB30_PKB, C_AB30_PK<uint8_t>)                                           \
    X(AB30_PKW, AB30_PKW, C_AB30_PK<uint16_t>)                                          \
    X(PR10_PKB, PR10_PKB, C_PR10_PK<uint8_t>)                                           \
    X(PR10_PKW, PR10_PKW, C_PR10_PK<uint16_t>)                                          \
    X(P410_PKB, P410_PKB, C_P410_PK<uint8_t>)                                           \
    X(P410_PKW, P410_PKW, C_P410_PK<uint16_t>)                                          \
    X(R12L_PKB, R12L_PKB, C_R12L_PK<uint8_t>)                                           \
    X(R12L_PKW, R12L_PKW, C_R12L_PK<uint16_t>)                                          \
    X(PR12_PKB, PR12_PKB, C_PR12_PK<uint8_t>)                                           \
    X(PR12_PKW, PR12_PKW, C_PR12_PK<uint16_t>)                                          \
    X(P412_PKB, P412_PKB, C_P412_PK<uint8_t>)                                           \
    X(P412_PKW, P412_PKW, C_P412_PK<uint16_t>)                                          \
    X(L64A_PKB, L64A_PKB, C_L64A_PK<uint8_t>)                                           \
    X(L64A_PKW, L64A_PKW, C_L64A_PK<uint16_t>)                                          \
    X(A46L_PKB, A46L_PKB, C_A46L_PK<uint8_t>)                                           \
    X(A46L_PKW, A46L_PKW, C_A46L_PK<uint16_t>)                                          \
    X(L48R_PKB, L48R_PKB, C_L48R_PK<uint8_t>)                                           \
    X(L48R_PKW, L48R_PKW, C_L48R_PK<uint16_t>)                                          \
    X(UYVY_PKB, UYVY_PKB, (C_UYVY_PK<uint8_t, false>))                                  \
    X(UYVY_PKW, UYVY_PKW, (C_UYVY_PK<uint16_t, false>))                                 \
    X(YUY2_PKB, YUY2_PKB, (C_UYVY_PK<uint8_t, true>))                                   \
    X(YUY2_PKW, YUY2_PKW, (C_UYVY_PK<uint16_t, true>))                                  \
    X(UYV4_PKB, UYV4_PKB, C_UYV4_PK<uint8_t>)                                           \
    X(UYV4_PKW, UYV4_PKW, C_UYV4_PK<uint16_t>)                                          \
    X(V210_PKB, V210_PKB, C_V210_PK<uint8_t>)                                           \
    X(V210_PKW, V210_PKW, C_V210_PK<uint16_t>)                                          \
    X(P210_PKB, P210_PKB, C_P210_PK<uint8_t>)                                           \
    X(P210_PKW, P210_PKW, C_P210_PK<uint16_t>)                                          \
    X(P212_PKB, P212_PKB, C_P212_PK<uint8_t>)                                           \
    X(P212_PKW, P212_PKW, C_P212_PK<uint16_t>)                                          \
    X(UV8B_PKB, UV8B_PKB, (C_UV8B_PK<uint8_t, false>))                                  \
    X(UV8B_PKW, UV8B_PKW, (C_UV8B_PK<uint16_t, false>))                                 \
    X(VU8B_PKB, VU8B_PKB, (C_UV8B_PK<uint8_t, true>))                                   \
    X(VU8B_PKW, VU8B_PKW, (C_UV8B_PK<uint16_t, true>))                                  \
    X(UV16_PKB, UV16_PKB, C_UV16_PK<uint8_t>)                                           \
    X(UV16_PKW, UV16_PKW, C_UV16_PK<uint16_t>)                                          \
    X(NV12_PKB, NV12_PKB, (C_NV_PK<uint8_t, false, false>))                             \
    X(NV12_PKW, NV12_PKW, (C_NV_PK<uint16_t, false, false>))                            \
    X(NV21_PKB, NV21_PKB, (C_NV_PK<uint8_t, true, false>))                              \
    X(NV21_PKW, NV21_PKW, (C_NV_PK<uint16_t, true, false>))                             \
    X(NV24_PKB, NV24_PKB, (C_NV_PK<uint8_t, false, true>))                              \
    X(NV24_PKW, NV24_PKW, (C_NV_PK<uint16_t, false, true>))                             \
    X(NV42_PKB, NV42_PKB, (C_NV_PK<uint8_t, true, true>))                               \
    X(NV42_PKW, NV42_PKW, (C_NV_PK<uint16_t, true, true>))                              \
    X(P216_PKB, P216_PKB, C_P216_PK<uint8_t>)                                           \
    X(P216_PKW, P216_PKW, C_P216_PK<uint16_t>)                                          \
    X(ARGBA8_PKB, ARGBA8_PKB, C_ARGBA8_PK<uint8_t>)                                     \
    X(ARGBA8_PKW, ARGBA8_PKW, C_ARGBA8_PK<uint16_t>)                                    \
    X(ARGBA8_UNB, ARGBA8_UNB, C_ARGBA8_UN)                                              \
    X(UYVY_UNB, UYVY_UNB, C_UYVY_UN<false>)                                             \
    X(YUY2_UNB, YUY2_UNB, C_UYVY_UN<true>)                                              \
    X(HScaleNearB, HScaleNearB, (C_HScaleNear<uint8_t>))                                \
    X(HScaleNearW, HScaleNearW, (C_HScaleNear<uint16_t>))                               \
    X(HScaleCopyB, HScaleCopyB, (C_HScaleCopy<uint8_t>))                                \
    X(HScaleCopyW, HScaleCopyW, (C_HScaleCopy<uint16_t>))                               \
    X(ScaleLancV2B, ScaleLancV2B, (lanczos_V2<uint8_t, 8>))                             \
    X(ScaleLancV2W, ScaleLancV2W, (lanczos_V2<uint16_t, 12>))                           \
    X(ScaleLancH2B, ScaleLancH2B, (lanczos_H2<uint8_t, 8>))                             \
    X(ScaleLancH2W, ScaleLancH2W, (lanczos_H2<uint16_t, 12>))                           \
    X(ScaleFiltV2B, ScaleFiltV2B, (filtLancV2<uint8_t, 8>))                             \
    X(ScaleFiltV2W, ScaleFiltV2W, (filtLancV2<uint16_t, 12>))                           \
    X(ScaleFiltH2B, ScaleFiltH2B, (filtLancH2<uint8_t, 8>))                             \
    X(ScaleFiltH2W, ScaleFiltH2W, (filtLancH2<uint16_t, 12>))                           \
    X(ScaleLinearH2B, ScaleLinearH2B, (linear_H2<uint8_t>))                             \
    X(ScaleLinearH2W, ScaleLinearH2W, (linear_H2<uint16_t>))                            \
    X(ScaleLineV2B, ScaleLineV2B, (linear_V2<uint8_t>))                                 \
    X(ScaleLineV2W, ScaleLineV2W, (linear_V2<uint16_t>))                                \
    X(Restore43B, Restore43B, (restore43<uint8_t>))                                     \
    X(Restore43W, Restore43W, (restore43<uint16_t>))                                    \
    X(Restore32B, Restore32B, (restore32<uint8_t>))                                     \
    X(Restore32W, Restore32W, (restore32<uint16_t>))                                    \
    X(HScale2KHDB, HScale2KHDB, (scale2KHD<uint8_t>))                                   \
    X(HScale2KHDW, HScale2KHDW, (scale2KHD<uint16_t>))                                  \
    X(HScale4KHDB, HScale4KHDB, (scale4KHD<uint8_t>))                                   \
    X(HScale4KHDW, HScale4KHDW, (scale4KHD<uint16_t>))                                  \
    X(ScaleGoodV2B, ScaleGoodV2B, (good_V2<uint8_t, 8>))                                \
    X(ScaleGoodV2W, ScaleGoodV2W, (good_V2<uint16_t, 12>))                              \
    X(LinearWeightB, LinearWeightB, (LinearWeight<uint8_t>))                            \
    X(LinearWeightW, LinearWeightW, (LinearWeight<uint16_t>))                           \
    X(CubicSplineLineB, CubicSplineLineB, (CubicSplineLine<uint8_t, 8>))                \
    X(CubicSplineLineW, CubicSplineLineW, (CubicSplineLine<uint16_t, 12>))

// The table, and each entry under its own name (a reference into the table: assigning to the name
// replaces the entry).
extern ConvertPointers gConvert;
// The reference binds to the slot, not to the function in it, so a later install is seen through
// the name at once. Being inline, it is one variable shared by all files that include this header.
// The portable argument is dropped, so those files need no declaration of the C_ functions.
#define ORVEL_CONVERT_ALIAS(member, name, portable) inline auto& name = gConvert.member;
// One global name per list line; the first becomes inline auto& FYUV444W_GBR444W =
// gConvert.matrix[0]. The names land in the global scope of each including file, so a new entry
// must not clash with a name used there. Where a slot and its name are spelled alike, as with
// RGB8_PKB, the struct member and the global reference live in different scopes.
ORVEL_CONVERT_TABLE(ORVEL_CONVERT_ALIAS)
#undef ORVEL_CONVERT_ALIAS

// The table as it stands at program load: every entry portable.
const ConvertPointers& ConvertPortablePointers();
// Every entry back to its portable form, then the vector forms the capability allows, tier by tier.
void ConvertInstallPointers(const CpuCapability& capability);
// The same with the processor's own capability: called once by main after the module registry is
// initialised and before the codec libraries are. Returns 0 whatever it finds.
int ConvertOptimizedPointers();
