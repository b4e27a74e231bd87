/*
 * Checks the Win32-style events, critical sections and handle calls of Common/System.h. A wait of
 * 0 ms polls an event, and on an auto-reset event a successful poll also consumes the signal, so
 * the order of the checks matters. The threaded tests count in an atomic how many waiters a signal
 * lets through and join their threads before closing the handle. The death tests run each misuse
 * in a child process and compare its exit code and, for some, its log text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Common/SysClock.h"
#include "Common/System.h"

namespace {

using namespace std::chrono_literals;

TEST(Events, PollAndAutoReset)
{
    // The second argument picks manual reset (1) or auto reset (0), the third the initial state,
    // so this event starts unsignalled and clears itself after one successful wait.
    HANDLE e = CreateEvent(nullptr, 0, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_EQ(SetEvent(e), 1);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // reset by the wait
    CloseHandle(e);

    HANDLE on = CreateEvent(nullptr, 0, 1, "same-name");
    HANDLE on2 = CreateEvent(nullptr, 0, 0, "same-name");  // names have no effect
    EXPECT_EQ(WaitForSingleObject(on, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(on2, 0), WAIT_TIMEOUT);
    CloseHandle(on);
    CloseHandle(on2);
}

TEST(Events, ManualResetWakesAllAndStaysSignalled)
{
    HANDLE e = CreateEvent(nullptr, 1, 0, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 3; ++i)
        ts.emplace_back([&] {
            if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        });
    // No pause is needed before this set: a manual-reset event stays signalled, so a thread that
    // reaches its wait late still passes.
    SetEvent(e);
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Events, AutoResetReleasesOneWaiterPerSet)
{
    HANDLE e = CreateEvent(nullptr, 0, 0, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 2; ++i)
        ts.emplace_back([&] {
            // The limit lets the joins below return even if a wake-up is lost; the count then
            // falls short of 2 and the test fails instead of hanging.
            if (WaitForSingleObject(e, 3000) == WAIT_OBJECT_0)
                ++woken;
        });
    std::this_thread::sleep_for(50ms);
    SetEvent(e);
    auto t0 = std::chrono::steady_clock::now();
    while (woken == 0 && std::chrono::steady_clock::now() - t0 < 3s)
        std::this_thread::yield();
    // Gives a second waiter released by the same set time to count itself; without the pause the
    // check for 1 could pass too early.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(woken, 1);
    SetEvent(e);
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(woken, 2);
    // Two sets were used up by two waiters, so no signal may be left over.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Events, PulseWakesEveryWaiterAndLeavesLaterOnesWaiting)
{
    HANDLE e = CreateEvent(nullptr, 0, 0, nullptr);
    std::atomic<int> ready{0}, woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            // Raised before the wait, so a count of 4 shows that the threads are about to wait,
            // not that they do. A pulse is not remembered: a thread arriving after it would time
            // out after 5000 ms and woken would stay below 4.
            ++ready;
            if (WaitForSingleObject(e, 5000) == WAIT_OBJECT_0)
                ++woken;
        });
    while (ready < 4)
        std::this_thread::yield();
    std::this_thread::sleep_for(100ms);  // let all four reach their wait
    PulseEvent(e);
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(woken, 4);
    // The pulse left no signalled state behind.
    EXPECT_EQ(WaitForSingleObject(e, 50), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Events, TimedWaitTimesOut)
{
    HANDLE e = CreateEvent(nullptr, 0, 0, nullptr);
    uint64_t t0 = GetTicks();
    EXPECT_EQ(WaitForSingleObject(e, 120), WAIT_TIMEOUT);
    uint64_t dt = GetTicks() - t0;
    // One tick less than the 120 ms asked for, because both readings are whole ticks and their
    // difference can come out one short. The upper bound is wide so that a busy machine does not
    // fail the test.
    EXPECT_GE(dt, 119u);
    EXPECT_LT(dt, 3000u);
    CloseHandle(e);
}

TEST(Events, CloseOfSpecialHandles)
{
    EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), 1);
    // Capturing starts after the first close, so the text searched comes from the null handle
    // alone.
    testing::internal::CaptureStdout();
    EXPECT_EQ(CloseHandle(nullptr), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ALARM: NULL pointed handle at CloseHandle"),
              std::string::npos);
}

TEST(CriticalSections, RecursiveAndExclusive)
{
    CRITICAL_SECTION cs = nullptr;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // recursive
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterCriticalSection(&cs);
        entered = true;
        LeaveCriticalSection(&cs);
    });
    std::this_thread::sleep_for(50ms);
    // The owner holds the section twice here. Each enter needs its own leave, so the other thread
    // gets in after the second one below, and the join must come after both.
    EXPECT_FALSE(entered);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    other.join();
    EXPECT_TRUE(entered);
    DeleteCriticalSection(&cs);
    // Deleting clears the caller's variable, and the calls differ in how they take a null section:
    // a second delete ignores it, a leave logs it and returns, while an enter ends the process
    // (see BadHandlesAreFatal).
    EXPECT_EQ(cs, nullptr);
    DeleteCriticalSection(&cs);  // already cleared: ignored
    testing::internal::CaptureStdout();
    LeaveCriticalSection(&cs);  // only logged
    EXPECT_NE(testing::internal::GetCapturedStdout().find("LeaveCriticalSection: Uninitialized sync object section!!!"),
              std::string::npos);
}

// Misuse of a synchronisation object ends the process with 128 and says why.
using SystemDeathTest = testing::Test;

TEST(SystemDeathTest, BadHandlesAreFatal)
{
    // This style runs the test binary anew for each death check instead of continuing in a plain
    // fork, which suits a process that may have started threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Readable memory that is not a sync object: the handle check can read the first word and
    // reject its value without touching an invalid address.
    uint32_t foreign[4] = {0x12345678, 0, 0, 0};
    EXPECT_EXIT(SetEvent(nullptr), testing::ExitedWithCode(128), "");
    EXPECT_EXIT(SetEvent(foreign), testing::ExitedWithCode(128), "");
    EXPECT_EXIT(PulseEvent(foreign), testing::ExitedWithCode(128), "");
    EXPECT_EXIT(ResetEvent(INVALID_HANDLE_VALUE), testing::ExitedWithCode(128), "");
    EXPECT_EXIT(CloseHandle(foreign), testing::ExitedWithCode(128), "");
    CRITICAL_SECTION none = nullptr;
    EXPECT_EXIT(EnterCriticalSection(&none), testing::ExitedWithCode(128), "");
    EXPECT_EXIT(InitializeCriticalSection(nullptr), testing::ExitedWithCode(128), "");
}

// The exact lines go to standard output: route it to stderr inside the child so the matcher sees them.
void Stdout2Stderr() { dup2(2, 1); }

TEST(SystemDeathTest, BadWaitSaysWhy)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The first word is where the magic number is expected, so the 7 comes back in the message
    // matched below.
    uint32_t foreign[4] = {7, 0, 0, 0};
    // The comma operator redirects first and then waits, both inside the child, so the test
    // process keeps its own standard output.
    EXPECT_EXIT((Stdout2Stderr(), WaitForSingleObject(nullptr, 0)), testing::ExitedWithCode(128),
                "\\*[0-9]+\\.[0-9]+: FRWK: WaitForSingleObject: Uninitialized sync object section!!!\n"
                ".*FRWK: hEvent hanle ==NULL\n.*FRWK: SystemEmergencyExit called\n");
    EXPECT_EXIT((Stdout2Stderr(), WaitForSingleObject(INVALID_HANDLE_VALUE, 0)), testing::ExitedWithCode(128),
                "hEvent hanle ==INVALID");
    EXPECT_EXIT((Stdout2Stderr(), WaitForSingleObject(foreign, 0)), testing::ExitedWithCode(128),
                "Incorrect MagicNo= 7");
    EXPECT_EXIT((Stdout2Stderr(), SetEvent(foreign)), testing::ExitedWithCode(128),
                "FRWK: SetEvent: Uninitialized sync object section!!!");
}

}  // namespace
