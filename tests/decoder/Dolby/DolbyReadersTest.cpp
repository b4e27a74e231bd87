// The readers of the metadata a stream sends: content-mapping records into the status (trims
// bounded by the bytes received), the HDMI-form block walked field by field, and their dumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Dolby/DolbyBlock.h"
#include "Dolby/DolbyCmu.h"
#include "Dolby/DolbyHdmi.h"
#include "Dolby/DolbyInfo.h"
#include "decoder/Dolby/DolbyOracle.h"
#include "support/TestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A profile for the program, so that "DolbyPrint" can be set.
class ProfileEnvironment : public testing::Environment {
public:
    void SetUp() override { ProfileInit((dir_.path() + "/").c_str(), "decoder.xml", REG_NAME, false); }
    void TearDown() override { ProfileClose(); }

private:
    testutil::TempDir dir_;
};
const auto* const env = testing::AddGlobalTestEnvironment(new ProfileEnvironment);

class DolbyReaders : public testing::Test {
protected:
    void SetUp() override
    {
        DefSection->SetStr("DolbyPrint", nullptr);
        DolbyDecoderReset();
    }
    void TearDown() override
    {
        DefSection->SetStr("DolbyPrint", nullptr);
        DolbyDecoderReset();
    }
};

TEST_F(DolbyReaders, TrimCountTable)
{
    const struct {
        const char* name;
        int version;
        size_t trims;
        long sizeField;  // -1: the record's length
        int firstTarget;
        size_t received;  // 0: the whole record
        int expect;
    } cases[] = {
        {"no trims", 2, 0, -1, 1, 0, 0},
        {"one", 2, 1, -1, 1, 0, 1},
        {"three", 2, 3, -1, 48, 0, 3},
        {"version 3", 3, 3, -1, 48, 0, 3},
        {"empty first slot", 2, 3, -1, 0, 0, 2},
        {"only an empty slot", 2, 1, -1, 0, 0, 0},
        {"39 bytes short of a second", 2, 2, 108 + 79, 1, 0, 1},
        {"size field lies upward", 2, 2, 0x7FFFFFFF, 1, 0, 2},
        {"size field lies upward, v3", 3, 2, 0xFFFF, 1, 0, 2},
        {"received cut inside a trim", 2, 3, -1, 1, 108 + 40 * 2 + 39, 2},
        {"size field below the trims", 2, 3, 100, 1, 0, 0},
        {"fields cut", 2, 3, -1, 1, 107, 0},
    };
    for (const auto& c : cases) {
        dvoracle::CmuSpec s;
        s.version = c.version;
        s.sizeField = c.sizeField;
        s.trims.assign(c.trims, dvoracle::CmuTrimSpec{48});
        if (c.trims)
            s.trims[0].target = c.firstTarget;
        const Bytes rec = dvoracle::BuildCmu(s);
        EXPECT_EQ(Dolby_GetNumTrims(rec.data(), c.received ? c.received : rec.size()), c.expect) << c.name;
    }
}

// The trims after an empty first slot are the ones that follow it.
TEST_F(DolbyReaders, EmptyFirstSlotIsSkipped)
{
    dvoracle::CmuSpec s;
    s.trims = {{0}, {37}, {28}};
    const Bytes rec = dvoracle::BuildCmu(s);
    CCmuRecord cmu(rec.data(), rec.size());
    ASSERT_EQ(cmu.TrimCount(), 2);
    EXPECT_EQ(cmu.Trim(0).targetId, 37);
    EXPECT_EQ(cmu.Trim(1).targetId, 28);
}

TEST_F(DolbyReaders, UpdateCmuStatus)
{
    dvoracle::CmuSpec s;
    s.version = 4;
    s.trims = {{1}, {48}};
    s.crush = 0.25f, s.clip = 0.5f, s.mid = 0.125f;
    Bytes rec = dvoracle::BuildCmu(s);
    EXPECT_NE(DolbyInfoUpdateCMU(nullptr, 500), 0);
    EXPECT_NE(DolbyInfoUpdateCMU(rec.data(), 145), 0);
    EXPECT_EQ(DolbyInfo_Present, 0);
    EXPECT_EQ(DolbyInfoUpdateCMU(rec.data(), rec.size()), 0);
    EXPECT_EQ(DolbyInfo_Present, 4);
    EXPECT_EQ(DolbyInfo_size, int(rec.size()));
    EXPECT_EQ(DolbyInfo_trims, 2);
    EXPECT_EQ(DolbyInfo_pq_min, 1023);  // 0.25 x 4095 = 1023.75, truncated
    EXPECT_EQ(DolbyInfo_pq_max, 2047);
    EXPECT_EQ(DolbyInfo_pq_avg, 511);

    // Version 0: present 0, nothing else taken.
    rec[0] = 0;
    DolbyInfoUpdateCMU(rec.data(), rec.size() - 40);
    EXPECT_EQ(DolbyInfo_Present, 0);
    EXPECT_EQ(DolbyInfo_size, int(rec.size()));

    DolbyDecoderReset();
    EXPECT_EQ(DolbyInfo_size + DolbyInfo_trims + DolbyInfo_pq_min + DolbyInfo_pq_max + DolbyInfo_pq_avg, 0);
}

// The static block read back as an HDMI-form block; then every shorter prefix of it is walked
// only as far as it goes.
TEST_F(DolbyReaders, HdmiBlockFieldByField)
{
    Bytes b;
    DolbyCreateStaticData(b);
    DolbyInfoUpdateHdmi(b.data(), b.size());
    EXPECT_EQ(DolbyInfo_Present, 1);
    EXPECT_EQ(DolbyInfo_size, 101);
    EXPECT_EQ(DolbyInfo_pq_min, 62);
    EXPECT_EQ(DolbyInfo_pq_max, 3696);
    EXPECT_EQ(DolbyInfo_pq_avg, 42);
    EXPECT_EQ(DolbyInfo_trims, 2);

    testing::internal::CaptureStdout();  // the dumps walk the same bytes
    for (size_t n = 0; n < b.size(); ++n) {
        Bytes cut(b.begin(), b.begin() + long(n));  // its own buffer, so that ASan sees a read past it
        const int blocks = Dolby_ExtractInfoHDMI(cut.data(), cut.size(), true);
        EXPECT_EQ(blocks, n > 70 ? 2 : 0) << n;
        EXPECT_EQ(DolbyInfo_pq_max, n >= 68 ? 3696 : 0) << n;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Dolby_ExtractInfoHDMI(nullptr, 100, false), 0);
}

// The HDMI walk takes a matrix only while 19 bytes are left: with the LMS matrix the last thing
// before 18 remaining bytes, the walk stops there.
TEST_F(DolbyReaders, HdmiMatrixWantsNineteenBytes)
{
    Bytes b;
    DolbyCreateStaticData(b);
    Bytes cut(b.begin(), b.begin() + 50);
    testing::internal::CaptureStdout();
    Dolby_ExtractInfoHDMI(cut.data(), cut.size(), true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Matrix YUV[9x16]"), std::string::npos) << out;
    EXPECT_EQ(out.find("Matrix LMS[9x16]"), std::string::npos) << out;
    EXPECT_EQ(out.find("Gamma0"), std::string::npos) << out;
}

// With "DolbyPrint" the readers dump what they read; the dumps stay inside the record.
TEST_F(DolbyReaders, DumpsWithDolbyPrint)
{
    DefSection->SetInt("DolbyPrint", 1);
    DolbyDecoderReset();
    LogLimitRestart();  // the unknown-target line below is rate-limited
    ASSERT_TRUE(DolbyPrintEnabled());

    dvoracle::CmuSpec s;
    s.version = 4;
    s.target = 27;
    s.trims = {{48, 0.5f}, {99}};
    const Bytes rec = dvoracle::BuildCmu(s);
    testing::internal::CaptureStdout();
    DolbyInfoUpdateCMU(rec.data(), rec.size());
    std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : {"Magic: 0xd01b4c04 csum: 0x12345678 emb.size: 188  packet.size: 188 \n",
                             " Dolby size packet OF:148 RC:188 80\n", "Color Space: 1 - YCbCr using 709 equation\n",
                             "Signal range of data: 2-Legal / Narrow / Head / SMPTE Range\n", "#TRIMS: 2\n",
                             "======== TRIM: 1/2 =======\n", "    Target ID: 1000\n", "         Lift: 0.5\n",
                             "ERROR: Uknown target ID 99\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;

    Bytes b;
    DolbyCreateStaticData(b);
    testing::internal::CaptureStdout();
    DolbyInfoUpdateHdmi(b.data(), b.size());
    out = testing::internal::GetCapturedStdout();
    for (const char* line : {"DOLBY HDMI METADATA size: 101\n", "      HEADER[16H]: 0001\n", "Trim #1:\n",
                             "      PQ.MAX[16D]: 3559\n", "     power12[16D]: 2048\n", "-------------\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
}

TEST(DolbyTargets, NitsAndPq)
{
    const struct {
        int id, nits, pq;
    } cases[] = {{1, 100, 2081},   {27, 600, 2852},  {28, 600, 2852}, {37, 2000, 3389},
                 {38, 2000, 3389}, {48, 1000, 3079}, {49, 1000, 3079}, {0, 1000, 3079}, {500, 1000, 3079}};
    for (const auto& c : cases) {
        EXPECT_EQ(Dolby_TargetID2MaxNits(c.id), c.nits) << c.id;
        EXPECT_EQ(Dolby_TargetID2MaxPQ(c.id), c.pq) << c.id;
        EXPECT_EQ(Nits2PQ(c.nits), c.pq) << c.id;
    }
}

}  // namespace
