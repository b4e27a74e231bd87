/*
 * Builds predicted blocks from reference samples and smooths block edges in the plane. Fetch walks
 * a block and asks a rule for each sample: a plain copy, or a mean with the left neighbour, the
 * upper one or both, rounded differently for luma and chroma. C_BlockInter averages two blocks
 * into one, and the mFilter functions run Smooth across an edge in place. Interpolating rules read
 * the column left of the source or the row above it, so those samples must be readable.
 */
#include <cstring>

#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/Slice.h"

namespace zolt5 {

namespace {

// Without overflow for 16-bit samples.
inline int Avg(int a, int b) { return (a + b + 1) >> 1; }

// p is the sample of the output, s the source stride.
struct Copy {
    template <class T>
    static int At(const T* p, int) { return p[0]; }
};
struct LumaX {
    template <class T>
    static int At(const T* p, int) { return Avg(p[-1], p[0]); }
};
struct LumaY {
    template <class T>
    static int At(const T* p, int s) { return Avg(p[-s], p[0]); }
};
// Each average rounds up, so two levels round twice: a single 1 among three zeros gives 1, where
// one rounded mean of the four would give 0.
struct LumaXY {
    template <class T>
    static int At(const T* p, int s) { return Avg(Avg(p[-1], p[0]), Avg(p[-s - 1], p[-s])); }
};
// The shifted term adds one only when the sum reaches 1 << Bits, so halves round down for small
// pairs and up for large ones: with 12 bits, 1 and 2 give 1, while 2048 and 2049 give (4097 + 1)
// >> 1 = 2049.
template <int Bits>
struct ChromaX {
    template <class T>
    static int At(const T* p, int)
    {
        const int t = p[-1] + p[0];
        return (t + (t >> Bits)) >> 1;
    }
};
template <int Bits>
struct ChromaY {
    template <class T>
    static int At(const T* p, int s)
    {
        const int t = p[-s] + p[0];
        return (t + (t >> Bits)) >> 1;
    }
};
template <int Bits>
struct ChromaXY {
    template <class T>
    static int At(const T* p, int s)
    {
        // Four samples span twice the range of a pair, hence Bits + 1: at 12 bits a sum of 8190
        // (2047.5) gives 2047 and 8194 (2048.5) gives 2049.
        const int t = p[-s - 1] + p[-s] + p[-1] + p[0];
        return (t + (t >> (Bits + 1)) + 1) >> 2;
    }
};

template <int W, int H, class Rule, class T>
void Fetch(const T* src, T* dst, int srcStride, int dstStride)
{
    for (int r = 0; r < H; ++r, src += srcStride, dst += dstStride)
        for (int c = 0; c < W; ++c)
            dst[c] = T(Rule::At(src + c, srcStride));
}

// N samples from first, step apart, each from the old values of itself and its two neighbours.
template <int N, class T>
void Smooth(T* first, int step)
{
    // The copy keeps the filter from feeding on its own output. Across a step of 0 0 100 100 the
    // middle two samples become 25 and 75.
    int old[N + 2];
    for (int k = 0; k < N + 2; ++k)
        old[k] = first[(k - 1) * step];
    for (int k = 1; k <= N; ++k)
        first[(k - 1) * step] = T(Avg(old[k], Avg(old[k - 1], old[k + 1])));
}

}  // namespace

template <int W, int H, class T>
void C_GetBlockNA(const T* src, T* dst, int srcStride, int dstStride) { Fetch<W, H, Copy>(src, dst, srcStride, dstStride); }
template <int W, int H, class T>
void C_GetLuma_X(const T* src, T* dst, int srcStride, int dstStride) { Fetch<W, H, LumaX>(src, dst, srcStride, dstStride); }
template <int W, int H, class T>
void C_GetLuma_Y(const T* src, T* dst, int srcStride, int dstStride) { Fetch<W, H, LumaY>(src, dst, srcStride, dstStride); }
template <int W, int H, class T>
void C_GetLumaXY(const T* src, T* dst, int srcStride, int dstStride) { Fetch<W, H, LumaXY>(src, dst, srcStride, dstStride); }
template <int Bits, class T>
void C_GetChroma4x4_x(const T* src, T* dst, int srcStride, int dstStride)
{
    Fetch<4, 4, ChromaX<Bits>>(src, dst, srcStride, dstStride);
}
template <int Bits, class T>
void C_GetChroma4x4_y(const T* src, T* dst, int srcStride, int dstStride)
{
    Fetch<4, 4, ChromaY<Bits>>(src, dst, srcStride, dstStride);
}
template <int Bits, class T>
void C_GetChroma4x4xy(const T* src, T* dst, int srcStride, int dstStride)
{
    Fetch<4, 4, ChromaXY<Bits>>(src, dst, srcStride, dstStride);
}

// The template bodies live here, so a size used from another source file needs its line below to
// link.
template void C_GetBlockNA<8, 8, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetBlockNA<8, 4, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetBlockNA<4, 4, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetLuma_X<8, 8, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetLuma_X<8, 4, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetLuma_Y<8, 8, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetLuma_Y<8, 4, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetLumaXY<8, 8, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetLumaXY<8, 4, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetChroma4x4_x<12, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetChroma4x4_y<12, uint16_t>(const uint16_t*, uint16_t*, int, int);
template void C_GetChroma4x4xy<12, uint16_t>(const uint16_t*, uint16_t*, int, int);

// Real strides, not strides divided by 4: the same block wherever that would be right, and still
// the right block on a plane whose stride is not a multiple of 4.
void CPU_GetBlock4x4NA_px(const uint16_t* src, uint16_t* dst, int srcStride, int dstStride)
{
    for (int r = 0; r < 4; ++r, src += srcStride, dst += dstStride) {
        // An 8-byte memcpy moves the four samples at any alignment without breaking the aliasing
        // rules.
        uint64_t row;
        std::memcpy(&row, src, sizeof row);
        std::memcpy(dst, &row, sizeof row);
    }
}

template <int W, int H, class T>
void C_BlockInter(T* dst, const T* a, const T* b, int dstStride)
{
    // Both inputs are packed at W samples a row, whatever the plane's stride.
    for (int r = 0; r < H; ++r, dst += dstStride, a += W, b += W)
        for (int c = 0; c < W; ++c)
            dst[c] = T(Avg(a[c], b[c]));
}
template void C_BlockInter<8, 8, uint16_t>(uint16_t*, const uint16_t*, const uint16_t*, int);
template void C_BlockInter<4, 4, uint16_t>(uint16_t*, const uint16_t*, const uint16_t*, int);

template <class T>
void C_mFilterVerL_V5(T* edge, int stride)
{
    for (int r = 0; r < 8; ++r)
        Smooth<8>(edge + r * stride - 4, 1);
}
template <class T>
void C_mFilterVerC_V5(T* edge, int stride)
{
    // Columns -3..+2 change, with -4 and +3 only read; the filter above changes eight columns and
    // reads -5..+4.
    for (int r = 0; r < 4; ++r)
        Smooth<6>(edge + r * stride - 3, 1);
}
void C_mFilterHorC_V5(uint16_t* edge, int stride)
{
    for (int c = 0; c < 4; ++c)
        Smooth<6>(edge + c - 3 * stride, stride);
}
template void C_mFilterVerL_V5<uint16_t>(uint16_t*, int);
template void C_mFilterVerC_V5<uint16_t>(uint16_t*, int);

void C_ExportBlock16(const MvInfo* src, MvInfo* dst, int stride, int level)
{
    // One record fills a 2x2 square; only its top left entry carries the level in region, the
    // other three get 0.
    dst[0] = dst[1] = dst[stride] = dst[stride + 1] = *src;
    dst[0].region = uint8_t(level);
    dst[1].region = dst[stride].region = dst[stride + 1].region = 0;
}

}  // namespace zolt5
