// The /proc parsers behind the host information, and the named values they serve.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/TestUtil.h"
#include "SysInfo/HostInfo.h"
#include "SysInfo/ProcText.h"

namespace {

TEST(PlatformProcText, CpuModel)
{
    // The key must be exactly "model name", with blanks allowed before the colon but no line
    // break. A carriage return at the end is dropped, and an empty value still counts as found.
    const struct {
        const char* text;
        bool ok;
        const char* model;
    } cases[] = {
        {"processor\t: 0\nmodel name\t: AMD EPYC 7B13\nflags : x\n", true, "AMD EPYC 7B13"},
        {"model name:x\r\n", true, "x"},
        {"model name\t:\n", true, ""},
        {"model  name : y\n", false, ""},
        {"model name\n: z\n", false, ""},
        {"cpu model : MIPS\n", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Starting empty lets the failing cases compare with "" as well.
        char out[32] = "";
        EXPECT_EQ(ProcCpuModel(c.text, strlen(c.text), out, sizeof out), c.ok) << c.text;
        EXPECT_STREQ(out, c.model) << c.text;
    }
    // Only the given length is read: the name is cut where the text ends.
    const char text[] = "model name : ABCDEF";
    char out[32];
    // The array has 20 bytes with its terminator. Minus 4 leaves 16: the 13 of "model name : " and
    // "ABC".
    ASSERT_TRUE(ProcCpuModel(text, sizeof text - 4, out, sizeof out));
    EXPECT_STREQ(out, "ABC");
}

TEST(PlatformProcText, MemValues)
{
    // Two kinds of overflow are refused. The digits of "Huge" do not fit 64 bits; "Big" is 2^54,
    // which fits until the kB factor of 2^10 makes it 2^64. "Active" next to "Active(anon)", and
    // "Mem" next to "MemTotal", check that the whole name is compared.
    const char text[] = "MemTotal:  1024 kB\nActive:   3 kB\nActive(anon): 9 kB\nBytes: 77\nHuge: 99999999999999999999 kB\n"
                        "Big: 18014398509481984 kB\nBad: kB\n";
    const struct {
        const char* name;
        bool ok;
        uint64_t bytes;
    } cases[] = {{"MemTotal", true, 1024 * 1024}, {"Active", true, 3 * 1024}, {"Active(anon)", true, 9 * 1024},
                 {"Bytes", true, 77},             {"Huge", false, 0},         {"Big", false, 0},
                 {"Bad", false, 0},               {"Missing", false, 0},      {"Mem", false, 0}};
    for (const auto& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(ProcMemValue(text, strlen(text), c.name, v), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(v, c.bytes) << c.name;
        }
    }
}

TEST(PlatformProcText, StatCpuLine)
{
    // At least four counters are needed and at most eight are taken, so the 9 and 10 of the first
    // case are ignored. The number in the fifth case is 2^64, one more than the type holds.
    const struct {
        const char* text;
        bool ok;
        uint64_t first, fourth, eighth;
    } cases[] = {
        {"cpu  1 2 3 4 5 6 7 8 9 10\ncpu0 9 9 9 9\n", true, 1, 4, 8},
        {"intr 5\ncpu 10 20 30 40\n", true, 10, 40, 0},  // an old kernel: four counters
        {"cpu0 1 2 3 4\n", false, 0, 0, 0},
        {"cpu 1 2 3\n", false, 0, 0, 0},
        {"cpu 18446744073709551616 1 1 1\n", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Zeros beforehand give absent counters a known value. They also show that a refused line
        // leaves no partial result: after "cpu 1 2 3" the first entry is still 0.
        uint64_t v[8] = {};
        EXPECT_EQ(ProcStatCpu(c.text, strlen(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v[0], c.first) << c.text;
        EXPECT_EQ(v[3], c.fourth) << c.text;
        EXPECT_EQ(v[7], c.eighth) << c.text;
    }
}

TEST(PlatformProcText, NamedValuesFromAFixture)
{
    testutil::TempDir proc;
    testutil::WriteFile(proc.file("cpuinfo"), "model name : Fixture CPU\n");
    testutil::WriteFile(proc.file("meminfo"), "MemTotal: 2048 kB\nActive: 8 kB\nUnevictable: 8 kB\n");
    testutil::WriteFile(proc.file("stat"), "cpu 1 2 3 4 5 6 7 8\n");
    // The root is shared by all the calls below and stays set until it is reset near the end of
    // the test.
    PlatSetProcRoot(proc.path().c_str());

    char name[64];
    // The length goes in as the room available and comes back as the size of the value, here 11
    // characters without the terminator.
    size_t len = sizeof name;
    ASSERT_EQ(PlatSysctlByName("machdep.cpu.brand_string", name, &len), 0);
    EXPECT_STREQ(name, "Fixture CPU");
    EXPECT_EQ(len, strlen("Fixture CPU"));
    uint64_t mem = 0;
    len = sizeof mem;
    ASSERT_EQ(PlatSysctlByName("hw.memsize", &mem, &len), 0);
    EXPECT_EQ(mem, 2048u * 1024);
    uint32_t small = 0;
    // The value has 8 bytes and the room given is 4, so the call fails rather than cutting it.
    len = sizeof small;
    EXPECT_EQ(PlatSysctlByName("hw.memsize", &small, &len), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(PlatSysctlByName("kern.unknown", name, &len), -1);
    EXPECT_EQ(errno, ENOENT);

    PlatVmStats vm;
    ASSERT_EQ(PlatHostVmStatistics(vm), 0);
    EXPECT_EQ(vm.page_size, uint32_t(sysconf(_SC_PAGESIZE)));
    // Active memory is counted in whole pages: 8 kB are 2 pages of 4096 bytes, and 0 where pages
    // are larger than 8 kB. The expected side rounds down the same way.
    EXPECT_EQ(vm.active_count * vm.page_size, 8u * 1024 / vm.page_size * vm.page_size);
    uint32_t ticks[PLAT_CPU_STATE_MAX];
    ASSERT_EQ(PlatHostCpuLoadInfo(ticks), 0);
    EXPECT_EQ(ticks[PLAT_CPU_STATE_USER], 1u);
    EXPECT_EQ(ticks[PLAT_CPU_STATE_NICE], 2u);
    // Eight counters are folded into four states: 3 + 6 + 7 + 8 = 24 for system and 4 + 5 = 9 for
    // idle.
    EXPECT_EQ(ticks[PLAT_CPU_STATE_SYSTEM], 3u + 6 + 7 + 8);
    EXPECT_EQ(ticks[PLAT_CPU_STATE_IDLE], 4u + 5);

    PlatSetProcRoot(proc.file("none").c_str());
    EXPECT_EQ(PlatHostCpuLoadInfo(ticks), -1);
    // Null goes back to the real /proc, which the checks below read and later tests expect.
    PlatSetProcRoot(nullptr);
    // The machine's own files have what the console asks for.
    len = sizeof mem;
    EXPECT_EQ(PlatSysctlByName("hw.memsize", &mem, &len), 0);
    EXPECT_GT(mem, 0u);
    EXPECT_EQ(PlatHostCpuLoadInfo(ticks), 0);
}

}  // namespace
