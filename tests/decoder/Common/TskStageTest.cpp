#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Common/SysClock.h"
#include "Common/TskStage.h"
#include "support/RealTime.h"
#include "support/TestUtil.h"

namespace {

using namespace std::chrono_literals;

using testutil::Eventually;

// Counts its steps; each cycle runs `steps` work steps then ends with `finish`.
class Counter : public CTskStage {
public:
    ~Counter() override { TskClose(INFINITE); }
    int TskPrev() override
    {
        ++prev;
        foo = 0;
        return prevResult;
    }
    int TskFoo() override
    {
        ++foo;
        ++fooTotal;
        while (block)  // a step that does not look at the stop flag
            std::this_thread::sleep_for(1ms);
        return foo >= steps ? finish.load() : 0;
    }
    int TskPost(int result) override
    {
        ++post;
        lastCycleResult = result;
        return result + 100;
    }
    void Timed(int waitMs)
    {
        TskWaitMs = waitMs;
        TskTimedWait = 1;
    }
    void Sleeping(int ms) { TskSleepMs = ms; }

    std::atomic<int> prev{0}, foo{0}, fooTotal{0}, post{0}, lastCycleResult{-1};
    std::atomic<int> steps{3}, finish{7}, prevResult{0};
    std::atomic<bool> block{false};
};

TEST(TskStage, CycleRunsThreeStepsAndThreadEndsWithoutRepeat)
{
    Counter s;
    s.Sleeping(1);
    EXPECT_EQ(s.CreateTsk(0, 0, 0, 0, "Stage"), 0);
    EXPECT_TRUE(s.IsCreated());
    EXPECT_EQ(s.CreateTsk(0, 0, 0, 0, "Stage"), -1);  // already created: nothing changes
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s.prev, 0);  // waits for its first start
    s.TskRun();
    ASSERT_TRUE(Eventually([&] { return !s.IsCreated(); }));
    EXPECT_EQ(s.prev, 1);
    EXPECT_EQ(s.foo, 3);
    EXPECT_EQ(s.post, 1);
    EXPECT_EQ(s.lastCycleResult, 7);  // the work step that ended the cycle
    EXPECT_EQ(s.Result(), 107);       // what TskPost made of it
    EXPECT_FALSE(s.IsBusy());
    EXPECT_EQ(s.TskClose(0), 0);
}

TEST(TskStage, FailingFirstStepSkipsWork)
{
    Counter s;
    s.prevResult = 5;
    s.CreateTsk(0, 0, 0, 0, nullptr);
    s.TskRun();
    ASSERT_TRUE(Eventually([&] { return !s.IsCreated(); }));
    EXPECT_EQ(s.foo, 0);
    EXPECT_EQ(s.lastCycleResult, 5);
}

TEST(TskStage, RepeatWaitsForEveryStart)
{
    Counter s;
    s.Sleeping(1);
    s.CreateTsk(0, 0, 1, 0, "Repeat");
    for (int i = 1; i <= 3; ++i) {
        s.TskRun();
        ASSERT_TRUE(Eventually([&] { return s.post == i && !s.IsBusy(); }));
        EXPECT_TRUE(s.IsCreated());
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s.prev, 3);
    EXPECT_EQ(s.TskClose(INFINITE), 0);
    EXPECT_FALSE(s.IsCreated());
}

// A start given the moment busy reads 0 must never be lost: the owner spins on the flag while each
// cycle ends, so its start races the stage thread's end-of-cycle work.
TEST(TskStage, NoStartIsLostBetweenCycles)
{
    Counter s;
    s.steps = 1;
    s.CreateTsk(0, 0, 1, 0, "Burst");
    const int cycles = 20000;
    for (int i = 1; i <= cycles; ++i) {
        s.TskRun();
        uint64_t end = GetTicks() + 2000;
        while (s.post < i || s.IsBusy())
            ASSERT_LT(GetTicks(), end) << "start " << i << " lost";
    }
    EXPECT_EQ(s.TskClose(INFINITE), 0);
}

TEST(TskStage, IdleStageSignalledWithStopSetEnds)
{
    Counter s;
    s.CreateTsk(0, 0, 1, 0, "Idle");
    // A wake-up without clearing stop (what TskClose does) ends the thread instead of running a cycle.
    s.TskStop();  // stop is already set: nothing to do
    s.TskClose(0);
    ASSERT_TRUE(Eventually([&] { return !s.IsCreated(); }));
    EXPECT_EQ(s.prev, 0);
    EXPECT_EQ(s.TskClose(0), 0);
}

TEST(TskStage, CloseWithTimeLimitKeepsARunningStage)
{
    Counter s;
    s.steps = 1000000;
    s.block = true;
    s.CreateTsk(0, 0, 1, 0, "Busy");
    s.TskRun();
    ASSERT_TRUE(Eventually([&] { return s.fooTotal > 0; }));
    EXPECT_NE(s.TskClose(0), 0);  // still inside its step: the handle is kept
    EXPECT_TRUE(s.IsCreated());
    s.block = false;
    EXPECT_EQ(s.TskClose(INFINITE), 0);
    EXPECT_FALSE(s.IsCreated());
    EXPECT_EQ(s.post, 1);
}

TEST(TskStage, StopEndsATimedWaitAtOnce)
{
    Counter s;
    s.steps = 1000000;
    s.CreateTsk(0, 0, 1, 0, "Timed");
    s.Timed(-1);  // waits forever between steps (set after CreateTsk, which clears it)
    s.TskRun();
    ASSERT_TRUE(Eventually([&] { return s.IsWaiting(); }));
    uint64_t t0 = GetTicks();
    s.TskStop();
    ASSERT_TRUE(Eventually([&] { return s.post == 1; }));
    EXPECT_LT(GetTicks() - t0, 1000u);
    EXPECT_EQ(s.foo, 0);  // stopped in the wait before the first work step
    EXPECT_TRUE(s.IsCreated());  // repeat on: idle again
    EXPECT_EQ(s.TskClose(INFINITE), 0);
}

TEST(TskStage, TimedWaitTimesOutIntoWorkSteps)
{
    Counter s;
    s.steps = 3;
    s.CreateTsk(0, 0, 0, 0, "Tick");
    s.Timed(30);
    uint64_t t0 = GetTicks();
    s.TskRun();
    ASSERT_TRUE(Eventually([&] { return !s.IsCreated(); }));
    EXPECT_EQ(s.foo, 3);
    EXPECT_GE(GetTicks() - t0, 89u);  // three waits of 30 ms before the three steps
}

TEST(TskStage, PriorityIsAskedForAndCreationSucceeds)
{
    Counter s;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.CreateTsk(1, 15, 1, 0, "RtStage"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("#ThreadPriority# for RtStage"), std::string::npos) << out;
    EXPECT_FALSE(s.PriorityRefused());
    EXPECT_EQ(s.TskClose(INFINITE), 0);
}

// A refused priority is logged as such but the stage is created and runs its cycles.
TEST(TskStageDeathTest, RefusedPriorityIsNoFailedCreation)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            // Refused even as root; the stage may then ask for it.
            if (!testutil::DropRealTimeRights())
                _exit(3);
            setenv("ORVEL_NO_RT", "0", 1);
            Counter s;
            s.steps = 1;
            int rc = s.CreateTsk(1, 15, 0, 0, "Refused");
            s.TskRun();
            bool ran = Eventually([&] { return !s.IsCreated(); });
            _exit(rc == 0 && s.PriorityRefused() && ran && s.post == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
