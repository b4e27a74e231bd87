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
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchPools.h"
#include "IntraStreams.h"
#include "Video/Zolt32/Zolt3Decompress.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"

namespace {

using zolt3bench::IntraStream;

constexpr int kMaxCores = 8;
constexpr int kFrames = 400;
constexpr double kMaxSeconds = 30;

// Slice threads that decode one frame when told and report back.
class SliceThreads {
public:
    explicit SliceThreads(const IntraStream& s) : stream_(s)
    {
        for (size_t i = 0; i < s.slices.size(); ++i) {
            decoders_.push_back(std::make_unique<zolt3test::OwnedDecompressor>());
            zolt3::Zolt3Decompress& d = *decoders_[i]->d;
            d.AutoInit(s.slices[i].data(), EColorSampling(s.sampling), ENCODING_YCC, 0);
            d.SetSMP(true, 3);
        }
        for (size_t i = 0; i < decoders_.size(); ++i)
            decoders_[i]->d->SetSlice(int(i), int(i) * zolt3bench::kSliceLines, 0,
                                      i ? decoders_[i - 1]->d.get() : nullptr,
                                      i + 1 < decoders_.size() ? decoders_[i + 1]->d.get() : nullptr);
        for (size_t i = 0; i < decoders_.size(); ++i)
            threads_.emplace_back([this, i] { Run(i); });
    }
    ~SliceThreads()
    {
        {
            std::lock_guard<std::mutex> lock(mx_);
            stop_ = true;
        }
        go_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // One frame: every slice decoded, then every slice rotated. False when one failed.
    bool Frame()
    {
        {
            std::lock_guard<std::mutex> lock(mx_);
            ++generation_;
            pending_ = decoders_.size();
        }
        go_.notify_all();
        std::unique_lock<std::mutex> lock(mx_);
        done_.wait(lock, [this] { return pending_ == 0; });
        for (auto& d : decoders_)
            d->d->PostProcess();
        const bool ok = failed_ == 0;
        failed_ = 0;
        return ok;
    }

private:
    void Run(size_t i)
    {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mx_);
                go_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
            }
            const std::vector<uint8_t>& bytes = stream_.slices[i];
            const bool ok = decoders_[i]->d->Decompress(bytes.data()) == int(bytes.size());
            std::lock_guard<std::mutex> lock(mx_);
            failed_ += ok ? 0 : 1;
            if (--pending_ == 0)
                done_.notify_one();
        }
    }

    const IntraStream& stream_;
    std::vector<std::unique_ptr<zolt3test::OwnedDecompressor>> decoders_;
    std::vector<std::thread> threads_;
    std::mutex mx_;
    std::condition_variable go_, done_;
    uint64_t generation_ = 0;
    size_t pending_ = 0;
    int failed_ = 0;
    bool stop_ = false;
};

struct Row {
    double bpp = 0, fps = 0, mean = 0, median = 0, p99 = 0, worst = 0, period = 0;
    double cpu = 0;  // processor time of the whole process per frame, ms
    int slices = 0;
};

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}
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
    SliceThreads threads(s);
    std::vector<double> times;
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = ProcessCpuMs();
    for (auto _ : state) {
        for (int n = 0; n < kFrames; ++n) {
            const auto start = std::chrono::steady_clock::now();
            if (!threads.Frame()) {
                state.SkipWithError("a slice did not decode");
                return;
            }
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            if (std::chrono::duration<double>(end - begin).count() > kMaxSeconds)
                break;
        }
    }
    const double cpu = (ProcessCpuMs() - cpuBegin) / double(times.size());
    std::sort(times.begin(), times.end());
    Row r;
    r.cpu = cpu;
    r.bpp = s.Bpp();
    r.slices = int(s.slices.size());
    for (double t : times)
        r.mean += t / double(times.size());
    r.fps = 1000 / r.mean;
    r.median = times[times.size() / 2];
    r.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    r.worst = times.back();
    r.period = 1000 / (width == 1920 ? 59.94 : 29.97);
    const std::string name = std::to_string(width) + "/" + (sampling ? "422" : "420") + (fine ? "/fine" : "/0.6");
    Rows()[name] = r;
    state.counters["fps"] = r.fps;
    state.counters["p99_ms"] = r.p99;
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

// The first kMaxCores processors this process may run on; returns how many.
int KeepToCores()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int n = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && n < kMaxCores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            ++n;
        }
    return sched_setaffinity(0, sizeof kept, &kept) == 0 ? n : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int cores = KeepToCores();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nI frames on %d cores, one thread per slice, components on the worker pools\n", cores);
    std::printf("%-16s %6s %6s %8s %8s %8s %8s %8s %8s %8s %7s %7s\n", "size/sampling/q", "slices", "bpp", "fps",
                "mean", "median", "p99", "worst", "period", "cpu ms", "cores", "p99 ok");
    for (const auto& [name, r] : Rows())
        std::printf("%-16s %6d %6.3f %8.1f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %7.2f %7s\n", name.c_str(), r.slices,
                    r.bpp, r.fps, r.mean, r.median, r.p99, r.worst, r.period, r.cpu, r.cpu / r.period,
                    r.p99 < r.period ? "yes" : "no");
    return 0;
}
