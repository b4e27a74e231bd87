// Vector twins of the converter table's portable forms, installed by ConvertInstallVector. Each takes
// its entry's arguments and covers the whole count: what is left after the last whole vector step
// goes through a scalar tail (or a zero-padded step), so nothing is read or written past a line, and
// no routine needs aligned buffers. They give their portable forms' samples except where noted.
#pragma once
#include <cstdint>

struct ConvertPointers;
struct CpuCapability;

// Tier by tier into the table: SSE, SSE2, SSE3, SSSE3, SSE4.1 (each under its capability bit), then
// the AVX2 tier, which adds nothing.
void ConvertInstallVector(ConvertPointers& table, const CpuCapability& capability);
void Convert_AddAVX2(bool amd);

// Packing and copying (SSE, SSE2).
void SSE_UYVY_UNB(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count);
void SSE2_UYVY_UNB(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count);
void SSE2_YUY2_UNB(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr, int count);
// Non-temporal stores where the destination allows them: the output frame is read by the device next.
void SSE2_UYVY_PKB(uint8_t* out, const void* y, const void* cb, const void* cr, int count);
void SSE2_YUY2_PKB(uint8_t* out, const void* y, const void* cb, const void* cr, int count);
void SSE2_EvenSwapOdd(const uint8_t* src, uint8_t* dst, int byteCount);
void SSE2_Y12b_Y8b_NA(uint8_t* dst, const uint16_t* src, int count);
// V210 from byte or 12-bit word planes (SSSE3): steps of 24 pixels, the rest by the portable writer;
// non-temporal stores where the destination is aligned.
void SSSE3_V210_PKB(uint8_t* out, const void* y, const void* cb, const void* cr, int count);
void SSSE3_V210_PKW(uint8_t* out, const void* y, const void* cb, const void* cr, int count);
uint8_t* SSE2_Copy_pixels(uint8_t* dst, const uint8_t* src, int count);
uint8_t* SSE2_Copy_uncached(uint8_t* dst, const uint8_t* src, int count);
void SSE2_UYVY_YUV420_line(const uint8_t* src, int width, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr);
void SSE2_UYVYToYUV420_Quasi(const uint8_t* src, int width, int height, int pitch, uint8_t* y, uint8_t* cb,
                             uint8_t* cr, int outWidth, int outHeight);
void SSE2_YUV420ToYUY2_Quasi(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int lumaPitch, int spare,
                             uint8_t* dst, int width, int height, int dstPitch);

// Cubic-spline down-scaling of byte lines (SSE2): four fixed ratios with constant weights, and any
// pair of widths by the shared spline tables (which, unlike the portable scaler, never falls back to
// the nearest sample). (dst, src, dstWidth, srcWidth); exactly dstWidth samples written.
void SSE2_Super_Scale_Down_Line_34(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth);
void SSE2_Super_Scale_Down_Line_23(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth);
void SSE2_Super_Scale_Down_Line_58(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth);
void SSE2_Super_Scale_Down_Line_12(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth);
void Super_Scale_Down_Line_XX_CubicSpline_INTEL(uint8_t* dst, const uint8_t* src, int dstWidth, int srcWidth);
// Scaled UYVY to planar: the line workers (a fixed-ratio kernel where the widths allow, else the
// spline) and the picture converters of the entries UYVY_S_YUV420 and UYVY_S_YUV422.
void SSE2_UYVYToYUV420S_2Lines_XX(const uint8_t* src, int srcWidth, int lineStep, uint8_t* y, uint8_t* cb,
                                  uint8_t* cr, int dstWidth);
void SSE2_UYVYToYUV422S_Line_XX(const uint8_t* src, int srcWidth, uint8_t* y, uint8_t* cb, uint8_t* cr,
                                int dstWidth);
void SSE2_UYVYToYUV420S(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                        uint8_t* cr, int dstWidth, int dstHeight);
void SSE2_UYVYToYUV422S(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* y, uint8_t* cb,
                        uint8_t* cr, int dstWidth, int dstHeight);

// Colour matrices and range (SSE4.1). Blocks of their own (32, 52 and 16 bytes), built and used by the
// same entry. Results round to the nearest code (ties to even) where the portable forms truncate, and
// the range offset is nudged by 0.001 where the portable one adds 0.01.
template <class In, class Out>
void* SSE41_YUV444_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                          void* out2, const void* coeffs);
template <class In, class Out>
void* SSE41_YUV422_GBR444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                          void* out2, const void* coeffs);
template <class In, class Out>
void* SSE41_GBR444_YUV444(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                          void* out2, const void* coeffs);
template <class In, class Out>
void* SSE41_GBR444_YUV422(const void* in0, const void* in1, const void* in2, int count, void* out0, void* out1,
                          void* out2, const void* coeffs);
template <class In, class Out>
void* SSE41_RNG_CNV(const void* in, int count, void* out, const void* coeffs);

// Lanczos half-sample kernels. The 8-bit forms (SSE4.1) equal the portable ones; the 12-bit forms
// (vertical SSE3, horizontal SSSE3) average first, f = (b + c + 1) >> 1, g = (a + d + 1) >> 1, and
// take f - ((g - f) >> 3) (vertical) or f + ((f - g) >> 3) (horizontal): a code off at most.
void SSEx_ScaleLancV2B(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width);
void SSEx_FiltLancV2B(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width);
void SSEx_ScaleLancV2W(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width);
void SSEx_FiltLancV2W(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width);
void* SSEx_ScaleLancH2B(void* dst, int dstWidth, const void* src, int srcWidth);
void* SSEx_FiltLancH2B(void* dst, int dstWidth, const void* src, int srcWidth);
void* SSEx_ScaleLancH2W(void* dst, int dstWidth, const void* src, int srcWidth);
void* SSEx_FiltLancH2W(void* dst, int dstWidth, const void* src, int srcWidth);
