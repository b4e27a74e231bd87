#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Common/System.h"

namespace {

using namespace std::chrono_literals;

uint32_t ReturnArg(void* a) { return uint32_t(uintptr_t(a)); }

// Runs until the std::atomic<bool> it is given turns true.
uint32_t RunUntilReleased(void* p)
{
    auto* release = static_cast<std::atomic<bool>*>(p);
    while (!*release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

size_t g_stack = 0;
char g_kernelName[32];
uint32_t ReadOwnAttributes(void*)
{
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &g_stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), g_kernelName, sizeof g_kernelName);
    return 0;
}

TEST(Threads, StackSizeRules)
{
    struct Case {
        size_t requested;
        uint32_t flags;
        size_t expect;
    } cases[] = {
        {0, 0, 1048576},
        {65536, 0, 1048576},
        {100000, THREAD_STACK_EXACT, 131072},
        {1048576, 0, 2097152},
        {128 * 1024, THREAD_STACK_EXACT, 131072},
        {1000, THREAD_STACK_EXACT, 65536},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThreadStackSize(c.requested, c.flags), c.expect) << c.requested;
        HANDLE h = CreateThreadD(nullptr, c.requested, ReadOwnAttributes, nullptr, c.flags, nullptr, "Stack");
        ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
        // At least what the rules give. The C library may hand over the cached stack of a thread
        // that ended, when it is at most four times the size asked for (so in a whole run, after
        // other tests' threads, a 2 MiB request may get an 8 MiB stack), plus its guard areas.
        EXPECT_GE(g_stack, c.expect) << c.requested;
        EXPECT_LE(g_stack, 4 * (c.expect + 65536)) << c.requested;
        CloseHandle(h);
    }
}

TEST(Threads, KernelNameIsCutToFifteen)
{
    HANDLE h = CreateThreadD(nullptr, 0, ReadOwnAttributes, nullptr, 0, nullptr, "NET CombineFrame");
    WaitForSingleObject(h, INFINITE);
    EXPECT_STREQ(g_kernelName, "NET CombineFram");
    CloseHandle(h);
}

TEST(Threads, WaitOnThreadHandle)
{
    std::atomic<bool> release{false};
    uint32_t id = 0;
    HANDLE h = CreateThreadD(nullptr, 0, RunUntilReleased, &release, 0, &id, "Waiter");
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(h, 30), WAIT_TIMEOUT);
    release = true;
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    CloseHandle(h);
}

// The record is freed once whichever comes second: thread end or last close (ASan checks both orders).
TEST(Threads, RecordFreedOnceInBothOrders)
{
    for (int i = 0; i < 20; ++i) {
        HANDLE h = CreateThreadD(nullptr, 0, ReturnArg, (void*)7, 0, nullptr, "Ender");
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
    // Flags and the count outlive the threads, which may run on after their handle is closed.
    static std::atomic<bool> go[20];
    static std::atomic<int> ended{0};
    auto body = [](void* p) -> uint32_t {
        auto* g = static_cast<std::atomic<bool>*>(p);
        while (!*g)
            std::this_thread::yield();
        ++ended;
        return 0;
    };
    for (int i = 0; i < 20; ++i) {
        HANDLE h = CreateThreadD(nullptr, 0, body, &go[i], 0, nullptr, "Closer");
        CloseHandle(h);  // closed while running
        go[i] = true;
    }
    for (int spins = 0; ended < 20 && spins < 10000; ++spins)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ended, 20);
}

// A second close is only logged; the closed handle is never read after being freed (ASan would say).
TEST(Threads, ClosingTwiceIsOnlyLogged)
{
    HANDLE h = CreateThreadD(nullptr, 0, ReturnArg, nullptr, 0, nullptr, "Twice");
    WaitForSingleObject(h, INFINITE);
    EXPECT_EQ(CloseHandle(h), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CloseHandle(h), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("*"), std::string::npos);
    EXPECT_NE(out.find("FRWK: try to close thread handle twice!!!"), std::string::npos) << out;
}

TEST(ThreadsDeathTest, WaitOnClosedHandleIsFatal)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    HANDLE h = CreateThreadD(nullptr, 0, ReturnArg, nullptr, 0, nullptr, "Closed");
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EXIT(WaitForSingleObject(h, 0), testing::ExitedWithCode(128), "");
}

TEST(Threads, NoStartWaitFlagReturnsAtOnce)
{
    HANDLE h = CreateThreadD(nullptr, 0, ReturnArg, nullptr, THREAD_NO_START_WAIT, nullptr, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    CloseHandle(h);
}

TEST(Threads, StartAndExitAreLoggedWithName)
{
    testing::internal::CaptureStdout();
    HANDLE h = CreateThreadD(nullptr, 0, ReturnArg, nullptr, 0, nullptr, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    std::this_thread::sleep_for(50ms);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FRWK: Thread started NAME \"UnNamed\" TID="), std::string::npos) << out;
    EXPECT_NE(out.find("FRWK: Thread exit NAME \"UnNamed\" TID="), std::string::npos) << out;
}

TEST(Threads, ListShowsLiveThreads)
{
    std::atomic<bool> release{false};
    HANDLE h = CreateThreadD(nullptr, 0, RunUntilReleased, &release, 0, nullptr, "Listed");
    testing::internal::CaptureStdout();
    LogThreadList();
    std::string out = testing::internal::GetCapturedStdout();
    release = true;
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_NE(out.find("FRWK: Thread List start"), std::string::npos);
    EXPECT_NE(out.find("NORM  0 NAME:\"Listed\" Handles=1"), std::string::npos) << out;
    EXPECT_NE(out.find("FRWK: Thread List end"), std::string::npos);
}

// Real-time scheduling is switched off for tests; what was asked for is still recorded, and the log
// says that it was not applied. A normal priority is applied and "ok".
TEST(Threads, PriorityRequestIsRecorded)
{
    ASSERT_TRUE(RealTimeDisabled()) << "tests run with ORVEL_NO_RT=1";
    std::atomic<bool> release{false};
    HANDLE h = CreateThreadD(nullptr, 0, RunUntilReleased, &release, 0, nullptr, "Prio");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SetThreadPriorityPolicy(h, 15, kPolicyFifo));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("#ThreadPriority# for Prio pID=0x"), std::string::npos);
    EXPECT_NE(out.find("Priority 15 -> requested, not applied (ORVEL_NO_RT)\n"), std::string::npos) << out;
    int prio = 0, policy = 0;
    GetThreadRequestedPriority(h, &prio, &policy);
    EXPECT_EQ(prio, 15);
    EXPECT_EQ(policy, kPolicyFifo);
    SetThreadPriority(h, 10);
    GetThreadRequestedPriority(h, &prio, &policy);
    EXPECT_EQ(prio, 10);
    EXPECT_EQ(policy, kPolicyRoundRobin);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SetThreadPriority(h, 0));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Priority 0 -> ok\n"), std::string::npos) << out;
    EXPECT_GE(GetThreadPriorityMax(kPolicyFifo), 1);
    release = true;
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

}  // namespace
