// The latency regulator's cost per decoded frame: UpdateNetwork, UpdateVideo and Control as the
// decoder thread calls them, on the scripted receive stack and outputs of the tests (so only the
// regulator's own work and its publishing under the TZW lock are timed). Cases: settling (quick
// checks), settled between evaluations, and settled with a period evaluation every frame (the
// dearest turn: statistics line logged); logging goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/Latency.h"
#include "decoder/TransDecoder/Decode/LatencyShim.h"

namespace {

struct Bench {
    LatencyShim shim;
    unsigned k = 0;

    explicit Bench(int rate)
    {
        shim.stream.rate = rate;
        shim.stream.vbrMs = 100;
        shim.outputRate = rate;
        shim.bufferDelay = 0.04;
        shim.shift = 100;
        shim.net.selected = true;
        Latency.SetPorts(&shim, &shim, &shim.audio);
        Latency.Reset();
    }
    ~Bench()
    {
        Latency.Reset();
        Latency.SetPorts(nullptr, nullptr, nullptr);
    }
    void Turn(double atSeconds)
    {
        shim.driver = atSeconds;
        const uint32_t now = uint32_t(LatencyShim::kStartMs + uint64_t(shim.ElapsedMs()));
        shim.net.stampBeyond = uint32_t(shim.PlayMs() + 150);
        shim.net.stampAll = shim.net.stampBeyond + 20;
        shim.net.latencyBeyond = 100;
        shim.net.latencyAll = 120;
        shim.net.lastPacket = now;
        const unsigned frameStamp = unsigned(shim.PlayMs() + 40);
        Latency.UpdateNetwork(frameStamp, true);
        Latency.UpdateVideo(5, frameStamp);
        Latency.Control();
    }
};

// The regulator's log lines go to /dev/null while a case runs (the report needs stdout after).
class Quiet {
public:
    Quiet()
    {
        fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

void BM_Settling(benchmark::State& state)
{
    Quiet quiet;
    EnableLatencyControl = 1;
    Bench b(25000);
    b.Turn(0);
    for (auto _ : state) {
        b.Turn(1.0);  // always inside the settle time
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Settling);

// Settled; the step between turns either never reaches the next evaluation or passes a whole
// statistics period every turn.
void BM_Settled(benchmark::State& state)
{
    Quiet quiet;
    EnableLatencyControl = 1;
    Bench b(25000);
    b.Turn(0);
    b.Turn(5);  // settled; the statistics period runs from here
    const double step = state.range(0) ? 10.001 : 1e-6;
    double t = 5;
    for (auto _ : state) {
        t += step;
        b.Turn(t);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Settled)->ArgName("evaluating")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
