// The driver registry and the null outputs' descriptor.
#include <gtest/gtest.h>

#include <cstring>

#include "Drivers/FakeOut.h"
#include "TransDecoder/Output/OutDrv.h"

namespace {

// A minimal driver that leaves IsHidden alone, so the test below sees the base class's default.
struct Spare final : COutDrv {
    int ApiVersion() override { return 1; }
    const char* DrvName() override { return "Spare"; }
    const char* DrvDesc() override { return "spare"; }
    bool IsActive() override { return false; }
    int Probe(CProfSect*) override { return 0; }
    void UpdateDevices() override {}
    int DeviceCount() override { return 0; }
    void Shutdown() override {}
};

}  // namespace

TEST(OutDrv, NullOutputsRegisterTheirDescriptorAtStart)
{
    // Searched by address because the slot depends on what else registered earlier.
    COutDrv* found = nullptr;
    for (int i = 0; i < OutDrvCount; ++i)
        if (OutDrv[i] == &FakeOut)
            found = OutDrv[i];
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1, found->ApiVersion());
    EXPECT_STREQ("Dummy", found->DrvName());
    EXPECT_STREQ("Dummy output", found->DrvDesc());
    EXPECT_TRUE(found->IsActive());
    EXPECT_TRUE(found->IsHidden());
    // Probe has to cope without a settings section.
    EXPECT_EQ(1, found->Probe(nullptr));
    EXPECT_EQ(1, found->DeviceCount());
}

TEST(OutDrv, RegistryHoldsThirtyTwoDescriptors)
{
    int before = OutDrvCount;
    Spare spare;
    EXPECT_FALSE(spare.IsHidden()) << "descriptors are shown unless they say otherwise";
    EXPECT_EQ(0, OutputDriverRegister(nullptr));
    int added = 0;
    // Duplicates are accepted, so one object can fill all the free slots.
    while (OutputDriverRegister(&spare) == 1)
        ++added;
    EXPECT_EQ(kOutDrvMax, OutDrvCount);
    EXPECT_EQ(kOutDrvMax - before, added);
    EXPECT_EQ(0, OutputDriverRegister(&spare));
    // The registry is global and spare lives on this stack frame. Restoring the count keeps later
    // walks over the table from reaching the dangling pointers.
    OutDrvCount = before;
}
