// The Dolby Vision tunnel writers on a whole 2160p frame, line run by line run as the output path
// calls them (the first run carrying three copies of a multi-packet metadata stream), beside the
// plain R10L packer of the same 12-bit RGB frame. bytes_per_second counts the bytes written.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Convert/ConvertPointers.h"
#include "Convert/DolbyTunnel.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160, kRun = 68;  // rows a band call covers (32 bands)

struct Frame {
    std::vector<uint16_t> w[3];
    std::vector<uint8_t> b[3];
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(kWidth) * 4 * kHeight);
    std::vector<uint8_t> meta = std::vector<uint8_t>(5 * 3 * 128);

    Frame()
    {
        std::mt19937 rng(1);
        for (int p = 0; p < 3; ++p) {
            w[p].resize(size_t(kWidth) * kHeight);
            b[p].resize(w[p].size());
            for (size_t i = 0; i < w[p].size(); ++i)
                w[p][i] = uint16_t(rng() & 0xFFF), b[p][i] = uint8_t(w[p][i] >> 4);
        }
        for (auto& m : meta)
            m = uint8_t(rng());
    }
};

Frame& TheFrame()
{
    static Frame f;
    return f;
}

// Input: 0 RGB words, 1 YCbCr 4:2:2 words (chroma planes read at half width), 2 YCbCr 4:4:4 bytes.
void BM_Tunnel(benchmark::State& state, VideoPack pack, int input)
{
    Frame& f = TheFrame();
    const bool bytes = input == 2;
    const int sample = bytes ? 1 : 2, chromaPitch = (input == 1 ? kWidth / 2 : kWidth) * sample;
    const DolbyTunnelGbrFunc gbr = SelectTunnelGbr(pack, SAMPLING_444, false);
    const DolbyTunnelYuvFunc yuv = SelectTunnelYuv(pack, input == 1 ? SAMPLING_422 : SAMPLING_444, bytes);
    for (auto _ : state) {
        for (int row = 0; row < kHeight; row += kRun) {
            const int n = std::min(kRun, kHeight - row);
            const size_t l = size_t(row) * kWidth, c = size_t(row) * size_t(chromaPitch / sample);
            const void* p0 = bytes ? static_cast<const void*>(f.b[0].data() + l) : f.w[0].data() + l;
            const void* p1 = bytes ? static_cast<const void*>(f.b[1].data() + c) : f.w[1].data() + c;
            const void* p2 = bytes ? static_cast<const void*>(f.b[2].data() + c) : f.w[2].data() + c;
            uint8_t* out = f.out.data() + l * 4;
            const int metaLen = row == 0 ? int(f.meta.size()) : 0;
            if (input == 0)
                gbr(p0, p1, p2, kWidth, n, kWidth * 2, kWidth * 2, out, kWidth, n, kWidth * 4, 10, f.meta.data(),
                    metaLen);
            else
                yuv(p0, p1, p2, kWidth, n, kWidth * sample, chromaPitch, out, kWidth, n, kWidth * 4, f.meta.data(),
                    metaLen);
        }
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.out.size()));
}

void BM_PlainR10L(benchmark::State& state)
{
    Frame& f = TheFrame();
    for (auto _ : state) {
        for (int row = 0; row < kHeight; ++row) {
            const size_t l = size_t(row) * kWidth;
            R10L_PKW(f.out.data() + l * 4, f.w[0].data() + l, f.w[1].data() + l, f.w[2].data() + l, kWidth);
        }
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.out.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Tunnel, R10L_from_GBR444W, VP_R10L, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tunnel, R10L_from_YUV422W, VP_R10L, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tunnel, BGRA_from_YUV444B, VP_BGRA, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tunnel, AB30_from_GBR444W, VP_AB30, 0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainR10L)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
