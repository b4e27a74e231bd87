// Task functions and fixtures shared by the worker-pool tests.
#pragma once
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Services/ClockControl.h"
#include "Services/SmpTaskMng.h"
#include "decoder/Services/ServiceTestUtil.h"

namespace smptest {

inline std::string CurrentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Which tasks ran, in which order, on which thread.
struct Recorder {
    std::mutex mx;
    std::vector<int> order;
    std::vector<std::string> threads;
};

inline int Record(int64_t recorder, int64_t id, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    auto* r = reinterpret_cast<Recorder*>(recorder);
    std::lock_guard<std::mutex> lock(r->mx);
    r->order.push_back(int(id));
    r->threads.push_back(CurrentThreadName());
    return int(id) * 10;
}

// A task that holds its worker until the gate opens (at most 10 s).
struct Gate {
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    std::string thread;
};

inline int Hold(int64_t gate, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    auto* g = reinterpret_cast<Gate*>(gate);
    g->thread = CurrentThreadName();
    g->started = true;
    for (int i = 0; i < 100000 && !g->open; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return 0;
}

inline int64_t Ptr(void* p) { return reinterpret_cast<int64_t>(p); }

// Keeps one normal worker busy with a priority-2 task until Release.
struct HeldWorker {
    Gate gate;
    SmpTask task;
    CSemaphore done;

    // True once the task runs; gate.thread names the worker.
    bool Hold()
    {
        task.Set(2, smptest::Hold, Ptr(&gate));
        task.sema = &done;
        SMP_RunGroup(&task, 1);
        return svctest::Eventually([&] { return gate.started.load(); });
    }
    void Release()
    {
        gate.open = true;
        SMP_WaitAll(&task, 1);
    }
};

// Brings the CPU service (with a made-up machine) and the pools up, and both down at the end.
class PoolFixture : public testing::Test {
protected:
    static inline unsigned fastCpus = 0, slowCpus = 0;
    static long Count() { return long(fastCpus + slowCpus); }
    static uint64_t Slow(unsigned) { return ((uint64_t(1) << slowCpus) - 1) << fastCpus; }

    void TearDown() override { Down(); }

    // fast + slow 0: no CPU information at all.
    void Up(unsigned fast, unsigned slow, bool useSlow, std::initializer_list<const char*> words = {})
    {
        fastCpus = fast;
        slowCpus = slow;
        profile.values["SmpUseSlow"] = useSlow ? "1" : "0";
        CpuCtrl.ModuleDestroy();
        if (fast + slow) {
            probe = CpuProbe{Count, Slow, "/proc/stat"};
            CPU_SetProbe(&probe);
            ASSERT_EQ(CpuCtrl.ModuleCreate(&section, nullptr), 0);
        }
        testutil::CmdArgs args(words);
        ASSERT_EQ(SmpTaskMng.ModuleCreate(&section, &args.cmd), 0);
        SmpTaskMng.ModuleInit();
    }
    void Down()
    {
        SmpTaskMng.ModuleStopEvent();
        SmpTaskMng.ModuleStopWait();
        SmpTaskMng.ModuleDestroy();
        CpuCtrl.ModuleDestroy();
        CPU_SetProbe(nullptr);
        EXPECT_TRUE(svctest::Eventually([] { return svctest::CountThreads("Smp") == 0; }))
            << svctest::CountThreads("Smp") << " worker threads left";
    }

    svctest::MapProfile profile;
    CProfSect section{"DA_4Z_OROZUZA", &profile};
    CpuProbe probe{};
};

}  // namespace smptest
