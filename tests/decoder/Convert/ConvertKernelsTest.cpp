// Checker of the converter table's dispatch: which entries each capability switches away from their
// portable forms. No vector form exists yet, so every tier leaves the table portable; each vector
// form gets its comparison with the portable one (random lines of odd lengths) and its timing under
// ORVEL_KERNEL_BENCH=1 here as it is added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Convert/ConvertPointers.h"
#include "Services/CpuControl.h"

namespace {

CpuCapability Caps(bool on)
{
    CpuCapability c;
    memset(&c, on ? 1 : 0, sizeof c);
    return c;
}

// Names of the entries that differ from their portable forms.
std::vector<std::string> Switched()
{
    std::vector<std::string> names;
    const ConvertPointers& portable = ConvertPortablePointers();
#define ORVEL_CONVERT_SWITCHED(member, name, p) \
    if (gConvert.member != portable.member)      \
        names.push_back(#name);
    ORVEL_CONVERT_TABLE(ORVEL_CONVERT_SWITCHED)
#undef ORVEL_CONVERT_SWITCHED
    return names;
}

// The entries each tier may switch, and only those: a vector form gets its comparison here when it
// is added.
const std::vector<std::string> kVectorForms = {};

TEST(ConvertKernels, PortableFromLoadAndAfterEveryTier)
{
    EXPECT_TRUE(Switched().empty()) << "the table starts portable";
    ConvertInstallPointers(Caps(false));
    EXPECT_TRUE(Switched().empty()) << "a processor without vector extensions keeps every portable form";
    ConvertInstallPointers(Caps(true));
    for (const std::string& name : Switched())
        EXPECT_NE(std::find(kVectorForms.begin(), kVectorForms.end(), name), kVectorForms.end())
            << name << " was switched without a check of its vector form";
    // Installing again starts from the portable forms, and the processor's own capability is one run.
    EXPECT_EQ(ConvertOptimizedPointers(), 0);
    ConvertInstallPointers(Caps(false));
    EXPECT_TRUE(Switched().empty());
}

TEST(ConvertKernels, EveryEntryHasAForm)
{
    ConvertInstallPointers(CPU_GetCapability());
#define ORVEL_CONVERT_PRESENT(member, name, p) EXPECT_NE(gConvert.member, nullptr) << #name;
    ORVEL_CONVERT_TABLE(ORVEL_CONVERT_PRESENT)
#undef ORVEL_CONVERT_PRESENT
    ConvertInstallPointers(Caps(false));
}

}  // namespace
