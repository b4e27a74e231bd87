// ZOLT5 I-frame decoding of 4:2:2 12-bit pictures at 1920x1088 (8 slices of 144 and 128 lines) and
// 3840x2176 (8 slices of 272 lines), coded by the test writer's intra encoder at a = 16 (about
// 1.2 bits per pixel) and a = 4 (about 2.5; finer steps overflow a slice frame at 2160p): one core
// decodes the slices one after the other, all cores one slice thread each, as the codec host runs
// them. Reported: frames per second and the stream's bits per pixel.
//
//   build/bench/decoder/Video/Zolt51/bench_zolt5_intra
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "Video/Zolt51/Zolt5Decompress.h"
#include "Zolt5Writer.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"

namespace {

struct Coded {
    std::vector<std::vector<uint8_t>> slices;
    std::vector<int> heights;
    size_t bytes = 0;
};

const Coded& Stream(int width, int height, int scale)
{
    static std::map<std::tuple<int, int, int>, Coded> cache;
    Coded& c = cache[{width, height, scale}];
    if (!c.slices.empty())
        return c;
    c.heights = height == 1088 ? std::vector<int>{144, 144, 144, 144, 128, 128, 128, 128} : std::vector<int>(8, 272);
    const zolt5w::Picture pic = zolt5w::MakeTestPicture(width, height, zolt5w::kSampling422, 21);
    zolt5w::IntraOptions o;
    o.scale = scale;
    o.dcParam = 4;
    std::vector<zolt5w::EncodedIntraFrame> frames;
    if (zolt5w::EncodeIntraSlices(pic, c.heights, o, frames) != zolt5w::kWriterOk)
        return c;
    for (const zolt5w::EncodedIntraFrame& f : frames) {
        c.slices.push_back(f.frame.bytes);
        c.bytes += f.frame.bytes.size();
    }
    return c;
}

void BM_IntraFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1)), scale = int(state.range(2));
    const bool allCores = state.range(3) != 0;
    const Coded& c = Stream(width, height, scale);
    if (c.slices.empty()) {
        state.SkipWithError("the writer could not code the picture");
        return;
    }
    const size_t n = c.slices.size();
    std::vector<std::unique_ptr<zolt5test::OwnedDecompressor>> dec;
    for (size_t i = 0; i < n; ++i) {
        dec.push_back(std::make_unique<zolt5test::OwnedDecompressor>());
        zolt5::CodecDecompressInitDirect(dec[i]->d.get(), width, c.heights[i], SAMPLING_422, ENCODING_YCC, 0);
    }
    auto decode = [&](size_t i) {
        if (dec[i]->d->Decompress(c.slices[i].data()) != int(c.slices[i].size()))
            state.SkipWithError("a slice did not decode");
    };
    for (auto _ : state) {
        if (allCores) {
            std::vector<std::thread> threads;
            for (size_t i = 0; i < n; ++i)
                threads.emplace_back(decode, i);
            for (std::thread& t : threads)
                t.join();
        } else {
            for (size_t i = 0; i < n; ++i)
                decode(i);
        }
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bpp"] = 8.0 * double(c.bytes) / (double(width) * height);
    state.SetLabel(allCores ? "8 slice threads" : "one core");
}
BENCHMARK(BM_IntraFrame)
    ->ArgNames({"w", "h", "a", "all"})
    ->Args({1920, 1088, 16, 0})
    ->Args({1920, 1088, 16, 1})
    ->Args({1920, 1088, 4, 0})
    ->Args({1920, 1088, 4, 1})
    ->Args({3840, 2176, 16, 0})
    ->Args({3840, 2176, 16, 1})
    ->Args({3840, 2176, 4, 0})
    ->Args({3840, 2176, 4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
