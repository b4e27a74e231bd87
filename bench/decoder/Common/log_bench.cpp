// Cost of LogPrint: a dropped level, standard output (to /dev/null) and standard output plus a log file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Common/Log.h"

namespace {

// Standard output goes to /dev/null while a benchmark runs, then comes back.
struct StdoutToNull {
    StdoutToNull()
    {
        fflush(stdout);
        saved = dup(1);
        int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        close(fd);
    }
    ~StdoutToNull()
    {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

void BM_LogDroppedLevel(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LogPrint(2, 1234, "BNCH", "value %d text %s", 42, "abc"));
}
BENCHMARK(BM_LogDroppedLevel);

void BM_LogStdout(benchmark::State& state)
{
    StdoutToNull quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(LogPrint(3, LogTimer(), "BNCH", "value %d text %s", 42, "abc"));
}
BENCHMARK(BM_LogStdout);

void BM_LogStdoutAndFile(benchmark::State& state)
{
    std::string path = "/tmp/orvel-log-bench-" + std::to_string(getpid()) + ".txt";
    if (LogToFile(path.c_str(), 0) < 0) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    {
        StdoutToNull quiet;
        for (auto _ : state)
            benchmark::DoNotOptimize(LogPrint(3, LogTimer(), "BNCH", "value %d text %s", 42, "abc"));
    }
    closeLogFile();
    unlink(path.c_str());
}
BENCHMARK(BM_LogStdoutAndFile);

}  // namespace
