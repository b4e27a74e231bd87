/*
 * Checks the step from raw CPUID words to the capability record with one byte per feature. The
 * first two tests pass invented words through CpuCapabilityDecode, so their results do not depend
 * on the machine. The last test takes the capability of the running processor and compares it with
 * what /proc/cpuinfo lists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "Services/CpuControl.h"
#include "support/TestUtil.h"

namespace {

CpuIdWords Words(uint32_t maxLeaf, const char* vendor, uint32_t ecx, uint32_t edx, uint32_t ebx7)
{
    CpuIdWords w;
    w.maxLeaf = maxLeaf;
    // Copies exactly 12 bytes without a terminator, so a vendor string must have at least 12
    // characters.
    memcpy(w.vendor, vendor, 12);
    w.leaf1Ecx = ecx;
    w.leaf1Edx = edx;
    w.leaf7Ebx = ebx7;
    return w;
}

TEST(CpuCapability, EachFeatureComesFromItsBit)
{
    struct Case {
        const char* name;
        uint32_t ecx, edx, ebx7;
        size_t byte;
    };
    const Case cases[] = {
        {"SSE", 0, 1u << 25, 0, 0},    {"SSE2", 0, 1u << 26, 0, 1},   {"SSE3", 1u << 0, 0, 0, 2},
        {"SSSE3", 1u << 9, 0, 0, 3},   {"HT", 0, 1u << 28, 0, 4},     {"SSE4.1", 1u << 19, 0, 0, 5},
        {"SSE4.2", 1u << 20, 0, 0, 6}, {"AES", 1u << 25, 0, 0, 7},    {"AVX", 1u << 28, 0, 0, 8},
        {"AVX2", 0, 0, 1u << 5, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuCapability cap = CpuCapabilityDecode(Words(7, "GenuineIntel", c.ecx, c.edx, c.ebx7), false);
        // Reading the record as plain bytes pins the field order too: bit 5 of the leaf 7 word
        // must set byte 9 and leave bytes 0 to 8 at zero.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&cap);
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(b[i], i == c.byte ? 1 : 0) << "byte " << i;
        EXPECT_EQ(cap.always, 1);
        EXPECT_EQ(cap.amd, 0);
    }
}

TEST(CpuCapability, LeafLimitsVendorAndAvx2Switch)
{
    // With every feature bit set, a zero in the result can only come from the leaf limit or the
    // AVX2 switch.
    const uint32_t all = ~0u;
    CpuCapability cap = CpuCapabilityDecode(Words(6, "AuthenticAMD", all, all, all), false);
    EXPECT_EQ(cap.avx2, 0);  // leaf 7 does not exist
    EXPECT_EQ(cap.avx, 1);
    EXPECT_EQ(cap.amd, 1);

    cap = CpuCapabilityDecode(Words(7, "AuthenticAMD", all, all, all), true);
    EXPECT_EQ(cap.avx2, 0);  // CpuDisableAvx2
    EXPECT_EQ(cap.sse41, 1);

    cap = CpuCapabilityDecode(Words(0, "GenuineIntel", all, all, all), false);
    EXPECT_EQ(cap.sse, 0);  // no leaf 1
    EXPECT_EQ(cap.always, 1);

    // Users read the first eight bytes as a little-endian word.
    cap = CpuCapabilityDecode(Words(1, "GenuineIntel", 1u << 19 | 1u << 9, 1u << 25 | 1u << 26, 0), false);
    uint64_t word;
    memcpy(&word, &cap, sizeof word);
    // The mask covers bytes 0, 1, 2, 3 and 5. Byte 2, SSE3, is masked in but expected to be zero,
    // since its bit was not given.
    EXPECT_EQ(word & (1ull << 0 | 1ull << 8 | 1ull << 16 | 1ull << 24 | 1ull << 40),
              1ull << 0 | 1ull << 8 | 1ull << 24 | 1ull << 40);
}

// The kernel's view of the same processor.
TEST(CpuCapability, MatchesProcCpuinfo)
{
    std::string info = testutil::ReadFile("/proc/cpuinfo");
    // Returns the text after the colon on the first line starting with the name, leading blank
    // included. The file's first line has no newline before it, hence the separate check at
    // position 0.
    auto field = [&](const std::string& name) {
        size_t at = info.find("\n" + name);
        if (at == std::string::npos && info.compare(0, name.size(), name) == 0)
            at = 0;
        if (at == std::string::npos)
            return std::string();
        size_t colon = info.find(':', at);
        size_t eol = info.find('\n', colon);
        return info.substr(colon + 1, eol - colon - 1);
    };
    std::string flagText = field("flags");
    if (flagText.empty())
        GTEST_SKIP() << "/proc/cpuinfo has no flags line";
    // Whole words are compared, so "sse" is not found merely because "sse2" is there.
    std::set<std::string> flags;
    std::istringstream words(flagText);
    for (std::string w; words >> w;)
        flags.insert(w);

    CpuCapability cap = CPU_GetCapability();
    // The kernel lists SSE3 as "pni".
    const std::pair<const char*, uint8_t> expect[] = {
        {"sse", cap.sse},     {"sse2", cap.sse2},     {"pni", cap.sse3},     {"ssse3", cap.ssse3},
        {"ht", cap.ht},       {"sse4_1", cap.sse41},  {"sse4_2", cap.sse42}, {"aes", cap.aes},
        {"avx", cap.avx},     {"avx2", cap.avx2},
    };
    for (auto& [flag, present] : expect)
        EXPECT_EQ(flags.count(flag) != 0, present != 0) << flag;
    EXPECT_EQ(cap.always, 1);
    EXPECT_EQ(field("vendor_id").find("AuthenticAMD") != std::string::npos, cap.amd != 0);
}

}  // namespace
