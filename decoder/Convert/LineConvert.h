// Portable forms of the plain line converters: fills and copies, bit-width changes, the UYVY/YUY2
// byte-order swap, two UYVY lines to 4:2:0, the quasi-4:2:0 pair and the BMP row reader. Callers go
// through the pointer table (ConvertPointers.h); these are the forms it holds at load.
// No converter reads or writes past its count: a count that is not a whole group ends in a scalar tail.
#pragma once
#include <cstdint>

void C_SetBytes(uint8_t* dst, int value, int count);   // the low byte of value
void C_SetWords(uint16_t* dst, int value, int count);  // the low 16 bits of value
uint8_t* C_CpyBytes(uint8_t* dst, const uint8_t* src, int count);
uint16_t* C_CpyWords(uint16_t* dst, const uint16_t* src, int count);

// Bytes to words shifted left: by 8 (16-bit words) or by 4 (12-bit words).
template <int Shift>
void C_Cnv8b(uint16_t* dst, const uint8_t* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = uint16_t(src[i] << Shift);
}
// 12-bit words to bytes, rounded: 255 above 4071, else (v + 8) >> 4.
void C_CnvWDown(uint8_t* dst, const uint16_t* src, int count);
// 12-bit words to 16-bit words (times 16; bits above the twelfth are lost).
void C_CW_C16b(uint16_t* dst, const uint16_t* src, int count);

// b0 b1 b2 b3 -> b1 b0 b3 b2: UYVY to YUY2 and back. An odd last byte is copied as it is.
void C_EvenSwapOdd(const uint8_t* src, uint8_t* dst, int byteCount);

// Two UYVY lines (the second pitch bytes on) to two luma lines (the second width bytes after the
// first) and one chroma line of each plane, the rounded mean of the two lines' chroma.
void C_UYVY_YUV420_2L(const uint8_t* src, int width, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr);
// The same from lines a and b into luma lines y and y2.
void C_UyvyPairTo420(const uint8_t* a, const uint8_t* b, uint8_t* y, uint8_t* y2, uint8_t* cb, uint8_t* cr,
                     int width);

// Quasi 4:2:0: chroma halved along each line, and the two lines of a pair take turns in the chroma
// line (even positions the upper line, odd ones the lower). Luma lines outWidth apart, chroma
// lines outWidth / 2; an output of another size than the source is cleared first.
void C_UYVY_YUV420_Quasi(const uint8_t* src, int width, int height, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr,
                         int outWidth, int outHeight);
// And back, into YUY2 lines dstPitch apart; spare is not read.
void C_YUV420ToYUY2_Quasi(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int lumaPitch, int spare,
                          uint8_t* dst, int width, int height, int dstPitch);
// Their pieces, shared with the vector forms: one line pair of w pixels (luma lines ya and yb, the
// pair's chroma lines), and the walk over a picture that clears a mismatched output first.
typedef void (*QuasiPairFunc)(const uint8_t* a, const uint8_t* b, uint8_t* ya, uint8_t* yb, uint8_t* cb,
                              uint8_t* cr, int w);
void C_UyvyQuasiPair(const uint8_t* a, const uint8_t* b, uint8_t* ya, uint8_t* yb, uint8_t* cb, uint8_t* cr, int w);
void UyvyQuasiPicture(const uint8_t* src, int width, int height, int pitch, uint8_t* y, uint8_t* cb, uint8_t* cr,
                      int outWidth, int outHeight, QuasiPairFunc pair);
// Pixel pairs [from, to) of one YUY2 output line (lower: the second line of its pair), and the walk
// over the picture, line by line.
void C_Yuy2QuasiPairs(const uint8_t* ly, const uint8_t* lineCb, const uint8_t* lineCr, uint8_t* out, int lower,
                      int width, int from, int to);
typedef void (*QuasiLineFunc)(const uint8_t* ly, const uint8_t* lineCb, const uint8_t* lineCr, uint8_t* out,
                              int lower, int width);
void Yuv420Yuy2QuasiPicture(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int lumaPitch, uint8_t* dst,
                            int width, int height, int dstPitch, QuasiLineFunc line);

// 24-bit BMP rows (bottom row first, B G R, pitch apart) to G, B, R planes of outWidth samples a
// line, top line first. Planes of another size than the picture are cleared to black first.
void C_BMP24_GBR444(const uint8_t* src, int width, int height, int pitch, uint8_t* g, uint8_t* b, uint8_t* r,
                    int outWidth, int outHeight);
