/*
 * Runs the system helpers against the real machine: temporary files, environment variables, memory
 * pages, network interfaces and process exit. Results that depend on the machine are checked only
 * for what must hold anywhere, such as loopback being left out of the interface list. Calls that
 * end the process run in child processes, where the exit code and the error output are compared.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Emergency.h"
#include "Common/SysFiles.h"
#include "Common/SysMemory.h"
#include "Common/SysMisc.h"
#include "Common/SysNet.h"
#include "Common/Version.h"
#include "support/TestUtil.h"

namespace {

TEST(Files, AccessBits)
{
    testutil::TempDir dir;
    std::string rw = dir.file("rw"), ro = dir.file("ro");
    testutil::WriteFile(rw, "x");
    testutil::WriteFile(ro, "x");
    chmod(ro.c_str(), 0444);
    // Taking away write permission turns 7 into 3, so the bit 4 stands for writing; a missing file
    // or a null path gives 0.
    EXPECT_EQ(GetAccessTo(rw.c_str()), 7);
    if (geteuid() != 0) {  // root can write anything
        EXPECT_EQ(GetAccessTo(ro.c_str()), 3);
    }
    EXPECT_EQ(GetAccessTo(dir.file("none").c_str()), 0);
    EXPECT_EQ(GetAccessTo(nullptr), 0);
}

TEST(Files, ExpandEnvironment)
{
    setenv("ORVEL_T_A", "alpha", 1);
    setenv("ORVEL_T_NL", "one\ntwo", 1);
    unsetenv("ORVEL_T_NONE");
    // An unset variable and "$5" expand to nothing, while a lone "$" and an unclosed brace stay as
    // they are. The output ends at the first newline, whether it comes from the input or from a
    // variable's value.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"$ORVEL_T_A/x", "alpha/x"},
        {"${ORVEL_T_A}beta", "alphabeta"},
        {"a${ORVEL_T_NONE}b", "ab"},
        {"cost $5 and $", "cost  and $"},
        {"${broken", "${broken"},
        {"first\nsecond", "first"},
        {"x$ORVEL_T_NL", "xone"},
    };
    for (const auto& c : cases) {
        char out[64];
        int n = ExpandEnvironmentStringsA(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
        // The returned count includes the terminator: "alpha/x" gives 8.
        EXPECT_EQ(n, int(strlen(c.out)) + 1) << c.in;
    }
    std::string big(400, 'z');
    char out[512];
    // The result stops at 320 although 400 characters came in and the buffer has 512 bytes, so a
    // limit applies besides the caller's size.
    EXPECT_EQ(ExpandEnvironmentStringsA(big.c_str(), out, sizeof out), 320);
    EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST(Memory, AlignmentAndPages)
{
    for (size_t align : {0u, 16u, 64u, 4096u}) {
        void* p = AlignedAlloc(100, align);
        ASSERT_NE(p, nullptr);
        // Alignment 0 asks for the default, which must be at least 16.
        EXPECT_EQ(uintptr_t(p) % (align ? align : 16), 0u);
        AlignedFree(p);
    }
    // An alignment that is not a power of two is refused with null.
    EXPECT_EQ(_aligned_malloc(64, 3), nullptr);
    EXPECT_EQ(_aligned_malloc(64, 2), nullptr);  // below the pointer size
    // Ten bytes are asked for, but the mapping is rounded up to a full page, which the loop below
    // reads to its end.
    unsigned char* v = static_cast<unsigned char*>(VirtualAlloc(nullptr, 10));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(uintptr_t(v) % MemPageSize(), 0u);
    for (size_t i = 0; i < MemPageSize(); ++i)
        ASSERT_EQ(v[i], 0);  // the whole rounded page is there and zeroed
    EXPECT_EQ(VirtualFree(v, 0, 0), 1);  // not released
    EXPECT_EQ(VirtualFree(v, 0, MEM_RELEASE), 1);
    EXPECT_EQ(VirtualFree(nullptr, 0, MEM_RELEASE), 0);
}

TEST(Misc, AddressTextAndVersion)
{
    char buf[16];
    EXPECT_STREQ(inet_ntoa(inet_addr("192.168.1.20"), buf, sizeof buf), "192.168.1.20");
    char small[8];
    // Eight bytes hold seven characters and the terminator, so the address is cut, not refused.
    EXPECT_STREQ(inet_ntoa(inet_addr("192.168.1.20"), small, sizeof small), "192.168");
    EXPECT_EQ(FS_idle(nullptr), 0);
    // These texts are fixed expectations and have to change together with the version; the minor
    // number is the middle field.
    EXPECT_STREQ(GetVersionText(), "X.52.C09G4");
    EXPECT_STREQ(GetVersionShort(), "X.52.C09G4");
    EXPECT_STREQ(GetVersionIdx(), "C09G4");
    EXPECT_EQ(GetVersionMinor(), 52u);
    char name[16];
    EXPECT_EQ(GetIntNameIP(name, sizeof name), 0);
    EXPECT_STREQ(name, "N/A");
}

TEST(Net, LoopbackIsNeverListedAndHostsResolve)
{
    char ip[16], nm[16];
    // The list ends at the first index that returns false; the bound of 64 keeps the loop finite
    // if that never happens.
    for (int i = 0; GetStdIntIPbyNo(i, ip, nm) && i < 64; ++i)
        EXPECT_STRNE(ip, "127.0.0.1");
    // A failed lookup still fills both buffers, so a caller can print them without checking the
    // result.
    EXPECT_FALSE(GetStdIntIPbyNo(1000, ip, nm));
    EXPECT_STREQ(ip, "N/A");
    EXPECT_STREQ(nm, "");
    char out[32];
    ASSERT_TRUE(GetHostIP4("localhost", out, sizeof out));
    EXPECT_STREQ(out, "127.0.0.1");
    ASSERT_TRUE(GetHostIP4("10.1.2.3", out, sizeof out));  // numeric: no lookup leaves the machine
    EXPECT_STREQ(out, "10.1.2.3");
}

TEST(EmergencyDeathTest, ExitCodesAndCloseFunctions)
{
    // The threadsafe style starts the test binary afresh for each death check, so functions
    // registered in one child are not present in another.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(SystemEmergencyExit("why"), testing::ExitedWithCode(128), "");
    EXPECT_EXIT(SystemEmergencyCode(3), testing::ExitedWithCode(3), "");
    // An exit status keeps only the low eight bits, so the parent sees 103.
    EXPECT_EXIT(SystemEmergencyReboot(), testing::ExitedWithCode(19088743 & 0xFF), "");
    // Registered close functions run once on the way out.
    EXPECT_EXIT(
        {
            SystemEmergencyCallRegister([] { fprintf(stderr, "closed-once\n"); });
            SystemEmergencyRunCalls();
            SystemEmergencyExit(nullptr);
        },
        testing::ExitedWithCode(128), "^closed-once\n$");
    int flag = 1;
    EXPECT_EQ(SystemEmergencyInit(&flag), 0);
}

// A close function that hangs (a lock held by a stuck thread) does not keep the process alive.
TEST(EmergencyDeathTest, HangingCloseFunctionStillEnds)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            SystemEmergencyCallRegister([] {
                // pause() returns after a handled signal, so the loop is needed to keep the
                // function stuck. The exit must still end with the usual code 128.
                for (;;)
                    pause();
            });
            SystemEmergencyExit("stuck");
        },
        testing::ExitedWithCode(128), "");
}

}  // namespace
