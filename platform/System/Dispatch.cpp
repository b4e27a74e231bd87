/*
 * Runs work items one at a time on a single detached thread, in order of the monotonic time at
 * which they fall due. Adding an item stores it in a sorted map under the lock and wakes the
 * worker, which otherwise sleeps until the earliest item is due. Since there is one worker, an
 * item that blocks holds up everything behind it.
 */
#include "Dispatch.h"

#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace {

uint64_t NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

}  // namespace

// The process's one queue; its worker starts with the first item and lives with the process.
struct DispatchQueue {
    void Add(uint64_t due, void* context, dispatch_function_t work)
    {
        std::lock_guard<std::mutex> hold(lock);
        items.emplace(due, Item{context, work});
        if (!started) {
            started = true;
            std::thread([this] { Run(); }).detach();
        }
        // Needed even while the worker is in a timed wait: the new item may be due before the one
        // it waits for.
        wake.notify_one();
    }

private:
    struct Item {
        void* context;
        dispatch_function_t work;
    };

    void Run()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (items.empty()) {
                wake.wait(hold);
                continue;
            }
            auto first = items.begin();
            uint64_t now = NowNs();
            if (first->first > now) {
                wake.wait_for(hold, std::chrono::nanoseconds(first->first - now));
                continue;
            }
            // Copied and erased before unlocking, so the work may itself queue items without
            // deadlock.
            Item item = first->second;
            items.erase(first);
            hold.unlock();
            item.work(item.context);
            hold.lock();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::multimap<uint64_t, Item> items;  // by due time; equal times keep their order
    bool started = false;
};

dispatch_queue_t dispatch_get_global_queue(long, unsigned long)
{
    static DispatchQueue* queue = new DispatchQueue;  // never destroyed: its worker may still run at exit
    return queue;
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t deltaNs)
{
    int64_t base = int64_t(when == DISPATCH_TIME_NOW ? NowNs() : when);
    // Going back past zero gives 0, which is due at once: a base of 100 with a delta of -300.
    return dispatch_time_t(deltaNs < 0 && -deltaNs > base ? 0 : base + deltaNs);
}

// Due time 0 sorts ahead of later times, even overdue ones.
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work)
{
    if (queue && work)
        queue->Add(0, context, work);
}

void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work)
{
    if (queue && work)
        queue->Add(when, context, work);
}
