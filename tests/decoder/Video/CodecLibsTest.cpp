// The registry of codec generations: which record serves a stream's version, the required and
// the current generation, and the generation-5 record while it refuses everything.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/LogLimiter.h"
#include "Video/CodecLibs.h"
#include "Video/Interface/ZoltDecompress.h"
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

// Until the ZOLT5 library is built its record has the library's limits and refuses every packet
// and every frame, saying so.
TEST_F(Registry, GenerationFiveRefusesEverything)
{
    LogLimitOff = true;
    const ZoltLib& lib = zolt5::extCall;
    EXPECT_EQ(lib.version, 5105u);
    EXPECT_EQ(lib.generation, 5u);
    EXPECT_EQ(lib.maxBits, 12u);
    EXPECT_EQ(lib.maxSlices, 8u);
    EXPECT_EQ(lib.CodecMaxNumPackets(), 255);
    ZOLT_RTP_HEADER h{};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(lib.CodecIsCompatible(&h));
    std::unique_ptr<ZoltDecompress> d(lib.CreateInstance());
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> block(size_t(d->MemorySize()));
    EXPECT_EQ(d->Construct(block.data(), int(block.size())), 0);
    const uint8_t frame[16] = {9};
    EXPECT_FALSE(d->IsDataSupported(frame));
    EXPECT_NE(d->AutoInit(frame, SAMPLING_422, ENCODING_YCC, 0), 0);
    EXPECT_EQ(d->Decompress(frame), 0);
    EXPECT_TRUE(d->IsDirty(false));
    EXPECT_EQ(lib.CodecReadHeader(frame, nullptr, nullptr, nullptr, nullptr), 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ZOLT5 packet refused: this build has no ZOLT5 decoder"), std::string::npos) << log;
    EXPECT_NE(log.find("ZOLT5 frame refused: this build has no ZOLT5 decoder"), std::string::npos) << log;
}

}  // namespace
