#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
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

// ---- the beat schedule, on a virtual clock ----

constexpr uint64_t kP = 1000000;             // one period, ns
constexpr uint64_t kStart = 5000000000000;   // any monotonic origin
constexpr uint64_t kWork = kP / 20;          // a pulse takes its time

struct Beats {
    std::vector<uint64_t> pulses;     // when the thread pulsed
    std::vector<uint64_t> deadlines;  // the deadline it slept to after each pulse
};

// The timer thread on a clock that only this loop moves: it pulses, asks for the next deadline after
// the pulse's work and wakes lateness(k) after that deadline (at once when the deadline has passed).
Beats RunBeats(int count, const std::function<uint64_t(int)>& lateness)
{
    Beats b;
    CBeatSchedule schedule(kStart, kP);
    uint64_t now = kStart;
    for (int k = 0; k < count; ++k) {
        b.pulses.push_back(now);
        now += kWork;
        uint64_t deadline = schedule.Next(now);
        b.deadlines.push_back(deadline);
        now = std::max(now, deadline) + lateness(k);
    }
    return b;
}

// Deadlines are absolute: late wake-ups, up to most of a period, never shift the beats that follow,
// so the mean period stays exactly one period.
TEST(BeatSchedule, LateWakeUpsKeepAbsoluteDeadlines)
{
    std::mt19937 rng(7);
    const struct {
        const char* name;
        std::function<uint64_t(int)> lateness;
    } cases[] = {
        {"on time", [](int) { return uint64_t(0); }},
        {"random lateness below 0.9 periods", [&](int) { return uint64_t(rng() % (kP * 9 / 10)); }},
        {"every other wake-up 1.5 periods late", [](int k) { return k % 2 ? kP * 3 / 2 : 0; }},
        {"a thread that always overruns its period by a little", [](int) { return kP / 20; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Beats b = RunBeats(2000, c.lateness);
        for (size_t k = 0; k < b.deadlines.size(); ++k)
            ASSERT_EQ(b.deadlines[k], kStart + (k + 1) * kP) << "beat " << k;
        // pulse k belongs to beat k: late by less than two periods, never dropped
        for (size_t k = 0; k < b.pulses.size(); ++k) {
            ASSERT_GE(b.pulses[k], kStart + k * kP);
            ASSERT_LT(b.pulses[k], kStart + (k + 2) * kP) << "beat " << k;
        }
    }
}

// After a stall longer than a period the missed beats are dropped: the next pulse is one period
// after the wake-up, not a burst of catch-up pulses, and the beats run on from there.
TEST(BeatSchedule, StallDropsTheMissedBeats)
{
    const int stallAt = 100;
    const uint64_t stall = 50 * kP + kP / 3;
    Beats b = RunBeats(300, [&](int k) { return k == stallAt ? stall : kP / 10; });
    const uint64_t woke = b.deadlines[stallAt] + stall;
    EXPECT_EQ(b.pulses[stallAt + 1], woke);
    const uint64_t base = woke + kWork + kP;
    EXPECT_EQ(b.deadlines[stallAt + 1], base);
    for (size_t k = stallAt + 1; k < b.deadlines.size(); ++k)
        ASSERT_EQ(b.deadlines[k], base + (k - stallAt - 1) * kP) << "beat " << k;
    for (size_t k = stallAt + 2; k < b.pulses.size(); ++k)
        ASSERT_GE(b.pulses[k] - b.pulses[k - 1], kP - kP / 10) << "no pulses back to back, beat " << k;
    // exactly at one period late the beat is still kept
    CBeatSchedule edge(kStart, kP);
    EXPECT_EQ(edge.Next(kStart + 2 * kP), kStart + kP);
    EXPECT_EQ(edge.Next(kStart + 4 * kP + 1), kStart + 5 * kP + 1);
}

// ---- the timer thread ----

// The thread's beats wake a waiter again and again; how evenly is measured by bench_services.
TEST_F(SysTimerFixture, PulsesWakeWaiters)
{
    Start();
    EXPECT_EQ(svctest::CountThreads("Timer"), 1);
    // Every pulse releases the waiter; a loaded machine may hold the timer thread back for a while,
    // so the waits only have to add up to 200 wake-ups within a generous minute.
    int woken = 0;
    const uint64_t give_up = UTicks() + 60'000'000u;
    while (woken < 200 && UTicks() < give_up)
        woken += WaitForSingleObject(SystemTimerEvent, 1000) == WAIT_OBJECT_0;
    EXPECT_EQ(woken, 200);
    // the count is raised after the pulse it counts
    EXPECT_TRUE(svctest::Eventually([] { return SysTimer.Pulses() >= 200u; }));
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
