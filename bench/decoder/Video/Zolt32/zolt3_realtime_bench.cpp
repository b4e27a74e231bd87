// ZOLT3 in real time on at most 8 cores: 1920x1088 in 4 slices against the period of 59.94 frames
// per second, 3840x2176 in 8 slices against that of 29.97. As the codec host runs them, every
// slice decodes on a thread of its own (kept from frame to frame) with its three components as
// tasks on the worker pools, and every slice of a frame decodes before any is rotated. The
// program keeps itself to the first 8 processors it may use. Reported per stream: frames per
// second, the mean, median, 99th percentile and worst frame time against the period, and the
// processor time a frame takes in all (over the period: the cores an idle machine needs).
//
//   build/bench/decoder/Video/Zolt32/bench_zolt3_realtime
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPools.h"
#include "IntraStreams.h"
#include "RealTimeSlices.h"
#include "Video/Zolt32/Zolt3Decompress.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"

namespace {

using zolt3bench::IntraStream;

constexpr int kMaxCores = 8;
constexpr int kFrames = 400;
constexpr double kMaxSeconds = 30;

// The slices' decompressors, set up for the stream, with the slice threads that run them.
class Slices {
public:
    explicit Slices(const IntraStream& s)
    {
        std::vector<ZoltDecompress*> raw;
        for (size_t i = 0; i < s.slices.size(); ++i) {
            decoders_.push_back(std::make_unique<zolt3test::OwnedDecompressor>());
            zolt3::Zolt3Decompress& d = *decoders_[i]->d;
            d.AutoInit(s.slices[i].data(), EColorSampling(s.sampling), ENCODING_YCC, 0);
            d.SetSMP(true, 3);
            raw.push_back(&d);
        }
        for (size_t i = 0; i < decoders_.size(); ++i)
            decoders_[i]->d->SetSlice(int(i), int(i) * zolt3bench::kSliceLines, 0,
                                      i ? decoders_[i - 1]->d.get() : nullptr,
                                      i + 1 < decoders_.size() ? decoders_[i + 1]->d.get() : nullptr);
        threads_ = std::make_unique<benchrt::SliceThreads>(raw);
    }
    benchrt::SliceThreads& Threads() { return *threads_; }

private:
    std::vector<std::unique_ptr<zolt3test::OwnedDecompressor>> decoders_;
    std::unique_ptr<benchrt::SliceThreads> threads_;  // ends before the decoders go
};

struct Row {
    double bpp = 0, period = 0;
    double cpu = 0;  // processor time of the whole process per frame, ms
    int slices = 0;
    benchrt::FrameTimes t{{}};
};

std::map<std::string, Row>& Rows()
{
    static std::map<std::string, Row> rows;
    return rows;
}

const IntraStream& StreamFor(int width, int height, int sampling, bool fine)
{
    static std::map<int, std::unique_ptr<IntraStream>> cache;
    std::unique_ptr<IntraStream>& s = cache[width * 4 + sampling * 2 + fine];
    if (!s) {
        s = std::make_unique<IntraStream>();
        if (fine ? !zolt3bench::MakeIntraStream(width, height, sampling, -1, *s) : false)
            std::abort();
        if (!fine)
            *s = zolt3bench::MakeIntraStreamNear(width, height, sampling, 0.6);
    }
    return *s;
}

void BM_RealTime(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1)), sampling = int(state.range(2));
    const bool fine = state.range(3) != 0;
    BenchPoolsUp();
    const IntraStream& s = StreamFor(width, height, sampling, fine);
    Slices threads(s);
    benchrt::TimedRun run;
    for (auto _ : state)
        if (!benchrt::TimeFrames(threads.Threads(), s.slices, kFrames, kMaxSeconds, &run)) {
            state.SkipWithError("a slice did not decode");
            return;
        }
    Row r;
    r.cpu = run.cpu;
    r.t = run.t;
    r.bpp = s.Bpp();
    r.slices = int(s.slices.size());
    r.period = 1000 / (width == 1920 ? 59.94 : 29.97);
    const std::string name = std::to_string(width) + "/" + (sampling ? "422" : "420") + (fine ? "/fine" : "/0.6");
    Rows()[name] = r;
    state.counters["fps"] = r.t.fps;
    state.counters["p99_ms"] = r.t.p99;
    state.counters["bpp"] = r.bpp;
}

void Configs(benchmark::internal::Benchmark* b)
{
    for (int w : {1920, 3840})
        for (int s : {0, 1})
            for (int fine : {0, 1})
                b->Args({w, w == 1920 ? 1080 : 2160, s, fine});
}

BENCHMARK(BM_RealTime)->Apply(Configs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    const int cores = benchrt::KeepToCores(kMaxCores);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nI frames on %d cores, one thread per slice, components on the worker pools\n", cores);
    std::printf("%-16s %6s %6s %8s %8s %8s %8s %8s %8s %8s %7s %7s\n", "size/sampling/q", "slices", "bpp", "fps",
                "mean", "median", "p99", "worst", "period", "cpu ms", "cores", "p99 ok");
    for (const auto& [name, r] : Rows())
        std::printf("%-16s %6d %6.3f %8.1f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %7.2f %7s\n", name.c_str(), r.slices,
                    r.bpp, r.t.fps, r.t.mean, r.t.median, r.t.p99, r.t.worst, r.period, r.cpu, r.cpu / r.period,
                    r.t.p99 < r.period ? "yes" : "no");
    return 0;
}
