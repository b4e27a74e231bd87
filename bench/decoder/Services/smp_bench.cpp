// The worker pools against a plain std::thread pool: the cost of one group of empty tasks
// (SMP_RunGroupAndWait, 8 and 16 tasks) and the speed-up of a CPU-bound job split on all cores.
// Real-time priorities are asked for but not applied unless ORVEL_NO_RT=0 is set.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Common/CmdLine.h"
#include "Common/Profile.h"
#include "Services/ClockControl.h"
#include "Services/SmpTaskMng.h"

namespace {

// The CPU list and the pools of this machine, up for the whole program; their log stays quiet.
void PoolsUp()
{
    // The lambda runs on the first call only, and a function-local static makes that hold with
    // concurrent callers too; later calls find the pools up and do nothing.
    static const bool up = [] {
        // The last argument 0 leaves a value already in the environment alone, so one given on the
        // command line wins over this default.
        setenv("ORVEL_NO_RT", "1", 0);
        // Text already buffered must reach the real stdout before descriptor 1 is redirected. The
        // second flush, before descriptor 1 is restored, likewise sends the buffered log lines to
        // /dev/null instead of into the report.
        fflush(stdout);
        int saved = dup(1), null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        CpuCtrl.ModuleCreate(DefSection, &CmdLine);
        SmpTaskMng.ModuleCreate(DefSection, &CmdLine);
        SmpTaskMng.ModuleInit();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // workers log their start
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);
        return true;
    }();
    (void)up;
}

// A pool as one would write it with the standard library: one queue, one condition, a counter
// per group.
class PlainPool {
public:
    explicit PlainPool(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            workers_.emplace_back([this] { Work(); });
    }
    // Workers drain the queue before they leave, so jobs queued before the stop still run. The
    // flag is set under mx_ so that a worker between testing its condition and going to sleep
    // cannot miss it.
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> lock(mx_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : workers_)
            t.join();
    }
    // Runs fn(arg[i]) for every i and waits for all.
    void RunAndWait(int (*fn)(int64_t), const int64_t* args, unsigned n)
    {
        // The group lives on the caller's stack and queued jobs point to it, so this method must
        // not return before the last job has counted itself off.
        Group g;
        // Set before any job is queued and so without g.mx: no worker can know the group yet, and
        // the lock on mx_ passes the value on to them.
        g.left = n;
        {
            std::lock_guard<std::mutex> lock(mx_);
            for (unsigned i = 0; i < n; ++i)
                jobs_.push_back(Job{fn, args[i], &g});
        }
        if (n == 1)
            cv_.notify_one();
        else
            cv_.notify_all();
        std::unique_lock<std::mutex> lock(g.mx);
        // The predicate is tested before sleeping, so a group that finished earlier, or one with n
        // == 0, returns at once.
        g.cv.wait(lock, [&] { return g.left == 0; });
    }

private:
    struct Group {
        std::mutex mx;
        std::condition_variable cv;
        unsigned left = 0;
    };
    struct Job {
        int (*fn)(int64_t);
        int64_t arg;
        Group* group;
    };
    void Work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mx_);
                cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
                // An empty queue after the wait means that stop_ is set; with jobs left the worker
                // carries on even when stopping.
                if (jobs_.empty())
                    return;
                job = jobs_.front();
                jobs_.pop_front();
            }
            // Runs with mx_ released, otherwise the jobs would execute one at a time.
            job.fn(job.arg);
            // Decrement and notify both happen under the group's mutex. If the notify came after
            // the unlock, the waiter could see zero, return and destroy the group while this
            // thread was still about to use its condition variable.
            std::lock_guard<std::mutex> lock(job.group->mx);
            if (--job.group->left == 0)
                job.group->cv.notify_one();
        }
    }

    std::mutex mx_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

PlainPool& Plain()
{
    static PlainPool pool(std::thread::hardware_concurrency());
    return pool;
}

int Empty(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) { return 0; }
int EmptyPlain(int64_t) { return 0; }

void BM_SmpGroupEmpty(benchmark::State& state)
{
    PoolsUp();
    unsigned n = unsigned(state.range(0));
    std::vector<SmpTask> tasks(n);
    for (auto _ : state) {
        // The tasks are set anew inside the timed loop, so the figure includes filling them in as
        // well as running and waiting.
        for (SmpTask& t : tasks)
            t.Set(2, Empty);
        SMP_RunGroupAndWait(tasks.data(), n);
    }
    state.counters["workers"] = SMP_GetNum();
}
// Wall-clock time is what counts here: the calling thread mostly sleeps while others work, and its
// own CPU time would hide the cost.
BENCHMARK(BM_SmpGroupEmpty)->Arg(8)->Arg(16)->UseRealTime();

void BM_PlainGroupEmpty(benchmark::State& state)
{
    unsigned n = unsigned(state.range(0));
    std::vector<int64_t> args(n);
    for (auto _ : state)
        Plain().RunAndWait(EmptyPlain, args.data(), n);
    state.counters["workers"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_PlainGroupEmpty)->Arg(8)->Arg(16)->UseRealTime();

// CPU-bound piece: a dependent chain the compiler cannot shorten.
constexpr int64_t kWork = 1 << 27;

// Every step needs the previous x, so the steps can't run side by side, and DoNotOptimize keeps
// the result and therefore the loop alive.
int Spin(int64_t steps)
{
    uint64_t x = uint64_t(steps) | 1;
    for (int64_t i = 0; i < steps; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    benchmark::DoNotOptimize(x);
    return int(x & 1);
}
int SpinTask(int64_t steps, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) { return Spin(steps); }

// The best of three runs is measured once and cached, as the common base for every speed-up.
// Callers ask for it after their timed loop, so the three runs don't count in their timing.
double SerialSeconds()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            Spin(kWork);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

void Report(benchmark::State& state, double seconds, unsigned parts)
{
    state.counters["parts"] = parts;
    state.counters["speedup"] = SerialSeconds() / (seconds / double(state.iterations()));
}

void BM_SplitSerial(benchmark::State& state)
{
    for (auto _ : state)
        Spin(kWork);
    state.counters["seconds"] = SerialSeconds();
}
BENCHMARK(BM_SplitSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SplitSmp(benchmark::State& state)
{
    PoolsUp();
    // With no workers the job stays in one part, which also keeps the division below from dividing
    // by zero.
    unsigned parts = SMP_GetNum() ? SMP_GetNum() : 1;
    std::vector<SmpTask> tasks(parts);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // The division rounds down: with 12 parts each does 11184810 of the 134217728 steps and 8
        // steps are left out, too few to show in the result.
        for (SmpTask& t : tasks)
            t.Set(2, SpinTask, kWork / parts);
        SMP_RunGroupAndWait(tasks.data(), parts);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total, parts);
}
BENCHMARK(BM_SplitSmp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SplitPlain(benchmark::State& state)
{
    unsigned parts = std::thread::hardware_concurrency();
    std::vector<int64_t> args(parts, kWork / parts);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Plain().RunAndWait(Spin, args.data(), parts);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total, parts);
}
BENCHMARK(BM_SplitPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
