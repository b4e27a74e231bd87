// Every packer on a whole 1080p and 2160p frame, line by line as the output path calls it, beside
// memcpy of the same output bytes. bytes_per_second counts the bytes written.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Convert/ConvertPointers.h"

namespace {

// Runs each line packer of the table over a frame of random samples and reports the bytes written
// per second, with plain memcpy runs as the yardstick. The table says which planes a packer reads
// and how many bytes it makes per pixel; the pack benchmark builds its frame and output buffer
// from that entry before the timed loop. Registration happens during static initialisation, once
// per packer and picture size, so the library's main finds the whole list ready.
struct Frame {
    int width, height, chroma;
    std::vector<uint8_t> y, u, v;        // 8-bit planes
    std::vector<uint16_t> yw, uw, vw;    // 12-bit planes
    std::vector<uint8_t> out, copySrc;

    // Chroma is halved across only, an odd width rounding up, and keeps the full height: 1920x1080
    // gives 960 samples on each of 1080 rows.
    Frame(int w, int h, bool halved) : width(w), height(h), chroma(halved ? (w + 1) / 2 : w)
    {
        // The fixed seed gives the same picture on each run, so figures stay comparable.
        std::mt19937 rng(1);
        auto fill8 = [&](std::vector<uint8_t>& p, size_t n) {
            p.resize(n);
            for (auto& s : p)
                s = uint8_t(rng());
        };
        auto fill12 = [&](std::vector<uint16_t>& p, size_t n) {
            p.resize(n);
            for (auto& s : p)
                s = uint16_t(rng() & 0xFFF);
        };
        const size_t luma = size_t(w) * h, c = size_t(chroma) * h;
        fill8(y, luma), fill8(u, c), fill8(v, c);
        fill12(yw, luma), fill12(uw, c), fill12(vw, c);
    }
};

struct Packer {
    const char* name;
    // A pointer to member, so the routine is read out of gConvert when the benchmark runs, not
    // when this table is built.
    PackLineFunc ConvertPointers::*entry;
    bool words, halved;
    // An average, fractional where pixels are packed in groups: 16.0 / 6 means 16 bytes for 6
    // pixels. Both the row size and the reported byte count come from it.
    double bytesPerPixel;
};

using P = ConvertPointers;
// The first flag picks the 16-bit planes over the 8-bit ones, the second the half-width chroma.
// Both must agree with what the function reads, since nothing else tells it the sample size or
// chroma width.
const Packer kPackers[] = {
    {"UYVY_PKB", &P::UYVY_PKB, false, true, 2},     {"YUY2_PKB", &P::YUY2_PKB, false, true, 2},
    {"V210_PKB", &P::V210_PKB, false, true, 16.0 / 6}, {"V210_PKW", &P::V210_PKW, true, true, 16.0 / 6},
    {"P210_PKW", &P::P210_PKW, true, true, 2.5},    {"P212_PKW", &P::P212_PKW, true, true, 3},
    {"UYV4_PKB", &P::UYV4_PKB, false, false, 2},    {"UYV8_PKB", &P::UYV8_PKB, false, false, 3},
    {"RGB8_PKB", &P::RGB8_PKB, false, false, 3},    {"BGR8_PKW", &P::BGR8_PKW, true, false, 3},
    {"BGRA_PKB", &P::BGRA_PKB, false, false, 4},    {"RGBA_PKW", &P::RGBA_PKW, true, false, 4},
    {"ARGB_PKB", &P::ARGB_PKB, false, false, 4},    {"R10L_PKW", &P::R10L_PKW, true, false, 4},
    {"R10B_PKW", &P::R10B_PKW, true, false, 4},     {"R210_PKW", &P::R210_PKW, true, false, 4},
    {"AR30_PKW", &P::AR30_PKW, true, false, 4},     {"AB30_PKW", &P::AB30_PKW, true, false, 4},
    {"PR10_PKW", &P::PR10_PKW, true, false, 3.75},  {"P410_PKW", &P::P410_PKW, true, false, 3.75},
    {"R12L_PKW", &P::R12L_PKW, true, false, 4.5},   {"PR12_PKW", &P::PR12_PKW, true, false, 4.5},
    {"P412_PKW", &P::P412_PKW, true, false, 4.5},   {"L64A_PKW", &P::L64A_PKW, true, false, 8},
    {"A46L_PKW", &P::A46L_PKW, true, false, 8},     {"L48R_PKW", &P::L48R_PKW, true, false, 6},
};

void BM_Pack(benchmark::State& state, const Packer& p, int width, int height)
{
    Frame f(width, height, p.halved);
    // Each row gets 16 spare bytes, which the reported figure leaves out: V210 at 1920 pixels
    // takes 5120 + 16 = 5136.
    const size_t line = size_t(p.bytesPerPixel * width + 16);
    f.out.resize(line * height);
    const PackLineFunc writer = gConvert.*p.entry;
    for (auto _ : state) {
        for (int row = 0; row < height; ++row) {
            // Offsets in samples, not bytes: row 10 of a 1920 wide picture starts at luma 19200,
            // and at chroma 9600 when halved.
            const size_t l = size_t(row) * width, c = size_t(row) * f.chroma;
            if (p.words)
                writer(f.out.data() + row * line, f.yw.data() + l, f.uw.data() + c, f.vw.data() + c, width);
            else
                writer(f.out.data() + row * line, f.y.data() + l, f.u.data() + c, f.v.data() + c, width);
        }
        // Makes the output count as used, so the compiler cannot drop the stores.
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytesPerPixel * width * height));
}

// memcpy of the bytes one packer writes, line by line.
void BM_Memcpy(benchmark::State& state, double bytesPerPixel, int width, int height)
{
    const size_t line = size_t(bytesPerPixel * width);
    std::vector<uint8_t> src(line * height, 1), dst(line * height);
    for (auto _ : state) {
        for (int row = 0; row < height; ++row)
            memcpy(dst.data() + row * line, src.data() + row * line, line);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line * height));
}

int Register()
{
    for (auto [name, w, h] : {std::tuple{"1080p", 1920, 1080}, {"2160p", 3840, 2160}}) {
        // The label truncates the size to an integer, so only whole sizes fit here; 2.5 would show
        // up as 2.
        for (double bpp : {2.0, 3.0, 4.0, 8.0})
            benchmark::RegisterBenchmark((std::string("memcpy/") + std::to_string(int(bpp)) + "Bpp/" + name).c_str(),
                                         BM_Memcpy, bpp, w, h)
                ->Unit(benchmark::kMillisecond);
        for (const Packer& p : kPackers)
            benchmark::RegisterBenchmark((std::string(p.name) + "/" + name).c_str(), BM_Pack, p, w, h)
                ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
// The variable exists for its initialiser, which registers everything before main starts.
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
