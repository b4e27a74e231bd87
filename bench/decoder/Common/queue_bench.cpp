// Hand-off latency through a synchronised CTailer between two threads, with p50 and p99.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Common/SysClock.h"
#include "Common/Tailer.h"

namespace {

// Times the passing of one stamped element at a time between two threads: the timed thread takes
// an element from the return queue, stamps it and sends it, and the consumer records its age and
// gives it back. The second benchmark puts and takes on a single thread, for the cost without a
// hand-off.
struct Stamp : CTailerElement<int> {
    uint64_t sentUs = 0;
};

void BM_QueueHandOff(benchmark::State& state)
{
    CTailer<Stamp, int, true> toConsumer, back;
    std::vector<Stamp> items(64);
    for (auto& s : items)
        back.PutLast(&s);
    std::atomic<bool> stop{false};
    std::vector<double> latencies;
    latencies.reserve(1 << 20);
    std::thread consumer([&] {
        while (!stop) {
            // The wait is bounded, so an idle consumer gets back to the stop test and the join can
            // finish.
            Stamp* s = toConsumer.TakeFirstWait(100);
            if (!s)
                continue;
            // Samples beyond the reserved 1048576 are dropped, so the vector never reallocates
            // during a measurement.
            if (latencies.size() < latencies.capacity())
                latencies.push_back(double(UTicks() - s->sentUs));
            back.PutLast(s);
        }
    });
    for (auto _ : state) {
        Stamp* s = back.TakeFirstWait(1000);
        if (!s)
            continue;
        s->sentUs = UTicks();
        toConsumer.PutLast(s);
        // One element in flight at a time: the latency is a real wake-up, not queueing.
        while (toConsumer.Count() > 0)
            std::this_thread::yield();
    }
    stop = true;
    consumer.join();
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["p50_us"] = latencies[latencies.size() / 2];
        // With 200 samples this is index 198.
        state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    }
}
BENCHMARK(BM_QueueHandOff)->UseRealTime();

void BM_QueuePutTake(benchmark::State& state)
{
    CTailer<Stamp, int, true> q;
    Stamp s;
    for (auto _ : state) {
        q.PutLast(&s);
        benchmark::DoNotOptimize(q.TakeFirst());
    }
}
BENCHMARK(BM_QueuePutTake);

}  // namespace

BENCHMARK_MAIN();
