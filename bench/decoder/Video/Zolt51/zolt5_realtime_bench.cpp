// ZOLT5 in real time on at most 8 cores: 3840x2160 4:2:2 12-bit frames in 8 slices of 272 lines,
// decoded through the library's interface as the codec host drives it (one decompressor made by
// the library record per slice, each on a thread of its own kept from frame to frame, its stages
// on the worker pools, every slice decoded before any is rotated), against the 16.7 ms period of
// 60p. In the same run ffmpeg decodes the same picture (coded from the same 12-bit source) as
// ProRes 422 HQ and as H.264 High 4:2:2 10-bit intra, each with -threads 8 on the same cores, at
// bits per pixel near the ZOLT5 stream's; the table gives the ratios ZOLT5 fps / peer fps.
//
//   build/bench/decoder/Video/Zolt51/bench_zolt5_realtime [--p-frames] [benchmark options]
//
// --p-frames adds streams of the test writer's closed-loop P frames of a panning picture (whole
// and half-sample motion with jitter, mixed region sizes, last/reference/field/bi regions, residual
// at the same step scale), each decoded after its I frame; their ratios are to the same peers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPools.h"
#include "FfmpegPeer.h"
#include "PanFrames.h"
#include "RealTimeSlices.h"
#include "Services/SmpTask.h"
#include "Video/Interface/ZoltDecompress.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "Zolt5Writer.h"
#include "support/TestUtil.h"

namespace {

constexpr int kMaxCores = 8;
constexpr int kWidth = 3840, kHeight = 2160, kSlices = 8, kSliceLines = 272;
constexpr int kFrames = 300;
constexpr double kMaxSeconds = 20;
constexpr double kPeriodMs = 1000.0 / 60;
constexpr int kPeerFrames = 60;

enum FrameKind { kIntra, kPredicted };

struct Stream {
    zolt5w::Picture source;                    // the coded lines, 12 bits
    std::vector<std::vector<uint8_t>> first;   // an I frame per slice, decoded once before timing
    std::vector<std::vector<uint8_t>> slices;  // the timed frame per slice
    size_t bytes = 0;
    double psnr = 0;
    int scale = 0;                             // the step scale a
    double Bpp() const { return 8.0 * double(bytes) / (double(kWidth) * kHeight); }
};

// The timed I frames at step scale a; empty slices when the writer could not code the picture.
Stream IntraStream(int scale)
{
    Stream s;
    s.scale = scale;
    s.source = zolt5w::MakeTestPicture(kWidth, kSlices * kSliceLines, zolt5w::kSampling422, 21, 12);
    zolt5w::IntraOptions o;
    o.scale = scale;
    std::vector<zolt5w::EncodedIntraFrame> frames;
    if (zolt5w::EncodeIntraSlices(s.source, std::vector<int>(kSlices, kSliceLines), o, frames) != zolt5w::kWriterOk)
        return s;
    std::vector<const zolt5w::Picture*> models;
    for (const zolt5w::EncodedIntraFrame& f : frames) {
        s.slices.push_back(f.frame.bytes);
        s.bytes += f.frame.bytes.size();
        models.push_back(&f.model);
    }
    s.first = s.slices;
    s.psnr = zolt5w::Psnr(zolt5w::StackRows(models), s.source);
    return s;
}

// The writer's P frame after its I frame, at the step scale whose bits per pixel come nearest
// `bpp` (searched in 1..most); the timed frame is the P frame, decoded again and again (its
// prediction then reads the picture it made the time before: the same work every time).
Stream PredictedStream(double bpp, int most)
{
    std::map<int, zolt5bench::PanFrames> coded;
    auto bytes = [](const zolt5bench::PanFrames& p) {
        size_t n = 0;
        for (const auto& slice : p.frames)
            n += slice.size();
        return n;
    };
    auto bppAt = [&](int a) {
        const zolt5bench::PanFrames& p = coded[a] = zolt5bench::WriterPanFrames(kWidth, kSliceLines, kSlices, a);
        // a refused frame is one too large for its slice: too many bits
        return p.frames.empty() ? 1e9 : 8.0 * double(bytes(p)) / (double(kWidth) * kHeight);
    };
    const int scale = benchpeer::NearestQuantiser(1, most, bpp, bppAt);
    zolt5bench::PanFrames& p = coded[scale];
    Stream s;
    if (p.frames.empty())
        return s;
    s.scale = scale;
    s.bytes = bytes(p);
    s.first = std::move(p.first);
    s.slices = std::move(p.frames);
    s.psnr = zolt5w::Psnr(p.model, p.source);
    s.source = std::move(p.source);
    return s;
}

// One decompressor per slice, made by the library record and set up as the codec host sets them
// up, with the slice threads that run them; the stream's first frame decoded once.
class Slices {
public:
    explicit Slices(const Stream& s)
    {
        const int workers = int(SMP_GetNum());
        std::vector<ZoltDecompress*> raw;
        for (int i = 0; i < kSlices; ++i) {
            ZoltDecompress* d = zolt5::extCall.CreateInstance();
            decoders_.emplace_back(d);
            blocks_.emplace_back(new uint8_t[size_t(d->MemorySize())]);
            ok_ = ok_ && d->Construct(blocks_.back().get(), d->MemorySize()) == 0 &&
                  d->AutoInit(s.first[size_t(i)].data(), SAMPLING_422, ENCODING_YCC, 0) == 0;
            d->SetSMP(workers != 0, workers / kSlices);
            raw.push_back(d);
        }
        for (int i = 0; i < kSlices; ++i)
            raw[size_t(i)]->SetSlice(i, i * kSliceLines, 0, i ? raw[size_t(i) - 1] : nullptr,
                                     i + 1 < kSlices ? raw[size_t(i) + 1] : nullptr);
        threads_ = std::make_unique<benchrt::SliceThreads>(raw);
        // the reference every timed frame predicts from
        ok_ = ok_ && (s.first == s.slices || threads_->Frame(s.first));
    }
    bool Ready() const { return ok_; }
    benchrt::SliceThreads& Threads() { return *threads_; }

private:
    std::vector<std::unique_ptr<ZoltDecompress>> decoders_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    std::unique_ptr<benchrt::SliceThreads> threads_;  // ends before the decoders go
    bool ok_ = true;
};

struct Row {
    int scale = 0;
    double bpp = 0, psnr = 0, cpu = 0;
    benchrt::FrameTimes t{{}};
};

struct Peer {
    std::string name, error;
    double bpp = 0, fps = 0;
    int quantiser = 0;
};

// By the I stream's step scale (the P stream's bits per pixel follow it) and the kind.
std::map<std::pair<int, int>, Row>& Rows()
{
    static std::map<std::pair<int, int>, Row> rows;
    return rows;
}

const Stream& StreamFor(FrameKind kind, int scale)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Stream>> cache;
    std::unique_ptr<Stream>& s = cache[{int(kind), scale}];
    if (!s)
        s = std::make_unique<Stream>(kind == kIntra ? IntraStream(scale)
                                                    : PredictedStream(StreamFor(kIntra, scale).Bpp(), scale));
    return *s;
}

const char* KindName(FrameKind kind) { return kind == kIntra ? "I" : "P"; }

void BM_RealTime(benchmark::State& state)
{
    const FrameKind kind = FrameKind(state.range(0));
    const int scale = int(state.range(1));
    BenchPoolsUp();
    const Stream& s = StreamFor(kind, scale);
    if (s.slices.empty()) {
        state.SkipWithError("the writer could not code the picture at this scale");
        return;
    }
    Slices threads(s);
    if (!threads.Ready()) {
        state.SkipWithError("a slice could not be set up");
        return;
    }
    benchrt::TimedRun run;
    for (auto _ : state)
        if (!benchrt::TimeFrames(threads.Threads(), s.slices, kFrames, kMaxSeconds, &run)) {
            state.SkipWithError("a slice did not decode");
            return;
        }
    Row r;
    r.cpu = run.cpu;
    r.t = run.t;
    r.scale = s.scale;
    r.bpp = s.Bpp();
    r.psnr = s.psnr;
    Rows()[{scale, int(kind)}] = r;
    state.counters["fps"] = r.t.fps;
    state.counters["p99_ms"] = r.t.p99;
    state.counters["bpp"] = r.bpp;
}

// The source in ffmpeg's planar layout (yuv422p12le) in a file.
std::string WriteSource(const zolt5w::Picture& p, const testutil::TempDir& dir)
{
    std::string raw;
    for (int c = 0; c < 3; ++c) {
        const size_t samples = size_t(p.PlaneWidth(c)) * size_t(kHeight);
        for (size_t i = 0; i < samples; ++i) {
            raw.push_back(char(p.planes[c][i] & 0xFF));
            raw.push_back(char(p.planes[c][i] >> 8));
        }
    }
    const std::string file = dir.file("source.yuv");
    testutil::WriteFile(file, raw);
    return file;
}

// One peer: the source coded by ffmpeg (codec arguments with the quantiser for %d) at the
// quantiser in lo..hi nearest the bits per pixel (rising: the bits rise with the quantiser), then
// decoded with 8 threads.
Peer TimePeer(const std::string& name, const std::string& source, const std::string& codec,
              const std::string& container, int lo, int hi, bool rising, double bpp, const testutil::TempDir& dir)
{
    Peer r;
    r.name = name;
    const std::string input = "-f rawvideo -pix_fmt yuv422p12le -s " + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight);
    auto encode = [&](int q, int count, const std::string& out) {
        char args[256];
        snprintf(args, sizeof args, codec.c_str(), q);
        testutil::RunTool("ffmpeg -nostdin -y -hide_banner -loglevel error " + input + " -stream_loop " +
                          std::to_string(count - 1) + " -i '" + source + "' -frames:v " + std::to_string(count) + " " +
                          args + " '" + out + "'");
        return 8.0 * double(testutil::ReadFile(out).size()) / count / (double(kWidth) * kHeight);
    };
    auto trial = [&](int q) { return encode(q, 1, dir.file("trial." + container)); };
    r.quantiser = rising ? -benchpeer::NearestQuantiser(-hi, -lo, bpp, [&](int q) { return trial(-q); })
                         : benchpeer::NearestQuantiser(lo, hi, bpp, trial);
    const std::string file = dir.file("peer." + container);
    r.bpp = encode(r.quantiser, kPeerFrames, file);
    const double seconds = benchpeer::DecodeSeconds(file, kMaxCores);
    if (r.bpp <= 0 || seconds <= 0)
        r.error = "ffmpeg could not code or decode";
    else
        r.fps = kPeerFrames / seconds;
    return r;
}

// The peers at the bits per pixel of the I-frame stream at scale a.
std::vector<Peer> Peers(int scale)
{
    if (!testutil::HaveTool("ffmpeg"))
        return {Peer{"ffmpeg", "ffmpeg is not installed"}};
    const Stream& s = StreamFor(kIntra, scale);
    testutil::TempDir dir;
    const std::string source = WriteSource(s.source, dir);
    // ProRes 422 HQ with its rate set in bits per 16x16 macroblock (bits per pixel x 256 at
    // first sight), in QuickTime; H.264 High 4:2:2 10-bit with every frame intra, by its quantiser
    // (from 1: the lossless 0 needs another profile), in Matroska (ffmpeg 5.1 reads no High 4:2:2
    // stream back from QuickTime)
    const int perMb = int(s.Bpp() * 256);
    return {TimePeer("ProRes 422 HQ", source, "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -bits_per_mb %d",
                     "mov", perMb / 2, std::min(8000, perMb * 2), true, s.Bpp(), dir),
            TimePeer("H.264 High 4:2:2 10-bit intra", source,
                     "-c:v libx264 -profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -qp %d", "mkv", 1, 63,
                     false, s.Bpp(), dir)};
}

// Step scales: a = 4 is the finest whose 2160p slices fit a frame, 16 a lighter stream.
constexpr int kScales[] = {4, 16};

}  // namespace

int main(int argc, char** argv)
{
    bool predicted = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--p-frames") == 0)
            predicted = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    const int cores = benchrt::KeepToCores(kMaxCores);  // ffmpeg inherits them
    for (int kind = kIntra; kind <= (predicted ? kPredicted : kIntra); ++kind)
        for (int scale : kScales)
            benchmark::RegisterBenchmark("BM_RealTime", BM_RealTime)
                ->ArgNames({"P", "a"})  // P: at the bits per pixel of the I stream at a
                ->Args({kind, scale})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n3840x2160 4:2:2 12-bit in %d slices on %d cores, one thread per slice, stages on the worker "
                "pools; period %.2f ms (60p)\n",
                kSlices, cores, kPeriodMs);
    std::printf("%-6s %4s %6s %6s %8s %8s %8s %8s %8s %8s %7s %7s\n", "frames", "a", "bpp", "PSNR", "fps", "mean",
                "median", "p99", "worst", "cpu ms", "cores", "p99 ok");
    for (const auto& [key, r] : Rows())
        std::printf("%-6s %4d %6.3f %6.2f %8.1f %8.2f %8.2f %8.2f %8.2f %8.2f %7.2f %7s\n", KindName(FrameKind(key.second)),
                    r.scale, r.bpp, r.psnr, r.t.fps, r.t.mean, r.t.median, r.t.p99, r.t.worst, r.cpu,
                    r.cpu / kPeriodMs, r.t.p99 < kPeriodMs ? "yes" : "no");

    std::printf("\nffmpeg peers (-threads %d, same cores, same 12-bit source coded at 10 bits) at the bits per pixel "
                "of the I stream at a; ratio = ZOLT5 fps / peer fps (P: the P stream of the nearest bits per pixel)\n",
                kMaxCores);
    std::printf("%-34s %6s %6s %5s %8s %8s %8s\n", "peer", "a", "bpp", "q", "fps", "I ratio", "P ratio");
    for (int scale : kScales) {
        const auto row = Rows().find({scale, kIntra});
        if (row == Rows().end())
            continue;
        const auto p = Rows().find({scale, kPredicted});
        for (const Peer& peer : Peers(scale)) {
            if (!peer.error.empty()) {
                std::printf("%-34s %6d  %s\n", peer.name.c_str(), scale, peer.error.c_str());
                continue;
            }
            std::printf("%-34s %6d %6.3f %5d %8.1f %8.2f", peer.name.c_str(), scale, peer.bpp, peer.quantiser,
                        peer.fps, row->second.t.fps / peer.fps);
            if (p != Rows().end())
                std::printf(" %8.2f", p->second.t.fps / peer.fps);
            std::printf("\n");
        }
    }
    return 0;
}
