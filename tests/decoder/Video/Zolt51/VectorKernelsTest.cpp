// Checker of the vector kernels: the dispatch run with an injected capability word (none, SSE2 and
// SSSE3, then SSE4.1 too) for every tier this processor has, and each pointer against its portable
// form on random 12-bit samples, extreme values, odd strides and unaligned buffers sized exactly to
// what the kernel may touch, so a read or write outside shows under AddressSanitizer. The inverse
// transform's one documented difference (sums beyond 16 bits) is pinned. With ORVEL_KERNEL_BENCH=1
// in the environment it also times both forms:
//   ORVEL_KERNEL_BENCH=1 ./test_zolt51_kernels
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Services/CpuControl.h"
#include "support/KernelBench.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt51/Arch/X86/VectorKernels.h"
#include "Video/Zolt51/Kernels.h"

using namespace zolt5;
using kernelbench::TimeBoth;
using zolt3::kCapSSE;
using zolt3::kCapSSE2;
using zolt3::kCapSSE41;
using zolt3::kCapSSSE3;

namespace {

using Samples = std::vector<uint16_t>;
using Shorts = std::vector<int16_t>;

constexpr uint64_t kNone = 0;
constexpr uint64_t kSsse3Tier = kCapSSE | kCapSSE2 | kCapSSSE3;
constexpr uint64_t kSse41Tier = kSsse3Tier | kCapSSE41;

bool Supported(uint64_t bits) { return (zolt3::CapabilityBits(CPU_GetCapability()) & bits) == bits; }

// The pointers as a dispatch for this word leaves them, from the portable state.
void Dispatch(uint64_t word)
{
    SetPortablePointers();
    InitOptimizedPointers(word);
    FillFetchTables();
}

void RestoreProcessorDispatch()
{
    SetPortablePointers();
    X86_InitOptimizedPointers();
    FillFetchTables();
}

// Runs check(tier name) with the pointers of every tier this processor can run, then puts the
// processor's own dispatch back.
template <class F>
void ForEachTier(F&& check)
{
    const struct {
        const char* name;
        uint64_t bits;
    } tiers[] = {{"none", kNone}, {"ssse3", kSsse3Tier}, {"sse4.1", kSse41Tier}};
    for (const auto& t : tiers) {
        if (!Supported(t.bits))
            continue;
        Dispatch(t.bits);
        SCOPED_TRACE(t.name);
        check(t.name);
        if (testing::Test::HasFatalFailure())
            break;
    }
    RestoreProcessorDispatch();
}

// Sample values: uniform 12-bit, the two ends only, or values around the rounding thresholds.
uint16_t Sample(std::mt19937& rng, int kind)
{
    static const uint16_t kEdges[] = {0, 1, 2, 2047, 2048, 2049, 4094, 4095};
    switch (kind) {
    case 0:
        return uint16_t(rng() % 4096);
    case 1:
        return rng() & 1 ? 4095 : 0;
    default:
        return kEdges[rng() % 8];
    }
}

Samples RandomSamples(std::mt19937& rng, size_t n)
{
    const int kind = int(rng() % 3);
    Samples s(n);
    for (uint16_t& v : s)
        v = Sample(rng, kind);
    return s;
}

Shorts RandomShorts(std::mt19937& rng, size_t n, int lo, int hi)
{
    std::uniform_int_distribution<int> d(lo, hi);
    Shorts s(n);
    for (int16_t& v : s)
        v = int16_t(d(rng));
    return s;
}

// Fetches: a source buffer that starts at the first sample the phase may read (one row up, one
// column left) and ends at the block's last sample; a destination ending at the block's last one.
TEST(Zolt5VectorKernels, BlockFetchesEveryPhase)
{
    struct Kernel {
        const char* name;
        FetchFunc portable;
        FetchFunc (&table)[4];
        int index, width, height;
    };
    const Kernel kernels[] = {
        {"8x8 xy", C_GetLumaXY<8, 8, uint16_t>, CopyBlock8x8, 0, 8, 8},
        {"8x8 y", C_GetLuma_Y<8, 8, uint16_t>, CopyBlock8x8, 1, 8, 8},
        {"8x8 x", C_GetLuma_X<8, 8, uint16_t>, CopyBlock8x8, 2, 8, 8},
        {"8x8 copy", C_GetBlockNA<8, 8, uint16_t>, CopyBlock8x8, 3, 8, 8},
        {"8x4 xy", C_GetLumaXY<8, 4, uint16_t>, CopyBlock8x4, 0, 8, 4},
        {"8x4 y", C_GetLuma_Y<8, 4, uint16_t>, CopyBlock8x4, 1, 8, 4},
        {"8x4 x", C_GetLuma_X<8, 4, uint16_t>, CopyBlock8x4, 2, 8, 4},
        {"8x4 copy", C_GetBlockNA<8, 4, uint16_t>, CopyBlock8x4, 3, 8, 4},
        {"4x4 xy", C_GetChroma4x4xy<12, uint16_t>, CopyBlock4x4, 0, 4, 4},
        {"4x4 y", C_GetChroma4x4_y<12, uint16_t>, CopyBlock4x4, 1, 4, 4},
        {"4x4 x", C_GetChroma4x4_x<12, uint16_t>, CopyBlock4x4, 2, 4, 4},
        {"4x4 copy", C_GetBlockNA<4, 4, uint16_t>, CopyBlock4x4, 3, 4, 4},
    };
    ForEachTier([&](const char* tier) {
        for (const Kernel& k : kernels) {
            const int up = k.index < 2, left = k.index % 2 == 0;
            std::mt19937 rng(uint32_t(17 + k.index));
            for (int n = 0; n < 4000; ++n) {
                // Strides from the block's width up, odd ones included; the 4x4 copy of the portable
                // tier also meets strides that are not multiples of 4.
                const int srcStride = k.width + left + int(rng() % 40), dstStride = k.width + int(rng() % 20);
                const size_t offset = size_t(up * srcStride + left);
                const Samples src = RandomSamples(rng, offset + size_t((k.height - 1) * srcStride + k.width));
                Samples want((k.height - 1) * size_t(dstStride) + size_t(k.width), 9);
                Samples got = want;
                k.portable(src.data() + offset, want.data(), srcStride, dstStride);
                k.table[k.index](src.data() + offset, got.data(), srcStride, dstStride);
                ASSERT_EQ(got, want) << k.name << " case " << n << ", strides " << srcStride << "/" << dstStride;
            }
            const Samples picture = RandomSamples(rng, 64 * 24);
            Samples out(8 * 8);
            TimeBoth(k.name, tier, k.portable, k.table[k.index], [&](FetchFunc f, int i) {
                f(picture.data() + 64 + 8 + 4 * (i & 7), out.data(), 64, 8);
            });
        }
    });
}

// The whole-sample 4x4 copies against each other where the 64-bit form's strides are multiples of 4.
TEST(Zolt5VectorKernels, FourByFourCopiesAgree)
{
    if (!Supported(kCapSSE2))
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(3);
    for (int n = 0; n < 2000; ++n) {
        const int srcStride = 4 * (1 + int(rng() % 16)), dstStride = 4 * (1 + int(rng() % 8));
        const Samples src = RandomSamples(rng, size_t(3 * srcStride + 4));
        Samples a(size_t(3 * dstStride + 4), 5), b = a;
        CPU_GetBlock4x4NA_px(src.data(), a.data(), srcStride, dstStride);
        SSE2_GetBlock4x4NA_px(src.data(), b.data(), srcStride, dstStride);
        ASSERT_EQ(a, b) << srcStride << "/" << dstStride;
    }
}

TEST(Zolt5VectorKernels, AveragesOfTwoPredictions)
{
    // Portable in every tier; checked through the pointers all the same.
    ForEachTier([](const char*) {
        std::mt19937 rng(4);
        for (int n = 0; n < 500; ++n) {
            const int stride = 8 + int(rng() % 9);
            const Samples a = RandomSamples(rng, 64), b = RandomSamples(rng, 64);
            Samples want(size_t(7 * stride + 8), 3), got = want;
            C_BlockInter<8, 8, uint16_t>(want.data(), a.data(), b.data(), stride);
            Block8x8Inter(got.data(), a.data(), b.data(), stride);
            ASSERT_EQ(got, want);
            C_BlockInter<4, 4, uint16_t>(want.data(), a.data(), b.data(), stride);
            Block4x4Inter(got.data(), a.data(), b.data(), stride);
            ASSERT_EQ(got, want);
        }
    });
}

// Edge filters: a buffer from the first to the last sample each may read; everything compared.
TEST(Zolt5VectorKernels, EdgeFilters)
{
    struct Kernel {
        const char* name;
        EdgeFilterFunc portable;
        EdgeFilterFunc* pointer;
        bool vertical;
        int lines, reach;  // lines filtered; samples read on each side of the edge
    };
    const Kernel kernels[] = {{"ApprFilterVerL", C_mFilterVerL_V5<uint16_t>, &ApprFilterVerL, true, 8, 5},
                              {"ApprFilterVerC", C_mFilterVerC_V5<uint16_t>, &ApprFilterVerC, true, 4, 4},
                              {"ApprFilterHorC", C_mFilterHorC_V5, &ApprFilterHorC, false, 4, 4}};
    ForEachTier([&](const char* tier) {
        for (const Kernel& k : kernels) {
            std::mt19937 rng(23);
            for (int n = 0; n < 4000; ++n) {
                const int stride = (k.vertical ? 2 * k.reach : 4) + int(rng() % 30);
                // Vertical edges: rows 0..lines-1, columns -reach..reach-1; horizontal: rows
                // -reach..reach-1, columns 0..3.
                const size_t offset = k.vertical ? size_t(k.reach) : size_t(k.reach * stride);
                const size_t size = k.vertical ? size_t((k.lines - 1) * stride + 2 * k.reach)
                                               : size_t((2 * k.reach - 1) * stride + 4);
                Samples want = RandomSamples(rng, size), got = want;
                k.portable(want.data() + offset, stride);
                (*k.pointer)(got.data() + offset, stride);
                ASSERT_EQ(got, want) << k.name << " case " << n << ", stride " << stride;
            }
            Samples picture = RandomSamples(rng, 64 * 24);
            TimeBoth(k.name, tier, k.portable, *k.pointer,
                     [&](EdgeFilterFunc f, int i) { f(picture.data() + 8 * 64 + 8 + 8 * (i & 3), 64); });
        }
    });
}

// Clearing, dequantisation, clipping and residual addition on the full 16-bit range, with wrapping.
TEST(Zolt5VectorKernels, ReconstructionOperations)
{
    ForEachTier([](const char* tier) {
        std::mt19937 rng(31);
        for (int n = 0; n < 3000; ++n) {
            Shorts a = RandomShorts(rng, 64, -32768, 32767), b = a;
            C_Clear64Short(a.data());
            Clear64Short(b.data());
            ASSERT_EQ(a, b);

            const Shorts coefficients = RandomShorts(rng, 64, -32768, 32767);
            const Shorts table = RandomShorts(rng, 64, n % 2 ? -32768 : 0, n % 2 ? 32767 : 255);
            Shorts want(64, 11), got(64, 11);
            C_DequantBlock<8, 8>(coefficients.data(), table.data(), want.data());
            DequantFull(coefficients.data(), table.data(), got.data());
            ASSERT_EQ(got, want) << "case " << n;
            // The short forms agree on rows 0..3, columns 0..3, all the short transform reads.
            std::fill(want.begin(), want.end(), int16_t(11));
            std::fill(got.begin(), got.end(), int16_t(11));
            C_DequantBlock<4, 4>(coefficients.data(), table.data(), want.data());
            DequantShort(coefficients.data(), table.data(), got.data());
            for (int i = 0; i < 64; ++i) {
                const bool read = i / 8 < 4 && i % 8 < 4;
                if (read) {
                    ASSERT_EQ(got[size_t(i)], want[size_t(i)]) << "case " << n << ", element " << i;
                } else if (i / 8 >= 4) {
                    ASSERT_EQ(got[size_t(i)], 11) << "case " << n << ", element " << i;
                }
            }

            const int stride = 8 + int(rng() % 17);
            const Shorts values = RandomShorts(rng, 64, n % 3 ? -5000 : -32768, n % 3 ? 9000 : 32767);
            Samples plane = RandomSamples(rng, size_t(7 * stride + 8)), planeGot = plane;
            C_ClipPixels<12>(values.data(), plane.data(), stride);
            ClipPixels(values.data(), planeGot.data(), stride);
            ASSERT_EQ(planeGot, plane) << "clip, case " << n;
            C_Add8x8Residual<12>(plane.data(), values.data(), stride);
            Add8x8Residual(planeGot.data(), values.data(), stride);
            ASSERT_EQ(planeGot, plane) << "add, case " << n;
        }
        alignas(16) int16_t block[64], table[64], out[64];
        alignas(16) uint16_t plane[64];
        std::mt19937 r(2);
        for (int i = 0; i < 64; ++i) {
            block[i] = int16_t(int(r() % 8192) - 4096);
            table[i] = int16_t(1 + r() % 255);
            plane[i] = uint16_t(r() % 4096);
        }
        TimeBoth("Clear64Short", tier, &C_Clear64Short, Clear64Short, [&](ClearBlockFunc f, int) { f(out); });
        TimeBoth("DequantFull", tier, &C_DequantBlock<8, 8>, DequantFull,
                 [&](DequantFunc f, int) { f(block, table, out); });
        TimeBoth("DequantShort", tier, &C_DequantBlock<4, 4>, DequantShort,
                 [&](DequantFunc f, int) { f(block, table, out); });
        TimeBoth("ClipPixels", tier, &C_ClipPixels<12>, ClipPixels, [&](ClipFunc f, int) { f(block, plane, 8); });
        TimeBoth("Add8x8Residual", tier, &C_Add8x8Residual<12>, Add8x8Residual,
                 [&](AddResidualFunc f, int) { f(plane, block, 8); });
    });
}

// The short dequantisations part ways outside what the short transform reads, and the transform
// of either result is the same.
TEST(Zolt5VectorKernels, ShortDequantisationsFeedTheShortTransformAlike)
{
    if (!Supported(kCapSSE2))
        GTEST_SKIP() << "no SSE2";
    alignas(16) int16_t coefficients[64], table[64], portable[64], vector[64], a[64], b[64];
    for (int i = 0; i < 64; ++i) {
        coefficients[i] = int16_t(i % 7 - 3);
        table[i] = int16_t(20 + i);
        portable[i] = vector[i] = -1;
    }
    C_DequantBlock<4, 4>(coefficients, table, portable);
    SSE2_DequantShort(coefficients, table, vector);
    for (int i = 0; i < 64; ++i) {
        const int r = i / 8, c = i % 8;
        EXPECT_EQ(portable[i], r < 4 && c < 4 ? coefficients[i] * table[i] : -1) << i;
        EXPECT_EQ(vector[i], r < 4 ? coefficients[i] * table[i] : -1) << i;
    }
    C_AAN_IDCT_NTQ_X4(portable, a);
    C_AAN_IDCT_NTQ_X4(vector, b);
    EXPECT_TRUE(std::equal(a, a + 64, b));
}

// Coefficient blocks as dequantisation leaves them: a strong DC and AC decaying with frequency,
// within the top-left extent x extent.
Shorts DecodableBlock(std::mt19937& rng, int extent)
{
    Shorts block(64, 0);
    block[0] = int16_t(std::uniform_int_distribution<int>(-1000, 16000)(rng));
    for (int v = 0; v < extent; ++v)
        for (int u = 0; u < extent; ++u)
            if (u + v) {
                const int limit = 3000 / (u + v);
                block[size_t(8 * v + u)] = int16_t(std::uniform_int_distribution<int>(-limit, limit)(rng));
            }
    return block;
}

// Exactly equal on decodable blocks; on arbitrary 16-bit blocks equal except where a second-stage
// sum leaves 16 bits, and then the output differs by a multiple of 16384 and the portable value
// lies at or beyond +-8192 (the 32-bit sum shifted, against the wrapped one).
TEST(Zolt5VectorKernels, InverseTransforms)
{
    struct Kernel {
        const char* name;
        TransformFunc portable;
        TransformFunc* pointer;
        int extent;
    };
    const Kernel kernels[] = {{"IDCT_NT_X8", C_AAN_IDCT_NTQ_X8, &IDCT_NT_X8, 8},
                              {"IDCT_NT_X4", C_AAN_IDCT_NTQ_X4, &IDCT_NT_X4, 4}};
    ForEachTier([&](const char* tier) {
        for (const Kernel& k : kernels) {
            std::mt19937 rng(41);
            for (int n = 0; n < 20000; ++n) {
                const Shorts in = DecodableBlock(rng, 1 + int(rng() % size_t(k.extent)));
                Shorts want(64), got(64);
                k.portable(in.data(), want.data());
                (*k.pointer)(in.data(), got.data());
                ASSERT_EQ(got, want) << k.name << " case " << n;
            }
            int parted = 0;
            for (int n = 0; n < 20000; ++n) {
                // The short form reads rows 0..3 only: a buffer of exactly 32 values shows a read past.
                const Shorts in = RandomShorts(rng, k.extent == 8 ? 64 : 32, -32768, 32767);
                Shorts want(64), got(64);
                k.portable(in.data(), want.data());
                (*k.pointer)(in.data(), got.data());
                for (int i = 0; i < 64; ++i) {
                    const int p = want[size_t(i)], v = got[size_t(i)];
                    if (p == v)
                        continue;
                    ++parted;
                    ASSERT_EQ((p - v) % 16384, 0) << k.name << " case " << n << ", element " << i;
                    ASSERT_GE(std::abs(p), 8192) << k.name << " case " << n << ", element " << i;
                }
            }
            if (k.pointer == &IDCT_NT_X8 && *k.pointer != k.portable) {
                EXPECT_GT(parted, 0) << "random blocks overflow now and then";
            }
            const Shorts block = DecodableBlock(rng, k.extent);
            int16_t out[64];
            TimeBoth(k.name, tier, k.portable, *k.pointer, [&](TransformFunc f, int) { f(block.data(), out); });
        }
    });
}

// DC-only blocks: (v + 2) >> 2 everywhere from both vector transforms while v + 2 fits 16 bits;
// at 32766 and 32767 the sum wraps: -8192 against the portable 8192, 0 against 4095 once clipped.
TEST(Zolt5VectorKernels, DcOnlyBlocksAndTheWrappedSum)
{
    if (!Supported(kCapSSSE3))
        GTEST_SKIP() << "no SSSE3";
    for (int v = -32768; v <= 32767; ++v) {
        alignas(16) int16_t in[64] = {}, full[64], shortForm[64];
        in[0] = int16_t(v);
        SSSE3_AAN_IDCT_NTQ(in, full);
        SSSE3_AAN_IDCT_NTQ_x4(in, shortForm);
        const int16_t want = v + 2 <= 32767 ? int16_t((v + 2) >> 2) : int16_t(-8192);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(full[i], want) << v;
            ASSERT_EQ(shortForm[i], want) << v;
        }
    }
    alignas(16) int16_t in[64] = {32767}, portable[64], vector[64];
    alignas(16) uint16_t shownPortable[64], shownVector[64];
    C_AAN_IDCT_NTQ_X8(in, portable);
    SSSE3_AAN_IDCT_NTQ(in, vector);
    EXPECT_EQ(portable[27], 8192);
    EXPECT_EQ(vector[27], -8192);
    C_ClipPixels<12>(portable, shownPortable, 8);
    C_ClipPixels<12>(vector, shownVector, 8);
    EXPECT_EQ(shownPortable[27], 4095);
    EXPECT_EQ(shownVector[27], 0);
}

// The six block entries call through the pointers, so a tier changes their result only as its
// kernels do: on decodable blocks, the same plane as the all-portable pointers.
TEST(Zolt5VectorKernels, BlockEntriesFollowTheirKernels)
{
    std::mt19937 rng(53);
    std::vector<Shorts> blocks;
    for (int n = 0; n < 300; ++n)
        blocks.push_back(DecodableBlock(rng, n % 2 ? 4 : 8));
    const Samples start = RandomSamples(rng, 8 * 24);
    auto run = [&]() {
        Samples plane = start;
        for (size_t n = 0; n < blocks.size(); ++n) {
            uint16_t* dst = plane.data() + (n % 3) * 8;
            const int16_t* c = blocks[n].data();
            switch (n % 6) {
            case 0: IdctIntraX8(c, dst, 24); break;
            case 1: IdctInterX4(c, dst, 24); break;
            case 2: IdctInterX8(c, dst, 24); break;
            case 3: IdctIntraX4(c, dst, 24); break;
            case 4: IdctInterDC(int16_t(c[0] / 8 - 1000), dst, 24); break;
            default: IdctIntraDC(c[0], dst, 24); break;
            }
        }
        return plane;
    };
    Dispatch(kNone);
    const Samples portable = run();
    ForEachTier([&](const char*) { ASSERT_EQ(run(), portable); });
}

// Which form each pointer holds after a dispatch, for the capability words of the three kinds of
// processor and for single bits, which are tested on their own.
TEST(Zolt5VectorKernels, DispatchFollowsTheCapabilityWord)
{
    struct Expect {
        uint64_t word;
        bool sse2, ssse3, sse41;
    } cases[] = {
        {kNone, false, false, false},       {kCapSSE, false, false, false},     {kSsse3Tier, true, true, false},
        {kSse41Tier, true, true, true},     {kCapSSE41, false, false, true},    {kCapSSSE3, false, true, false},
        {kCapSSE2, true, false, false},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(testing::Message() << "word " << std::hex << e.word);
        Dispatch(e.word);
        auto form = [](bool vector, auto portable, auto vectorForm) { return vector ? vectorForm : portable; };
        EXPECT_EQ(GetBlock8x8NA, form(e.sse2, C_GetBlockNA<8, 8, uint16_t>, SSE2_GetBlock8x8NA_px));
        EXPECT_EQ(GetInter8x8_x, form(e.sse2, C_GetLuma_X<8, 8, uint16_t>, SSE2_GetInter8x8_x_px));
        EXPECT_EQ(GetInter8x8_y, form(e.sse2, C_GetLuma_Y<8, 8, uint16_t>, SSE2_GetInter8x8_y_px));
        EXPECT_EQ(GetInter8x8xy, form(e.sse2, C_GetLumaXY<8, 8, uint16_t>, SSE2_GetInter8x8xy_px));
        EXPECT_EQ(GetInter4x4_x, form(e.sse2, C_GetChroma4x4_x<12, uint16_t>, SSE2_GetChroma4x4_x));
        EXPECT_EQ(GetInter4x4_y, form(e.sse2, C_GetChroma4x4_y<12, uint16_t>, SSE2_GetChroma4x4_y));
        EXPECT_EQ(GetInter4x4xy, form(e.sse2, C_GetChroma4x4xy<12, uint16_t>, SSE2_GetChroma4x4xy));
        EXPECT_EQ(GetBlock4x4NA, form(e.sse2, CPU_GetBlock4x4NA_px, SSE2_GetBlock4x4NA_px));
        EXPECT_EQ(Clear64Short, form(e.sse2, C_Clear64Short, SSE2_Clear64Short));
        EXPECT_EQ(DequantFull, form(e.sse2, C_DequantBlock<8, 8>, SSE2_DequantFull));
        EXPECT_EQ(DequantShort, form(e.sse2, C_DequantBlock<4, 4>, SSE2_DequantShort));
        EXPECT_EQ(ClipPixels, form(e.sse2, C_ClipPixels<12>, SSE2_ClipPixelsW));
        EXPECT_EQ(Add8x8Residual, form(e.sse2, C_Add8x8Residual<12>, SSE2_Add8x8ResidualW));
        EXPECT_EQ(ApprFilterVerL, form(e.sse2, C_mFilterVerL_V5<uint16_t>, SSE2_mFilterVerL_V5));
        EXPECT_EQ(ApprFilterHorC, form(e.sse2, C_mFilterHorC_V5, SSE2_mFilterHorC_V5));
        EXPECT_EQ(ApprFilterVerC, form(e.sse41, C_mFilterVerC_V5<uint16_t>, SSE4_mFilterVerC_V5));
        EXPECT_EQ(IDCT_NT_X8, form(e.ssse3, C_AAN_IDCT_NTQ_X8, SSSE3_AAN_IDCT_NTQ));
        EXPECT_EQ(IDCT_NT_X4, form(e.ssse3, C_AAN_IDCT_NTQ_X4, SSSE3_AAN_IDCT_NTQ_x4));
        // No vector form: always portable.
        EXPECT_EQ(GetInter8x4xy, (C_GetLumaXY<8, 4, uint16_t>));
        EXPECT_EQ(GetBlock8x4NA, (C_GetBlockNA<8, 4, uint16_t>));
        EXPECT_EQ(Block8x8Inter, (C_BlockInter<8, 8, uint16_t>));
        EXPECT_EQ(Block4x4Inter, (C_BlockInter<4, 4, uint16_t>));
        EXPECT_EQ(IDCT_NT_DC, C_AAN_IDCT_DC);
        EXPECT_EQ(IdctIntraX8, C_IdctIntraX8);
        EXPECT_EQ(IdctInterDC, C_IdctInterDC);
        EXPECT_EQ(MvExportBlock16, C_ExportBlock16);
        // The tables follow the pointers.
        EXPECT_EQ(CopyBlock8x8[0], GetInter8x8xy);
        EXPECT_EQ(CopyBlock8x8[3], GetBlock8x8NA);
        EXPECT_EQ(CopyBlock4x4[2], GetInter4x4_x);
        EXPECT_EQ(CopyBlock4x4[3], GetBlock4x4NA);
        EXPECT_EQ(CopyBlock8x4[1], GetInter8x4_y);
    }
    // Tables keep what they copied until the next fill.
    Dispatch(kNone);
    InitOptimizedPointers(kSse41Tier);
    EXPECT_EQ(CopyBlock8x8[0], (C_GetLumaXY<8, 8, uint16_t>));
    RestoreProcessorDispatch();
}

}  // namespace
