#include "Video/Zolt32/BlockOps.h"

#include <cstdlib>
#include <cstring>

namespace zolt3 {

uint8_t CLIP_BYTE[1152];
uint8_t SIGN_SHIFT_ROUND1[512];
uint8_t SIGN_SHIFT_ROUND2[1024];

namespace {

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// v / d rounded to nearest, halves away from zero.
inline int RoundAway(int v, int d) { return v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d); }

// Sample rules of the fetch kernels; p points at the source sample, s is the source stride.
struct Copy {
    static int At(const uint8_t* p, int) { return p[0]; }
};
struct HalfX {
    static int At(const uint8_t* p, int) { return (p[-1] + p[0] + 1) >> 1; }
};
struct HalfY {
    static int At(const uint8_t* p, int s) { return (p[-s] + p[0] + 1) >> 1; }
};
struct HalfXY {
    static int At(const uint8_t* p, int s)
    {
        int above = (p[-s - 1] + p[-s] + 1) >> 1;
        int here = (p[-1] + p[0] + 1) >> 1;
        return (above + here + 1) >> 1;
    }
};
// The 4x4 forms round an odd sum up only from 256 (one direction) or 512 (both) on.
struct HalfX4 {
    static int At(const uint8_t* p, int)
    {
        int d = p[-1] + p[0];
        return (d + (d >> 8)) >> 1;
    }
};
struct HalfY4 {
    static int At(const uint8_t* p, int s)
    {
        int d = p[-s] + p[0];
        return (d + (d >> 8)) >> 1;
    }
};
struct HalfXY4 {
    static int At(const uint8_t* p, int s)
    {
        int d = p[-s - 1] + p[-s] + p[-1] + p[0];
        return (d + ((d >> 9) & 1) + 1) >> 2;
    }
};

template <int W, int H, class Rule>
void Fetch(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride)
{
    for (int y = 0; y < H; ++y, src += srcStride, dst += dstStride)
        for (int x = 0; x < W; ++x)
            dst[x] = uint8_t(Rule::At(src + x, srcStride));
}

template <int W, int H, class Rule>
int Sad(const uint8_t* src, const uint8_t* ref, int stride)
{
    int sum = 0;
    for (int y = 0; y < H; ++y, src += stride, ref += W)
        for (int x = 0; x < W; ++x)
            sum += std::abs(Rule::At(src + x, stride) - ref[x]);
    return sum;
}

template <int N>
void Average(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride)
{
    for (int y = 0; y < N; ++y, dst += dstStride, a += N, b += N)
        for (int x = 0; x < N; ++x)
            dst[x] = uint8_t((a[x] + b[x] + 1) >> 1);
}

}  // namespace

void BaseClipTableInit()
{
    for (int k = 0; k < 1152; ++k)
        CLIP_BYTE[k] = Clamp255(k - 512);
    for (int k = 0; k < 512; ++k)
        SIGN_SHIFT_ROUND1[k] = Clamp255(RoundAway(k - 256, 2) + 128);
    for (int k = 0; k < 1024; ++k)
        SIGN_SHIFT_ROUND2[k] = Clamp255(RoundAway(k - 512, 4) + 128);
}

void C_GetBlock8x8NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 8, Copy>(s, d, ss, ds); }
void C_GetBlock8x4NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 4, Copy>(s, d, ss, ds); }
void C_GetBlock8x16NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 16, Copy>(s, d, ss, ds); }
void C_GetBlock16x16NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<16, 16, Copy>(s, d, ss, ds); }
void C_GetBlock4x4NA(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<4, 4, Copy>(s, d, ss, ds); }
void C_GetInter8x8_x(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 8, HalfX>(s, d, ss, ds); }
void C_GetInter8x4_x(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 4, HalfX>(s, d, ss, ds); }
void C_GetInter16x16_x(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<16, 16, HalfX>(s, d, ss, ds); }
void C_GetInter8x8_y(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 8, HalfY>(s, d, ss, ds); }
void C_GetInter8x4_y(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 4, HalfY>(s, d, ss, ds); }
void C_GetInter16x16_y(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<16, 16, HalfY>(s, d, ss, ds); }
void C_GetInter8x8xy(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 8, HalfXY>(s, d, ss, ds); }
void C_GetInter8x4xy(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<8, 4, HalfXY>(s, d, ss, ds); }
void C_GetInter16x16xy(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<16, 16, HalfXY>(s, d, ss, ds); }
void C_GetInter4x4_x(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<4, 4, HalfX4>(s, d, ss, ds); }
void C_GetInter4x4_y(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<4, 4, HalfY4>(s, d, ss, ds); }
void C_GetInter4x4xy(const uint8_t* s, uint8_t* d, int ss, int ds) { Fetch<4, 4, HalfXY4>(s, d, ss, ds); }

void C_Block8x8Inter(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride) { Average<8>(dst, a, b, dstStride); }
void C_Block4x4Inter(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride) { Average<4>(dst, a, b, dstStride); }

void C_Add8x8Residual(uint8_t* picture, const int16_t* values, int stride)
{
    for (int y = 0; y < 8; ++y, picture += stride, values += 8)
        for (int x = 0; x < 8; ++x)
            picture[x] = Clamp255(picture[x] + values[x]);
}

void C_SHORT2BYTE(const int16_t* values, uint8_t* picture, int stride)
{
    for (int y = 0; y < 8; ++y, picture += stride, values += 8)
        for (int x = 0; x < 8; ++x)
            picture[x] = Clamp255(values[x]);
}

void C_Clear64Short(int16_t* block) { std::memset(block, 0, 64 * sizeof *block); }
void C_Copy64Short(int16_t* dst, const int16_t* src) { std::memcpy(dst, src, 64 * sizeof *dst); }

void C_Or64Short(const int16_t* src, int16_t* dst)
{
    for (int i = 0; i < 64; ++i)
        dst[i] = int16_t(dst[i] | src[i]);
}

void C_Get10x10Block(uint8_t* dst, const uint8_t* src, int stride)
{
    src -= stride + 1;
    for (int y = 0; y < 10; ++y, src += stride, dst += 10)
        std::memcpy(dst, src, 10);
}

void C_Get16x16BlockA(const uint8_t* src, uint8_t* dst, int stride) { Fetch<16, 16, Copy>(src, dst, stride, 16); }
void C_Get16x8BlockA(const uint8_t* src, uint8_t* dst, int stride) { Fetch<16, 8, Copy>(src, dst, stride, 16); }

void C_Get8x8toShort(const uint8_t* src, int16_t* out, int stride)
{
    for (int y = 0; y < 8; ++y, src += stride, out += 8)
        for (int x = 0; x < 8; ++x)
            out[x] = src[x];
}

void C_Get8x8Residual(const int16_t* values, const uint8_t* picture, int16_t* out, int stride)
{
    for (int y = 0; y < 8; ++y, picture += stride, values += 8, out += 8)
        for (int x = 0; x < 8; ++x)
            out[x] = int16_t(values[x] - picture[x]);
}

template <int W, int H> int C_GetSADNA(const uint8_t* s, const uint8_t* r, int st) { return Sad<W, H, Copy>(s, r, st); }
template <int W, int H> int C_GetSAD_x(const uint8_t* s, const uint8_t* r, int st) { return Sad<W, H, HalfX>(s, r, st); }
template <int W, int H> int C_GetSAD_y(const uint8_t* s, const uint8_t* r, int st) { return Sad<W, H, HalfY>(s, r, st); }
template <int W, int H> int C_GetSADxy(const uint8_t* s, const uint8_t* r, int st) { return Sad<W, H, HalfXY>(s, r, st); }

template int C_GetSADNA<8, 8>(const uint8_t*, const uint8_t*, int);
template int C_GetSADNA<16, 16>(const uint8_t*, const uint8_t*, int);
template int C_GetSADNA<16, 8>(const uint8_t*, const uint8_t*, int);
template int C_GetSAD_x<8, 8>(const uint8_t*, const uint8_t*, int);
template int C_GetSAD_x<16, 16>(const uint8_t*, const uint8_t*, int);
template int C_GetSAD_x<16, 8>(const uint8_t*, const uint8_t*, int);
template int C_GetSAD_y<8, 8>(const uint8_t*, const uint8_t*, int);
template int C_GetSAD_y<16, 16>(const uint8_t*, const uint8_t*, int);
template int C_GetSAD_y<16, 8>(const uint8_t*, const uint8_t*, int);
template int C_GetSADxy<8, 8>(const uint8_t*, const uint8_t*, int);
template int C_GetSADxy<16, 16>(const uint8_t*, const uint8_t*, int);
template int C_GetSADxy<16, 8>(const uint8_t*, const uint8_t*, int);

int C_GetDcAdjSAD16x16A(const uint8_t* src, const uint8_t* ref, int stride)
{
    int srcSum = 0, refSum = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            srcSum += src[y * stride + x];
            refSum += ref[y * 16 + x];
        }
    int d = (refSum - srcSum) >> 8;
    int sum = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            sum += std::abs(src[y * stride + x] + d - ref[y * 16 + x]);
    return sum;
}

int C_Get8x8in8x8Error(const uint8_t* a, const uint8_t* b)
{
    int sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += std::abs(a[i] - b[i]);
    return sum;
}

int64_t C_GetVariance(const int16_t* block)
{
    int64_t s = 0;
    for (int i = 0; i < 64; ++i)
        s += block[i];
    int64_t low = 0, high = 0;
    for (int i = 0; i < 64; ++i) {
        int64_t e = 64 * int64_t(block[i]) - s;
        int64_t sq = e * e;
        low += sq & 63;
        high += sq >> 6;
    }
    return ((((low + 32) >> 6) + high + 2048) >> 12) + 1;
}

int64_t C_GetMSE64(const int16_t* block)
{
    int64_t sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += int64_t(block[i]) * block[i];
    return sum;
}

int64_t C_GetVariance8x8toShort(const uint8_t* src, int16_t* out, int stride)
{
    C_Get8x8toShort(src, out, stride);
    return C_GetVariance(out);
}

int64_t C_Get8x8ResidualMSE64(const int16_t* values, const uint8_t* picture, int16_t* out, int stride)
{
    C_Get8x8Residual(values, picture, out, stride);
    return C_GetMSE64(out);
}

namespace {
void RowDifferences(const RowDifference* rows, int16_t* out, const int16_t* a, const int16_t* b)
{
    for (int o = 0; o < 8; ++o) {
        const int16_t* x = rows[o].block ? b : a;
        for (int c = 0; c < 8; ++c)
            out[8 * o + c] = int16_t(x[8 * rows[o].first + c] - x[8 * rows[o].second + c]);
    }
}
}  // namespace

void C_ProgressiveDiff(int16_t* out, const int16_t* a, const int16_t* b) { RowDifferences(kProgressiveRows, out, a, b); }
void C_InterlacedDiff(int16_t* out, const int16_t* a, const int16_t* b) { RowDifferences(kInterlacedRows, out, a, b); }

bool C_CheckBlockInterlaced(const uint8_t* block)
{
    auto lineSad = [block](int l1, int l2) {
        int sum = 0;
        for (int x = 0; x < 16; ++x)
            sum += std::abs(block[16 * l1 + x] - block[16 * l2 + x]);
        return sum;
    };
    int adjacent = 0, sameField = 0;
    for (int k = 0; k < 8; ++k)
        adjacent += lineSad(2 * k, 2 * k + 1);
    // Pairs two apart inside each group of four lines: 0-2, 1-3, 4-6, 5-7, ...
    for (int g = 0; g < 16; g += 4) {
        sameField += lineSad(g, g + 2);
        sameField += lineSad(g + 1, g + 3);
    }
    return adjacent > sameField;
}

}  // namespace zolt3
