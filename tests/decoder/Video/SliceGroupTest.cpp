// Slice threads and their group: the CPUs a slice keeps to, the threads' names, priority and
// work areas, frames released and awaited together, and completions that never go stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/LogLimiter.h"
#include "Video/SliceThread.h"
#include "decoder/Services/SmpTestUtil.h"

namespace {

TEST(SliceAffinity, MasksByFastCpuCount)
{
    const struct {
        int cpus, slice;
        uint64_t mask;
    } cases[] = {
        {0, 0, 0},       {1, 3, 0},        {2, 0, 0x1},      {2, 3, 0x2},      {4, 2, 0x4},     {4, 5, 0x2},
        {6, 0, 0x07},    {6, 1, 0x38},     {6, 7, 0x38},     {8, 0, 0x11},     {8, 1, 0x22},    {8, 7, 0x88},
        {12, 0, 0x7},    {12, 1, 0x38},    {12, 3, 0xE00},   {12, 4, 0x7},     {16, 0, 0x101},  {16, 9, 0x202},
        {3, 0, 0x3},     {5, 1, 0xA},      {10, 6, 0x42},    {24, 13, 0x2002}, {64, 40, (uint64_t(1) << 8) | (uint64_t(1) << 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliceAffinityMask(c.slice, c.cpus), c.mask) << c.cpus << " CPUs, slice " << c.slice;
}

// A group whose owner sets the active count, as the decoder does between frames.
class Group : public CSliceGroup {
public:
    explicit Group(int n) : CSliceGroup(n) {}
    void SetActive(int n) { active_ = n; }
};

// Counts its runs; slice 0 can be held at a gate.
class Worker : public CSliceThread {
public:
    Worker(Group& g, int i) : CSliceThread(g, i) {}
    ~Worker() override { Terminate(); }
    int SliceFunc() override
    {
        if (hold)
            while (!open)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(50 * Index()));
        ++runs;
        return 0;
    }
    std::atomic<int> runs{0};
    std::atomic<bool> hold{false}, open{false};
};

class SliceThreads : public smptest::PoolFixture {
protected:
    std::string LogOf(const std::function<void()>& fn)
    {
        LogLimitOff = true;
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }
};

// "Slice_%i" at round-robin priority 10, pinned to its fast CPUs, with a zero-filled work area;
// with a negative priority only the area.
TEST_F(SliceThreads, ThreadAndWorkArea)
{
    Up(8, 0, false);
    Group g(8);
    Worker w(g, 5);
    const std::string log = LogOf([&] {
        ASSERT_TRUE(w.Init(10000, 0, 10));
        EXPECT_TRUE(w.HasThread());
        EXPECT_TRUE(svctest::Eventually([] { return svctest::CountThreads("Slice_5") == 1; }));
        w.Terminate();
    });
    EXPECT_NE(log.find("#ThreadPriority# for Slice_5"), std::string::npos) << log;
    EXPECT_NE(log.find("Priority 10"), std::string::npos) << log;
    EXPECT_NE(log.find("AFFINITY SET--slice 5 CPU num 8 mask 22"), std::string::npos) << log;
    EXPECT_NE(log.find("SliceThread slice=5 TID="), std::string::npos) << log;
    EXPECT_EQ(w.Work(), nullptr);

    ASSERT_TRUE(w.Init(10000, 0, -1));
    EXPECT_FALSE(w.HasThread());
    ASSERT_NE(w.Work(), nullptr);
    EXPECT_EQ(w.WorkBytes(), 10000u);
    const uint8_t* p = static_cast<const uint8_t*>(w.Work());
    EXPECT_EQ(std::count(p, p + 10000, 0), 10000);
}

// Every release runs each active slice exactly once before the wait returns; inactive slices
// never run.
TEST_F(SliceThreads, FramesReleasedAndAwaitedTogether)
{
    Group g(4);
    std::vector<std::unique_ptr<Worker>> w;
    for (int i = 0; i < 4; ++i) {
        w.push_back(std::make_unique<Worker>(g, i));
        ASSERT_TRUE(w.back()->Init(4096, 0, 10));
    }
    g.GroupReset();
    for (int round = 1; round <= 300; ++round) {
        g.SetActive(round % 3 + 1);
        g.SliceStartAll();
        g.SliceWaitAll();
        for (int i = 0; i < 4; ++i) {
            int expected = 0;
            for (int r = 1; r <= round; ++r)
                expected += i < r % 3 + 1;
            ASSERT_EQ(w[size_t(i)]->runs, expected) << "round " << round << ", slice " << i;
        }
    }
}

// A slice thread that ends reports once more; once the group is reset that report never counts
// for a frame: the wait returns only when every slice of the frame has finished.
TEST_F(SliceThreads, EndedThreadsLeaveNoStaleCompletion)
{
    Group g(2);
    Worker a(g, 0), b(g, 1);
    ASSERT_TRUE(a.Init(4096, 0, 10));
    ASSERT_TRUE(b.Init(4096, 0, 10));
    b.Terminate();  // its last report is counted
    ASSERT_TRUE(b.Init(4096, 0, 10));
    g.GroupReset();

    a.hold = true;
    g.SetActive(2);
    g.SliceStartAll();
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        g.SliceWaitAll();
        returned = true;
    });
    ASSERT_TRUE(svctest::Eventually([&] { return b.runs == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "the wait returned while slice 0 still worked";
    a.open = true;
    waiter.join();
    EXPECT_EQ(a.runs, 1);
}

}  // namespace
