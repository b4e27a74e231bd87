// Pacing of the "VideoOut" thread: the null video output for 10 s with frames flowing, at 25 and
// 59.94 fps, on an idle machine and with eight threads keeping processors busy. Counters: frames
// handed out against one at the start plus one per period after it; in milliseconds, the mean
// interval between sends, its standard deviation (the jitter) and the largest deviation of an
// interval from the nominal period.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "BusyLoad.h"
#include "Drivers/FakeVideo.h"
#include "Common/SysClock.h"

namespace {

constexpr int kLoadThreads = 8;
constexpr int kSeconds = 10;

struct TimedFake : CFakeVideo {
    ~TimedFake() override { CloseOutput(); }
    void Send2Device() override
    {
        sends.push_back(double(UTicks()) * 1e-6);
        CFakeVideo::Send2Device();
    }
    std::vector<double> sends;  // written by the "VideoOut" thread only, read after it has ended
};

void BM_VideoOutPacing(benchmark::State& state)
{
    int rate = int(state.range(0));
    bool loaded = state.range(1) != 0;
    double period = 1000.0 / rate;
    std::vector<double> intervals;
    double consumed = 0, expected = 0;
    for (auto _ : state) {
        BusyLoad load(loaded ? kLoadThreads : 0);

        VideoFmt fmt;
        fmt.width = 1920;
        fmt.height = 1080;
        fmt.rate = rate;
        TimedFake out;
        out.sends.reserve(size_t(kSeconds * 70));
        out.OpenOutput(fmt, fmt, {});
        out.SetPrebuffer(0.05);
        double started = double(UTicks()) * 1e-6;
        out.StartOutput(nullptr);
        std::thread producer([&out, period] {
            for (int64_t n = 0;; ++n) {
                VideoOutFrame* f = out.GetEmptyFrame(-1);
                if (!f)
                    return;
                f->time = double(n) * period;
                f->state = VideoMedia::READY;
                out.FrameOut(f, false);
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        consumed = double(out.TotalOutput());
        expected = std::floor((double(UTicks()) * 1e-6 - started) / period) + 1;
        out.StopOutput();
        producer.join();
        out.CloseOutput();

        for (size_t i = 1; i < out.sends.size(); ++i)
            intervals.push_back(out.sends[i] - out.sends[i - 1]);
    }
    double n = double(std::max<size_t>(intervals.size(), 1));
    double sum = 0;
    for (double d : intervals)
        sum += d;
    double mean = sum / n;
    double squares = 0, worst = 0;
    for (double d : intervals) {
        squares += (d - mean) * (d - mean);
        worst = std::max(worst, std::fabs(d - period));
    }
    state.counters["consumed"] = consumed;
    state.counters["expected"] = expected;
    state.counters["mean_ms"] = mean * 1000;
    state.counters["jitter_ms"] = std::sqrt(squares / n) * 1000;
    state.counters["worst_ms"] = worst * 1000;
}

}  // namespace

BENCHMARK(BM_VideoOutPacing)
    ->ArgNames({"rate", "loaded"})
    ->Args({25000, 0})
    ->Args({59940, 0})
    ->Args({59940, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
