// Checker of the vector kernels: for every capability tier this processor has (the dispatch run
// with an injected capability word), each kernel pointer against its portable form on random
// inputs, odd strides and unaligned buffers. Where a vector form differs from its portable form
// for inputs the codec never produces, the difference is pinned here. With ORVEL_KERNEL_BENCH=1
// in the environment it also times both forms:
//   ORVEL_KERNEL_BENCH=1 ./test_zolt32_kernels
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Services/CpuControl.h"
#include "support/KernelBench.h"
#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/BlockFilter.h"
#include "Video/Zolt32/BlockOps.h"
#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Prediction.h"
#include "Video/Zolt32/Prefilter.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/QuantMaps.h"
#include "Video/Zolt32/Reconstruct.h"

using namespace zolt3;
using kernelbench::TimeBoth;

namespace {

using Bytes = std::vector<uint8_t>;
using Shorts = std::vector<int16_t>;

CpuCapability CapabilityOf(uint64_t bits)
{
    CpuCapability c{};
    std::memcpy(&c, &bits, sizeof bits);
    return c;
}

bool Supported(uint64_t bits) { return (CapabilityBits(CPU_GetCapability()) & bits) == bits; }

// The tiers, each with everything below it, as processors have them.
struct Tier {
    const char* name;
    uint64_t bits;
};
constexpr Tier kTiers[] = {
    {"sse", kCapSSE},
    {"sse2", kCapSSE | kCapSSE2},
    {"ssse3", kCapSSE | kCapSSE2 | kCapSSSE3},
    {"sse4.1", kCapSSE | kCapSSE2 | kCapSSSE3 | kCapSSE41},
};

// Runs check(tier name) with the pointers of every tier this processor can run, then puts the
// processor's own dispatch back.
template <class F>
void ForEachTier(F&& check)
{
    for (const Tier& t : kTiers) {
        if (!Supported(t.bits))
            continue;
        InitOptimizedPointers(CapabilityOf(t.bits));
        SCOPED_TRACE(t.name);
        check(t.name);
        if (testing::Test::HasFatalFailure())
            break;
    }
    X86_InitOptimizedPointers();
    FillKernelTables();
}

// A copy in a buffer of its own, one element past an aligned start: the kernels take any address.
template <class T>
struct Unaligned {
    explicit Unaligned(const std::vector<T>& v) : storage(new T[v.size() + 16]), data(storage.get() + 1)
    {
        std::copy(v.begin(), v.end(), data);
    }
    std::vector<T> Contents(size_t n) const { return std::vector<T>(data, data + n); }
    std::unique_ptr<T[]> storage;
    T* data;
};

Bytes RandomBytes(std::mt19937& rng, size_t size)
{
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

Shorts RandomShorts(std::mt19937& rng, size_t size, int lo, int hi)
{
    std::uniform_int_distribution<int> v(lo, hi);
    Shorts s(size);
    for (int16_t& x : s)
        x = int16_t(v(rng));
    return s;
}

// Pictures of the kinds filters meet: noise, flat areas with a step between two levels and some
// noise, ramps; level, spread and step position are random.
Bytes RandomPicture(std::mt19937& rng, int width, int lines)
{
    Bytes p(size_t(width) * size_t(lines));
    const int kind = int(rng() % 4), base = int(rng() % 256), spread = 1 + int(rng() % 80);
    const int edge = int(rng() % size_t(width)), noise = 1 + int(rng() % 4);
    const bool vertical = rng() & 1;
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) {
            const int along = vertical ? x : y;
            const int v = kind == 0   ? int(rng() % 256)
                          : kind == 1 ? base + (along >= edge ? spread : 0) + int(rng() % size_t(noise))
                          : kind == 2 ? base + along * spread / 16 + int(rng() % size_t(noise))
                                      : base + int(rng() % 3) - 1;
            p[size_t(y * width + x)] = uint8_t(std::clamp(v, 0, 255));
        }
    return p;
}

// The ringing filter writes what the portable one writes, leaves the rest alone and stays inside its
// 8x8 block, at any threshold and stride.
TEST(VectorKernels, RingingFilter)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(9);
        for (int n = 0; n < 20000; ++n) {
            const Bytes nb = RandomPicture(rng, 10, 10);
            const int threshold = int(rng() % 72);
            const int stride = 8 + int(rng() % 25);
            // The block's samples need not be the neighbourhood's centre.
            Bytes pixels = RandomBytes(rng, size_t(7 * stride + 8));
            const Unaligned<uint8_t> vectorNb(nb);
            Unaligned<uint8_t> vectorPixels(pixels);
            C_FilterDemosquito(nb.data(), threshold, pixels.data(), stride);
            FilterDemosquito(vectorNb.data, threshold, vectorPixels.data, stride);
            ASSERT_EQ(vectorPixels.Contents(pixels.size()), pixels)
                << "case " << n << ", threshold " << threshold << ", stride " << stride;
        }
        std::vector<Bytes> nbs;
        for (int i = 0; i < 256; ++i)
            nbs.push_back(RandomPicture(rng, 10, 10));
        Bytes pixels(8 * 64);
        TimeBoth("FilterDemosquito", tier, &C_FilterDemosquito, FilterDemosquito,
                 [&](RingingFunc f, int i) { f(nbs[size_t(i)].data(), 24, pixels.data(), 64); });
    });
}

// The edge filters of every edge index, luma and chroma, across horizontal and vertical edges of
// flat, stepped, ramped and noisy areas: the same samples written, nothing else touched.
TEST(VectorKernels, EdgeFilters)
{
    const struct {
        const char* name;
        EdgeFunc portable;
        EdgeFunc* pointer;
        bool vertical;
    } kernels[] = {{"FilterVert", C_FilterVert, &FilterVert, true}, {"FilterHoriz", C_FilterHoriz, &FilterHoriz, false}};
    ForEachTier([&](const char* tier) {
        for (const auto& k : kernels) {
            std::mt19937 rng(11);
            for (int n = 0; n < 20000; ++n) {
                const int stride = 16 + int(rng() % 40), a = int(rng() % 16), outer = int(rng() & 1);
                // 8 samples of every line on both sides of the edge, in the middle of a picture.
                const Bytes before = RandomPicture(rng, stride, 20);
                Bytes portable = before;
                Unaligned<uint8_t> vector(before);
                const size_t at = k.vertical ? size_t(6 * stride + 8 + int(rng() % size_t(stride - 15)))
                                             : size_t(8 * stride + int(rng() % size_t(stride - 7)));
                k.portable(portable.data() + at, stride, a, 0, 0, outer);
                (*k.pointer)(vector.data + at, stride, a, 0, 0, outer);
                ASSERT_EQ(vector.Contents(before.size()), portable)
                    << k.name << " case " << n << ", a " << a << ", outer " << outer << ", stride " << stride;
            }
            const Bytes picture = RandomPicture(rng, 64, 24);
            Bytes work = picture;
            TimeBoth(k.name, tier, k.portable, *k.pointer, [&](EdgeFunc f, int i) {
                f(work.data() + 8 * 64 + 8 + 8 * (i & 3), 64, 4 + (i & 7), 0, 0, i & 1);
            });
        }
    });
}

// Prediction fetches: every twin writes what its portable form writes (and nothing else) from a
// random picture, at odd strides and unaligned addresses, the interpolation taps above and left
// included; the average of two predictions likewise.
TEST(VectorKernels, PredictionFetches)
{
    const struct {
        const char* name;
        FetchFunc portable;
        FetchFunc* pointer;
        int lines;
    } kernels[] = {
        {"GetBlock8x8NA", C_GetBlock8x8NA, &GetBlock8x8NA, 8}, {"GetBlock8x4NA", C_GetBlock8x4NA, &GetBlock8x4NA, 4},
        {"GetInter8x8_x", C_GetInter8x8_x, &GetInter8x8_x, 8}, {"GetInter8x4_x", C_GetInter8x4_x, &GetInter8x4_x, 4},
        {"GetInter8x8_y", C_GetInter8x8_y, &GetInter8x8_y, 8}, {"GetInter8x4_y", C_GetInter8x4_y, &GetInter8x4_y, 4},
        {"GetInter8x8xy", C_GetInter8x8xy, &GetInter8x8xy, 8}, {"GetInter8x4xy", C_GetInter8x4xy, &GetInter8x4xy, 4},
    };
    ForEachTier([&](const char* tier) {
        std::mt19937 rng(5);
        for (const auto& k : kernels) {
            for (int n = 0; n < 3000; ++n) {
                const int srcStride = 8 + int(rng() % 130), dstStride = 8 + int(rng() % 41);
                const Unaligned<uint8_t> src(RandomBytes(rng, size_t((k.lines + 1) * srcStride + 9)));
                const Bytes before = RandomBytes(rng, size_t(k.lines * dstStride));
                Bytes portable = before;
                Unaligned<uint8_t> vector(before);
                k.portable(src.data + srcStride + 1, portable.data(), srcStride, dstStride);
                (*k.pointer)(src.data + srcStride + 1, vector.data, srcStride, dstStride);
                ASSERT_EQ(vector.Contents(before.size()), portable)
                    << k.name << " case " << n << ", strides " << srcStride << ", " << dstStride;
            }
            const Bytes picture = RandomBytes(rng, 64 * 20);
            Bytes out(64 * 8);
            TimeBoth(k.name, tier, k.portable, *k.pointer, [&](FetchFunc f, int i) {
                f(picture.data() + 65 + (i & 7), out.data(), 64, 64);
            });
        }
        for (int n = 0; n < 3000; ++n) {
            const int stride = 8 + int(rng() % 41);
            const Unaligned<uint8_t> a(RandomBytes(rng, 64)), b(RandomBytes(rng, 64));
            const Bytes before = RandomBytes(rng, size_t(8 * stride));
            Bytes portable = before;
            Unaligned<uint8_t> vector(before);
            C_Block8x8Inter(portable.data(), a.data, b.data, stride);
            Block8x8Inter(vector.data, a.data, b.data, stride);
            ASSERT_EQ(vector.Contents(before.size()), portable) << "Block8x8Inter case " << n;
        }
    });
}

// The approximation filters' recursive chains across a vertical and a horizontal edge: the same
// samples changed, nothing else, at any stride.
TEST(VectorKernels, ApproximationFilters)
{
    const struct {
        const char* name;
        ApprFilterFunc portable;
        ApprFilterFunc* pointer;
    } kernels[] = {{"mFilterVerL", C_mFilterVerL, &ApprFilterVerL}, {"mFilterHorC", C_mFilterHorC, &ApprFilterHorC}};
    ForEachTier([&](const char* tier) {
        std::mt19937 rng(6);
        for (const auto& k : kernels) {
            for (int n = 0; n < 20000; ++n) {
                const int stride = 10 + int(rng() % 60);
                const Bytes before = RandomPicture(rng, stride, 12);
                Bytes portable = before;
                Unaligned<uint8_t> vector(before);
                const size_t at = size_t(4 * stride + 5 + int(rng() % size_t(stride - 9)));
                k.portable(portable.data() + at, stride);
                (*k.pointer)(vector.data + at, stride);
                ASSERT_EQ(vector.Contents(before.size()), portable) << k.name << " case " << n << ", stride " << stride;
            }
            Bytes picture = RandomBytes(rng, 64 * 16);
            TimeBoth(k.name, tier, k.portable, *k.pointer,
                     [&](ApprFilterFunc f, int i) { f(picture.data() + 64 * 4 + 8 + (i & 7), 64); });
        }
    });
}

// Residual add and clamped store over the whole 16-bit range, the coefficient block operations and
// the area copies: identical output, nothing outside the block touched.
TEST(VectorKernels, ReconstructionOperations)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(12);
        for (int n = 0; n < 5000; ++n) {
            const int stride = 8 + int(rng() % 40);
            // Mostly residual-sized values, now and then any 16-bit value.
            const Shorts values = n % 4 ? RandomShorts(rng, 64, -300, 300) : RandomShorts(rng, 64, -32768, 32767);
            const Bytes before = RandomBytes(rng, size_t(7 * stride + 8));
            const Unaligned<int16_t> v(values);
            Bytes portable = before;
            Unaligned<uint8_t> vector(before);
            C_Add8x8Residual(portable.data(), values.data(), stride);
            Add8x8Residual(vector.data, v.data, stride);
            ASSERT_EQ(vector.Contents(before.size()), portable) << "Add8x8Residual case " << n;
            portable = before;
            vector = Unaligned<uint8_t>(before);
            C_SHORT2BYTE(values.data(), portable.data(), stride);
            ClipShort2Byte(v.data, vector.data, stride);
            ASSERT_EQ(vector.Contents(before.size()), portable) << "ClipShort2Byte case " << n;

            const Shorts other = RandomShorts(rng, 64, -32768, 32767);
            Shorts p = other;
            Unaligned<int16_t> q(other);
            C_Or64Short(values.data(), p.data());
            Or64Short(v.data, q.data);
            ASSERT_EQ(q.Contents(64), p) << "Or64Short case " << n;
            Copy64Short(q.data, v.data);
            ASSERT_EQ(q.Contents(64), values) << "Copy64Short case " << n;
            Clear64Short(q.data);
            ASSERT_EQ(q.Contents(64), Shorts(64, 0)) << "Clear64Short case " << n;

            const Unaligned<uint8_t> area(RandomBytes(rng, size_t(17 * stride + 17)));
            const struct {
                const char* name;
                GetAreaFunc portable, vector;
                int lines, width;
            } copies[] = {{"Get16x16BlockA", C_Get16x16BlockA, Get16x16BlockA, 16, 16},
                          {"Get16x8BlockA", C_Get16x8BlockA, Get16x8BlockA, 8, 16}};
            for (const auto& c : copies) {
                if (stride < c.width)
                    continue;
                Bytes a(size_t(c.lines * c.width + 5), 7), b(a);
                c.portable(area.data, a.data(), stride);
                c.vector(area.data, b.data(), stride);
                ASSERT_EQ(b, a) << c.name << " case " << n;
            }
            Bytes a(105, 7), b(a);
            C_Get10x10Block(a.data(), area.data + stride + 1, stride);
            Get10x10Block(b.data(), area.data + stride + 1, stride);
            ASSERT_EQ(b, a) << "Get10x10Block case " << n;
        }
        const Shorts values = RandomShorts(rng, 64, -300, 300);
        Bytes picture = RandomBytes(rng, 64 * 8);
        TimeBoth("Add8x8Residual", tier, &C_Add8x8Residual, Add8x8Residual,
                 [&](AddResidualFunc f, int i) { f(picture.data() + 8 * (i & 7), values.data(), 64); });
        TimeBoth("ClipShort2Byte", tier, &C_SHORT2BYTE, ClipShort2Byte,
                 [&](StoreClippedFunc f, int i) { f(values.data(), picture.data() + 8 * (i & 7), 64); });
        Shorts block(64);
        TimeBoth("Clear64Short", tier, &C_Clear64Short, Clear64Short, [&](ClearBlockFunc f, int) { f(block.data()); });
        TimeBoth("Get10x10Block", tier, &C_Get10x10Block, Get10x10Block,
                 [&](Get10x10Func f, int i) { f(picture.data(), picture.data() + 65 + (i & 7), 64); });
    });
}

// Dequantisation of any sign-magnitude coefficient by any step: the vector forms take the products
// in 32 bits as the portable form does, so they agree everywhere (magnitude 2000 by step 40, whose
// product leaves 16 bits, gives 10000 in both).
TEST(VectorKernels, Dequantisation)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(13);
        for (int n = 0; n < 20000; ++n) {
            Shorts coefficients = RandomShorts(rng, 64, -32768, 32767);
            std::vector<uint16_t> matrix(64);
            for (uint16_t& s : matrix)
                s = uint16_t(n % 2 ? rng() % 42241 : rng());
            // Blocks as the decoding makes them: mostly zeros and small magnitudes.
            if (n % 3 == 0)
                for (int16_t& c : coefficients)
                    c = rng() % 4 ? 0 : int16_t((rng() & 0x8000) | (rng() % 64));
            const Unaligned<int16_t> c(coefficients);
            const Unaligned<uint16_t> m(matrix);
            const Shorts before = RandomShorts(rng, 64, -32768, 32767);
            for (const auto& form : {std::make_pair(&DequantFull, &C_DequantBlock<8, 8>),
                                     std::make_pair(&DequantShort, &C_DequantBlock<4, 4>)}) {
                Shorts portable = before;
                Unaligned<int16_t> vector(before);
                form.second(coefficients.data(), matrix.data(), portable.data());
                (*form.first)(c.data, m.data, vector.data);
                ASSERT_EQ(vector.Contents(64), portable) << (form.first == &DequantFull ? "full" : "short") << " case " << n;
            }
        }
        const int16_t big[64] = {2000};
        const uint16_t step[64] = {40};
        int16_t out[64];
        DequantFull(big, step, out);
        EXPECT_EQ(out[0], 10000);
        const Shorts coefficients = RandomShorts(rng, 64, -100, 100);
        Shorts out2(64);
        const uint16_t* matrix = DequantCoeff[kQuantSetInter + 3];
        TimeBoth("DequantFull", tier, &C_DequantBlock<8, 8>, DequantFull,
                 [&](DequantFunc f, int) { f(coefficients.data(), matrix, out2.data()); });
    });
}

// Coefficient blocks as the decoding meets them: the forward transform of pictures (of
// residuals, up to +-300) quantised coarsely or finely, and sparse blocks of a few coefficients.
// Their samples stay inside -512..511, so no 16-bit intermediate overflows.
Shorts CoefficientBlock(std::mt19937& rng)
{
    Shorts c(64, 0);
    if (rng() % 2) {
        const int count = 1 + int(rng() % 6);
        for (int i = 0; i < count; ++i)
            c[rng() % 64] = int16_t(int(rng() % 512) - 256);
        c[0] = int16_t(int(rng() % 2048) - 1024);
        return c;
    }
    Shorts pixels = RandomShorts(rng, 64, -300, 300);
    Shorts f(64);
    C_FDCTW(pixels.data(), 8, f.data());
    const int step = 1 + int(rng() % 40);
    for (int i = 0; i < 64; ++i)
        c[size_t(i)] = int16_t(f[size_t(i)] / step * step);
    return c;
}

// The inverse transforms: the same output as the portable forms for the blocks the codec
// produces, the short forms whatever lies outside the 4x4 corner, in place as well.
TEST(VectorKernels, InverseTransforms)
{
    const struct {
        const char* name;
        TransformFunc portable;
        TransformFunc* pointer;
    } kernels[] = {{"IDCT_NAG", C_IEEE_IDCT_NoAntiGibbs, &IDCT_NAG},
                   {"IDCT_NAG_short", C_IEEE_IDCT_NoAntiGibbs_short, &IDCT_NAG_short},
                   {"IDCT_AGF", C_IEEE_IDCT, &IDCT_AGF},
                   {"IDCT_AGF_short", C_IEEE_IDCT_short, &IDCT_AGF_short}};
    ForEachTier([&](const char* tier) {
        std::mt19937 rng(14);
        for (const auto& k : kernels) {
            for (int n = 0; n < 20000; ++n) {
                const Shorts in = CoefficientBlock(rng);
                Shorts portable(64);
                k.portable(in.data(), portable.data());
                alignas(16) int16_t vector[64];
                (*k.pointer)(in.data(), vector);
                ASSERT_EQ(Shorts(vector, vector + 64), portable) << k.name << " case " << n;
                std::copy(in.begin(), in.end(), vector);
                (*k.pointer)(vector, vector);
                ASSERT_EQ(Shorts(vector, vector + 64), portable) << k.name << " in place, case " << n;
            }
            const Shorts in = CoefficientBlock(rng);
            alignas(16) int16_t out[64];
            TimeBoth(k.name, tier, k.portable, *k.pointer, [&](TransformFunc f, int) { f(in.data(), out); });
        }
    });
}

// Blocks no stream of real pictures carries: where 16-bit intermediates overflow, the vector forms
// saturate where the portable forms wrap.
TEST(VectorKernels, InverseTransformsOnOverflowingBlocks)
{
    if (!Supported(kCapSSE2))
        GTEST_SKIP() << "no SSE2";
    alignas(16) int16_t in[64], out[64];
    std::fill(in, in + 64, int16_t(32767));
    SSE2_IDCT_NAG(in, out);
    EXPECT_EQ(Shorts(out, out + 8), (Shorts{511, -512, 511, -512, 511, -512, 511, 511}));
    C_IEEE_IDCT_NoAntiGibbs(in, out);
    EXPECT_EQ(Shorts(out, out + 8), (Shorts{652, 523, 865, -157, 369, -2603, -12, 401}));

    // Weighting doubles in 16 bits first: 16384 becomes -32768 and weighs -16279 (the portable
    // form 16278); -16384 and a DC of -32768 agree.
    std::fill(in, in + 64, int16_t(0));
    in[0] = -32768;
    in[1] = 16384;
    in[2] = -16384;
    SSE2_ANTI_GIBS(in, out);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], -16279);
    EXPECT_EQ(out[2], -15966);
    EXPECT_EQ(int16_t((int32_t(in[1]) * IEEE_ANTI_GIBBS[1]) >> 15), 16278);
}

// The encoder's fetches and SADs at every phase: the 16x16 and 8x16 fetches write what the portable
// forms write, the SADs return what they return, at odd strides and unaligned addresses.
TEST(VectorKernels, EncoderFetchesAndSads)
{
    const struct {
        const char* name;
        SadFunc portable;
        SadFunc* pointer;
        int width, lines;
    } sads[] = {
        {"GetSAD8x8NA", C_GetSADNA<8, 8>, &GetSAD8x8NA, 8, 8},       {"GetSAD8x8_x", C_GetSAD_x<8, 8>, &GetSAD8x8_x, 8, 8},
        {"GetSAD8x8_y", C_GetSAD_y<8, 8>, &GetSAD8x8_y, 8, 8},       {"GetSAD8x8xy", C_GetSADxy<8, 8>, &GetSAD8x8xy, 8, 8},
        {"GetSAD16x16NA", C_GetSADNA<16, 16>, &GetSAD16x16NA, 16, 16}, {"GetSAD16x16_x", C_GetSAD_x<16, 16>, &GetSAD16x16_x, 16, 16},
        {"GetSAD16x16_y", C_GetSAD_y<16, 16>, &GetSAD16x16_y, 16, 16}, {"GetSAD16x16xy", C_GetSADxy<16, 16>, &GetSAD16x16xy, 16, 16},
        {"GetSAD16x8NA", C_GetSADNA<16, 8>, &GetSAD16x8NA, 16, 8},    {"GetSAD16x8_x", C_GetSAD_x<16, 8>, &GetSAD16x8_x, 16, 8},
        {"GetSAD16x8_y", C_GetSAD_y<16, 8>, &GetSAD16x8_y, 16, 8},    {"GetSAD16x8xy", C_GetSADxy<16, 8>, &GetSAD16x8xy, 16, 8},
    };
    const struct {
        const char* name;
        FetchFunc portable;
        FetchFunc* pointer;
        int width, lines;
    } fetches[] = {
        {"GetBlock16x16NA", C_GetBlock16x16NA, &GetBlock16x16NA, 16, 16}, {"GetInter16x16_x", C_GetInter16x16_x, &GetInter16x16_x, 16, 16},
        {"GetInter16x16_y", C_GetInter16x16_y, &GetInter16x16_y, 16, 16}, {"GetInter16x16xy", C_GetInter16x16xy, &GetInter16x16xy, 16, 16},
        {"GetBlock8x16NA", C_GetBlock8x16NA, &GetBlock8x16NA, 8, 16},
    };
    ForEachTier([&](const char* tier) {
        std::mt19937 rng(15);
        for (const auto& k : sads) {
            for (int n = 0; n < 3000; ++n) {
                const int stride = k.width + 1 + int(rng() % 60);
                const Unaligned<uint8_t> picture(RandomPicture(rng, stride, k.lines + 2));
                const Unaligned<uint8_t> packed(n % 3 ? RandomBytes(rng, size_t(k.width * k.lines))
                                                      : RandomPicture(rng, k.width, k.lines));
                const uint8_t* at = picture.data + stride + 1;
                ASSERT_EQ((*k.pointer)(at, packed.data, stride), k.portable(at, packed.data, stride))
                    << k.name << " case " << n << ", stride " << stride;
            }
            const Bytes picture = RandomBytes(rng, 64 * 20), packed = RandomBytes(rng, 256);
            TimeBoth(k.name, tier, k.portable, *k.pointer,
                     [&](SadFunc f, int i) { f(picture.data() + 65 + (i & 7), packed.data(), 64); });
        }
        for (const auto& k : fetches) {
            for (int n = 0; n < 2000; ++n) {
                const int srcStride = k.width + 1 + int(rng() % 60), dstStride = k.width + int(rng() % 20);
                const Unaligned<uint8_t> src(RandomBytes(rng, size_t((k.lines + 1) * srcStride + 1)));
                const Bytes before = RandomBytes(rng, size_t(k.lines * dstStride));
                Bytes portable = before;
                Unaligned<uint8_t> vector(before);
                k.portable(src.data + srcStride + 1, portable.data(), srcStride, dstStride);
                (*k.pointer)(src.data + srcStride + 1, vector.data, srcStride, dstStride);
                ASSERT_EQ(vector.Contents(before.size()), portable) << k.name << " case " << n;
            }
        }
    });
}

// The encoder's block measures against their portable forms; the variance of residual-sized values
// is the one result that differs (its vector form works in 16 bits for pixel values).
TEST(VectorKernels, EncoderMeasures)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(16);
        for (int n = 0; n < 5000; ++n) {
            const int stride = 16 + int(rng() % 40);
            const Unaligned<uint8_t> picture(RandomPicture(rng, stride, 17));
            const Unaligned<uint8_t> a(RandomPicture(rng, 16, 16)), b(n % 2 ? RandomBytes(rng, 256) : RandomPicture(rng, 16, 16));
            ASSERT_EQ(Get8x8in8x8Error(a.data, b.data), C_Get8x8in8x8Error(a.data, b.data)) << "case " << n;
            ASSERT_EQ(CheckBlockInterlaced(a.data), C_CheckBlockInterlaced(a.data)) << "case " << n;
            ASSERT_EQ(GetDcAdjSAD16x16A(picture.data, b.data, stride), C_GetDcAdjSAD16x16A(picture.data, b.data, stride))
                << "case " << n;

            const Shorts x = RandomShorts(rng, 64, -32768, 32767), y = RandomShorts(rng, 64, -32768, 32767);
            const Unaligned<int16_t> ux(x), uy(y);
            Shorts p(64), v(64);
            C_ProgressiveDiff(p.data(), x.data(), y.data());
            ProgressiveDiff(v.data(), ux.data, uy.data);
            ASSERT_EQ(v, p) << "ProgressiveDiff case " << n;
            C_InterlacedDiff(p.data(), x.data(), y.data());
            InterlacedDiff(v.data(), ux.data, uy.data);
            ASSERT_EQ(v, p) << "InterlacedDiff case " << n;
            ASSERT_EQ(GetMSE64(ux.data), C_GetMSE64(x.data())) << "case " << n;
            ASSERT_EQ(Get8x8ResidualMSE64(ux.data, picture.data, v.data(), stride),
                      C_Get8x8ResidualMSE64(x.data(), picture.data, p.data(), stride)) << "case " << n;
            ASSERT_EQ(v, p) << "Get8x8Residual case " << n;
            ASSERT_EQ(GetVariance8x8toShort(picture.data, v.data(), stride),
                      C_GetVariance8x8toShort(picture.data, p.data(), stride)) << "case " << n;
            ASSERT_EQ(v, p) << "Get8x8toShort case " << n;
        }
        // Pixel values agree, residual values beyond them need not.
        Shorts residual(64);
        for (int i = 0; i < 64; ++i)
            residual[size_t(i)] = int16_t(i % 2 ? 600 : -600);
        if (GetVariance != &C_GetVariance) {
            EXPECT_NE(GetVariance(residual.data()), C_GetVariance(residual.data()));
            Shorts flat(64, 255), ramp(64);
            for (int i = 0; i < 64; ++i)
                ramp[size_t(i)] = int16_t(4 * i);
            EXPECT_EQ(GetVariance(flat.data()), C_GetVariance(flat.data()));
            EXPECT_EQ(GetVariance(ramp.data()), C_GetVariance(ramp.data()));
        }
        const Bytes picture = RandomBytes(rng, 64 * 17), packed = RandomBytes(rng, 256);
        TimeBoth("GetDcAdjSAD16x16A", tier, &C_GetDcAdjSAD16x16A, GetDcAdjSAD16x16A,
                 [&](SadFunc f, int i) { f(picture.data() + (i & 7), packed.data(), 64); });
        Shorts out(64);
        TimeBoth("GetVariance8x8toShort", tier, &C_GetVariance8x8toShort, GetVariance8x8toShort,
                 [&](WidenEnergyFunc f, int i) { f(picture.data() + (i & 7), out.data(), 64); });
    });
}

// The quantiser and its maps: random blocks against the codec's own tables and random ones, the
// maps of coefficients, the macroblock minima in every sampling, and the quantiser search lines.
TEST(VectorKernels, QuantisationMaps)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(17);
        for (int n = 0; n < 5000; ++n) {
            QuantRows table;
            const int matrix = int(rng() % kQuantMatrices);
            for (int i = 0; i < 64; ++i) {
                table.multiplier[i] = n % 2 ? QuantCoeffTab[matrix][i] : int16_t(rng());
                table.threshold[0][i] = n % 2 ? QuantBorderTab[matrix][i] : uint16_t(rng() % 600);
                table.threshold[1][i] = uint16_t(table.threshold[0][i] + rng() % 100);
            }
            const Shorts in = n % 3 ? RandomShorts(rng, 64, -2048, 2047) : RandomShorts(rng, 64, -32768, 32767);
            const Unaligned<int16_t> u(in);
            Shorts p(64), v(64);
            ASSERT_EQ(QuantFilter(u.data, v.data(), table.multiplier, table.threshold[0]),
                      C_QuantFilter(in.data(), p.data(), table.multiplier, table.threshold[0])) << "case " << n;
            ASSERT_EQ(v, p) << "QuantFilter case " << n;
            std::vector<uint16_t> pm(64, uint16_t(rng() & 0x0101)), vm = pm;
            ASSERT_EQ(QuantFltMap(u.data, v.data(), &table, vm.data()), C_QuantFltMap(in.data(), p.data(), &table, pm.data()));
            ASSERT_EQ(QuantClnMap(u.data, v.data(), &table, vm.data()), C_QuantClnMap(in.data(), p.data(), &table, pm.data()));
            ASSERT_EQ(vm, pm) << "maps case " << n;
            // Sparse blocks for the extent class.
            Shorts sparse(64, 0);
            for (int k = int(rng() % 4); k > 0; --k)
                sparse[rng() % 64] = int16_t(1 + rng() % 9);
            ASSERT_EQ(UpdateZMapBS(sparse.data(), vm.data()), C_UpdateZMapBS(sparse.data(), pm.data())) << "case " << n;
            UpdateZMap(in.data(), vm.data());
            C_UpdateZMap(in.data(), pm.data());
            ASSERT_EQ(vm, pm) << "UpdateZMap case " << n;

            const int count = 1 + int(rng() % 30), sampling = int(rng() % 3);
            std::vector<uint16_t> luma(4 * size_t(count)), cb(4 * size_t(count)), cr(4 * size_t(count));
            for (auto* values : {&luma, &cb, &cr})
                for (uint16_t& x : *values)
                    x = uint16_t(rng());
            const size_t m = size_t(count);
            std::vector<uint16_t> po(m), vo(m);
            C_PrepareMinVar(luma.data(), cb.data(), cr.data(), po.data(), count, sampling);
            PrepareMinVar(luma.data(), cb.data(), cr.data(), vo.data(), count, sampling);
            ASSERT_EQ(vo, po) << "PrepareMinVar case " << n << ", sampling " << sampling;

            const int a = int(rng() % 256), b = int(rng() % 256), low = int(rng() % 20), high = low + int(rng() % 30);
            std::vector<uint16_t> line(m), pl(m), vl(m);
            for (uint16_t& x : line)
                x = uint16_t(n % 2 ? rng() : rng() % 4096);
            C_GetQuantLine(line.data(), pl.data(), count, a, b);
            GetQuantLine(line.data(), vl.data(), count, a, b);
            ASSERT_EQ(vl, pl) << "GetQuantLine case " << n << ", a " << a << ", b " << b;
            std::vector<uint8_t> pq(m), vq(m);
            C_FindQIndexLine(line.data(), pq.data(), count, low, high);
            FindQIndexLine(line.data(), vq.data(), count, low, high);
            ASSERT_EQ(vq, pq) << "FindQIndexLine case " << n;
        }
        const Shorts in = RandomShorts(rng, 64, -2048, 2047);
        Shorts out(64);
        TimeBoth("QuantFilter", tier, &C_QuantFilter, QuantFilter,
                 [&](QuantFilterFunc f, int) { f(in.data(), out.data(), QuantCoeffTab[20], QuantBorderTab[20]); });
    });
}

// The forward transforms: the flat block's DC and, for samples in -256..255, every coefficient of
// the scaled forms near the portable scaled transform (the accurate SSE2 form within 1; the SSSE3
// butterfly, with its own rounding, within 1 of the exact DCT like the portable form, so now and
// then 2 from it) and of the unscaled forms within 2 of the portable unscaled one.
TEST(VectorKernels, ForwardTransforms)
{
    std::mt19937 rng(18);
    std::vector<Shorts> blocks;
    for (int n = 0; n < 5000; ++n)
        blocks.push_back(n % 2 ? RandomShorts(rng, 16 * 8, -256, 255) : RandomShorts(rng, 16 * 8, 0, 255));
    // The portable results first, with the portable pointers in place.
    SetPortablePointers();
    std::vector<Shorts> scaled, unscaled;
    for (const Shorts& b : blocks) {
        Shorts s(64), u(64);
        C_FDCTW(b.data(), 16, s.data());
        C_AAN_FDCT_base(b.data(), 16, u.data());
        scaled.push_back(s);
        unscaled.push_back(u);
    }
    auto within = [](const Shorts& a, const Shorts& b, int tolerance) {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > tolerance)
                return false;
        return true;
    };
    ForEachTier([&](const char* tier) {
        const Shorts flat(64, 128);
        alignas(16) int16_t out[64];
        FDCTW(flat.data(), 8, out);
        EXPECT_EQ(Shorts(out, out + 64), [] { Shorts s(64, 0); s[0] = 1024; return s; }());
        FDCT_BASE(flat.data(), 8, out);
        EXPECT_EQ(out[0], FDCT_SCALE ? 4096 : 1024);
        for (size_t n = 0; n < blocks.size(); ++n) {
            FDCTW(blocks[n].data(), 16, out);
            ASSERT_TRUE(within(Shorts(out, out + 64), scaled[n], FDCTW == &SSSE3_AAN_FDCT ? 2 : 1)) << "FDCTW block " << n;
            FDCT_BASE(blocks[n].data(), 16, out);
            ASSERT_TRUE(within(Shorts(out, out + 64), FDCT_SCALE ? unscaled[n] : scaled[n], FDCT_SCALE ? 2 : 1))
                << "FDCT_BASE block " << n;
        }
        TimeBoth("FDCTW", tier, &C_FDCTW, FDCTW, [&](ForwardFunc f, int i) { f(blocks[size_t(i)].data(), 16, out); });
    });
}

// The prefilter: channels of every size from 7 samples on, luma and chroma, any strength, odd source
// strides: the vector form filters as the portable one, with the same transforms installed.
TEST(VectorKernels, Prefilter)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(19);
        for (int n = 0; n < 300; ++n) {
            const int width = 7 + int(rng() % 40), height = 7 + int(rng() % 30), stride = width + int(rng() % 9);
            const int strength = 1 + int(rng() % 12), chroma = int(rng() & 1);
            const Unaligned<uint8_t> source(RandomPicture(rng, stride, height));
            std::vector<int16_t> accumulator(size_t(width * height));
            Bytes portable(size_t(width * height)), vector(portable.size());
            ASSERT_EQ(C_FilterCrossBorderLDCTChannel(accumulator.data(), source.data, stride, portable.data(), height,
                                                     width, strength, chroma), 0);
            ASSERT_EQ(FilterODCT(accumulator.data(), source.data, stride, vector.data(), height, width, strength, chroma), 0);
            ASSERT_EQ(vector, portable) << "case " << n << ", " << width << "x" << height << ", strength " << strength;
        }
        const Bytes source = RandomPicture(rng, 64, 64);
        std::vector<int16_t> accumulator(64 * 64);
        Bytes out(64 * 64);
        TimeBoth("FilterODCT 64x64", tier, &C_FilterCrossBorderLDCTChannel, FilterODCT, [&](PrefilterFunc f, int) {
            f(accumulator.data(), source.data(), 64, out.data(), 64, 64, 4, 0);
        });
    });
}

// The dispatch: portable forms without capabilities, each vector form only with all it needs,
// later steps over earlier ones, and the kernel tables as the pointers stood when filled.
TEST(VectorKernels, DispatchFollowsCapability)
{
    InitOptimizedPointers(CapabilityOf(0));
    EXPECT_EQ(FilterDemosquito, &C_FilterDemosquito);
    EXPECT_EQ(GetInter8x8xy, &C_GetInter8x8xy);
    EXPECT_EQ(ApprFilterVerL, &C_mFilterVerL);
    EXPECT_EQ(IDCT_NAG, &C_IEEE_IDCT_NoAntiGibbs);
    EXPECT_EQ(DequantFull, (&C_DequantBlock<8, 8>));
    EXPECT_EQ(FilterODCT, &C_FilterCrossBorderLDCTChannel);
    EXPECT_EQ(FDCTW, &C_FDCTW);
    EXPECT_EQ(FDCT_SCALE, AAN_FDCT_ScaleTab);

    // SSE alone: its SAD and approximation forms.
    InitOptimizedPointers(CapabilityOf(kCapSSE));
    EXPECT_EQ(GetSAD8x8NA, &SSE_GetSAD8x8NA);
    EXPECT_EQ(ApprFilterVerL, &SSE_mFilterVerL);
    EXPECT_EQ(GetSAD16x16NA, (&C_GetSADNA<16, 16>));

    InitOptimizedPointers(CapabilityOf(kCapSSE | kCapSSE2));
    EXPECT_EQ(FilterDemosquito, &SSE2_FilterDemosquito);
    EXPECT_EQ(FilterVert, &SSE2_FilterVert);
    EXPECT_EQ(GetInter8x8xy, &SSE2_GetInter8x8xy);
    EXPECT_EQ(Block8x8Inter, &SSE2_Block8x8Inter);
    EXPECT_EQ(ApprFilterVerL, &SSE2_mFilterVerL);
    EXPECT_EQ(ApprFilterHorC, &SSE2_mFilterHorC);
    EXPECT_EQ(IDCT_AGF_short, &SSE2_IDCT_AGF_short);
    EXPECT_EQ(DequantFull, (&C_DequantBlock<8, 8>));  // needs SSSE3
    EXPECT_EQ(ApprFilterVerC, &C_mFilterVerC);         // no twin: its four lines are cheap
    EXPECT_EQ(GetInter4x4xy, &C_GetInter4x4xy);        // the 4x4 rounding stays portable
    EXPECT_EQ(IdctIntraFull, &C_IdctIntraFull);        // the wrappers reach the vector transforms

    // SSE2 replaces the SSE forms; its forward transform is already scaled.
    EXPECT_EQ(GetSAD8x8NA, &SSE2_GetSAD8x8NA);
    EXPECT_EQ(FilterODCT, &SSE_FilterCrossBorderLDCTChannel);
    EXPECT_EQ(FDCTW, &SSE2_IEEE_fdct);
    EXPECT_EQ(FDCT_BASE, &SSE2_IEEE_fdct);
    EXPECT_EQ(FDCT_SCALE, nullptr);
    EXPECT_EQ(GetDcAdjSAD16x16A, &C_GetDcAdjSAD16x16A);  // needs SSE4.1

    InitOptimizedPointers(CapabilityOf(kCapSSE | kCapSSE2 | kCapSSSE3));
    EXPECT_EQ(DequantFull, &SSSE3_DequantFull);
    EXPECT_EQ(DequantShort, &SSSE3_DequantShort);
    EXPECT_EQ(FDCTW, &SSSE3_AAN_FDCT);
    EXPECT_EQ(FDCT_BASE, &SSSE3_AAN_FDCT_BASE_STREAM);
    EXPECT_EQ(FDCT_SCALE, SSSE3_FDCTScaleAAN);
    EXPECT_EQ(GetQuantLine, &C_GetQuantLine);

    InitOptimizedPointers(CapabilityOf(kCapSSE | kCapSSE2 | kCapSSSE3 | kCapSSE41));
    EXPECT_EQ(GetDcAdjSAD16x16A, &SSE41_GetDcAdjSAD16x16A);
    EXPECT_EQ(GetQuantLine, &SSE41_GetQuantLine);
    FillKernelTables();
    EXPECT_EQ(GetErrBlock8x8[0], &SSE2_GetSAD8x8NA);
    EXPECT_EQ(CopyBlock16x16[0], &SSE2_GetInter16x16xy);

    // An SSSE3 bit alone installs nothing: its kernels use SSE2 instructions too.
    InitOptimizedPointers(CapabilityOf(kCapSSSE3));
    EXPECT_EQ(IDCT_NAG, &C_IEEE_IDCT_NoAntiGibbs);
    EXPECT_EQ(DequantFull, (&C_DequantBlock<8, 8>));

    InitOptimizedPointers(CapabilityOf(kCapSSE | kCapSSE2));
    FillKernelTables();
    EXPECT_EQ(CopyBlock8x8[0], &SSE2_GetInter8x8xy);
    EXPECT_EQ(CopyBlock8x4[3], &SSE2_GetBlock8x4NA);
    EXPECT_EQ(CopyBlock4x4[0], &C_GetInter4x4xy);
    InitOptimizedPointers(CapabilityOf(0));
    EXPECT_EQ(CopyBlock8x8[0], &SSE2_GetInter8x8xy);  // tables keep what they were filled with

    X86_InitOptimizedPointers();
    FillKernelTables();
}

}  // namespace
