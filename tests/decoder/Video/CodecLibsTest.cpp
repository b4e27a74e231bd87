// The registry of codec generations: which record serves a stream's version, the required and
// the current generation.
#include <gtest/gtest.h>

#include "Video/CodecLibs.h"
#include "Video/Zolt32/ZoltLib3.h"
#include "Video/Zolt51/ZoltLib5.h"

namespace {

class Registry : public testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    static void Restore()
    {
        RequiredVer = 3;
        ZoltCodecInit(0);
    }
};

TEST_F(Registry, LibraryOfAStreamVersion)
{
    const struct {
        unsigned short version;
        const ZoltLib* lib;
    } cases[] = {
        {3205, &zolt3::extCall}, {3200, &zolt3::extCall}, {3000, &zolt3::extCall}, {3299, &zolt3::extCall},
        {3300, nullptr},  // library 32 < stream 33
        {999, nullptr},   {0, nullptr},    {4000, nullptr}, {5100, &zolt5::extCall}, {5199, &zolt5::extCall},
        {5200, nullptr},  {6000, nullptr}, {2999, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZoltGetLib(c.version), c.lib) << c.version;
        EXPECT_EQ(ZoltCodecSupported(c.version), c.lib != nullptr) << c.version;
    }
    EXPECT_EQ(ZoltLibVerFull(3), 3205u);
    EXPECT_EQ(ZoltLibVerFull(5), 5105u);
    EXPECT_EQ(ZoltLibVerFull(0), 3205u);  // the current one
}

// The required generation changes at once; the current one only with reinit or the next
// ZoltCodecInit (a pipeline start).
TEST_F(Registry, SwitchingGenerations)
{
    const struct {
        unsigned short generation;
        bool reinit;
        bool changed;
        int required, current;
    } steps[] = {
        {5, false, true, 5, 3},  {5, false, true, 5, 3}, {3, true, false, 5, 3}, {4, true, false, 5, 3},
        {5, true, true, 5, 5},   {5, true, false, 5, 5}, {3, false, true, 3, 5}, {0, false, false, 3, 5},
        {3, true, true, 3, 3},
    };
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(ZoltCodecSwitch(s.generation, s.reinit, 0), s.changed);
        EXPECT_EQ(RequiredVer, s.required);
        EXPECT_EQ(ZoltLibVerGen(), unsigned(s.current));
        EXPECT_EQ(ZoltMaxBitwide(), s.current == 5 ? 12u : 8u);
        EXPECT_EQ(ZoltLibVerFull(0), s.current == 5 ? 5105u : 3205u);
    }
    ZoltCodecSwitch(5, false, 0);
    ZoltCodecInit(0);  // the next pipeline start follows the required generation
    EXPECT_EQ(ZoltLibVerGen(), 5u);
}

}  // namespace
