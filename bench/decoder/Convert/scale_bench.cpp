// The frame scaler on whole frames as the codec host drives it: one band on one core, and eight
// slices on eight threads (the slice threads) followed by the seams. 8-bit and 12-bit 4:2:2;
// items_per_second counts frames, so ms/frame is 1000 / items_per_second.
#include <benchmark/benchmark.h>

#include <barrier>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Common/VideoFrame.h"
#include "Convert/ScaleFrame.h"

namespace {

struct Case {
    int sw, sh, dw, dh;
};
const Case kCases[] = {{1920, 1080, 3840, 2160}, {4096, 2160, 1920, 1080}, {2048, 1080, 1920, 1080}, {1280, 720, 1920, 1080}};

VideoFmt Fmt(int w, int h, int bits)
{
    VideoFmt f;
    f.width = w;
    f.height = h;
    f.sampling = SAMPLING_422;
    f.bits = bits;
    return f;
}

// A source picture of random samples, a destination and the scaler set for them.
struct Frames {
    VideoFrame src, dst;
    CScaleFrame scaler;
    // The case and bits of the benchmark's arguments.
    explicit Frames(benchmark::State& state) : Frames(kCases[state.range(0)], int(state.range(1)))
    {
        if (!ok)
            state.SkipWithError("refused");
    }
    Frames(const Case& c, int bits)
    {
        src.Realloc(Fmt(c.sw, c.sh, bits), true);
        dst.Realloc(Fmt(c.dw, c.dh, bits), true);
        std::mt19937 rng(1);
        const size_t lines = size_t(c.sh);
        for (uint8_t* p : {src.Y, src.U, src.V}) {
            const int pitch = p == src.Y ? src.pitch : src.pitchC;
            for (size_t i = 0; i < size_t(pitch) * lines; ++i)
                p[i] = uint8_t(rng());
        }
        if (bits > 8)  // keep words within 12 bits
            for (uint8_t* p : {src.Y, src.U, src.V}) {
                const int pitch = p == src.Y ? src.pitch : src.pitchC;
                for (size_t i = 1; i < size_t(pitch) * lines; i += 2)
                    p[i] &= 0x0F;
            }
        ok = scaler.SetFmt(src, dst, false);
    }
    bool ok = false;
    ~Frames()
    {
        src.Free();
        dst.Free();
    }
};

void OneCore(benchmark::State& state)
{
    Frames f(state);
    if (!f.ok)
        return;
    CScaleFrame& scaler = f.scaler;
    VideoSlice whole;
    whole.SetSlice(f.src, f.src.Dim(), VideoDim{0, 0});
    for (auto _ : state) {
        scaler.ScaleSlice(whole, f.dst);
        scaler.ScaleBorder(whole, f.dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Eight slice threads that wait at a barrier for each frame, as the codec host's slice threads do.
void SliceThreads(benchmark::State& state)
{
    constexpr int kSlices = 8;
    Frames f(state);
    if (!f.ok)
        return;
    CScaleFrame& scaler = f.scaler;
    VideoSlice slices[kSlices];
    const int n = SplitVertically(&f.src, slices, kSlices, 2, 0);
    bool stop = false;
    std::barrier start(n + 1), done(n + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            for (;;) {
                start.arrive_and_wait();
                if (stop)
                    return;
                scaler.ScaleSlice(slices[i], f.dst);
                done.arrive_and_wait();
            }
        });
    for (auto _ : state) {
        start.arrive_and_wait();
        done.arrive_and_wait();
        for (int i = 0; i < n; ++i)
            scaler.ScaleBorder(slices[i], f.dst);
        benchmark::ClobberMemory();
    }
    stop = true;
    start.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    state.SetItemsProcessed(state.iterations());
}

void Args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"case", "bits"});
    for (int i = 0; i < 4; ++i)
        for (int bits : {8, 12})
            b->Args({i, bits});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(OneCore)->Apply(Args);
BENCHMARK(SliceThreads)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
