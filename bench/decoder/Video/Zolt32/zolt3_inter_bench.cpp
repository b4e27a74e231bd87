// ZOLT3 P-frame decoding at 1920x1080 (1088 coded lines in four neighbouring slices of 272), 4:2:0
// and 4:2:2, beside the I frame of the same picture: frames per second on one core (slices one
// after another, stages serial) and on all cores (one thread per slice, the stages as tasks on the
// worker pools). Every slice of a frame decodes before any is rotated, as the codec host does.
//
// P frames:
//   global - one half-sample vector over the picture (64x64 units), no residual;
//   busy   - every 8x8 block its own vectors (a quarter of them field or bi-predicted), DC
//            residuals in three macroblocks of four: the prediction's heaviest case;
//   pan    - the test writer's closed loop on a panning picture: half-sample motion in mixed
//            units with a little jitter, coded residuals at the finest quantiser.
//
// Beside the I and the pan frames, their peer on one core: ffmpeg's H.264 decoder on one thread
// decoding the same picture coded by libx264 (every frame intra, CABAC) at the bits per pixel of
// the ZOLT3 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchPools.h"
#include "H264Peer.h"
#include "Zolt3Writer.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"
#include "decoder/Video/Zolt32/PredictedFrameKit.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kSliceLines = 272, kSlices = 4;
constexpr int kPFrames = 4;  // decoded in turn

enum Kind { kIntra, kGlobal, kBusy, kPan };
const char* KindName(int k) { return k == kIntra ? "I" : k == kGlobal ? "P global" : k == kBusy ? "P busy" : "P pan"; }
const char* SamplingName(int s) { return s == 0 ? "420" : "422"; }

// The frames of every slice: the I frame, then the P frames of the kind.
struct Stream {
    std::vector<std::vector<uint8_t>> intra;                // per slice
    std::vector<std::vector<std::vector<uint8_t>>> frames;  // per frame, per slice
    size_t bytes = 0;                                       // of one frame
    zolt3w::Picture source;                                 // the picture the frames show
};

// The finest quantiser with which an I frame of a slice fits the format, as in the I-frame benchmark.
zolt3w::IFrameOptions IntraOptions()
{
    zolt3w::IFrameOptions o;
    o.quantiser = 1;
    o.dct = zolt3w::kDctAdaptive;
    o.fitToFormat = true;
    return o;
}

const Stream& PanStream(Stream& s, int sampling)
{
    zolt3w::InterEncoder enc;
    if (enc.Init(kWidth, std::vector<int>(kSlices, kSliceLines), sampling) != 0)
        std::abort();
    const zolt3w::Picture big = zolt3w::MakeTestPicture(kWidth + 64, kSlices * kSliceLines + 64, sampling, 1);
    int x2 = 32, y2 = 32;
    zolt3w::EncodedFrame f;
    s.source = zolt3w::PanPicture(big, x2, y2, kWidth, kSlices * kSliceLines);
    if (enc.EncodeI(s.source, IntraOptions(), f))
        std::abort();
    for (const zolt3w::EncodedSlice& slice : f.slices)
        s.intra.push_back(slice.frame.bytes);
    for (int n = 0; n < kPFrames; ++n) {
        zolt3w::InterOptions o;
        o.vectorX = 3 - n % 2;
        o.vectorY = n % 3 - 1;
        x2 += o.vectorX;
        y2 += o.vectorY;
        o.unitSize = zolt3w::kUnitsMixed;
        o.jitter = 1;
        o.residual = zolt3w::kResidualCoded;
        o.seed = uint32_t(n);
        const zolt3w::Picture source = zolt3w::PanPicture(big, x2, y2, kWidth, kSlices * kSliceLines);
        if (enc.EncodeInter(&source, o, f) != 0)
            std::abort();
        s.frames.emplace_back();
        for (const zolt3w::EncodedSlice& slice : f.slices)
            s.frames.back().push_back(slice.frame.bytes);
    }
    for (const auto& slice : s.frames[0])
        s.bytes += slice.size();
    return s;
}

const Stream& StreamFor(int kind, int sampling)
{
    static std::map<int, std::unique_ptr<Stream>> cache;
    std::unique_ptr<Stream>& s = cache[kind * 4 + sampling];
    if (s)
        return *s;
    s = std::make_unique<Stream>();
    if (kind == kPan)
        return PanStream(*s, sampling);
    const zolt3w::Picture source = zolt3w::MakeTestPicture(kWidth, kSlices * kSliceLines, sampling, 1);
    s->source = source;
    for (int i = 0; i < kSlices; ++i) {
        zolt3w::EncodedIFrame f;
        if (zolt3w::MakeIFrame(zolt3w::CropRows(source, i * kSliceLines, kSliceLines), IntraOptions(), f) != 0)
            std::abort();
        s->intra.push_back(f.frame.bytes);
    }
    for (int n = 0; n < (kind == kIntra ? 1 : kPFrames); ++n) {
        std::vector<std::vector<uint8_t>> frame;
        for (int i = 0; i < kSlices; ++i) {
            if (kind == kIntra) {
                frame.push_back(s->intra[size_t(i)]);
            } else if (kind == kGlobal) {
                zolt3test::MotionCoder m;
                zolt3test::GlobalMotion(m, kWidth, kSliceLines, 4096 + 3 - 2 * n, 4096 - 1 + n);
                frame.push_back(
                    zolt3test::PredictedFrame(kWidth, kSliceLines, nullptr, m, zolt3test::NoCoefficients()));
            } else {
                zolt3test::RandomPredicted o;
                o.width = kWidth;
                o.height = kSliceLines;
                o.sampling = sampling;
                o.seed = uint32_t(10 * n + i);
                frame.push_back(zolt3test::RandomPredictedFrame(o));
            }
        }
        s->frames.push_back(frame);
    }
    for (const auto& slice : s->frames[0])
        s->bytes += slice.size();
    return *s;
}

struct Slices {
    zolt3test::OwnedDecompressor d[kSlices];
    Slices()
    {
        for (int i = 0; i < kSlices; ++i)
            d[i].d->SetSlice(i, i * kSliceLines, 0, i > 0 ? d[i - 1].d.get() : nullptr,
                             i + 1 < kSlices ? d[i + 1].d.get() : nullptr);
    }
};

// One frame: every slice decompressed (one thread each on all cores), then every slice rotated.
bool DecodeFrame(Slices& slices, const std::vector<std::vector<uint8_t>>& frame, bool allCores)
{
    int results[kSlices] = {};
    if (allCores) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kSlices; ++i)
            threads.emplace_back([&, i] { results[i] = slices.d[i].d->Decompress(frame[size_t(i)].data()); });
        for (auto& t : threads)
            t.join();
    } else {
        for (int i = 0; i < kSlices; ++i)
            results[i] = slices.d[i].d->Decompress(frame[size_t(i)].data());
    }
    bool ok = true;
    for (int i = 0; i < kSlices; ++i) {
        ok = ok && results[i] == int(frame[size_t(i)].size());
        slices.d[i].d->PostProcess();
    }
    return ok;
}

std::map<std::string, double>& Results()
{
    static std::map<std::string, double> r;
    return r;
}

void BM_Frames(benchmark::State& state)
{
    const int kind = int(state.range(0)), sampling = int(state.range(1));
    const bool allCores = state.range(2) != 0;
    if (allCores)
        BenchPoolsUp();
    const Stream& s = StreamFor(kind, sampling);
    static Slices slices;
    for (int i = 0; i < kSlices; ++i) {
        slices.d[i].d->AutoInit(s.intra[size_t(i)].data(), EColorSampling(sampling), ENCODING_YCC, 0);
        slices.d[i].d->SetSMP(allCores, 3);
    }
    if (!DecodeFrame(slices, s.intra, allCores)) {
        state.SkipWithError("the I frame did not decode");
        return;
    }
    size_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!DecodeFrame(slices, s.frames[n++ % s.frames.size()], allCores)) {
            state.SkipWithError("a frame did not decode");
            return;
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = double(state.iterations()) / seconds;
    Results()[std::string(SamplingName(sampling)) + "/" + KindName(kind) + (allCores ? "/all" : "/1")] = fps;
    state.counters["fps"] = fps;
    state.counters["bpp"] = 8.0 * double(s.bytes) / (double(kWidth) * kHeight);
}

BENCHMARK(BM_Frames)
    ->ArgsProduct({{kIntra, kGlobal, kBusy, kPan}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer at the bits per pixel of one frame of the kind; the best of three runs.
void BM_H264(benchmark::State& state)
{
    static zolt3bench::H264PeerRunner runner;
    const int kind = int(state.range(0)), sampling = int(state.range(1));
    const Stream& s = StreamFor(kind, sampling);
    const double bpp = 8.0 * double(s.bytes) / (double(kWidth) * kSlices * kSliceLines);
    double best = 0;
    for (auto _ : state) {
        const zolt3bench::H264Peer p = runner.Time(s.source, kWidth, kSlices * kSliceLines, sampling, bpp, 60);
        if (!p.ok) {
            state.SkipWithError(p.error.c_str());
            return;
        }
        state.SetIterationTime(1 / p.fps);
        best = std::max(best, p.fps);
        state.counters["bpp"] = p.bpp;
        state.counters["qp"] = p.qp;
    }
    Results()[std::string(SamplingName(sampling)) + "/" + KindName(kind) + "/h264"] = best;
    state.counters["fps"] = best;
}

BENCHMARK(BM_H264)->ArgsProduct({{kIntra, kPan}, {0, 1}})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-20s %12s %12s %14s %10s %8s\n", "1080p sampling/kind", "1 core fps", "all fps", "P / I (1 core)",
                "h264 fps", "ratio");
    for (int sampling : {0, 1})
        for (int kind : {kIntra, kGlobal, kBusy, kPan}) {
            const std::string key = std::string(SamplingName(sampling)) + "/" + KindName(kind);
            const std::string intraKey = std::string(SamplingName(sampling)) + "/I/1";
            auto fps = [&](const std::string& k) {
                auto it = Results().find(k);
                return it == Results().end() ? 0.0 : it->second;
            };
            const double one = fps(key + "/1"), all = fps(key + "/all"), intra = fps(intraKey), peer = fps(key + "/h264");
            std::printf("%-20s %12.1f %12.1f %14.2f %10.1f %8.2f\n", key.c_str(), one, all, intra ? one / intra : 0, peer,
                        peer ? one / peer : 0);
        }
    return 0;
}
