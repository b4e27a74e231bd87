// Portable forms of the scaler kernels. Callers go through the pointer table (ConvertPointers.h);
// these are the forms it holds at load. T is the sample: bytes (planes of up to 8 bits) or 16-bit
// words holding 12-bit values; Bits (8 or 12) sets the clamp of the kernels that clamp, to 0 and
// 2^Bits - 1.
//
// Horizontal kernels take (dst, dstWidth, src, srcWidth) and return the end of what they wrote. With
// dstWidth > 0 they write at most dstWidth samples; a source sample past srcWidth (when it is given)
// is never read: where a filter reaches past the samples in use, the last one stands in for it.
#pragma once
#include <cstdint>

// Nearest sample: the centre of each destination sample picks its source sample. Nothing when
// either width is 0 or less.
template <class T>
void* C_HScaleNear(void* dst, int dstWidth, const void* src, int srcWidth);
// min(dstWidth, srcWidth) samples, or the one width given when the other is 0.
template <class T>
void* C_HScaleCopy(void* dst, int dstWidth, const void* src, int srcWidth);

// Doubling of m = dstWidth / 2 source samples (srcWidth when dstWidth is 0; never more than srcWidth
// when that is given): out[2i] = s[i], out[2i + 1] the half-sample between s[i] and s[i + 1].
//   lanczos_H2: (9 (s[i] + s[i+1]) - s[i-1] - s[i+2] + 7) >> 4, clamped; the ends repeat.
//   filtLancH2: the same kept between s[i] and s[i + 1] (no overshoot).
//   linear_H2:  (s[i] + s[i+1] + 1) >> 1; the last two samples are s[m - 1].
template <class T, int Bits>
void* lanczos_H2(void* dst, int dstWidth, const void* src, int srcWidth);
template <class T, int Bits>
void* filtLancH2(void* dst, int dstWidth, const void* src, int srcWidth);
template <class T>
void* linear_H2(void* dst, int dstWidth, const void* src, int srcWidth);

// Anamorphic restores: every 3 samples give 4 (1440 -> 1920), every 2 give 3 (1280 -> 1920); the
// sample put in between is the half-sample kept between its neighbours.
template <class T>
void* restore43(void* dst, int dstWidth, const void* src, int srcWidth);
template <class T>
void* restore32(void* dst, int dstWidth, const void* src, int srcWidth);
// 2K and 4K to HD: every 16 (32) source samples give 15 by a two-tap blend at 15-bit weights.
template <class T>
void* scale2KHD(void* dst, int dstWidth, const void* src, int srcWidth);
template <class T>
void* scale4KHD(void* dst, int dstWidth, const void* src, int srcWidth);
// Cubic spline by the tables of CScaleSpline: per output sample its base source sample and three
// weights of the phase. A base outside the line is taken as its nearest end.
template <class T, int Bits>
void CubicSplineLine(const void* src, int srcWidth, void* dst, int dstWidth, const int* index, const int* weight1,
                     const int* weight2, const int* weight3);

// Vertical: the half line between l1 and l2 (four lines), between l0 and l1 (two), between l2 and l3
// (six); LinearWeight blends two lines, (wa a + wb b) >> 15 truncated.
template <class T, int Bits>
void lanczos_V2(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width);
template <class T, int Bits>
void filtLancV2(const void* l0, const void* l1, const void* l2, const void* l3, void* out, int width);
template <class T>
void linear_V2(const void* l0, const void* l1, void* out, int width);
template <class T, int Bits>
void good_V2(const void* l0, const void* l1, const void* l2, const void* l3, const void* l4, const void* l5,
             void* out, int width);
template <class T>
void LinearWeight(const void* a, uint16_t weightA, const void* b, uint16_t weightB, void* out, int width);
