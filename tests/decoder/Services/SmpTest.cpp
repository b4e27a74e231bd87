/*
 * Runs small groups of tasks through the worker pools and checks how many workers exist, which
 * thread takes a task and in what order. Up starts the pools for a made-up number of fast and slow
 * CPUs; the tasks then log their id and thread name in a Recorder and return ten times the id.
 * Where queue order matters, a HeldWorker first blocks a normal worker so that tasks pile up
 * behind it. Down stops the pools and expects no worker thread to remain.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <sstream>

#include "decoder/Services/SmpTestUtil.h"
#include "support/RealTime.h"

namespace {

using smptest::Ptr;
using smptest::Recorder;

class SmpPools : public smptest::PoolFixture {};

TEST_F(SmpPools, WorkerCountsPerConfiguration)
{
    struct Case {
        unsigned fast, slow;
        bool useSlow;
        unsigned crit, norm, comm;
    };
    // Critical workers follow the fast CPUs alone, while SmpUseSlow adds the slow ones to the
    // other two pools: 4 fast + 4 slow gives 4, 8 and 8.
    const Case cases[] = {
        {4, 4, false, 4, 4, 4},
        {4, 4, true, 4, 8, 8},
        {0, 0, false, 4, 4, 4},  // no CPU information
        {3, 0, true, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fast << " fast + " << c.slow << " slow, SmpUseSlow " << c.useSlow);
        Up(c.fast, c.slow, c.useSlow);
        EXPECT_EQ(SmpTaskMng.CriticalWorkers(), c.crit);
        EXPECT_EQ(SmpTaskMng.NormalWorkers(), c.norm);
        EXPECT_EQ(SmpTaskMng.CommonWorkers(), c.comm);
        EXPECT_EQ(SMP_GetNum(), c.norm);
        EXPECT_EQ(svctest::CountThreads("SmpCritical"), int(c.crit));
        EXPECT_EQ(svctest::CountThreads("SmpNormal"), int(c.norm));
        EXPECT_EQ(svctest::CountThreads("SmpCommon"), int(c.comm));
        // Down waits for the Smp threads to go, so the next row counts only its own workers.
        Down();
        EXPECT_EQ(SMP_GetNum(), 0u);
    }
}

TEST_F(SmpPools, ReceiveOnlyRunsEveryTaskInline)
{
    Up(4, 0, false, {"-recv"});
    EXPECT_TRUE(SmpTaskMng.Disabled());
    EXPECT_EQ(SMP_GetNum(), 0u);
    EXPECT_EQ(svctest::CountThreads("Smp"), 0);

    Recorder rec;
    // Priority 3 sits at indices 2 and 6, priority 2 at 3, priority 1 at 1 and 4; indices 0 and 5
    // are the rest.
    const int prio[] = {0, 1, 3, 2, 1, -1, 3};
    SmpTask tasks[7];
    CSemaphore done[7];
    for (int i = 0; i < 7; ++i) {
        tasks[i].Set(prio[i], smptest::Record, Ptr(&rec), i);
        tasks[i].sema = &done[i];
    }
    EXPECT_EQ(SMP_RunGroup(tasks, 7), 0);
    // 3, 2, 1 and then the rest, each in array order; priority 0 is not skipped.
    EXPECT_EQ(rec.order, (std::vector<int>{2, 6, 3, 1, 4, 0, 5}));
    for (auto& name : rec.threads)
        EXPECT_EQ(name, smptest::CurrentThreadName());
    EXPECT_EQ(SMP_WaitAll(tasks, 7), 7u);  // each semaphore was posted
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tasks[i].result, i * 10);

    rec.order.clear();
    EXPECT_EQ(SMP_RunGroupAndWait(tasks, 7), 0);
    EXPECT_EQ(rec.order, (std::vector<int>{2, 6, 3, 1, 4, 0, 5}));
    rec.order.clear();
    // Run inline, this call ignores the priorities and keeps array order.
    EXPECT_EQ(SMP_PutLastAndWait(tasks, 7), 0);
    EXPECT_EQ(rec.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    for (SmpTask& t : tasks)
        EXPECT_EQ(t.sema, nullptr);
}

// One CPU: one critical, one normal and one common worker, so queue order shows.
TEST_F(SmpPools, PriorityOrderInTheNormalQueue)
{
    Up(1, 0, false);
    ASSERT_EQ(SmpTaskMng.NormalWorkers(), 1u);
    smptest::HeldWorker held;
    // The only normal worker must be blocked before the group is queued; otherwise it could start
    // task 0 before the priority-2 tasks arrive.
    ASSERT_TRUE(held.Hold());
    EXPECT_EQ(held.gate.thread, "SmpNormal0");

    Recorder rec;
    const int prio[] = {1, 1, 2, 2, 2};
    SmpTask tasks[5];
    CSemaphore done[5];
    int results[5] = {};
    for (int i = 0; i < 5; ++i) {
        tasks[i].Set(prio[i], smptest::Record, Ptr(&rec), i);
        tasks[i].sema = &done[i];
        tasks[i].pResult = &results[i];
    }
    // Must not wait here: these tasks cannot start until the held worker is released.
    SMP_RunGroup(tasks, 5);

    // The critical and common workers are free while the normal one is held.
    Recorder other;
    SmpTask side[3];
    side[0].Set(3, smptest::Record, Ptr(&other), 30);
    side[1].Set(7, smptest::Record, Ptr(&other), 70);
    side[2].Set(0, smptest::Record, Ptr(&other), 0);
    SMP_RunGroupAndWait(side, 3);
    {
        std::lock_guard<std::mutex> lock(rec.mx);
        EXPECT_TRUE(rec.order.empty());
    }
    ASSERT_EQ(other.threads.size(), 3u);
    // Two workers serve this group, so the log order is open and entries are matched by id: 30 and
    // 70 critical, 0 common.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(other.threads[i], other.order[i] ? "SmpCritical0" : "SmpCommon0");
    EXPECT_EQ(side[0].result, 300);
    EXPECT_EQ(side[2].result, 0);  // priority 0 runs on a copy

    held.Release();
    EXPECT_EQ(SMP_WaitAll(tasks, 5), 5u);
    // Priority 2 (ids 2, 3, 4) goes before priority 1 (ids 0, 1); equal priorities keep array
    // order.
    EXPECT_EQ(rec.order, (std::vector<int>{2, 3, 4, 0, 1}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rec.threads[size_t(i)], "SmpNormal0");
        EXPECT_EQ(results[i], i * 10);
    }
}

// One fast and one slow CPU in use: the slow normal worker takes only priority-1 tasks, and a
// priority-1 task wakes it although a priority-2 task waits ahead of it.
TEST_F(SmpPools, SlowWorkerTakesOnlyPriorityOne)
{
    Up(1, 1, true);
    ASSERT_EQ(SmpTaskMng.NormalWorkers(), 2u);
    smptest::HeldWorker held;
    // The holding task has priority 2, so it lands on the fast worker and leaves the slow
    // SmpNormal1 free.
    ASSERT_TRUE(held.Hold());
    EXPECT_EQ(held.gate.thread, "SmpNormal0");

    Recorder rec;
    SmpTask tasks[2];
    CSemaphore done[2];
    tasks[0].Set(2, smptest::Record, Ptr(&rec), 2);
    tasks[1].Set(1, smptest::Record, Ptr(&rec), 1);
    tasks[0].sema = &done[0];
    tasks[1].sema = &done[1];
    SMP_RunGroup(tasks, 2);
    // Waits for the priority-1 task alone; the other cannot run before Release.
    SMP_WaitAll(&tasks[1], 1);
    {
        std::lock_guard<std::mutex> lock(rec.mx);
        EXPECT_EQ(rec.order, std::vector<int>{1});
        EXPECT_EQ(rec.threads, std::vector<std::string>{"SmpNormal1"});
    }
    held.Release();
    SMP_WaitAll(&tasks[0], 1);
    EXPECT_EQ(rec.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(rec.threads[1], "SmpNormal0");
}

TEST_F(SmpPools, StoppedServiceRunsInlineAndLeavesNoThread)
{
    Up(2, 0, false);
    Recorder rec;
    SmpTask task;
    task.Set(1, smptest::Record, Ptr(&rec), 5);
    SMP_RunGroupAndWait(&task, 1);
    EXPECT_EQ(rec.threads.back().rfind("SmpNormal", 0), 0u);

    // The stop request alone already sends later tasks to the calling thread, before
    // ModuleStopWait is called.
    SmpTaskMng.ModuleStopEvent();
    EXPECT_EQ(SMP_GetNum(), 0u);
    SMP_RunGroupAndWait(&task, 1);
    EXPECT_EQ(rec.threads.back(), smptest::CurrentThreadName());
    SmpTaskMng.ModuleStopWait();
    EXPECT_TRUE(svctest::Eventually([] { return svctest::CountThreads("Smp") == 0; }));
    SmpTaskMng.ModuleDestroy();
    SMP_PutLastAndWait(&task, 1);
    // One run on a worker, one after the stop and one after ModuleDestroy.
    EXPECT_EQ(rec.order.size(), 3u);
}

// Without the right to real-time scheduling every worker is still made and serves its queue.
class SmpPoolsDeathTest : public smptest::PoolFixture {};

// Scheduling policies of the worker threads, from /proc (field 41 of each thread's stat line).
std::vector<int> WorkerPolicies()
{
    std::vector<int> policies;
    for (const svctest::ThreadEntry& t : svctest::Threads()) {
        if (t.name.rfind("Smp", 0) != 0)
            continue;
        std::string stat = testutil::ReadFile(t.dir + "/stat");
        // The thread name in parentheses may itself hold spaces or brackets, so the split starts
        // after the last ')'; two characters further is field 3.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        // The work is in the condition: each pass overwrites field, which ends up holding number
        // 41.
        for (int i = 3; i <= 41 && rest >> field; ++i) {
        }
        policies.push_back(atoi(field.c_str()));
    }
    return policies;
}

TEST_F(SmpPoolsDeathTest, RefusedRealTimeKeepsTheWorkers)
{
    // This style runs the test binary afresh for the child, which suits a process that may already
    // have threads; the dropped rights and the changed environment end with that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!testutil::DropRealTimeRights()) {
                // Code 3 marks a failed setup and code 1 a failed check. Success needs 2 CPUs x 3
                // pools = 6 workers, all under SCHED_OTHER.
                fprintf(stderr, "real-time scheduling could not be taken away\n");
                exit(3);
            }
            unsetenv("ORVEL_NO_RT");
            Up(2, 0, false);
            Recorder rec;
            SmpTask task;
            task.Set(3, smptest::Record, Ptr(&rec), 1);
            SMP_RunGroupAndWait(&task, 1);
            bool ok = SmpTaskMng.CriticalWorkers() == 2 && SmpTaskMng.NormalWorkers() == 2 &&
                      SmpTaskMng.CommonWorkers() == 2 && rec.threads.size() == 1 &&
                      rec.threads[0].rfind("SmpCritical", 0) == 0;
            std::vector<int> policies = WorkerPolicies();
            ok = ok && policies.size() == 6 && std::count(policies.begin(), policies.end(), SCHED_OTHER) == 6;
            Down();
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
