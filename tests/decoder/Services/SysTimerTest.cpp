#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Common/SysClock.h"
#include "Services/SysTimer.h"
#include "decoder/Services/ServiceTestUtil.h"

namespace {

class SysTimerFixture : public testing::Test {
protected:
    void TearDown() override { Stop(); }
    void Start(std::initializer_list<const char*> words = {})
    {
        testutil::CmdArgs args(words);
        ASSERT_EQ(SysTimer.ModuleCreate(nullptr, &args.cmd), 0);
        ASSERT_NE(SystemTimerEvent, nullptr);
        ASSERT_EQ(SysTimer.ModuleStart(), 0);
    }
    void Stop()
    {
        SysTimer.ModuleStopEvent();
        SysTimer.ModuleStopWait();
        SysTimer.ModuleClose();
        SysTimer.ModuleDestroy();
        EXPECT_EQ(SystemTimerEvent, nullptr);
    }
};

TEST_F(SysTimerFixture, PulsesEveryMillisecond)
{
    Start();
    EXPECT_EQ(svctest::CountThreads("Timer"), 1);
    // A waiter sees the beats as gaps between its wake-ups, over two seconds.
    std::vector<uint64_t> wakes;
    wakes.reserve(4000);
    uint64_t begin = UTicks();
    while (UTicks() - begin < 2000000) {
        ASSERT_EQ(WaitForSingleObject(SystemTimerEvent, 1000), WAIT_OBJECT_0);
        wakes.push_back(UTicks());
    }
    ASSERT_GT(wakes.size(), 100u);
    double meanUs = double(wakes.back() - wakes.front()) / double(wakes.size() - 1);
    EXPECT_NEAR(meanUs, 1000.0, 100.0);
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < wakes.size(); ++i)
        gaps.push_back(wakes[i] - wakes[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(gaps[gaps.size() * 99 / 100], 10000u) << "99th percentile gap in us";
    EXPECT_LT(gaps.back(), 200000u) << "longest gap in us";

    // The timer thread counted the same beats.
    uint64_t pulses = SysTimer.Pulses();
    EXPECT_GE(pulses, wakes.size());

    Stop();
    EXPECT_TRUE(svctest::Eventually([] { return svctest::CountThreads("Timer") == 0; }));
}

TEST_F(SysTimerFixture, ReceiveOnlyModeNeverPulses)
{
    testing::internal::CaptureStdout();
    Start({"-recv"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SysTimer service disabled"), std::string::npos);
    EXPECT_TRUE(SysTimer.Disabled());
    EXPECT_FALSE(SysTimer.Running());
    EXPECT_EQ(svctest::CountThreads("Timer"), 0);

    // A 1 ms wait runs to its time-out.
    uint64_t t0 = UTicks();
    EXPECT_EQ(WaitForSingleObject(SystemTimerEvent, 1), WAIT_TIMEOUT);
    EXPECT_GE(UTicks() - t0, 900u);

    // SetEvent does not release a waiter; only a pulse does.
    std::atomic<int> woken{0};
    std::atomic<uint32_t> rc{0};
    std::thread waiter([&] {
        rc = WaitForSingleObject(SystemTimerEvent, 10000);
        woken = 1;
    });
    EXPECT_EQ(SetEvent(SystemTimerEvent), 1);
    EXPECT_EQ(WaitForSingleObject(SystemTimerEvent, 0), WAIT_TIMEOUT);
    // The waiter may not be waiting yet: pulse until it has seen one.
    EXPECT_TRUE(svctest::Eventually([&] {
        PulseEvent(SystemTimerEvent);
        return woken == 1;
    }));
    waiter.join();
    EXPECT_EQ(rc, WAIT_OBJECT_0);
    EXPECT_EQ(SysTimer.Pulses(), 0u);
}

TEST_F(SysTimerFixture, TestModeIsReceiveOnlyToo)
{
    Start({"-test"});
    EXPECT_TRUE(SysTimer.Disabled());
    EXPECT_EQ(svctest::CountThreads("Timer"), 0);
}

}  // namespace
