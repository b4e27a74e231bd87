// Timing in the kernel checkers, on only when ORVEL_KERNEL_BENCH=1 is in the environment: the
// checks themselves never depend on how fast anything runs.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kernelbench {

inline bool Enabled()
{
    const char* v = std::getenv("ORVEL_KERNEL_BENCH");
    return v && *v && std::strcmp(v, "0") != 0;
}

// Nanoseconds per call: the best of five rounds of at least 20 ms, so a busy machine mostly
// lengthens the run rather than the figure. call(i) gets i = 0..255 in turn.
template <class F>
double NsPerCall(F&& call)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        long calls = 0;
        const auto start = Clock::now();
        auto now = start;
        do {
            for (int i = 0; i < 256; ++i)
                call(i);
            calls += 256;
            now = Clock::now();
        } while (now - start < std::chrono::milliseconds(20));
        best = std::min(best, std::chrono::duration<double, std::nano>(now - start).count() / double(calls));
    }
    return best;
}

// Times a vector kernel against its portable form with call(form, i); nothing when the tier left the
// portable form, and each vector form once (in the lowest tier that installs it).
template <class Fn, class Call>
void TimeBoth(const char* kernel, const char* tier, Fn portable, Fn installed, Call&& call)
{
    static std::vector<void*> timed;
    void* form = reinterpret_cast<void*>(installed);
    if (!Enabled() || portable == installed || std::find(timed.begin(), timed.end(), form) != timed.end())
        return;
    timed.push_back(form);
    const double p = NsPerCall([&](int i) { call(portable, i); });
    const double v = NsPerCall([&](int i) { call(installed, i); });
    std::printf("%-22s %-7s portable %9.1f ns   vector %9.1f ns   x%.2f\n", kernel, tier, p, v, p / v);
}

}  // namespace kernelbench
