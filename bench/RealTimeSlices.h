// What the real-time codec benchmarks share: slice threads that decode one frame of a codec
// library's decompressors together (each slice on a thread of its own, kept from frame to frame,
// every slice decoded before any is rotated), the frame-time figures, the process's processor time
// and the keeping of the program to its first cores.
#pragma once
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Video/Interface/ZoltDecompress.h"

namespace benchrt {

using SliceBytes = std::vector<std::vector<uint8_t>>;

class SliceThreads {
public:
    // decoders: set up (and their neighbours set), one per slice; they stay the caller's.
    explicit SliceThreads(std::vector<ZoltDecompress*> decoders) : decoders_(std::move(decoders))
    {
        for (size_t i = 0; i < decoders_.size(); ++i)
            threads_.emplace_back([this, i] { Run(i); });
    }
    ~SliceThreads()
    {
        {
            std::lock_guard<std::mutex> lock(mx_);
            stop_ = true;
        }
        go_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    SliceThreads(const SliceThreads&) = delete;
    SliceThreads& operator=(const SliceThreads&) = delete;

    // One frame (a coded frame per slice): every slice decoded to its end, then every slice
    // rotated. False when one failed.
    bool Frame(const SliceBytes& slices)
    {
        {
            std::lock_guard<std::mutex> lock(mx_);
            frame_ = &slices;
            ++generation_;
            pending_ = decoders_.size();
        }
        go_.notify_all();
        std::unique_lock<std::mutex> lock(mx_);
        done_.wait(lock, [this] { return pending_ == 0; });
        for (ZoltDecompress* d : decoders_)
            d->PostProcess();
        const bool ok = failed_ == 0;
        failed_ = 0;
        return ok;
    }

private:
    void Run(size_t i)
    {
        uint64_t seen = 0;
        for (;;) {
            const std::vector<uint8_t>* bytes;
            {
                std::unique_lock<std::mutex> lock(mx_);
                go_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
                bytes = &(*frame_)[i];
            }
            const bool ok = decoders_[i]->Decompress(bytes->data()) == int(bytes->size());
            std::lock_guard<std::mutex> lock(mx_);
            failed_ += ok ? 0 : 1;
            if (--pending_ == 0)
                done_.notify_one();
        }
    }

    std::vector<ZoltDecompress*> decoders_;
    std::vector<std::thread> threads_;
    std::mutex mx_;
    std::condition_variable go_, done_;
    const SliceBytes* frame_ = nullptr;
    uint64_t generation_ = 0;
    size_t pending_ = 0;
    int failed_ = 0;
    bool stop_ = false;
};

// Frame times in ms: mean, median, 99th percentile and worst.
struct FrameTimes {
    double fps = 0, mean = 0, median = 0, p99 = 0, worst = 0;

    explicit FrameTimes(std::vector<double> times)
    {
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        for (double t : times)
            mean += t / double(times.size());
        fps = 1000 / mean;
        median = times[times.size() / 2];
        p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        worst = times.back();
    }
};

inline double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

// A timed run: its frame times and the process's processor time per frame in ms.
struct TimedRun {
    FrameTimes t{{}};
    double cpu = 0;
};

// Up to `most` frames of the same slices, stopping once maxSeconds have passed. False when a
// slice failed.
inline bool TimeFrames(SliceThreads& threads, const SliceBytes& slices, int most, double maxSeconds, TimedRun* run)
{
    std::vector<double> times;
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = ProcessCpuMs();
    for (int n = 0; n < most; ++n) {
        const auto start = std::chrono::steady_clock::now();
        if (!threads.Frame(slices))
            return false;
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        if (std::chrono::duration<double>(end - begin).count() > maxSeconds)
            break;
    }
    run->cpu = (ProcessCpuMs() - cpuBegin) / double(times.size());
    run->t = FrameTimes(std::move(times));
    return true;
}

// Keeps the process (and the programs it starts) to the first `most` processors it may run on;
// how many.
inline int KeepToCores(int most)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int n = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && n < most; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            ++n;
        }
    return sched_setaffinity(0, sizeof kept, &kept) == 0 ? n : 0;
}

}  // namespace benchrt
