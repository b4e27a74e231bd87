// ZOLT5 block kernels, portable form against vector form, one block per call (ns per block). The
// blocks walk a 1920-sample-wide 12-bit plane, as prediction and reconstruction do. Vector forms
// this processor lacks are skipped.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "Services/CpuControl.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt51/Arch/X86/VectorKernels.h"
#include "Video/Zolt51/Kernels.h"

using namespace zolt5;

namespace {

// Times each block kernel in a portable and a vector form over the same pseudo-random data, so
// that the two figures of a pair can be compared. The program registers the pairs family by
// family, and each benchmark first asks whether the processor has the capability bits of its form.
// It then calls the kernel through a function pointer once per iteration, moving to another block
// each time. The input and output planes are shared by the whole run, so what one benchmark writes
// to the output plane stays there for the next.
constexpr int kStride = 1920, kLines = 64;

// Every requested bit must be present, not just one of them; a request of 0 therefore holds on any
// processor, which is how the portable forms pass.
bool Has(uint64_t bits) { return (zolt3::CapabilityBits(CPU_GetCapability()) & bits) == bits; }

struct Data {
    std::vector<uint16_t> plane, out;
    std::vector<int16_t> blocks, table;
    // Room for 256 blocks of 64 coefficients and one table of 64 steps; the output plane starts at
    // zero.
    Data() : plane(size_t(kStride) * kLines), out(size_t(kStride) * kLines), blocks(64 * 256), table(64)
    {
        std::mt19937 rng(7);
        for (uint16_t& s : plane)
            s = uint16_t(rng() % 4096);
        for (size_t i = 0; i < blocks.size(); ++i) {
            const int k = int(i % 64);
            // Coefficients shrink away from the first one: 3000 at k = 1, 1500 at k = 9 and 214 at
            // k = 63. Position 0 has its own limit, which also avoids dividing by zero.
            const int limit = k ? 3000 / (k / 8 + k % 8) : 16000;
            // Gives -limit to limit inclusive, at most 16000 either way, so the cast to 16 bits
            // loses nothing.
            blocks[i] = int16_t(int(rng() % uint32_t(2 * limit + 1)) - limit);
        }
        // Steps run from 1 to 64, so no coefficient is multiplied away by a zero step.
        for (int16_t& t : table)
            t = int16_t(1 + rng() % 64);
    }
    // Block i's position: 8-sample aligned, inside the plane with a row and a column to spare.
    size_t At(int i) const { return size_t((8 + 8 * (i & 3)) * kStride + 8 + 8 * ((i * 37) & 127)); }
};
Data& D()
{
    // Built on first use from a fixed seed, so both forms of a kernel read the same input.
    static Data d;
    return d;
}

// Callers must return on false before touching the kernel, since running an instruction the
// processor lacks would end the program.
bool Usable(benchmark::State& state, uint64_t bits)
{
    if (Has(bits))
        return true;
    state.SkipWithError("the processor lacks this vector form");
    return false;
}

void BM_Fetch(benchmark::State& state, FetchFunc F, uint64_t bits)
{
    if (!Usable(state, bits))
        return;
    Data& d = D();
    int i = 0;
    for (auto _ : state) {
        // Source and destination use the same offset. For i = 5, At gives row 16 and column 8 + 8
        // * 57 = 464, so successive calls jump about the plane.
        F(d.plane.data() + d.At(i), d.out.data() + d.At(i), kStride, kStride);
        ++i;
    }
    benchmark::DoNotOptimize(d.out.data());
}

void BM_Edge(benchmark::State& state, EdgeFilterFunc F, uint64_t bits)
{
    if (!Usable(state, bits))
        return;
    Data& d = D();
    int i = 0;
    // Filters in place, so the samples it meets are those left by earlier calls and earlier
    // benchmarks.
    for (auto _ : state)
        F(d.out.data() + d.At(i++), kStride);
    benchmark::DoNotOptimize(d.out.data());
}

void BM_Transform(benchmark::State& state, TransformFunc F, uint64_t bits)
{
    if (!Usable(state, bits))
        return;
    Data& d = D();
    // Aligned to the 16 bytes of an SSE register, as aligned stores require.
    alignas(16) int16_t out[64];
    int i = 0;
    for (auto _ : state) {
        // The mask wraps after 256 blocks: call 256 reads block 0 again.
        F(d.blocks.data() + 64 * (i++ & 255), out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_Dequant(benchmark::State& state, DequantFunc F, uint64_t bits)
{
    if (!Usable(state, bits))
        return;
    Data& d = D();
    alignas(16) int16_t out[64];
    int i = 0;
    for (auto _ : state) {
        F(d.blocks.data() + 64 * (i++ & 255), d.table.data(), out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_Clip(benchmark::State& state, ClipFunc F, uint64_t bits)
{
    if (!Usable(state, bits))
        return;
    Data& d = D();
    int i = 0;
    for (auto _ : state) {
        F(d.blocks.data() + 64 * (i & 255), d.out.data() + d.At(i), kStride);
        ++i;
    }
    benchmark::DoNotOptimize(d.out.data());
}

void BM_Add(benchmark::State& state, AddResidualFunc F, uint64_t bits)
{
    if (!Usable(state, bits))
        return;
    Data& d = D();
    int i = 0;
    for (auto _ : state) {
        // The residual is added to what the output plane already holds, so repeated visits to a
        // position build on one another.
        F(d.out.data() + d.At(i), d.blocks.data() + 64 * (i & 255), kStride);
        ++i;
    }
    benchmark::DoNotOptimize(d.out.data());
}

constexpr uint64_t kC = 0, kSse2 = zolt3::kCapSSE2, kSsse3 = zolt3::kCapSSSE3, kSse41 = zolt3::kCapSSE41;

// Portable, then vector form, per kernel.
template <class Fn>
struct Pair {
    const char* name;
    Fn portable, vector;
    uint64_t bits;
};

// Turns each pair into two benchmarks, such as "Fetch/8x8_x/C" and "Fetch/8x8_x/vector", next to
// each other in the report. The kernel pointer and its bits are passed by value, because the
// benchmarks run after the list of pairs is gone.
template <class Fn>
void Register(const char* family, void (*bench)(benchmark::State&, Fn, uint64_t), std::initializer_list<Pair<Fn>> pairs)
{
    for (const Pair<Fn>& p : pairs) {
        const std::string name = std::string(family) + "/" + p.name;
        benchmark::RegisterBenchmark((name + "/C").c_str(), bench, p.portable, kC);
        benchmark::RegisterBenchmark((name + "/vector").c_str(), bench, p.vector, p.bits);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Register<FetchFunc>("Fetch", BM_Fetch,
                        {{"8x8_copy", C_GetBlockNA<8, 8, uint16_t>, SSE2_GetBlock8x8NA_px, kSse2},
                         {"8x8_x", C_GetLuma_X<8, 8, uint16_t>, SSE2_GetInter8x8_x_px, kSse2},
                         {"8x8_y", C_GetLuma_Y<8, 8, uint16_t>, SSE2_GetInter8x8_y_px, kSse2},
                         {"8x8_xy", C_GetLumaXY<8, 8, uint16_t>, SSE2_GetInter8x8xy_px, kSse2},
                         {"4x4_copy", CPU_GetBlock4x4NA_px, SSE2_GetBlock4x4NA_px, kSse2},
                         {"4x4_x", C_GetChroma4x4_x<12, uint16_t>, SSE2_GetChroma4x4_x, kSse2},
                         {"4x4_y", C_GetChroma4x4_y<12, uint16_t>, SSE2_GetChroma4x4_y, kSse2},
                         {"4x4_xy", C_GetChroma4x4xy<12, uint16_t>, SSE2_GetChroma4x4xy, kSse2}});
    // The bits must match the vector form named beside them: here VerC needs SSE4.1 while its
    // neighbours need only SSE2.
    Register<EdgeFilterFunc>("Edge", BM_Edge,
                             {{"VerL", C_mFilterVerL_V5<uint16_t>, SSE2_mFilterVerL_V5, kSse2},
                              {"VerC", C_mFilterVerC_V5<uint16_t>, SSE4_mFilterVerC_V5, kSse41},
                              {"HorC", C_mFilterHorC_V5, SSE2_mFilterHorC_V5, kSse2}});
    Register<TransformFunc>("Idct", BM_Transform,
                            {{"X8", C_AAN_IDCT_NTQ_X8, SSSE3_AAN_IDCT_NTQ, kSsse3},
                             {"X4", C_AAN_IDCT_NTQ_X4, SSSE3_AAN_IDCT_NTQ_x4, kSsse3}});
    Register<DequantFunc>("Dequant", BM_Dequant,
                          {{"Full", C_DequantBlock<8, 8>, SSE2_DequantFull, kSse2},
                           {"Short", C_DequantBlock<4, 4>, SSE2_DequantShort, kSse2}});
    Register<ClipFunc>("ClipPixels", BM_Clip, {{"8x8", C_ClipPixels<12>, SSE2_ClipPixelsW, kSse2}});
    Register<AddResidualFunc>("Add8x8Residual", BM_Add, {{"8x8", C_Add8x8Residual<12>, SSE2_Add8x8ResidualW, kSse2}});
    // Registration has to come before the run, which looks only at benchmarks already registered.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
