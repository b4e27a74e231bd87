// The LUT engine on whole 1080p and 2160p frames, its bands on this machine's worker pools: each LUT
// kind alone and all four together, in place (10-bit YCbCr 4:2:2, as decoded) and packed into R210;
// and, beside it in the same run, ffmpeg's lut3d on the same table and the same RGB frame (its time
// per frame with the filter less its time without, ffmpeg using every processor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "BenchPools.h"
#include "Common/Log.h"
#include "Convert/ConvertLut.h"

namespace {

// Measures the LUT engine on synthetic 10-bit frames, in place and packed to R210, and ffmpeg's
// lut3d filter on the same table. One kit, built on first use, holds the engine and its tables for
// all the engine benchmarks; each of them first selects its LUT kind on that shared engine, then
// builds a picture and times whole frames. The ffmpeg benchmark instead writes the picture and
// table to files and times outside processes. Registration runs during static initialisation, but
// the kit and its pools come up only when an engine benchmark runs.
const int kSize = 33;  // points per axis of the 3D tables

// Builds a table the caller owns. With look set, each output depends on its own channel through a
// curve; without it, red and blue also take a share of another channel, so the two tables differ
// in kind as well as in values.
ColorLut3D* Cube(bool look)
{
    ColorLut3D* lut = new ColorLut3D;
    lut->size = kSize;
    lut->table = static_cast<float*>(malloc(lut->Entries() * 3 * sizeof(float)));
    float* e = lut->table;
    // Red varies fastest and blue slowest, the order a .cube file uses, which lets the ffmpeg
    // benchmark write the table out from start to end. At 33 points the loops store 35937 triples.
    for (int b = 0; b < kSize; ++b)
        for (int g = 0; g < kSize; ++g)
            for (int r = 0; r < kSize; ++r) {
                // Grid positions run from 0 to 1 inclusive in steps of 1/32, hence the division by
                // kSize - 1.
                const double v[3] = {double(r) / (kSize - 1), double(g) / (kSize - 1), double(b) / (kSize - 1)};
                *e++ = float(look ? std::pow(v[0], 0.8) : 0.9 * v[0] + 0.1 * v[1]);
                *e++ = float(look ? 0.5 - 0.5 * std::cos(M_PI * v[1]) : 0.95 * v[1]);
                *e++ = float(look ? std::sqrt(v[2]) : 0.1 * v[0] + 0.9 * v[2]);
            }
    return lut;
}

struct Kit {
    std::unique_ptr<ConvertLut> lut;
    std::unique_ptr<ColorLut3D> art{Cube(true)}, cal{Cube(false)};
    ColorLut1D3 curves;
    FalseColorRec bands[6];

    Kit()
    {
        BenchPoolsUp();
        lut.reset(ConvertLutCreate());
        curves.Alloc(1024, 32, false);
        // The exponents are 1.0, 1.2 and 1.4, so the first curve is a straight line and the other
        // two darken the middle.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 1024; ++i)
                static_cast<float*>(curves.curve[k].data)[i] = float(std::pow(i / 1023.0, 1.0 + 0.2 * k));
        // The first two values of a record lie 0.05 apart and start at sixths: record 3 gets 0.5
        // and 0.55, so neighbours leave a gap between them.
        for (int i = 0; i < 6; ++i)
            bands[i] = FalseColorRec{float(i) / 6, float(i) / 6 + 0.05f, 1, float(i & 1), 0, 0.75f};
    }
};

Kit& TheKit()
{
    static Kit kit;
    return kit;
}

// The values index kKinds and Register walks them from ART3D to ALL, so both lists must keep the
// same order and ALL must stay last.
enum Kind { ART3D, CAL3D, CAL1D, FALSECOLOR, ALL };
const char* const kKinds[] = {"art3D", "cal3D", "cal1D", "falsecolor", "all"};

// Clears all four kinds before adding, because the engine is shared and still holds what the
// previous benchmark selected.
void Use(Kit& k, Kind kind)
{
    k.lut->RemArt3D();
    k.lut->RemCal3D();
    k.lut->RemCal1D();
    k.lut->RemFalseColor();
    if (kind == ART3D || kind == ALL)
        k.lut->AddArt3D(*k.art);
    if (kind == CAL3D || kind == ALL)
        k.lut->AddCal3D(*k.cal);
    if (kind == CAL1D || kind == ALL)
        k.lut->AddCal1D(k.curves);
    if (kind == FALSECOLOR || kind == ALL)
        k.lut->AddFalseColor(k.bands, 6);
}

struct Picture {
    VideoFrame f;
    Picture(int w, int h, EColorSampling sampling, EColorEncoding encoding)
    {
        VideoFmt fmt;
        fmt.width = w, fmt.height = h, fmt.sampling = sampling, fmt.bits = 10, fmt.encoding = encoding;
        fmt.range = encoding == ENCODING_RGB ? RANGE_FULL : RANGE_NARROW;
        fmt.space = SPACE_REC709;
        f.Realloc(fmt, true);
        std::mt19937 rng(1);
        // Fills from the first plane to the end of the allocation, row padding included, with
        // samples from 64 to 940, the narrow luma range at 10 bits. The - 1 in the bound keeps the
        // last 16-bit store inside the buffer.
        for (uint8_t* p = f.Y; p < static_cast<uint8_t*>(f.owned) + f.ownedSize - 1; p += 2)
            *reinterpret_cast<uint16_t*>(p) = uint16_t(64 + rng() % 877);
    }
    ~Picture() { f.Free(); }
};

void BM_Inplace(benchmark::State& state, Kind kind, int w, int h)
{
    Kit& k = TheKit();
    Use(k, kind);
    Picture pic(w, h, SAMPLING_422, ENCODING_YCC);
    // The picture is not refilled between passes, so each one after the first works on the result
    // of the one before.
    for (auto _ : state)
        k.lut->InplaceFrame(&pic.f, nullptr, nullptr);
    state.counters["workers"] = SMP_GetNum();
}

void BM_Pack(benchmark::State& state, Kind kind, int w, int h)
{
    Kit& k = TheKit();
    Use(k, kind);
    Picture pic(w, h, SAMPLING_422, ENCODING_YCC);
    // R210 takes 4 bytes per pixel, so a 1080p row is 7680 bytes, the same pitch PackFrame is
    // given.
    std::vector<uint8_t> out(size_t(w) * 4 * size_t(h));
    for (auto _ : state)
        k.lut->PackFrame(&pic.f, VP_R210, out.data(), w, h, w * 4, RANGE_FULL, SPACE_REC709, nullptr, nullptr);
}

// The peer's work: the artistic table on a 10-bit RGB frame, in place.
void BM_Rgb3D(benchmark::State& state, int w, int h)
{
    Kit& k = TheKit();
    Use(k, ART3D);
    Picture pic(w, h, SAMPLING_444, ENCODING_RGB);
    for (auto _ : state)
        k.lut->InplaceFrame(&pic.f, nullptr, nullptr);
}

// Returns the wall time of a whole ffmpeg process, start-up included, or -1 when it exits with an
// error.
double FfmpegSeconds(const std::string& input, const std::string& size, const std::string& filter, int frames)
{
    // The file holds one frame and -stream_loop counts the repeats after the first reading, so 40
    // frames need 39.
    const std::string cmd = "ffmpeg -nostdin -loglevel error -stream_loop " + std::to_string(frames - 1) +
                            " -f rawvideo -pix_fmt gbrp10le -s " + size + " -i '" + input + "' " + filter +
                            " -f null - 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        // Reads until ffmpeg closes its output; otherwise a full pipe could block it, and the time
        // would be wrong.
        while (fgets(buf, sizeof buf, p))
            ;
        if (pclose(p) != 0)
            return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FfmpegLut3d(benchmark::State& state, int w, int h)
{
    const std::string dir = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    const std::string raw = dir + "/orvel-lut-bench.raw", cube = dir + "/orvel-lut-bench.cube";
    {
        Picture pic(w, h, SAMPLING_444, ENCODING_RGB);
        FILE* f = fopen(raw.c_str(), "wb");
        // Rows are written without their padding, as rawvideo expects. ffmpeg takes the three
        // planes as green, blue and red, in that order.
        for (uint8_t* plane : {pic.f.Y, pic.f.U, pic.f.V})
            for (int y = 0; y < h; ++y)
                fwrite(plane + int64_t(y) * pic.f.pitch, 2, size_t(w), f);
        fclose(f);
        std::unique_ptr<ColorLut3D> art(Cube(true));
        f = fopen(cube.c_str(), "w");
        fprintf(f, "LUT_3D_SIZE %d\n", kSize);
        for (size_t i = 0; i < art->Entries(); ++i)
            fprintf(f, "%.6f %.6f %.6f\n", art->table[3 * i], art->table[3 * i + 1], art->table[3 * i + 2]);
        fclose(f);
    }
    const int frames = 40;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (auto _ : state) {
        // Both runs share start-up, file reading and frame handling, so the difference leaves the
        // filter's cost: 2.0 s with and 1.2 s without over 40 frames give 0.02 s a frame.
        const double with = FfmpegSeconds(raw, size, "-vf lut3d=file=" + cube + ":interp=tetrahedral", frames);
        const double without = FfmpegSeconds(raw, size, "", frames);
        if (with < 0 || without < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        // Noise can make the plain run the slower one, so the difference is held at zero or above.
        state.SetIterationTime(std::max(0.0, with - without) / frames);
    }
    remove(raw.c_str());
    remove(cube.c_str());
}

int Register()
{
    for (auto [name, w, h] : {std::tuple{"1080p", 1920, 1080}, {"2160p", 3840, 2160}}) {
        for (int kind = ART3D; kind <= ALL; ++kind) {
            benchmark::RegisterBenchmark((std::string("inplace422/") + kKinds[kind] + "/" + name).c_str(), BM_Inplace,
                                         Kind(kind), w, h)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark((std::string("packR210/") + kKinds[kind] + "/" + name).c_str(), BM_Pack,
                                         Kind(kind), w, h)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark((std::string("rgb444/art3D/") + name).c_str(), BM_Rgb3D, w, h)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // Manual time makes the library use the per-frame figure set in the loop. The fixed count
        // of 3 means six ffmpeg runs per size, however small that figure is.
        benchmark::RegisterBenchmark((std::string("ffmpeg_lut3d/rgb444/") + name).c_str(), BM_FfmpegLut3d, w, h)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
    return 0;
}
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
