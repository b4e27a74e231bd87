/*
 * Checks the parsing of /proc/stat text and the load figures worked out from two samples of it.
 * The ProcStat tests call the parser and the load formula directly on fixed input. The
 * CpuLoadFixture tests go through CCpuLoad: Init takes the first sample from a file, and each Pass
 * measures the file's current content against the sample before it. Rewriting a temporary file
 * between the calls therefore decides the exact figures.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "Services/CpuLoad.h"
#include "support/TestUtil.h"

namespace {

// Two samples of a 3-CPU machine, 100 ticks apart on every CPU.
const char* const kStatBefore =
    "cpu  1000 10 500 8000 100 0 50 0 0 0\n"
    "cpu0 300 0 200 2000 0 0 0 0 0 0\n"
    "cpu1 400 10 150 3000 50 0 50 0 0 0\n"
    "cpu2 300 0 150 3000 50 0 0 0 0 0\n"
    "intr 123 4 5 6\n"
    "ctxt 999\n";
const char* const kStatAfter =
    "cpu  1150 10 550 8075 100 0 60 30 0 0\n"
    "cpu0 350 0 250 2000 0 0 0 0 0 0\n"      // busy all the time: 1.0
    "cpu1 400 10 150 3075 50 0 60 5 0 0\n"   // 75 idle of 90: 1/6
    "cpu2 400 0 150 3000 50 0 0 25 0 0\n"    // no idle, steal counts as busy: 1.0
    "intr 123 4 5 6\n";

// Builds a topology in which every listed CPU is a fast one. A CPU's place in the list is its
// index from then on: {1, 2} gives index 0 to physical CPU 1 and index 1 to CPU 2, with a fast
// mask of 0x3.
CpuTopology Topo(std::initializer_list<int> phys)
{
    CpuTopology t;
    for (int p : phys) {
        t.phys[t.used] = p;
        t.fastMask |= uint64_t(1) << t.used;
        t.fastPos[t.fastAmt++] = int(t.used);
        ++t.used;
    }
    return t;
}

TEST(ProcStat, ParsesTheAggregateAndTheUsedCpus)
{
    // Results follow the order of this list, not of the file: per[0] holds cpu2 and per[1] holds
    // cpu0. A CPU without a line clears its own found flag but does not fail the call.
    const int phys[] = {2, 0, 7};
    ProcStatSample total, per[3];
    bool found[3];
    ASSERT_TRUE(ProcStatParse(kStatBefore, strlen(kStatBefore), phys, 3, total, per, found));
    EXPECT_EQ(total.v[0], 1000u);
    EXPECT_EQ(total.v[3], 8000u);
    EXPECT_EQ(total.v[6], 50u);
    EXPECT_TRUE(found[0]);
    EXPECT_EQ(per[0].v[1], 0u);
    EXPECT_EQ(per[0].v[3], 3000u);
    EXPECT_TRUE(found[1]);
    EXPECT_EQ(per[1].v[2], 200u);
    EXPECT_FALSE(found[2]);  // there is no cpu7
}

TEST(ProcStat, MalformedLinesDoNotCount)
{
    const int phys[] = {0, 1, 2, 3};
    struct Case {
        const char* text;
        bool total;
        bool cpu[4];
    };
    // The return value speaks for the aggregate "cpu" line alone, so cpu2 is found although the
    // call returns false. A line needs eight plain numbers: a letter or a minus sign rejects it,
    // while a number too large for the counter is accepted.
    const Case cases[] = {
        {"", false, {}},
        {"cpu 1 2 3 4 5 6 7\n", false, {}},                                  // seven counters
        {"cpu  1 2 3 4 5 6 7 8\ncpu0 1 2 3 4 5 6 7 8", true, {true}},         // no final newline
        {"cpux 1 2 3 4 5 6 7 8\ncpu1 1 2 3 4 5 6 7 x\ncpu2 1 2 3 4 5 6 7 8\n", false, {false, false, true}},
        {"cpu3 1 2 3 4 5 6 7 -8\ncpu 1 2 3 4 5 6 7 99999999999999999999999\n", true, {}},  // saturates
        {"cpu\ncp\nc", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An exact-size copy: a read past the end is caught by the sanitizer build.
        size_t len = strlen(c.text);
        std::unique_ptr<char[]> exact(new char[len ? len : 1]);
        // The terminating zero is left out, so the parser has to stop by the length alone.
        memcpy(exact.get(), c.text, len);
        ProcStatSample total, per[4];
        bool found[4];
        EXPECT_EQ(ProcStatParse(exact.get(), len, phys, 4, total, per, found), c.total);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(found[p], c.cpu[p]) << "cpu" << p;
    }
}

TEST(ProcStat, LoadIsTheBusyShare)
{
    auto sample = [](std::initializer_list<uint64_t> v) {
        ProcStatSample s;
        int i = 0;
        for (uint64_t x : v)
            s.v[i++] = x;
        return s;
    };
    struct Case {
        ProcStatSample before, after;
        double load;
    };
    // Only the fourth counter is idle time; the fifth, waiting for I/O, counts as busy. In the
    // first case user gains 10, system 5 and idle 85, so the load is 15 / 100. A counter that went
    // backwards adds nothing: in the last case 10 busy ticks of 10 remain, giving 1.0.
    const Case cases[] = {
        {sample({10, 0, 10, 100}), sample({20, 0, 15, 185}), 0.15},
        {sample({10, 0, 10, 100}), sample({10, 0, 10, 100}), 0.0},   // no time passed
        {sample({10, 0, 10, 100}), sample({10, 0, 10, 200}), 0.0},   // idle only
        {sample({0, 0, 0, 0, 0, 0, 0, 0}), sample({1, 1, 1, 0, 1, 1, 1, 1}), 1.0},
        {sample({50, 0, 0, 100}), sample({40, 0, 0, 150}), 0.0},     // user went backwards: unchanged
        {sample({50, 0, 0, 100}), sample({60, 0, 0, 90}), 1.0},      // idle went backwards
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ProcStatLoad(c.before, c.after), c.load, 1e-12);
}

class CpuLoadFixture : public testing::Test {
protected:
    testutil::TempDir dir;
    // Initialised from dir, so it has to be declared after it.
    std::string path = dir.file("stat");
    CCpuLoad load;
};

TEST_F(CpuLoadFixture, PassGivesTheFiguresOfEachUsedCpu)
{
    testutil::WriteFile(path, kStatBefore);
    ASSERT_TRUE(load.Init(Topo({0, 1, 2}), path.c_str()));
    // The sample taken by Init is only the starting point and does not count as a pass.
    EXPECT_EQ(load.Passes(), 0u);
    testutil::WriteFile(path, kStatAfter);
    ASSERT_TRUE(load.Pass());
    EXPECT_EQ(load.Passes(), 1u);
    // Of the aggregate line, user gains 150, system 50, idle 75, softirq 10 and steal 30, which
    // makes 315 ticks with 75 of them idle.
    EXPECT_NEAR(load.TotalLoad(), 1.0 - 75.0 / 315.0, 1e-12);
    EXPECT_NEAR(load.LoadOf(0), 1.0, 1e-12);
    EXPECT_NEAR(load.LoadOf(1), 1.0 / 6.0, 1e-12);
    EXPECT_NEAR(load.LoadOf(2), 1.0, 1e-12);
    EXPECT_EQ(load.LoadOf(3), 0.0);  // outside the list

    // A CPU whose line went missing has no figure; the others go on.
    testutil::WriteFile(path, "cpu  1150 10 550 8175 100 0 60 30\ncpu0 350 0 250 2100 0 0 0 0\n"
                              "cpu1 400 10 150 3075 50 0 60 5\n");
    // Here cpu0 gains 100 idle ticks and nothing else, so its load drops from 1.0 to 0.0. The
    // counters of cpu1 stand still, yet its line is present and it keeps a figure.
    ASSERT_TRUE(load.Pass());
    EXPECT_EQ(load.LoadOf(0), 0.0);
    EXPECT_TRUE(load.CpuHasFigure(1));
    EXPECT_FALSE(load.CpuHasFigure(2));

    unlink(path.c_str());
    EXPECT_FALSE(load.Pass());
    // The failed pass is not counted.
    EXPECT_EQ(load.Passes(), 2u);
}

TEST_F(CpuLoadFixture, UnreadableStatisticsAreReported)
{
    EXPECT_FALSE(load.Init(Topo({0}), dir.file("missing").c_str()));
    EXPECT_FALSE(load.Readable());

    testutil::WriteFile(path, kStatBefore);
    // Init needs a line for every used CPU, whereas a later pass goes on without one. After a
    // failure the same object can be initialised again.
    EXPECT_FALSE(load.Init(Topo({0, 5}), path.c_str()));  // no line for CPU 5
    EXPECT_TRUE(load.Init(Topo({1, 2}), path.c_str()));
    EXPECT_TRUE(load.Readable());
}

TEST_F(CpuLoadFixture, ThisMachineHasReadableStatistics)
{
    EXPECT_TRUE(load.Init(Topo({0}), "/proc/stat"));
    EXPECT_TRUE(load.Pass());
    // Only the range is checked: the real load is unknown, and two samples taken this close
    // together may be equal, which gives 0.0.
    EXPECT_GE(load.TotalLoad(), 0.0);
    EXPECT_LE(load.TotalLoad(), 1.0);
}

}  // namespace
