// PackMedia on whole 1080p and 2160p frames: one core (the whole view as one band, as PackMedia packs
// without workers) and all workers (bands on the pool), beside memcpy of the same output bytes.
// bytes_per_second counts the output bytes written.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BenchPools.h"
#include "Convert/BandPack.h"
#include "Convert/ConvertPointers.h"
#include "Convert/OutputConverter.h"

namespace {

// Crosses the five cases with two frame sizes and three benchmark functions, giving 30 runs, all
// registered while the program's statics are initialised. A run first builds its own Frames: a
// planar source of random samples, a packed destination, and two plain buffers as long as the
// packed output. The timed loop then packs the source into the destination, or copies one plain
// buffer to the other. As the three functions count the same outBytes, their rates can be compared
// directly within a case.
struct Case {
    const char* name;
    VideoPack pack;
    EColorSampling inSampling, outSampling;
    EColorEncoding inEncoding, outEncoding;
    int inBits, outBits;
};
// Rows that end in RGB also time the chroma upsampling and the colour matrix. Frames masks with
// 0xFFF for inBits above 8, so a 10-bit input row would need its own mask.
const Case kCases[] = {
    {"UYVY_from_8bit", VP_UYVY, SAMPLING_422, SAMPLING_422, ENCODING_YCC, ENCODING_YCC, 8, 8},
    {"V210_from_12bit", VP_V210, SAMPLING_422, SAMPLING_422, ENCODING_YCC, ENCODING_YCC, 12, 10},
    {"R10L_from_12bit_YCbCr", VP_R10L, SAMPLING_422, SAMPLING_444, ENCODING_YCC, ENCODING_RGB, 12, 10},
    {"R12L_from_12bit_YCbCr", VP_R12L, SAMPLING_422, SAMPLING_444, ENCODING_YCC, ENCODING_RGB, 12, 12},
    {"BGRA_from_8bit_YCbCr", VP_BGRA, SAMPLING_422, SAMPLING_444, ENCODING_YCC, ENCODING_RGB, 8, 8},
};

// Range and colour space are the same for input and output, so the two ends differ just in
// sampling, encoding and bits.
VideoFmt Fmt(int w, int h, EColorSampling s, EColorEncoding e, int bits)
{
    VideoFmt f;
    f.width = w, f.height = h, f.sampling = s, f.encoding = e, f.bits = bits;
    f.range = RANGE_NARROW, f.space = SPACE_REC709;
    return f;
}

struct Frames {
    VideoMedia in, out;
    std::vector<uint8_t> copyFrom, copyTo;
    size_t outBytes = 0;
    Frames(const Case& c, int w, int h)
    {
        in.MediaAlloc(Fmt(w, h, c.inSampling, c.inEncoding, c.inBits), VP_PLAN, true);
        out.MediaAlloc(Fmt(w, h, c.outSampling, c.outEncoding, c.outBits), c.pack, false);
        std::mt19937 rng(1);
        VideoComplete& v = in.view[0];
        uint8_t* p = v.Y;
        // The fill covers whole pitches, padding included. The chroma loops below use h lines too,
        // which holds because the inputs are 4:2:2; a 4:2:0 input would have half as many.
        for (size_t i = 0; i < size_t(v.pitch) * size_t(h); ++i)
            p[i] = uint8_t(rng());
        for (uint8_t* q : {v.U, v.V})
            for (size_t i = 0; i < size_t(v.pitchC) * size_t(h); ++i)
                q[i] = uint8_t(rng());
        if (c.inBits > 8)  // keep 12-bit samples inside their range
            for (uint8_t* q : {v.Y, v.U, v.V}) {
                auto* w16 = reinterpret_cast<uint16_t*>(q);
                // Pitches are in bytes, so half of pitch times height is the number of 16-bit
                // words. A random word 0xABFF becomes 0xBFF.
                const size_t n = (q == v.Y ? size_t(v.pitch) : size_t(v.pitchC)) * size_t(h) / 2;
                for (size_t i = 0; i < n; ++i)
                    w16[i] &= 0xFFF;
            }
        outBytes = size_t(VideoPackLineBytes(c.pack, w)) * size_t(h);
        // Writing both buffers here maps their pages before timing, so memcpy is not charged for
        // first-touch page faults.
        copyFrom.assign(outBytes, 1), copyTo.assign(outBytes, 0);
    }
    ~Frames() { in.MediaFree(), out.MediaFree(); }
};

void OneCore(benchmark::State& state, const Case& c, int w, int h)
{
    Frames f(c, w, h);
    const VideoDim size{w, h}, origin{};
    for (auto _ : state)
        FillFramePart(&f.out.view[0], &f.in.view[0], nullptr, &origin, &size, nullptr, -1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.outBytes));
}

void AllWorkers(benchmark::State& state, const Case& c, int w, int h)
{
    BenchPoolsUp();
    Frames f(c, w, h);
    // Created once outside the loop, so the time covers PackMedia alone.
    std::unique_ptr<COutputConverter> conv(COutputConverter::Create());
    for (auto _ : state)
        conv->PackMedia(&f.out, &f.in, nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.outBytes));
    state.counters["workers"] = double(SMP_GetNum());
}

void Memcpy(benchmark::State& state, const Case& c, int w, int h)
{
    Frames f(c, w, h);
    for (auto _ : state) {
        std::memcpy(f.copyTo.data(), f.copyFrom.data(), f.outBytes);
        // Nothing reads the copy, so without this the compiler could drop the memcpy.
        benchmark::DoNotOptimize(f.copyTo.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.outBytes));
}

// The initialiser runs before main, so the list is complete when the library looks for benchmarks
// to run.
const bool registered = [] {
    ConvertOptimizedPointers();  // the converter table as the decoder runs it: this processor's vector tiers
    const int sizes[][2] = {{1920, 1080}, {3840, 2160}};
    for (const Case& c : kCases)
        for (const auto& z : sizes) {
            const std::string at = std::string(c.name) + "/" + std::to_string(z[1]) + "p";
            benchmark::RegisterBenchmark(("PackMedia_1core/" + at).c_str(), OneCore, c, z[0], z[1])
                ->Unit(benchmark::kMillisecond);
            // The work happens on pool threads, which the calling thread's CPU time does not show,
            // so the rate is taken from wall time.
            benchmark::RegisterBenchmark(("PackMedia_workers/" + at).c_str(), AllWorkers, c, z[0], z[1])
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("memcpy/" + at).c_str(), Memcpy, c, z[0], z[1])
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
