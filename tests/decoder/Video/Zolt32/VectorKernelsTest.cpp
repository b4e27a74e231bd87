// Checker of the vector kernels: every twin against its portable form on random inputs, odd strides
// and unaligned buffers. With ORVEL_KERNEL_BENCH=1 in the environment it also times both forms:
//   ORVEL_KERNEL_BENCH=1 ./test_zolt32_kernels
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/BlockFilter.h"
#include "Video/Zolt32/BlockOps.h"
#include "Services/CpuControl.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Prediction.h"

using namespace zolt3;

namespace {

using Bytes = std::vector<uint8_t>;

bool Supported(uint64_t capability) { return (CapabilityBits(CPU_GetCapability()) & capability) == capability; }

bool Timing()
{
    const char* v = std::getenv("ORVEL_KERNEL_BENCH");
    return v && *v && std::strcmp(v, "0") != 0;
}

// Nanoseconds per call: the best of five rounds of at least 20 ms, so a busy machine mostly
// lengthens the run rather than the figure.
template <class F>
double NsPerCall(F&& call)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        long calls = 0;
        const auto start = Clock::now();
        auto now = start;
        do {
            for (int i = 0; i < 256; ++i)
                call(i);
            calls += 256;
            now = Clock::now();
        } while (now - start < std::chrono::milliseconds(20));
        best = std::min(best, std::chrono::duration<double, std::nano>(now - start).count() / double(calls));
    }
    return best;
}

template <class Portable, class Vector>
void TimeBoth(const char* kernel, const char* isa, Portable&& portable, Vector&& vector)
{
    if (!Timing())
        return;
    const double p = NsPerCall(portable), v = NsPerCall(vector);
    std::printf("%-18s %-6s portable %9.1f ns   vector %9.1f ns   x%.2f\n", kernel, isa, p, v, p / v);
}

// Copies into a buffer of its own, one byte past an aligned start: the kernels take any address.
struct Unaligned {
    explicit Unaligned(const Bytes& bytes) : storage(new uint8_t[bytes.size() + 16]), data(storage.get() + 1)
    {
        std::copy(bytes.begin(), bytes.end(), data);
    }
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* data;
};

// Neighbourhoods of the kinds pictures have: noise, two levels with an edge and some noise, a
// ramp, and nearly flat areas; level and spread are random.
Bytes RandomNeighbourhood(std::mt19937& rng)
{
    Bytes nb(100);
    const int kind = int(rng() % 4), base = int(rng() % 256), spread = 1 + int(rng() % 80);
    const int edge = int(rng() % 10);
    for (int i = 0; i < 100; ++i) {
        const int r = i / 10, c = i % 10;
        int v = kind == 0   ? int(rng() % 256)
                : kind == 1 ? base + ((c + r / 3 > edge) ? spread : 0) + int(rng() % 5) - 2
                : kind == 2 ? base + (c + r) * spread / 18
                            : base + int(rng() % 3) - 1;
        nb[size_t(i)] = uint8_t(std::clamp(v, 0, 255));
    }
    return nb;
}

Bytes RandomBytes(std::mt19937& rng, size_t size)
{
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// The ringing filter writes what the portable one writes, leaves the rest alone and stays inside its
// 8x8 block, at any threshold and stride.
void CheckRingingFilter(const char* isa, RingingFunc vector)
{
    std::mt19937 rng(9);
    for (int n = 0; n < 20000; ++n) {
        const Bytes nb = RandomNeighbourhood(rng);
        const int threshold = int(rng() % 72);
        const int stride = 8 + int(rng() % 25);
        // The block's samples need not be the neighbourhood's centre.
        Bytes pixels = RandomBytes(rng, size_t(7 * stride + 8));
        const Unaligned vectorNb(nb), vectorPixels(pixels);
        C_FilterDemosquito(nb.data(), threshold, pixels.data(), stride);
        vector(vectorNb.data, threshold, vectorPixels.data, stride);
        ASSERT_EQ(Bytes(vectorPixels.data, vectorPixels.data + pixels.size()), pixels)
            << isa << " case " << n << ", threshold " << threshold << ", stride " << stride;
    }

    // Timing over a spread of neighbourhoods, so that the portable form's branches vary as in pictures.
    std::vector<Bytes> nbs;
    for (int i = 0; i < 256; ++i)
        nbs.push_back(RandomNeighbourhood(rng));
    Bytes pixels = RandomBytes(rng, 8 * 64);
    TimeBoth(
        "FilterDemosquito", isa, [&](int i) { C_FilterDemosquito(nbs[size_t(i)].data(), 24, pixels.data(), 64); },
        [&](int i) { vector(nbs[size_t(i)].data(), 24, pixels.data(), 64); });
}

TEST(VectorKernels, RingingFilter)
{
    if (!Supported(kCapSSE2))
        GTEST_SKIP() << "no SSE2";
    CheckRingingFilter("sse2", SSE2_FilterDemosquito);
}

// Prediction fetches: every twin writes what its portable form writes (and nothing else) from a
// random picture, at odd strides and unaligned addresses, the interpolation taps above and left
// included; the average of two predictions likewise.
TEST(VectorKernels, PredictionFetches)
{
    if (!Supported(kCapSSE2))
        GTEST_SKIP() << "no SSE2";
    const struct {
        const char* name;
        FetchFunc portable, vector;
        int lines;
    } kernels[] = {
        {"GetBlock8x8NA", C_GetBlock8x8NA, SSE2_GetBlock8x8NA, 8}, {"GetBlock8x4NA", C_GetBlock8x4NA, SSE2_GetBlock8x4NA, 4},
        {"GetInter8x8_x", C_GetInter8x8_x, SSE2_GetInter8x8_x, 8}, {"GetInter8x4_x", C_GetInter8x4_x, SSE2_GetInter8x4_x, 4},
        {"GetInter8x8_y", C_GetInter8x8_y, SSE2_GetInter8x8_y, 8}, {"GetInter8x4_y", C_GetInter8x4_y, SSE2_GetInter8x4_y, 4},
        {"GetInter8x8xy", C_GetInter8x8xy, SSE2_GetInter8x8xy, 8}, {"GetInter8x4xy", C_GetInter8x4xy, SSE2_GetInter8x4xy, 4},
    };
    std::mt19937 rng(5);
    for (const auto& k : kernels) {
        for (int n = 0; n < 3000; ++n) {
            const int srcStride = 8 + int(rng() % 130), dstStride = 8 + int(rng() % 41);
            const Unaligned src(RandomBytes(rng, size_t((k.lines + 1) * srcStride + 9)));
            const Bytes before = RandomBytes(rng, size_t(k.lines * dstStride));
            Bytes portable = before;
            Unaligned vector(before);
            k.portable(src.data + srcStride + 1, portable.data(), srcStride, dstStride);
            k.vector(src.data + srcStride + 1, vector.data, srcStride, dstStride);
            ASSERT_EQ(Bytes(vector.data, vector.data + before.size()), portable)
                << k.name << " case " << n << ", strides " << srcStride << ", " << dstStride;
        }
        const Bytes picture = RandomBytes(rng, 64 * 20);
        Bytes out(64 * 8);
        TimeBoth(
            k.name, "sse2", [&](int i) { k.portable(picture.data() + 65 + (i & 7), out.data(), 64, 64); },
            [&](int i) { k.vector(picture.data() + 65 + (i & 7), out.data(), 64, 64); });
    }
    for (int n = 0; n < 3000; ++n) {
        const int stride = 8 + int(rng() % 41);
        const Unaligned a(RandomBytes(rng, 64)), b(RandomBytes(rng, 64));
        const Bytes before = RandomBytes(rng, size_t(8 * stride));
        Bytes portable = before;
        Unaligned vector(before);
        C_Block8x8Inter(portable.data(), a.data, b.data, stride);
        SSE2_Block8x8Inter(vector.data, a.data, b.data, stride);
        ASSERT_EQ(Bytes(vector.data, vector.data + before.size()), portable) << "Block8x8Inter case " << n;
    }
}

// The approximation filters' recursive chains across a vertical and a horizontal edge: the same
// samples changed, nothing else, at any stride.
TEST(VectorKernels, ApproximationFilters)
{
    if (!Supported(kCapSSE2))
        GTEST_SKIP() << "no SSE2";
    const struct {
        const char* name;
        ApprFilterFunc portable, vector;
    } kernels[] = {{"mFilterVerL", C_mFilterVerL, SSE2_mFilterVerL}, {"mFilterHorC", C_mFilterHorC, SSE2_mFilterHorC}};
    std::mt19937 rng(6);
    for (const auto& k : kernels) {
        for (int n = 0; n < 20000; ++n) {
            const int stride = 10 + int(rng() % 60);
            // Smooth areas with an edge now and then, as predictions have them, and plain noise.
            Bytes before = RandomBytes(rng, size_t(12 * stride));
            if (n % 2) {
                const int level = int(rng() % 200), step = int(rng() % 56);
                for (size_t i = 0; i < before.size(); ++i)
                    before[i] = uint8_t(level + (int(i % size_t(stride)) >= stride / 2 ? step : 0) + int(rng() % 3));
            }
            Bytes portable = before;
            Unaligned vector(before);
            const size_t at = size_t(4 * stride + 5 + int(rng() % size_t(stride - 9)));
            k.portable(portable.data() + at, stride);
            k.vector(vector.data + at, stride);
            ASSERT_EQ(Bytes(vector.data, vector.data + before.size()), portable)
                << k.name << " case " << n << ", stride " << stride;
        }
        Bytes picture = RandomBytes(rng, 64 * 16);
        TimeBoth(
            k.name, "sse2", [&](int i) { k.portable(picture.data() + 64 * 4 + 8 + (i & 7), 64); },
            [&](int i) { k.vector(picture.data() + 64 * 4 + 8 + (i & 7), 64); });
    }
}

// The dispatch installs each twin under its capability and nothing without it.
TEST(VectorKernels, DispatchFollowsCapability)
{
    CpuCapability none{};
    InitOptimizedPointers(none);
    EXPECT_EQ(FilterDemosquito, &C_FilterDemosquito);
    EXPECT_EQ(GetInter8x8xy, &C_GetInter8x8xy);
    EXPECT_EQ(ApprFilterVerL, &C_mFilterVerL);
    CpuCapability sse2{};
    const uint64_t bits = kCapSSE2;
    std::memcpy(&sse2, &bits, sizeof bits);
    InitOptimizedPointers(sse2);
    EXPECT_EQ(FilterDemosquito, &SSE2_FilterDemosquito);
    EXPECT_EQ(GetInter8x8xy, &SSE2_GetInter8x8xy);
    EXPECT_EQ(Block8x8Inter, &SSE2_Block8x8Inter);
    EXPECT_EQ(ApprFilterVerL, &SSE2_mFilterVerL);
    EXPECT_EQ(ApprFilterHorC, &SSE2_mFilterHorC);
    EXPECT_EQ(ApprFilterVerC, &C_mFilterVerC);     // no twin: its four lines are cheap
    EXPECT_EQ(GetInter4x4xy, &C_GetInter4x4xy);    // the 4x4 rounding stays portable
    SetPortablePointers();
}

}  // namespace
