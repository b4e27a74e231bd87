/*
 * Runs real watchdogs with short deadlines and checks when they expire, what recharging does and
 * what happens when the owner destroys them. The callback runs on the watchdog's own thread, so
 * the tests learn of it through an event handle or an atomic counter. Each test resets the counter
 * it uses before creating a watchdog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Common/SysClock.h"
#include "Common/WatchDog.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> fired{0};
uint32_t OnExpiry(void* arg)
{
    // Counted before the event is set, so a test woken by the event already sees the new value.
    ++fired;
    SetEvent(static_cast<HANDLE>(arg));
    return 5;
}

TEST(WatchDog, ExpiresAndCallsBack)
{
    fired = 0;
    HANDLE done = CreateEvent(nullptr, 1, 0, nullptr);
    uint64_t t0 = GetTicks();
    {
        testing::internal::CaptureStdout();
        CWatchDog wd(1, OnExpiry, done);
        EXPECT_TRUE(wd.Running());
        ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
        // The deadline is 1000 ms; 10 ms are left for timer granularity.
        EXPECT_GE(GetTicks() - t0, 990u);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("*"), std::string::npos);
        EXPECT_NE(out.find("DERR: WatchDog expired :1 seconds!"), std::string::npos) << out;
    }
    EXPECT_EQ(fired, 1);
    CloseHandle(done);
}

TEST(WatchDog, DestroyedBeforeDeadlineNeverFires)
{
    fired = 0;
    HANDLE done = CreateEvent(nullptr, 1, 0, nullptr);
    {
        CWatchDog wd(30, OnExpiry, done);
        wd.Charge(60);  // never later
    }
    EXPECT_EQ(fired, 0);
    CloseHandle(done);
}

TEST(WatchDog, ChargeOnlyMovesTheDeadlineEarlier)
{
    fired = 0;
    HANDLE done = CreateEvent(nullptr, 1, 0, nullptr);
    CWatchDog wd(30, OnExpiry, done);
    wd.Charge(60);
    wd.Charge(1);  // earlier: taken
    // Only the one-second charge can end this wait in time; a deadline of 30 or 60 seconds would
    // run into the 5000 ms timeout.
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(fired, 1);
    CloseHandle(done);
}

TEST(WatchDog, DormantUntilChargedAndReArmedAfterExpiry)
{
    fired = 0;
    // Auto-reset, unlike in the other tests: the first wait clears the event, so the second wait
    // can only be met by the second expiry.
    HANDLE done = CreateEvent(nullptr, 0, 0, nullptr);
    CWatchDog wd(CWatchDog::kDormant, OnExpiry, done);
    EXPECT_FALSE(wd.Running());
    wd.Charge(1);
    EXPECT_TRUE(wd.Running());
    ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    // The event is set from inside the callback, so the thread gets a moment to finish before its
    // state is read.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(wd.Running());
    wd.Charge(1);  // expired: re-armed with a new thread
    ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(fired, 2);
    CloseHandle(done);
}

std::atomic<int> quietFired{0};
uint32_t CountExpiry(void*)
{
    ++quietFired;
    return 0;
}

// The owner may destroy an expired watchdog while its thread is still on the way to the callback.
TEST(WatchDog, DestroyedRightAfterExpiryWhileCallbackIsDue)
{
    quietFired = 0;
    constexpr int kRounds = 100;
    testing::internal::CaptureStdout();
    for (int i = 0; i < kRounds; ++i) {
        auto wd = std::make_unique<CWatchDog>(0, CountExpiry, nullptr);
        uint64_t t0 = GetTicks();
        while (wd->Running() && GetTicks() - t0 < 5000)
            std::this_thread::yield();
        ASSERT_FALSE(wd->Running());
        wd.reset();
    }
    // Callbacks may still arrive after their watchdog is gone, so allow about five seconds for all
    // 100 before counting and before the output capture has ended.
    for (int i = 0; i < 5000 && quietFired < kRounds; ++i)
        std::this_thread::sleep_for(1ms);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(quietFired, kRounds);
}

TEST(WatchDogDeathTest, WithoutCallbackEndsTheProcess)
{
    // This style runs the death test in a freshly started process instead of a plain fork, which
    // suits code that starts threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            CWatchDog wd(1);
            std::this_thread::sleep_for(10s);
        },
        testing::ExitedWithCode(128), "");
}

}  // namespace
