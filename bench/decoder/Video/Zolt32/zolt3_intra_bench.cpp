// ZOLT3 I-frame decoding of a natural-looking picture at 1920x1080 and 3840x2160, 4:2:0 and
// 4:2:2: the time per slice, and frames per second on one core (slices one after another) and on
// all cores (one thread per slice, the three components of each as tasks on the worker pools).
// Then ffmpeg -benchmark decoding MJPEG and ProRes of about the same bits per pixel at the same
// size on one thread and on all, and the ratios of the two.
//
// Frames are cut into slices of 272 lines (1088 and 2176 coded lines); each slice is encoded by
// the test encoder at the finest quantiser with which it fits the format, so the bits per pixel
// are what the stream format allows at that size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchPools.h"
#include "Video/Zolt32/Zolt3Decompress.h"
#include "Zolt3Writer.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"
#include "support/TestUtil.h"

namespace {

constexpr int kSliceLines = 272;
constexpr int kFfmpegFrames = 40;

const char* SamplingName(int s) { return s == 0 ? "420" : "422"; }

// The worker pools of this machine, brought up once (their start is logged).
struct SliceDecoder : zolt3test::OwnedDecompressor {
    int Decode(const std::vector<uint8_t>& frame)
    {
        int r = d->Decompress(frame.data());
        d->PostProcess();
        return r;
    }
};

// One picture and its slices.
struct Stream {
    int width = 0, height = 0, sampling = 0, coded = 0;
    zolt3w::Picture source;  // coded size
    std::vector<std::vector<uint8_t>> slices;
    size_t bytes = 0;
    double psnr = 0;
    std::vector<int> quantisers;

    double Bpp() const { return 8.0 * double(bytes) / (double(width) * coded); }
};

const Stream& StreamFor(int width, int height, int sampling)
{
    static std::map<int, std::unique_ptr<Stream>> cache;
    std::unique_ptr<Stream>& s = cache[width * 4 + sampling];
    if (s)
        return *s;
    s = std::make_unique<Stream>();
    s->width = width;
    s->height = height;
    s->sampling = sampling;
    s->coded = (height + kSliceLines - 1) / kSliceLines * kSliceLines;
    s->source = zolt3w::MakeTestPicture(width, s->coded, sampling, 1);
    double mse = 0;
    for (int top = 0; top < s->coded; top += kSliceLines) {
        zolt3w::Picture part = zolt3w::CropRows(s->source, top, kSliceLines);
        zolt3w::IFrameOptions o;
        o.quantiser = 1;
        o.dct = zolt3w::kDctAdaptive;
        o.fitToFormat = true;
        zolt3w::EncodedIFrame f;
        if (zolt3w::MakeIFrame(part, o, f) != 0)
            std::abort();
        s->quantisers.push_back(f.content.mbQuant.empty() ? -1 : f.content.mbQuant[0]);
        mse += 255.0 * 255.0 / std::pow(10.0, zolt3w::Psnr(f.decoded, part) / 10);
        s->bytes += f.frame.bytes.size();
        s->slices.push_back(f.frame.bytes);
    }
    s->psnr = 10 * std::log10(255.0 * 255.0 / (mse / double(s->slices.size())));
    return *s;
}

// One decoder per slice, as the codec host has them, initialised for the stream in hand.
std::vector<std::unique_ptr<SliceDecoder>>& DecodersFor(const Stream& s)
{
    static std::vector<std::unique_ptr<SliceDecoder>> decoders;
    static const Stream* bound = nullptr;
    if (bound != &s) {
        for (size_t i = 0; i < s.slices.size(); ++i) {
            if (decoders.size() <= i)
                decoders.push_back(std::make_unique<SliceDecoder>());
            decoders[i]->d->AutoInit(s.slices[i].data(), EColorSampling(s.sampling), ENCODING_YCC, 0);
            decoders[i]->d->SetSlice(int(i), int(i) * kSliceLines, 0, nullptr, nullptr);
        }
        bound = &s;
    }
    return decoders;
}

// Frames per second of each run, by name, for the comparison at the end.
std::map<std::string, double>& Results()
{
    static std::map<std::string, double> r;
    return r;
}

std::string Key(const char* what, int width, int sampling, bool allCores)
{
    return std::string(what) + "/" + std::to_string(width) + "/" + SamplingName(sampling) + (allCores ? "/all" : "/1");
}

void Describe(benchmark::State& state, const Stream& s)
{
    state.counters["bpp"] = s.Bpp();
    state.counters["psnr"] = s.psnr;
    state.counters["slices"] = double(s.slices.size());
    state.counters["q"] = s.quantisers.empty() ? 0 : s.quantisers[0];
}

void BM_Slice(benchmark::State& state)
{
    const Stream& s = StreamFor(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    SliceDecoder& dec = *DecodersFor(s)[0];
    dec.d->SetSMP(false, 1);
    for (auto _ : state)
        if (dec.Decode(s.slices[0]) <= 0)
            state.SkipWithError("slice did not decode");
    Describe(state, s);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.slices[0].size()));
}

void BM_Frame(benchmark::State& state)
{
    const Stream& s = StreamFor(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const bool allCores = state.range(3) != 0;
    if (allCores)
        BenchPoolsUp();
    auto& decoders = DecodersFor(s);
    for (auto& dec : decoders)
        dec->d->SetSMP(allCores, 3);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!allCores) {
            for (size_t i = 0; i < s.slices.size(); ++i)
                decoders[i]->Decode(s.slices[i]);
            continue;
        }
        std::vector<std::thread> threads;
        for (size_t i = 0; i < s.slices.size(); ++i)
            threads.emplace_back([&s, &decoders, i] { decoders[i]->Decode(s.slices[i]); });
        for (auto& t : threads)
            t.join();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Results()[Key("zolt3", s.width, s.sampling, allCores)] = double(state.iterations()) / seconds;
    Describe(state, s);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// An ffmpeg file of the same picture (the frame's own lines) at about the stream's bits per pixel.
struct FfmpegFile {
    std::string path;
    double bpp = 0;
};

const FfmpegFile& FfmpegFor(const std::string& codec, const Stream& s, testutil::TempDir& dir)
{
    static std::map<std::string, FfmpegFile> cache;
    const std::string name = std::to_string(s.width) + "_" + SamplingName(s.sampling);
    auto it = cache.find(codec + name);
    if (it != cache.end())
        return it->second;
    const std::string raw = dir.file("source_" + name + ".yuv");
    std::string pixels;
    for (int c = 0; c < 3; ++c) {
        int lines = c == 0 || s.sampling != 0 ? s.height : s.height / 2;
        pixels.append(reinterpret_cast<const char*>(s.source.planes[c].data()),
                      size_t(lines) * size_t(s.source.PlaneWidth(c)));
    }
    testutil::WriteFile(raw, pixels);
    const std::string input = "-f rawvideo -pix_fmt " + std::string(s.sampling ? "yuv422p" : "yuv420p") + " -s " +
                              std::to_string(s.width) + "x" + std::to_string(s.height);
    auto encode = [&](const std::string& settings, int frames, const std::string& out) {
        testutil::RunTool("ffmpeg -nostdin -y -hide_banner -loglevel error " + input + " -stream_loop " +
                          std::to_string(frames - 1) + " -i '" + raw + "' -frames:v " + std::to_string(frames) +
                          " " + settings + " '" + out + "'");
        std::string bytes = testutil::ReadFile(out);
        return 8.0 * double(bytes.size()) / frames / (double(s.width) * s.height);
    };
    // MJPEG: the quality step nearest the stream's bits per pixel; ProRes: its rate per macroblock.
    std::string settings;
    if (codec == "mjpeg") {
        double best = 1e9;
        for (int q = 1; q <= 31; ++q) {
            std::string trial = "-c:v mjpeg -pix_fmt " + std::string(s.sampling ? "yuvj422p" : "yuvj420p") +
                                " -q:v " + std::to_string(q);
            double bpp = encode(trial, 1, dir.file("trial.mkv"));
            if (std::fabs(bpp - s.Bpp()) < best) {
                best = std::fabs(bpp - s.Bpp());
                settings = trial;
            }
        }
    } else {
        settings = "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -bits_per_mb " +
                   std::to_string(std::lround(s.Bpp() * 256));
    }
    FfmpegFile f;
    f.path = dir.file(codec + "_" + name + ".mkv");
    f.bpp = encode(settings, kFfmpegFrames, f.path);
    return cache[codec + name] = f;
}

void BM_Ffmpeg(benchmark::State& state, const std::string& codec)
{
    static testutil::TempDir dir;
    const Stream& s = StreamFor(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const bool allCores = state.range(3) != 0;
    if (!testutil::HaveTool("ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const FfmpegFile& f = FfmpegFor(codec, s, dir);
    double total = 0;
    for (auto _ : state) {
        std::string out = testutil::RunTool("ffmpeg -nostdin -hide_banner -benchmark -threads " +
                                            std::string(allCores ? "0" : "1") + " -i '" + f.path +
                                            "' -f null - 2>&1");
        size_t at = out.find("rtime=");
        if (at == std::string::npos) {
            state.SkipWithError("ffmpeg gave no timing");
            return;
        }
        double rtime = std::atof(out.c_str() + at + 6);
        state.SetIterationTime(rtime / kFfmpegFrames);
        total += rtime;
    }
    Results()[Key(codec.c_str(), s.width, s.sampling, allCores)] = kFfmpegFrames * double(state.iterations()) / total;
    state.counters["bpp"] = f.bpp;
    state.counters["fps"] = kFfmpegFrames * double(state.iterations()) / total;
}

void Sizes(benchmark::internal::Benchmark* b, bool cores)
{
    for (int w : {1920, 3840})
        for (int s : {0, 1})
            for (int c : {0, 1}) {
                if (!cores && c)
                    continue;
                b->Args(cores ? std::vector<int64_t>{w, w == 1920 ? 1080 : 2160, s, c}
                              : std::vector<int64_t>{w, w == 1920 ? 1080 : 2160, s});
            }
}

BENCHMARK(BM_Slice)->Apply([](auto* b) { Sizes(b, false); })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame)->Apply([](auto* b) { Sizes(b, true); })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ffmpeg, mjpeg, std::string("mjpeg"))
    ->Apply([](auto* b) { Sizes(b, true); })
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ffmpeg, prores, std::string("prores"))
    ->Apply([](auto* b) { Sizes(b, true); })
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // ZOLT3 frames per second over ffmpeg's, where both ran.
    std::printf("\n%-22s %10s %10s %10s %10s %10s\n", "size/sampling/cores", "zolt3 fps", "mjpeg fps", "ratio",
                "prores fps", "ratio");
    for (const auto& [key, fps] : Results()) {
        if (key.rfind("zolt3/", 0) != 0)
            continue;
        const std::string rest = key.substr(6);
        auto other = [&](const char* codec) {
            auto it = Results().find(std::string(codec) + "/" + rest);
            return it == Results().end() ? 0.0 : it->second;
        };
        double mj = other("mjpeg"), pr = other("prores");
        std::printf("%-22s %10.1f %10.1f %10.2f %10.1f %10.2f\n", rest.c_str(), fps, mj, mj ? fps / mj : 0, pr,
                    pr ? fps / pr : 0);
    }
    return 0;
}
