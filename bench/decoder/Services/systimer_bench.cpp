// The 1 ms system timer as a waiter sees it: 2 s of waits on SystemTimerEvent, on an idle machine
// and with eight threads keeping processors busy. Counters in microseconds: the mean period between
// wake-ups, the 99th percentile and the largest gap, and the pulses the timer thread gave.
// Real-time priority is asked for but not applied unless ORVEL_NO_RT=0 is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "BusyLoad.h"
#include "Common/CmdLine.h"
#include "Common/SysClock.h"
#include "Services/SysTimer.h"

namespace {

constexpr int kLoadThreads = 8;
constexpr uint64_t kSpanUs = 2000000;

void BM_SysTimerWaiterGaps(benchmark::State& state)
{
    setenv("ORVEL_NO_RT", "1", 0);
    std::vector<uint64_t> gaps;
    double meanUs = 0, pulses = 0;
    for (auto _ : state) {
        BusyLoad load(state.range(0) ? kLoadThreads : 0);
        SysTimer.ModuleCreate(nullptr, &CmdLine);
        SysTimer.ModuleStart();
        std::vector<uint64_t> wakes;
        wakes.reserve(kSpanUs / 500);
        uint64_t begin = UTicks();
        while (UTicks() - begin < kSpanUs && WaitForSingleObject(SystemTimerEvent, 1000) == WAIT_OBJECT_0)
            wakes.push_back(UTicks());
        SysTimer.ModuleStopEvent();
        SysTimer.ModuleStopWait();
        pulses = double(SysTimer.Pulses());
        SysTimer.ModuleClose();
        SysTimer.ModuleDestroy();
        for (size_t i = 1; i < wakes.size(); ++i)
            gaps.push_back(wakes[i] - wakes[i - 1]);
        if (wakes.size() > 1)
            meanUs = double(wakes.back() - wakes.front()) / double(wakes.size() - 1);
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["mean_us"] = meanUs;
    state.counters["p99_us"] = gaps.empty() ? 0 : double(gaps[gaps.size() * 99 / 100]);
    state.counters["max_us"] = gaps.empty() ? 0 : double(gaps.back());
    state.counters["pulses"] = pulses;
}

}  // namespace

BENCHMARK(BM_SysTimerWaiterGaps)
    ->ArgNames({"loaded"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
