// Processor name, memory and load texts, read from a /proc fixture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "SysInfo.h"
#include "support/InChild.h"
#include "support/TestUtil.h"
#include "SysInfo/HostInfo.h"

namespace {

// Points the platform layer at a temporary directory of /proc-style files, so each expected text
// follows from numbers written here. The fixture writes cpuinfo, meminfo and stat before a test
// and resets the root after it; a test then overwrites single files to change what the host
// reports. Checks that need the captured standard error or a load baseline not yet taken run in a
// child through InChild, which hands its findings back as one string for the parent to compare.
const char kCpuInfo[] =
    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz  \n"
    "processor\t: 1\nmodel name\t: other\n";

// 16 GiB; used: Active 4 GiB + wired (Unevictable, SUnreclaim, KernelStack, PageTables) 1 GiB.
const char kMemInfo[] =
    "MemTotal:       16777216 kB\nMemFree:         1000 kB\nActive:          4194304 kB\n"
    "Unevictable:      262144 kB\nSUnreclaim:       262144 kB\nKernelStack:      262144 kB\n"
    "PageTables:       262144 kB\n";

// The cpu0 line is the same in every sample, so a reader that took it instead of the first line
// would see no tick pass and miss the expected loads.
std::string Stat(uint64_t user, uint64_t nice, uint64_t system, uint64_t idle, uint64_t iowait = 0)
{
    return "cpu  " + std::to_string(user) + " " + std::to_string(nice) + " " + std::to_string(system) + " " +
           std::to_string(idle) + " " + std::to_string(iowait) + " 0 0 0 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n";
}

class ConsoleSysInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        testutil::WriteFile(proc_.file("cpuinfo"), kCpuInfo);
        testutil::WriteFile(proc_.file("meminfo"), kMemInfo);
        testutil::WriteFile(proc_.file("stat"), Stat(100, 0, 100, 800));
        PlatSetProcRoot(proc_.path().c_str());
    }
    // Runs before proc_ is destroyed, so the root no longer names the directory when that goes
    // away.
    void TearDown() override { PlatSetProcRoot(nullptr); }
    testutil::TempDir proc_;
};

TEST_F(ConsoleSysInfo, ProcessorName)
{
    // The fixture's value ends in two spaces and a second processor has another name; neither may
    // show up in the result.
    char name[200];
    ASSERT_EQ(get_cpu_name(name, sizeof name), 0);
    EXPECT_STREQ(name, "Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz");
    // Six bytes hold five characters and the closing zero, and a cut name still counts as success.
    char small[6];
    ASSERT_EQ(get_cpu_name(small, sizeof small), 0);
    EXPECT_STREQ(small, "Intel");

    // A host without the value: the buffer stays as it was.
    testutil::WriteFile(proc_.file("cpuinfo"), "processor : 0\nHardware : ARM\n");
    const testutil::ChildRun child = testutil::InChild([] {
        char kept[16] = "unchanged";
        return std::to_string(get_cpu_name(kept, sizeof kept)) + " " + kept;
    });
    EXPECT_EQ(child.result, "-1 unchanged");
    EXPECT_EQ(child.err.rfind("sysctl: ", 0), 0u) << child.err;
}

TEST_F(ConsoleSysInfo, MemoryText)
{
    char text[64];
    ASSERT_EQ(get_mem_info(text, sizeof text), 0);
    // 4194304 + 4 * 262144 = 5242880 kB, divided by 1024 gives 5120.0 MB. MemFree plays no part in
    // it.
    EXPECT_STREQ(text, "used:5120.0MB total:16384.0MB");
    // Eleven characters and the closing zero: "used:" takes five and "5120.0" six.
    char cut[12];
    get_mem_info(cut, sizeof cut);
    EXPECT_STREQ(cut, "used:5120.0");
    EXPECT_EQ(get_mem_info(nullptr, 0), 0);
    // The second argument is the unit wanted, the third the unit given: from 0 to 2 divides by
    // 1024 twice.
    EXPECT_FLOAT_EQ(convert_unit<float>(3.0f * 1024 * 1024, 2, 0), 3.0f);
    EXPECT_FLOAT_EQ(convert_unit<float>(5.0f, 0, 2), 5.0f);  // a target below the source: unchanged

    testutil::WriteFile(proc_.file("meminfo"), "MemFree: 1 kB\n");  // neither value: both 0
    get_mem_info(text, sizeof text);
    EXPECT_STREQ(text, "used:0.0MB total:0.0MB");
}

TEST_F(ConsoleSysInfo, LoadSinceTheFirstCall)
{
    // Adding 0x200 passes 2^32 by 0x100. Taken modulo 2^32 the counter still moved by 0x200, the
    // same as idle, hence 50.0%.
    const uint64_t wrapBase = 0xFFFFFF00ull;
    const struct {
        const char* what;
        std::string before, after;
        const char* text;
    } cases[] = {
        {"busy share of the ticks that passed", Stat(100, 0, 100, 800), Stat(130, 10, 110, 850), "50.0%"},
        {"iowait counts as idle", Stat(0, 0, 0, 0), Stat(25, 0, 0, 50, 25), "25.0%"},
        {"no tick passed", Stat(5, 5, 5, 5), Stat(5, 5, 5, 5), "0.0%"},
        {"a 32-bit counter that wrapped", Stat(wrapBase, 0, 0, 0), Stat(wrapBase + 0x200, 0, 0, 0x200), "50.0%"},
        {"a host that refuses", "garbage\n", "garbage\n", "0.0%"},
    };
    for (const auto& c : cases) {
        testutil::WriteFile(proc_.file("stat"), c.before);
        // The baseline lasts as long as the process, so each case needs a child of its own to
        // start without one.
        const testutil::ChildRun child = testutil::InChild([&] {
            char text[16];
            const auto t0 = std::chrono::steady_clock::now();
            get_cpu_stat(text, sizeof text);  // takes the baseline, waits 200 ms
            const auto waited = std::chrono::steady_clock::now() - t0;
            testutil::WriteFile(proc_.file("stat"), c.after);
            get_cpu_stat(text, sizeof text);
            std::string r = text;
            r += waited >= std::chrono::milliseconds(200) ? " waited" : " no wait";
            // Still measured from the first sample, not from the previous reading.
            get_cpu_stat(text, sizeof text);
            return r + " " + text;
        });
        // The file does not change between the last two calls. Measured from the previous reading,
        // the second text would be 0.0%.
        EXPECT_EQ(child.result, std::string(c.text) + " waited " + c.text) << c.what;
    }
}

}  // namespace
