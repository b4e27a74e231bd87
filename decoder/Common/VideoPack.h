// Pixel packings: a 32-bit code whose four bytes in memory spell its name ("UYVY" is
// 0x59565955), and what each packing stores per group of pixels.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"

using VideoPack = uint32_t;

constexpr VideoPack MakeVideoPack(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

constexpr VideoPack VP_NULL = 0;
constexpr VideoPack VP_PLAN = MakeVideoPack("PLAN");  // the decoder's own planar frames
constexpr VideoPack VP_UYVY = MakeVideoPack("UYVY");
constexpr VideoPack VP_YUY2 = MakeVideoPack("YUY2");
constexpr VideoPack VP_YVYU = MakeVideoPack("YVYU");
constexpr VideoPack VP_V210 = MakeVideoPack("V210");
constexpr VideoPack VP_P210 = MakeVideoPack("P210");
constexpr VideoPack VP_P212 = MakeVideoPack("P212");
constexpr VideoPack VP_UYV8 = MakeVideoPack("UYV8");
constexpr VideoPack VP_VUYA = MakeVideoPack("VUYA");
constexpr VideoPack VP_V410 = MakeVideoPack("V410");
constexpr VideoPack VP_P410 = MakeVideoPack("P410");
constexpr VideoPack VP_P412 = MakeVideoPack("P412");
constexpr VideoPack VP_B565 = MakeVideoPack("B565");
constexpr VideoPack VP_L565 = MakeVideoPack("L565");
constexpr VideoPack VP_RGB8 = MakeVideoPack("RGB8");
constexpr VideoPack VP_BGR8 = MakeVideoPack("BGR8");
constexpr VideoPack VP_RGBA = MakeVideoPack("RGBA");
constexpr VideoPack VP_BGRA = MakeVideoPack("BGRA");
constexpr VideoPack VP_ARGB = MakeVideoPack("ARGB");
constexpr VideoPack VP_R210 = MakeVideoPack("R210");
constexpr VideoPack VP_R10B = MakeVideoPack("R10B");
constexpr VideoPack VP_R10L = MakeVideoPack("R10L");
constexpr VideoPack VP_PR10 = MakeVideoPack("PR10");
constexpr VideoPack VP_AB30 = MakeVideoPack("AB30");
constexpr VideoPack VP_AR30 = MakeVideoPack("AR30");
constexpr VideoPack VP_R12B = MakeVideoPack("R12B");  // text "PR12"
constexpr VideoPack VP_R12L = MakeVideoPack("R12L");
constexpr VideoPack VP_B48R = MakeVideoPack("B48R");
constexpr VideoPack VP_L48R = MakeVideoPack("L48R");
constexpr VideoPack VP_B64A = MakeVideoPack("B64A");
constexpr VideoPack VP_L64A = MakeVideoPack("L64A");
constexpr VideoPack VP_A46L = MakeVideoPack("A46L");
constexpr VideoPack VP_I420 = MakeVideoPack("I420");
constexpr VideoPack VP_YV12 = MakeVideoPack("YV12");
constexpr VideoPack VP_I422 = MakeVideoPack("I422");
constexpr VideoPack VP_YV16 = MakeVideoPack("YV16");
constexpr VideoPack VP_I444 = MakeVideoPack("I444");
constexpr VideoPack VP_NV12 = MakeVideoPack("NV12");
constexpr VideoPack VP_NV21 = MakeVideoPack("NV21");
constexpr VideoPack VP_NV16 = MakeVideoPack("NV16");
constexpr VideoPack VP_NV61 = MakeVideoPack("NV61");
constexpr VideoPack VP_NV24 = MakeVideoPack("NV24");
constexpr VideoPack VP_NV42 = MakeVideoPack("NV42");
constexpr VideoPack VP_P216 = MakeVideoPack("P216");
constexpr VideoPack VP_RF16 = MakeVideoPack("RF16");
constexpr VideoPack VP_RAW0 = MakeVideoPack("RAW0");  // text "RAW"
constexpr VideoPack VP_MJPG = MakeVideoPack("MJPG");  // text "JPEG"
constexpr VideoPack VP_QTFR = MakeVideoPack("QTFR");  // text "QT"
constexpr VideoPack VP_DVFR = MakeVideoPack("DVFR");  // text "DV"

const char* TextVideoPack(VideoPack pack);  // "UNKW" for codes not known here
bool VideoPackIsPacked(VideoPack pack);     // stored as groups of pixels
bool VideoPackIsPlanar(VideoPack pack);     // one plane per component
bool VideoPackIsBiplan(VideoPack pack);     // luma plane, then one plane of interleaved chroma
int VideoPackBitwide(VideoPack pack);
EColorSampling VideoPackSampling(VideoPack pack);
EColorEncoding VideoPackEncoding(VideoPack pack);

// Bytes of one line of a packed packing (the width padded to the line alignment); 0 otherwise.
int VideoPackLineBytes(VideoPack pack, int width);
// Byte offset of the group holding a column (rounded down, or up when asked); *reached gets
// that group's first column. Both 0 for a packing that is not packed.
int VideoPackPixlOffset(VideoPack pack, int column, bool roundUp, int* reached);
