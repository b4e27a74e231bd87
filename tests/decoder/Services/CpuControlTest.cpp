#include <gtest/gtest.h>

#include <string>

#include <cstdio>
#include <unistd.h>

#include "Services/ClockControl.h"
#include "Services/CpuLoad.h"
#include "decoder/Services/ServiceTestUtil.h"

namespace {

long eightCpus() { return 8; }
long unknownCount() { return -1; }
uint64_t noSlow(unsigned) { return 0; }

// The service object is process-wide: every test creates it afresh and destroys it at the end.
class CpuControlFixture : public testing::Test {
protected:
    void TearDown() override
    {
        CpuCtrl.ModuleDestroy();
        CPU_SetProbe(nullptr);
    }
    void Create(long (*count)(), const char* statPath)
    {
        probe = CpuProbe{count, noSlow, statPath};
        CPU_SetProbe(&probe);
        ASSERT_EQ(CpuCtrl.ModuleCreate(&section, nullptr), 0);
    }

    svctest::MapProfile profile;
    CProfSect section{"DA_4Z_OROZUZA", &profile};
    CpuProbe probe{};
    testutil::TempDir dir;
};

TEST_F(CpuControlFixture, ListQueriesFollowCpuControlUse)
{
    profile.values["CpuControlUse"] = "0,2-3";
    Create(eightCpus, "/proc/stat");
    EXPECT_EQ(CPU_GetCpuAmt(), 3u);
    EXPECT_EQ(CPU_GetFastCpuAmt(), 3u);
    EXPECT_EQ(CPU_GetSlowCpuAmt(), 0u);
    EXPECT_EQ(CPU_GetPhysicalCore(2), 3);
    EXPECT_EQ(CPU_GetPhysicalCore(3), -1);
    EXPECT_EQ(CPU_GetPhysicalCore(-1), -1);
    EXPECT_EQ(CPU_GetFastCpuId(2), 2);
    EXPECT_EQ(CPU_GetFastCpuId(5), -1);
    EXPECT_EQ(CPU_GetSlowCpuId(0), -1);
    EXPECT_TRUE(CPU_IsFastCpu(0));
    EXPECT_FALSE(CPU_IsFastCpu(3));

    EXPECT_EQ(CPU_FixAtFast(-1), 0);
    EXPECT_EQ(CPU_FixAtFast(2), 0);
    EXPECT_EQ(CPU_FixAtFast(3), -1);
    EXPECT_EQ(CPU_FixAtSlow(-1), 0);  // no slow CPUs: the fast list
    EXPECT_EQ(CPU_FixAtFastMask(0x4), 0);
    EXPECT_EQ(CPU_FixAtFastMask(0x8), -1);
    EXPECT_EQ(CPU_FixAtFastMask(0), -1);

    // A second creation keeps what the first found.
    profile.values["CpuControlUse"] = "*";
    EXPECT_EQ(CpuCtrl.ModuleCreate(&section, nullptr), 0);
    EXPECT_EQ(CPU_GetCpuAmt(), 3u);

    // Once destroyed the list is empty: nothing to bind to.
    CpuCtrl.ModuleDestroy();
    EXPECT_EQ(CPU_GetCpuAmt(), 0u);
    EXPECT_EQ(CPU_FixAtFast(-1), -1);
    EXPECT_EQ(CPU_FixAtSlow(-1), -1);
}

TEST_F(CpuControlFixture, UnreadableCountMeansTwoCpus)
{
    Create(unknownCount, "/proc/stat");
    EXPECT_EQ(CPU_LogicalCount(), 2u);
    EXPECT_EQ(CPU_GetCpuAmt(), 2u);
}

TEST_F(CpuControlFixture, SystemProbeSeesThisMachine)
{
    CPU_SetProbe(nullptr);
    ASSERT_EQ(CpuCtrl.ModuleCreate(&section, nullptr), 0);
    long n = sysconf(_SC_NPROCESSORS_CONF);
    EXPECT_EQ(CPU_GetCpuAmt(), unsigned(n < 64 ? n : 64));
    int cur = CPU_GetCpuCurrent();
    EXPECT_GE(cur, 0);
    EXPECT_LT(cur, int(CPU_GetCpuAmt()));
}

TEST_F(CpuControlFixture, DisableAvx2ClearsTheByte)
{
    profile.values["CpuDisableAvx2"] = "1";
    Create(eightCpus, "/proc/stat");
    EXPECT_EQ(CPU_GetCapability().avx2, 0);
    CpuCtrl.ModuleDestroy();
    profile.values["CpuDisableAvx2"] = "0";
    Create(eightCpus, "/proc/stat");
    EXPECT_EQ(CPU_GetCapability().avx2, CpuCapabilityDecode(CpuIdRead(), false).avx2);
}

TEST_F(CpuControlFixture, WithoutStatisticsEveryLoadFigureIsZero)
{
    testing::internal::CaptureStdout();
    Create(eightCpus, dir.file("no-stat").c_str());
    ASSERT_EQ(CpuCtrl.ModuleStart(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CpuLoad Statistics inaccessable"), std::string::npos);
    EXPECT_FALSE(CPU_HasLoadMonitor());
    EXPECT_EQ(CPU_GetAveLoad(), 0.0);
    EXPECT_EQ(CPU_GetMaxLoad(), 0.0);
    EXPECT_EQ(CPU_GetCpuLoad(0), 0.0);
    EXPECT_EQ(CPU_GetCpuSpeedCurrent(), 100);
    EXPECT_EQ(CPU_GetCpuSpeedAverage(), 100);
    EXPECT_EQ(CPU_GetTemperatureMax(), 0.0);
    CPU_SetClockPolicy(RELAX);
    CPU_NeedWarpSpeed("First frame after pause");
    EXPECT_EQ(CPU_GetClockPolicy(), RELAX);
    EXPECT_EQ(CPU_GetCpuSpeedCurrent(), 100);  // recorded, never acted on
    EXPECT_EQ(svctest::CountThreads("CpuLoad"), 0);
    EXPECT_EQ(svctest::CountThreads("CpuClock"), 1);
}

TEST_F(CpuControlFixture, LoadStageFeedsTheFastCluster)
{
    std::string stat = dir.file("stat");
    // Replaced in one step, so a pass never reads half a file.
    auto put = [&](const char* text) {
        testutil::WriteFile(stat + ".new", text);
        ASSERT_EQ(rename((stat + ".new").c_str(), stat.c_str()), 0);
    };
    put("cpu  0 0 0 1000 0 0 0 0 0 0\ncpu0 0 0 0 500 0 0 0 0 0 0\ncpu1 0 0 0 500 0 0 0 0 0 0\n");
    profile.values["CpuControlUse"] = "0-1";
    Create(eightCpus, stat.c_str());
    ASSERT_EQ(CpuCtrl.ModuleStart(), 0);
    EXPECT_TRUE(CPU_HasLoadMonitor());
    ASSERT_TRUE(svctest::Eventually([] { return CpuLoad.Passes() >= 1; }));

    // cpu0 busy for all 300 ticks, cpu1 for 100 of 200. A pass that read the old file just before
    // may end after the change: the figures of the new file are waited for, not the next pass.
    put("cpu  400 0 0 1100 0 0 0 0 0 0\ncpu0 300 0 0 500 0 0 0 0 0 0\ncpu1 100 0 0 600 0 0 0 0 0 0\n");
    ASSERT_TRUE(svctest::Eventually([] {
        return CPU_GetMaxLoad() > 0.999 && CpuCtrl.FastCluster().MinAbsLoad() > 0.499;
    }));
    unlink(stat.c_str());  // later passes (half a second apart) find nothing and keep these figures
    EXPECT_NEAR(CPU_GetCpuLoad(0), 1.0, 1e-9);
    EXPECT_NEAR(CPU_GetCpuLoad(1), 0.5, 1e-9);
    EXPECT_NEAR(CPU_GetAveLoad(), 0.75, 1e-9);
    EXPECT_NEAR(CpuCtrl.FastCluster().MinAbsLoad(), 0.5, 1e-9);

    CpuCtrl.ModuleClose();
    EXPECT_FALSE(CPU_HasLoadMonitor());
    EXPECT_TRUE(svctest::Eventually([] { return svctest::CountThreads("Cpu") == 0; }));
}

uint32_t MarkRan(void* ran)
{
    *static_cast<bool*>(ran) = true;
    return 0;
}

// At process end the service object may go before others that still make threads: a thread made
// then runs without the service's start hook, which would read the freed list (the sanitizer builds
// catch that read). Runs in the child of a death test.
bool LateThreadAfterDestruction()
{
    svctest::MapProfile profile;
    CProfSect section{"DA_4Z_OROZUZA", &profile};
    CpuProbe probe{eightCpus, noSlow, "/proc/stat"};
    CPU_SetProbe(&probe);
    bool ok = CpuCtrl.ModuleCreate(&section, nullptr) == 0 && CPU_GetCpuAmt() == 8;
    CpuCtrl.~ClockControl();
    bool ran = false;
    HANDLE h = CreateThreadD(nullptr, 0, MarkRan, &ran, 0, nullptr, "Late");
    return ok && WaitForSingleObject(h, 5000) == WAIT_OBJECT_0 && ran;
}

TEST(CpuControlDeathTest, DestroyedServiceLeavesNoStartHook)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = LateThreadAfterDestruction();
            fflush(stdout);
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
