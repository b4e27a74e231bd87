// TEMPORARY until the kernel tables land: the prediction pointers under their final names.
#pragma once
#include <cstdint>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {
typedef void (*FetchFunc)(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride);
typedef void (*BlockAverageFunc)(uint16_t* dst, const uint16_t* a, const uint16_t* b, int dstStride);
typedef void (*EdgeFilterFunc)(uint16_t* edge, int stride);
typedef void (*ExportFunc)(const MvInfo* src, MvInfo* dst, int stride, int level);
extern BlockAverageFunc Block8x8Inter, Block4x4Inter;
extern EdgeFilterFunc ApprFilterVerL, ApprFilterVerC, ApprFilterHorC;
extern ExportFunc MvExportBlock16;
extern FetchFunc CopyBlock8x8[4], CopyBlock8x4[4], CopyBlock4x4[4];
inline int FetchIndex(int h, int v) { return 3 - (2 * v + h); }
}  // namespace zolt5
