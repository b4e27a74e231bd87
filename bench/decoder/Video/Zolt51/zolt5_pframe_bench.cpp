// ZOLT5 P-frame decoding of 4:2:2 12-bit pictures at 3840x2176 in 8 slices of 272 lines, against
// the 16.7 ms frame period of 60p. Two streams: the prediction alone (zero-residual frames whose
// motion pans in half samples, 16x16 regions with jittered vectors so that the edge smoothing
// acts, a share of bi- and field-predicted regions), and the test writer's closed-loop P frames of
// a panning picture with residuals (mixed prediction kinds and region sizes). One core decodes the
// slices one after the other; all cores run one slice thread each, as the codec host does.
//
//   build/bench/decoder/Video/Zolt51/bench_zolt5_pframe
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PanFrames.h"
#include "Video/Zolt51/Zolt5Decompress.h"
#include "Zolt5Writer.h"
#include "decoder/Video/Zolt51/MotionKit.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"

namespace {

constexpr int kWidth = 3840, kSliceHeight = 272, kSlices = 8;

struct Jittered {
    std::mt19937& rng;
    zolt5test::Region operator()(int, int)
    {
        zolt5test::Region g;
        g.size = 16;
        const int kind = int(rng() % 8);
        g.m.two = kind >= 6;
        g.m.ref = kind == 7;
        g.m.x1 = zolt5test::kZero + 13 + int(rng() % 5), g.m.y1 = zolt5test::kZero - 7 + int(rng() % 3);
        g.m.x2 = zolt5test::kZero + 11, g.m.y2 = zolt5test::kZero + 5;
        return g;
    }
};

struct Stream {
    std::vector<std::vector<uint8_t>> first;   // I frames the P frames follow (writer stream)
    std::vector<std::vector<uint8_t>> frames;  // the P frame of every slice
};

// The writer's P frames with residual levels at a = 4 (its intra frames' step too).
const Stream& WriterFrames()
{
    static Stream s;
    if (s.frames.empty()) {
        zolt5bench::PanFrames p = zolt5bench::WriterPanFrames(kWidth, kSliceHeight, kSlices, 4);
        s.first = std::move(p.first);
        s.frames = std::move(p.frames);
    }
    return s;
}

const Stream& MotionOnlyFrames()
{
    static Stream s;
    std::vector<std::vector<uint8_t>>& frames = s.frames;
    if (!frames.empty())
        return s;
    std::mt19937 rng(5);
    const int B = kWidth / 8, R = kSliceHeight / 8;
    for (int i = 0; i < kSlices; ++i) {
        std::vector<zolt5test::Motion> records;
        const zolt5test::MotionStreams m =
            zolt5test::CodeMotion(B, R, std::vector<uint8_t>(size_t(B * R / 4), 0), Jittered{rng}, records);
        frames.push_back(zolt5test::ZeroResidualFrame(1, kWidth, kSliceHeight, m.Block()));
    }
    return s;
}

void BM_PredictedFrame(benchmark::State& state)
{
    const bool allCores = state.range(0) != 0, writer = state.range(1) != 0;
    const Stream& stream = writer ? WriterFrames() : MotionOnlyFrames();
    const auto& frames = stream.frames;
    if (frames.size() != size_t(kSlices)) {
        state.SkipWithError("the writer could not code the picture");
        return;
    }
    std::vector<std::unique_ptr<zolt5test::OwnedDecompressor>> dec;
    for (int i = 0; i < kSlices; ++i) {
        dec.push_back(std::make_unique<zolt5test::OwnedDecompressor>());
        zolt5::CodecDecompressInitDirect(dec[size_t(i)]->d.get(), kWidth, kSliceHeight, SAMPLING_422, ENCODING_YCC, 0);
    }
    for (int i = 0; i < kSlices; ++i)
        dec[size_t(i)]->d->SetSlice(i, i * kSliceHeight, 0, i ? dec[size_t(i - 1)]->d.get() : nullptr,
                                    i + 1 < kSlices ? dec[size_t(i + 1)]->d.get() : nullptr);
    for (size_t i = 0; i < stream.first.size(); ++i)
        dec[i]->d->Decompress(stream.first[i].data());
    for (auto& d : dec)
        d->d->PostProcess();
    auto decode = [&](size_t i) {
        if (dec[i]->d->Decompress(frames[i].data()) != int(frames[i].size()))
            state.SkipWithError("a slice did not decode");
    };
    size_t bytes = 0;
    for (const auto& f : frames)
        bytes += f.size();
    for (auto _ : state) {
        if (allCores) {
            std::vector<std::thread> threads;
            for (size_t i = 0; i < frames.size(); ++i)
                threads.emplace_back(decode, i);
            for (std::thread& t : threads)
                t.join();
        } else {
            for (size_t i = 0; i < frames.size(); ++i)
                decode(i);
        }
        for (auto& d : dec)
            d->d->PostProcess();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bpp"] = 8.0 * double(bytes) / (double(kWidth) * kSliceHeight * kSlices);
    state.SetLabel(std::string(writer ? "writer P, residual, " : "motion only, ") +
                   (allCores ? "8 slice threads" : "one core"));
}
BENCHMARK(BM_PredictedFrame)
    ->ArgNames({"all", "writer"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
