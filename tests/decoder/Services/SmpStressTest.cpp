// Many groups on the real machine, with all three services up through the registry, for the
// ThreadSanitizer job: every task runs exactly once and its results reach the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Common/Modules.h"
#include "Services/SysTimer.h"
#include "decoder/Services/SmpTestUtil.h"

namespace {

using smptest::Ptr;

// Adds one to a plain counter (only this task touches it) and to a shared tally.
int Bump(int64_t slot, int64_t tally, int64_t add, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    ++*reinterpret_cast<int64_t*>(slot);
    reinterpret_cast<std::atomic<int64_t>*>(tally)->fetch_add(add, std::memory_order_relaxed);
    return int(add);
}

class SmpStress : public testing::Test {
protected:
    void SetUp() override
    {
        CPU_SetProbe(nullptr);
        Modules::Init(&section, &args.cmd);
        ASSERT_TRUE(SmpTaskMng.Running());
        ASSERT_TRUE(SysTimer.Running());
    }
    void TearDown() override
    {
        Modules::Close();
        EXPECT_FALSE(SmpTaskMng.Running());
        EXPECT_TRUE(svctest::Eventually([] {
            return svctest::CountThreads("Smp") + svctest::CountThreads("Timer") + svctest::CountThreads("Cpu") == 0;
        }));
    }

    svctest::MapProfile profile;
    CProfSect section{"DA_4Z_OROZUZA", &profile};
    testutil::CmdArgs args{};
};

TEST_F(SmpStress, HundredThousandGroups)
{
    constexpr int kGroups = 100000;
    int64_t slots[4] = {};
    std::atomic<int64_t> tally{0};
    int copyResult = 0;
    for (int g = 0; g < kGroups; ++g) {
        SmpTask tasks[4];
        for (int i = 0; i < 4; ++i)
            tasks[i].Set(3 - i, Bump, Ptr(&slots[i]), Ptr(&tally), i + 1);
        tasks[3].pResult = &copyResult;
        SMP_RunGroupAndWait(tasks, 4);
        ASSERT_EQ(tasks[0].result, 1);
        ASSERT_EQ(tasks[2].result, 3);
        ASSERT_EQ(copyResult, 4);
        copyResult = 0;
    }
    for (int64_t s : slots)
        EXPECT_EQ(s, kGroups);
    EXPECT_EQ(tally.load(), int64_t(kGroups) * 10);
}

// Several callers with each kind of call at once, then a stop while they still queue: tasks
// queued before the stop run on the workers, later ones inline, none twice or never.
TEST_F(SmpStress, ConcurrentCallersAndAStopUnderLoad)
{
    constexpr int kCallers = 4, kRounds = 5000;
    std::atomic<int64_t> tally{0};
    std::atomic<int64_t> expected{0};
    std::atomic<bool> stopNow{false};
    auto caller = [&](int who, bool untilStopped) {
        int64_t slots[8] = {};
        int64_t mine = 0;
        for (int r = 0; untilStopped ? r < 100 * kRounds && !stopNow : r < kRounds; ++r) {
            SmpTask tasks[8];
            CSemaphore own[8];
            for (int i = 0; i < 8; ++i)
                tasks[i].Set((i + r + who) % 4, Bump, Ptr(&slots[i]), Ptr(&tally), 1);
            switch (r % 3) {
            case 0:
                SMP_RunGroupAndWait(tasks, 8);
                break;
            case 1:
                for (int i = 0; i < 8; ++i)
                    tasks[i].sema = &own[i];
                SMP_RunGroup(tasks, 8);
                SMP_WaitAll(tasks, 8);
                break;
            default:
                SMP_PutLastAndWait(tasks, 8);
            }
            mine += 8;
        }
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(slots[i] * 8, mine) << "caller " << who << " slot " << i;
        expected += mine;
    };

    std::vector<std::thread> threads;
    for (int w = 0; w < kCallers; ++w)
        threads.emplace_back(caller, w, false);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(tally.load(), expected.load());

    threads.clear();
    for (int w = 0; w < kCallers; ++w)
        threads.emplace_back(caller, w, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SmpTaskMng.ModuleStopEvent();
    SmpTaskMng.ModuleStopWait();
    stopNow = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(tally.load(), expected.load());
    EXPECT_TRUE(svctest::Eventually([] { return svctest::CountThreads("Smp") == 0; }));
}

}  // namespace
