// ZOLT3 I-frame decoding on one core against its peer, ffmpeg's H.264 decoder on one thread, at
// 1920x1088 and 3840x2176 (slices of 272 lines), 4:2:0 and 4:2:2, at two points: the finest
// quantiser each slice fits ("fine") and the one quantiser nearest 0.6 bits per pixel ("0.6").
// The peer decodes the same picture coded by libx264 (every frame intra, CABAC) at the quantiser
// nearest the ZOLT3 stream's bits per pixel. The two are timed in turn, three rounds, and the best
// of each kept, so that a busy machine weighs on both alike. Reported: the time of one 272-line
// slice, frames per second of both, and their ratio.
//
//   build/bench/decoder/Video/Zolt32/bench_zolt3_intra
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "H264Peer.h"
#include "IntraStreams.h"
#include "Video/Zolt32/Zolt3Decompress.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"

namespace {

using zolt3bench::IntraStream;

constexpr int kPeerFrames = 60;
constexpr double kTargetBpp = 0.6;

struct Config {
    int width, height, sampling;
    bool fine;
};

Config ConfigOf(const benchmark::State& state)
{
    return {int(state.range(0)), int(state.range(1)), int(state.range(2)), state.range(3) != 0};
}

std::string Name(const Config& c)
{
    return std::to_string(c.width) + "/" + (c.sampling ? "422" : "420") + (c.fine ? "/fine" : "/0.6");
}

const IntraStream& StreamFor(const Config& c)
{
    static std::map<std::string, std::unique_ptr<IntraStream>> cache;
    std::unique_ptr<IntraStream>& s = cache[Name(c)];
    if (!s) {
        s = std::make_unique<IntraStream>();
        if (c.fine) {
            if (!zolt3bench::MakeIntraStream(c.width, c.height, c.sampling, -1, *s))
                std::abort();
        } else {
            *s = zolt3bench::MakeIntraStreamNear(c.width, c.height, c.sampling, kTargetBpp);
        }
    }
    return *s;
}

// One decoder per slice, as the codec host has them.
struct Slices {
    std::vector<std::unique_ptr<zolt3test::OwnedDecompressor>> d;
    explicit Slices(const IntraStream& s)
    {
        for (size_t i = 0; i < s.slices.size(); ++i) {
            d.push_back(std::make_unique<zolt3test::OwnedDecompressor>());
            d[i]->d->AutoInit(s.slices[i].data(), EColorSampling(s.sampling), ENCODING_YCC, 0);
            d[i]->d->SetSlice(int(i), int(i) * zolt3bench::kSliceLines, 0, nullptr, nullptr);
            d[i]->d->SetSMP(false, 1);
        }
    }
    bool Decode(const IntraStream& s, size_t i)
    {
        const bool ok = d[i]->d->Decompress(s.slices[i].data()) == int(s.slices[i].size());
        d[i]->d->PostProcess();
        return ok;
    }
};

struct Row {
    double bpp = 0, psnr = 0, sliceMs = 0, fps = 0, peerFps = 0, peerBpp = 0;
    int quantiser = 0, peerQp = 0;
};
std::map<std::string, Row>& Rows()
{
    static std::map<std::string, Row> rows;
    return rows;
}

void Describe(benchmark::State& state, const IntraStream& s)
{
    state.counters["bpp"] = s.Bpp();
    state.counters["psnr"] = s.psnr;
    state.counters["q"] = s.quantiser;
}

void BM_Slice(benchmark::State& state)
{
    const Config c = ConfigOf(state);
    const IntraStream& s = StreamFor(c);
    Slices slices(s);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!slices.Decode(s, 0))
            state.SkipWithError("slice did not decode");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Rows()[Name(c)].sliceMs = 1000 * seconds / double(state.iterations());
    Describe(state, s);
}

// Frames per second of the slices decoded one after another for about a second.
double ZoltFps(Slices& slices, const IntraStream& s)
{
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    while (seconds < 1) {
        for (size_t i = 0; i < s.slices.size(); ++i)
            if (!slices.Decode(s, i))
                return 0;
        ++frames;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return frames / seconds;
}

// ZOLT3 and its peer in turn, three rounds, the best of each: a busy machine slows both alike.
void BM_AgainstH264(benchmark::State& state)
{
    static zolt3bench::H264PeerRunner runner;
    const Config c = ConfigOf(state);
    const IntraStream& s = StreamFor(c);
    Slices slices(s);
    Row& r = Rows()[Name(c)];
    r.bpp = s.Bpp();
    r.psnr = s.psnr;
    r.quantiser = s.quantiser;
    for (auto _ : state) {
        const double fps = ZoltFps(slices, s);
        if (fps <= 0) {
            state.SkipWithError("a slice did not decode");
            return;
        }
        const zolt3bench::H264Peer p = runner.Time(s.source, s.width, s.coded, s.sampling, s.Bpp(), kPeerFrames);
        if (!p.ok) {
            state.SkipWithError(p.error.c_str());
            return;
        }
        state.SetIterationTime(1 / fps);
        r.fps = std::max(r.fps, fps);
        if (p.fps > r.peerFps) {
            r.peerFps = p.fps;
            r.peerBpp = p.bpp;
            r.peerQp = p.qp;
        }
    }
    Describe(state, s);
    state.counters["fps"] = r.fps;
    state.counters["h264_fps"] = r.peerFps;
    state.counters["ratio"] = r.peerFps > 0 ? r.fps / r.peerFps : 0;
}

void Configs(benchmark::internal::Benchmark* b)
{
    for (int w : {1920, 3840})
        for (int s : {0, 1})
            for (int fine : {0, 1})
                b->Args({w, w == 1920 ? 1080 : 2160, s, fine});
}

BENCHMARK(BM_Slice)->Apply(Configs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgainstH264)->Apply(Configs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nOne core, I frames: ZOLT3 against H.264 intra (CABAC, one thread) at the same bits per pixel\n");
    std::printf("%-18s %6s %3s %6s %9s %10s %10s %6s %3s %7s\n", "size/sampling/q", "bpp", "q", "psnr", "slice ms",
                "zolt3 fps", "h264 fps", "bpp", "qp", "ratio");
    for (const auto& [name, r] : Rows())
        std::printf("%-18s %6.3f %3d %6.2f %9.2f %10.1f %10.1f %6.3f %3d %7.2f\n", name.c_str(), r.bpp, r.quantiser,
                    r.psnr, r.sliceMs, r.fps, r.peerFps, r.peerBpp, r.peerQp, r.peerFps > 0 ? r.fps / r.peerFps : 0);
    return 0;
}
