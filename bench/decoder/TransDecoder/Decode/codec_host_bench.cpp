// The codec host at work: CheckVideoData + DecodeVideo per frame of ZOLT3 4:2:2 at 1920x1080
// (1088 coded lines) and 3840x2160 (2176), in 2, 4 and 8 slices (a slice holds at most 576 lines,
// so neither size fits one slice, nor 2160p two), the slices on their threads, with and without
// the worker pools. The frames: an I frame of a natural-looking picture, then three P frames of it
// panning (coded differences), over and over, each at the finest quantiser that fits the format.
// Beside them, "serial": the same 8-slice frames decoded one slice after another on one thread
// (what one slice thread would have to do); the summary gives 8 slices' speed-up over it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPools.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/VideoDecoder.h"
#include "Video/CodecLibs.h"
#include "Zolt3Writer.h"
#include "decoder/TransDecoder/Decode/AssembledFrame.h"
#include "decoder/Services/ServiceTestUtil.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"

namespace {

constexpr int kFrames = 4;  // I P P P
constexpr int kWidth1080 = 1920, kWidth2160 = 3840;

// Slice heights from top to bottom. An even cut of 1088 by 8 would give 136, so that case is
// listed: 7 * 144 + 80 = 1088. The other cuts used here divide exactly, such as 1088 / 2 = 544 and
// 2176 / 8 = 272.
std::vector<int> Cut(int lines, int slices)
{
    if (lines == 1088 && slices == 8)
        return {144, 144, 144, 144, 144, 144, 144, 80};  // slice heights come from the format's table
    return std::vector<int>(size_t(slices), lines / slices);
}

// An encoded sequence ready to be replayed; lines is the coded height, not the shown one, and
// bytes is the total over all frames.
struct Stream {
    int width = 0, lines = 0;
    std::vector<int> heights;
    std::vector<std::vector<std::vector<uint8_t>>> frames;  // per frame, per slice
    size_t bytes = 0;
};

// Encodes a stream on first request and keeps it for the rest of the program, so BM_Serial and
// BM_Host decode the very same 8-slice data. The returned reference stays valid as the cache
// grows.
const Stream& StreamFor(int height, int slices)
{
    static std::map<int, std::unique_ptr<Stream>> cache;
    // The slice count is a single digit, so keys can't collide: 1080 with 8 slices gives 10808.
    std::unique_ptr<Stream>& s = cache[height * 10 + slices];
    if (s)
        return *s;
    s = std::make_unique<Stream>();
    s->width = height == 1080 ? kWidth1080 : kWidth2160;
    s->lines = height == 1080 ? 1088 : 2176;
    s->heights = Cut(s->lines, slices);
    zolt3w::InterEncoder enc;
    if (enc.Init(s->width, s->heights, zolt3w::kSampling422) != 0)
        std::abort();
    // The picture is 64 larger each way than a frame to leave room for the pan; the last frame
    // starts at 32 + 15 = 47 across and 32 + 9 = 41 down.
    const zolt3w::Picture big = zolt3w::MakeTestPicture(s->width + 64, s->lines + 64, zolt3w::kSampling422, 1);
    for (int n = 0; n < kFrames; ++n) {
        const zolt3w::Picture source = zolt3w::PanPicture(big, 32 + 5 * n, 32 + 3 * n, s->width, s->lines);
        zolt3w::EncodedFrame f;
        int r;
        if (n == 0) {
            zolt3w::IFrameOptions o;
            o.quantiser = 1;
            o.dct = zolt3w::kDctAdaptive;
            o.fitToFormat = true;
            r = enc.EncodeI(source, o, f);
        } else {
            zolt3w::InterOptions o;
            // The vector equals the pan's step per frame, 5 across and 3 down, so the prediction
            // follows the motion and the residual stays moderate.
            o.vectorX = 5;
            o.vectorY = 3;
            o.unitSize = zolt3w::kUnitsMixed;
            o.jitter = 1;
            o.residual = zolt3w::kResidualCoded;
            o.quantiser = 1;
            o.seed = uint32_t(n);
            r = enc.EncodeInter(&source, o, f);
        }
        if (r != 0)
            std::abort();
        s->frames.emplace_back();
        for (const zolt3w::EncodedSlice& e : f.slices) {
            s->frames.back().push_back(e.frame.bytes);
            s->bytes += e.frame.bytes.size();
        }
    }
    return *s;
}

// Settings of the run (EnableMultipleCPU) held in memory.
svctest::MapProfile& Profile()
{
    static svctest::MapProfile p;
    static CProfSect section("DA_4Z_OROZUZA", &p);
    // The comma expression points the global DefSection at the in-memory section and yields true;
    // being a static's initialiser, it runs once.
    static const bool set = (DefSection = &section, true);
    (void)set;
    return p;
}

// Frames per second by case name, filled by Report and read by main for the summary. When the
// library repeats a case to settle its iteration count, the later run overwrites the earlier.
std::map<std::string, double>& Results()
{
    static std::map<std::string, double> r;
    return r;
}

// Zero slices stands for the serial case: "1080p/serial" against "1080p/8/pools". Report and the
// summary must build names the same way to find each other's entries.
std::string Name(int height, int slices, bool pools)
{
    return std::to_string(height) + "p/" + (slices ? std::to_string(slices) : std::string("serial")) +
           (pools ? "/pools" : "");
}

void Report(benchmark::State& state, const Stream& s, const std::string& name, double seconds)
{
    // 50 frames in 0.5 s give 100 fps and 10 ms a frame.
    const double fps = double(state.iterations()) / seconds;
    Results()[name] = fps;
    state.counters["fps"] = fps;
    state.counters["ms/frame"] = 1000.0 / fps;
    state.counters["MB/frame"] = double(s.bytes) / kFrames / 1e6;
}

void BM_Host(benchmark::State& state)
{
    const int height = int(state.range(0)), slices = int(state.range(1));
    const bool pools = state.range(2) != 0;
    BenchPoolsUp();
    // Written for both cases, since the map outlives a case and would otherwise keep the previous
    // one's value.
    Profile().values["EnableMultipleCPU"] = pools ? "1" : "0";
    ZoltCodecInit(0);
    const Stream& s = StreamFor(height, slices);
    {
        PosixLock lock(ParamsMux);
        StreamFmt = VideoFmt{};
        StreamFmt.width = s.width;
        // The shown height, 1080 or 2160, goes in here; the coded 1088 or 2176 lines are known
        // from the slices.
        StreamFmt.height = height;
        StreamFmt.sampling = SAMPLING_422;
        StreamFmt.rate = 50000;
    }
    // Shared by all cases, hence the Reset before each.
    static CVideoDecoder dec;
    dec.Reset();
    SInfoTags tags;
    tags.version = 3205;
    VideoAssembled frame;
    VideoMedia* picture = nullptr;
    int32_t stamp = 0;
    // Decodes the next frame and says whether a clean picture came out. The stamp keeps rising
    // while its remainder by kFrames picks the data, so the order I P P P is kept and each P frame
    // follows the frame it was coded from.
    auto one = [&]() {
        const auto& slicesOfFrame = s.frames[size_t(stamp % kFrames)];
        hosttest::Assemble(frame, slicesOfFrame, SAMPLING_422, stamp++);
        if (dec.CheckVideoData(&frame, tags) != 0)
            return false;
        VideoFmt out = dec.ViewFormat();
        out.height = height;
        dec.DecodeVideo(&frame, out, nullptr);
        picture = dec.ExportMedia();
        return picture != nullptr && !dec.Dirty();
    };
    for (int i = 0; i < kFrames; ++i)
        if (!one()) {
            state.SkipWithError("a frame did not decode");
            return;
        }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!one()) {
            state.SkipWithError("a frame did not decode");
            return;
        }
    Report(state, s, Name(height, slices, pools),
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The 8-slice frames, slice after slice on this thread, stages serial.
void BM_Serial(benchmark::State& state)
{
    const int height = int(state.range(0));
    ZoltCodecInit(0);
    const Stream& s = StreamFor(height, 8);
    // One decompressor per slice, kept across frames because the P frames build on the pictures
    // before them.
    std::vector<std::unique_ptr<zolt3test::OwnedDecompressor>> d;
    for (size_t i = 0; i < s.heights.size(); ++i)
        d.push_back(std::make_unique<zolt3test::OwnedDecompressor>());
    int top = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        d[i]->d->AutoInit(s.frames[0][i].data(), SAMPLING_422, ENCODING_YCC, 0);
        // Each slice gets its first line and its neighbours above and below, null at the picture's
        // edges. For 1080p the tops run 0, 144, 288 and so on.
        d[i]->d->SetSlice(int(i), top, 0, i ? d[i - 1]->d.get() : nullptr, i + 1 < d.size() ? d[i + 1]->d.get() : nullptr);
        top += s.heights[i];
    }
    size_t n = 0;
    auto one = [&]() {
        const auto& f = s.frames[n++ % kFrames];
        bool ok = true;
        // Success means that the decompressor reports exactly the slice's size; after a failure
        // the && skips the remaining slices of the frame.
        for (size_t i = 0; i < d.size(); ++i)
            ok = ok && d[i]->d->Decompress(f[i].data()) == int(f[i].size());
        // A separate pass, begun only after the loop over all slices has ended.
        for (auto& x : d)
            x->d->PostProcess();
        return ok;
    };
    for (int i = 0; i < kFrames; ++i)
        one();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!one()) {
            state.SkipWithError("a frame did not decode");
            return;
        }
    Report(state, s, Name(height, 0, false), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

BENCHMARK(BM_Serial)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();
// The two products add up to 6 cases for 1080p and 4 for 2160p.
BENCHMARK(BM_Host)
    ->ArgsProduct({{1080}, {2, 4, 8}, {0, 1}})
    ->ArgsProduct({{2160}, {4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the summary can be printed once all cases have
// run.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    LogLevel = 2;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nSpeed-up over one thread decoding the 8 slices in turn:\n");
    for (int height : {1080, 2160}) {
        // A serial case left out by a filter reads as 0 here, and the test below then drops its
        // lines instead of dividing by zero.
        const double serial = Results()[Name(height, 0, false)];
        for (bool pools : {false, true})
            for (int slices : {2, 4, 8}) {
                // find adds no entry, so cases that did not run, such as 2160p in 2 slices, are
                // passed over. With 20 fps serial, 90 fps prints as x4.50.
                auto it = Results().find(Name(height, slices, pools));
                if (serial > 0 && it != Results().end())
                    std::printf("  %-18s %6.1f fps  x%.2f\n", it->first.c_str(), it->second, it->second / serial);
            }
    }
    benchmark::Shutdown();
    return 0;
}
