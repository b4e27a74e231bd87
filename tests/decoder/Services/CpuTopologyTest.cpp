#include <gtest/gtest.h>

#include <vector>

#include "Services/CpuTopology.h"

namespace {

struct ListCase {
    unsigned logical;
    uint64_t slow;
    const char* use;
    const char* skip;
    std::vector<int> phys;  // the used-CPU list
    unsigned fast;          // how many of them count as fast (the first ones)
};

std::vector<int> ListOf(const CpuTopology& t) { return std::vector<int>(t.phys, t.phys + t.used); }

TEST(CpuTopology, RangeTextsGiveTheUsedList)
{
    const std::vector<int> all8{0, 1, 2, 3, 4, 5, 6, 7};
    const ListCase cases[] = {
        {8, 0, "0,2-3", "", {0, 2, 3}, 3},
        {4, 0, "*", "1", {0, 2, 3}, 3},
        {8, 0, "2-5", "", {2, 3, 4, 5}, 4},
        {8, 0, "2 5", "", {2, 3, 4, 5}, 4},       // the minus sign is optional
        {8, 0, " 1 , 3 ", "", {1, 3}, 2},
        {8, 0, "6-20", "", {6, 7}, 2},            // cut at the CPU count
        {8, 0, "99999999999,2", "", {2}, 1},      // a range beyond the count is skipped, the next taken
        {8, 0, "1,x,3", "", {1}, 1},              // parsing stops at the first bad token
        {8, 0, "1,3x,5", "", {1}, 1},
        {8, 0, "1,,5", "", {1}, 1},
        {8, 0, "0-7", "2-", all8, 8},             // a bad skip token removes nothing
        {4, 0, "9", "", {0, 1, 2, 3}, 4},         // nothing usable: the first CPUs instead
        {8, 0, "", "", all8, 8},
        {8, 0, "5-2", "", all8, 8},
        {8, 0, "-3", "", all8, 8},
        {8, 0, "*", "*", all8, 8},
        {8, 0, nullptr, nullptr, all8, 8},
        {8, 0xF0, "*", "", all8, 4},              // 4 fast, then 4 slow
        {8, 0xF0, "2-5", "", {2, 3, 4, 5}, 2},
        {8, 0xF0, "4-7", "", {4, 5, 6, 7}, 4},    // no fast CPU left: all count as fast
        {8, 0xF0, "0,4-7", "", {0, 4, 5, 6, 7}, 5},  // fewer fast than slow: all fast
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string("use '") + (c.use ? c.use : "(null)") + "' skip '" + (c.skip ? c.skip : "(null)") +
                     "' on " + std::to_string(c.logical));
        CpuTopology t;
        CpuBuildTopology(t, c.logical, c.slow, c.use, c.skip);
        EXPECT_EQ(ListOf(t), c.phys);
        EXPECT_EQ(t.fastAmt, c.fast);
        EXPECT_EQ(t.slowAmt, t.used - c.fast);
        for (unsigned k = 0; k < t.fastAmt; ++k)
            EXPECT_EQ(t.fastPos[k], int(k));
        for (unsigned k = 0; k < t.slowAmt; ++k)
            EXPECT_EQ(t.slowPos[k], int(t.fastAmt + k));
        EXPECT_EQ(t.fastMask | t.slowMask, t.used == 64 ? ~uint64_t(0) : (uint64_t(1) << t.used) - 1);
        EXPECT_EQ(t.fastMask & t.slowMask, 0u);
    }
}

TEST(CpuTopology, MasksHoldAtMost64Cpus)
{
    CpuTopology t;
    CpuBuildTopology(t, 100, 0, "*", "");
    EXPECT_EQ(t.used, 64u);
    EXPECT_EQ(t.phys[63], 63);
    EXPECT_EQ(t.fastMask, ~uint64_t(0));

    CpuBuildTopology(t, 100, 0, "60-80", "");
    EXPECT_EQ(ListOf(t), (std::vector<int>{60, 61, 62, 63}));
}

TEST(CpuTopology, WarnsWhenTheListIsEmpty)
{
    testing::internal::CaptureStdout();
    CpuTopology t;
    CpuBuildTopology(t, 4, 0, "9", "");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Incorrect CPU list, the first 4 CPU(s) are used"), std::string::npos) << out;
    EXPECT_NE(out.find("Use CPU(s) # 9"), std::string::npos);
    EXPECT_EQ(out.find("Add range"), std::string::npos);  // 9 is beyond the count
}

}  // namespace
