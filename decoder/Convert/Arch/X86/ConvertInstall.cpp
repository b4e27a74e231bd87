// The vector tiers of the converter table, in their fixed order; a later tier overwrites what an
// earlier one stored in the same entry. Each tier is taken on its own capability bit.
#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/ConvertPointers.h"
#include "Services/CpuCapability.h"

void Convert_AddAVX2(bool amd)
{
    // Nothing of the table gains from 256-bit vectors here: every entry keeps its SSE4.1 form.
    (void)amd;
}

void ConvertInstallVector(ConvertPointers& t, const CpuCapability& cap)
{
    if (cap.sse)
        t.UYVY_UNB = SSE_UYVY_UNB;
    if (cap.sse2) {
        t.cnvWideW_8 = SSE2_Y12b_Y8b_NA;
        t.cpyBytes = SSE2_Copy_pixels;
        t.cpyBytesUC = SSE2_Copy_uncached;
        t.yuy2Uyvy = SSE2_EvenSwapOdd;
        t.uyvyYuy2 = SSE2_EvenSwapOdd;
        t.UYVY_UNB = SSE2_UYVY_UNB;
        t.UYVY_PKB = SSE2_UYVY_PKB;
        t.YUY2_UNB = SSE2_YUY2_UNB;
        t.YUY2_PKB = SSE2_YUY2_PKB;
        t.uyvyYuv420_2L = SSE2_UYVY_YUV420_line;
        t.uyvyScaled422 = SSE2_UYVYToYUV422S;
        t.uyvyScaled420 = SSE2_UYVYToYUV420S;
        t.uyvyYuv420Quasi = SSE2_UYVYToYUV420_Quasi;
        t.yuv420Yuy2Quasi = SSE2_YUV420ToYUY2_Quasi;
    }
    if (cap.sse3) {
        t.ScaleLancV2W = SSEx_ScaleLancV2W;
        t.ScaleFiltV2W = SSEx_FiltLancV2W;
    }
    if (cap.ssse3) {
        t.ScaleLancH2W = SSEx_ScaleLancH2W;
        t.ScaleFiltH2W = SSEx_FiltLancH2W;
        t.V210_PKB = SSSE3_V210_PKB;
        t.V210_PKW = SSSE3_V210_PKW;
    }
    if (cap.sse41) {
        t.ScaleLancV2B = SSEx_ScaleLancV2B;
        t.ScaleFiltV2B = SSEx_FiltLancV2B;
        t.ScaleLancH2B = SSEx_ScaleLancH2B;
        t.ScaleFiltH2B = SSEx_FiltLancH2B;
        // Each group in its order: (16, 16), (16, 8), (8, 16), (8, 8) bits.
#define ORVEL_SSE41_GROUP(first, F)                   \
    t.matrix[int(first) + kCnvWW] = F<uint16_t, uint16_t>; \
    t.matrix[int(first) + kCnvWB] = F<uint16_t, uint8_t>;  \
    t.matrix[int(first) + kCnvBW] = F<uint8_t, uint16_t>;  \
    t.matrix[int(first) + kCnvBB] = F<uint8_t, uint8_t>;
        ORVEL_SSE41_GROUP(kMatYuv444Gbr, SSE41_YUV444_GBR444)
        ORVEL_SSE41_GROUP(kMatYuv422Gbr, SSE41_YUV422_GBR444)
        ORVEL_SSE41_GROUP(kMatGbrYuv444, SSE41_GBR444_YUV444)
        ORVEL_SSE41_GROUP(kMatGbrYuv422, SSE41_GBR444_YUV422)
#undef ORVEL_SSE41_GROUP
        t.range[kCnvWW] = SSE41_RNG_CNV<uint16_t, uint16_t>;
        t.range[kCnvWB] = SSE41_RNG_CNV<uint16_t, uint8_t>;
        t.range[kCnvBW] = SSE41_RNG_CNV<uint8_t, uint16_t>;
        t.range[kCnvBB] = SSE41_RNG_CNV<uint8_t, uint8_t>;
    }
    if (cap.avx2)
        Convert_AddAVX2(cap.amd != 0);
}
