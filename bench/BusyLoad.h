// Threads that keep processors busy for as long as the object lives: a loaded machine for the
// benchmarks of timing.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class BusyLoad {
public:
    explicit BusyLoad(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (busy_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoad()
    {
        busy_ = false;
        for (std::thread& t : threads_)
            t.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> busy_{true};
    std::vector<std::thread> threads_;
};
