// The decoder log page's first reading of a 50 MB log: the watch's pass that finds the last 1000
// lines (the page shows them as soon as it is posted), and a later pass with only new lines.
//   build/bench/console/bench_log_tail
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Settings.h"
#include "framework/LogWatch.h"

namespace {

class Probe : public EncLogWatch {
public:
    using EncLogWatch::_exec;
};

// A 50 MB log in a temporary folder, made once.
const std::string& BigLog()
{
    static const std::string path = [] {
        static char dir[] = "/tmp/orvel-bench-log-XXXXXX";
        const std::string p = std::string(mkdtemp(dir)) + "/decoder.log";
        std::string block;
        for (int i = 0; i < 1000; ++i)
            block += "2026-12-18 06:00:00 NET  receive stack: packet order kept, nothing to report here.....\n";
        FILE* f = fopen(p.c_str(), "wb");
        for (size_t written = 0; f && written < 50u * 1000 * 1000; written += block.size())
            fwrite(block.data(), 1, block.size(), f);
        if (f)
            fclose(f);
        return p;
    }();
    return path;
}

void BM_FirstPassOf50MB(benchmark::State& state)
{
    encoder_log = BigLog();
    _ENCODER_LOG_FETCH_TYPE = int(state.range(0));
    for (auto _ : state) {
        auto* watch = new Probe;
        watch->_exec();
        watch->quit();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 50 * 1000 * 1000);
}
BENCHMARK(BM_FirstPassOf50MB)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LaterPassOf50MB(benchmark::State& state)
{
    encoder_log = BigLog();
    _ENCODER_LOG_FETCH_TYPE = 1;
    auto* watch = new Probe;
    watch->_exec();
    for (auto _ : state)
        watch->_exec();
    watch->quit();
}
BENCHMARK(BM_LaterPassOf50MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!wxInitialize())
        return 1;
    // The watch's own progress lines would drown the figures: they go away, the figures to the
    // standard error.
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    wxUninitialize();
    return 0;
}
