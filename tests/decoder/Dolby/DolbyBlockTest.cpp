// The display-management blocks: the fixed static block byte by byte, blocks from content-mapping
// records (trims, level-1 and level-2 values, target displays), blocks from the output format, and
// Nits2PQ. Expected numbers are worked out from the published ST 2084 curve and the block rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Common/VideoFmt.h"
#include "Common/VideoMedia.h"
#include "Dolby/DolbyBlock.h"
#include "Dolby/DolbyInfo.h"
#include "decoder/Dolby/DolbyOracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

int U16(const Bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }
int S16(const Bytes& b, size_t at) { return int16_t(U16(b, at)); }
uint32_t U32(const Bytes& b, size_t at) { return dvoracle::Be32(b.data() + at); }

std::vector<int> Matrix(const Bytes& b, size_t at)
{
    std::vector<int> m;
    for (int i = 0; i < 9; ++i)
        m.push_back(S16(b, at + 2 * size_t(i)));
    return m;
}

// Offsets of the fixed head.
constexpr size_t kYuv = 2, kOffsets = 20, kLms = 32, kTransfer = 50, kDepth = 60, kMinPq = 64, kCount = 70;

void ExpectPqTransfer(const Bytes& b)
{
    EXPECT_EQ(U16(b, kTransfer), 0xFFFF);
    for (size_t i = kTransfer + 2; i < kDepth; ++i)
        EXPECT_EQ(b[i], 0) << i;
}

struct Level2 {
    int target, slope, offset, power, chroma, saturation, weight;
};
Level2 ReadLevel2(const Bytes& b, size_t at)
{
    EXPECT_EQ(U32(b, at), 14u);
    EXPECT_EQ(b[at + 4], 2);
    return {U16(b, at + 5),  U16(b, at + 7),  U16(b, at + 9), U16(b, at + 11),
            U16(b, at + 13), U16(b, at + 15), S16(b, at + 17)};
}

TEST(DolbyBlock, StaticBlockIsTheFixedBt2020LegalBlock)
{
    Bytes b;
    DolbyCreateStaticData(b);
    ASSERT_EQ(b.size(), 101u);
    EXPECT_EQ(U16(b, 0), 0x0001);
    EXPECT_EQ(Matrix(b, kYuv), (std::vector<int>{9575, 0, 13805, 9575, -1541, -5349, 9575, 17613, 0}));
    EXPECT_EQ(U32(b, kOffsets), 0u);
    EXPECT_EQ(U32(b, kOffsets + 4), 0x08000000u);
    EXPECT_EQ(U32(b, kOffsets + 8), 0x08000000u);
    EXPECT_EQ(Matrix(b, kLms), (std::vector<int>{7222, 8771, 390, 2654, 12430, 1300, 0, 422, 15962}));
    ExpectPqTransfer(b);
    EXPECT_EQ((std::vector<int>{b[60], b[61], b[62], b[63]}), (std::vector<int>{12, 0, 1, 1}));
    EXPECT_EQ(U16(b, kMinPq), 62);
    EXPECT_EQ(U16(b, kMinPq + 2), 3696);
    EXPECT_EQ(U16(b, kMinPq + 4), 42);
    EXPECT_EQ(b[kCount], 2);
    // Level 1 from (255, 3559, 1343): the minimum is held to 12.
    EXPECT_EQ(U32(b, 71), 6u);
    EXPECT_EQ(b[75], 1);
    EXPECT_EQ((std::vector<int>{U16(b, 76), U16(b, 78), U16(b, 80)}), (std::vector<int>{12, 3559, 1343}));
    const Level2 l2 = ReadLevel2(b, 82);
    EXPECT_EQ(l2.target, 2081);
    EXPECT_EQ((std::vector<int>{l2.slope, l2.offset, l2.power, l2.chroma, l2.saturation}),
              (std::vector<int>(5, 2048)));
    EXPECT_EQ(l2.weight, 512);
}

TEST(DolbyBlock, Nits2PQOnTheSt2084Curve)
{
    // Codes nearest on the curve with V = code / 4096 (worked out independently).
    const struct {
        int nits, code;
    } cases[] = {{0, 0},       {1, 614},     {5, 1015},     {50, 1803},   {100, 2081},       {600, 2852},
                 {1000, 3079}, {2000, 3389}, {4000, 3697},  {10000, 4095}, {20000, 4095},    {-5, 0},
                 {std::numeric_limits<int>::max(), 4095}};
    for (const auto& c : cases)
        EXPECT_EQ(Nits2PQ(c.nits), c.code) << c.nits;
}

class DolbyDynamic : public testing::Test {
protected:
    void SetUp() override { DolbyDecoderReset(); }
};

// Three trims make 82 + 3 x 19 = 139 bytes; the record's target and signal range, its minimum
// luminance and level-1 values and each trim land where they belong.
TEST_F(DolbyDynamic, ThreeTrimsFromAVersion2Record)
{
    dvoracle::CmuSpec s;
    s.target = 1;  // 100 nits: Rec.709
    s.range = 0;   // full
    s.minLum = 1.9f;
    s.crush = 0.02f, s.mid = 0.2f, s.clip = 0.8f;
    s.trims = {{1, 0.1f, 0.2f, -0.1f, 0.0f, 0.5f, 0.0f}, {48}, {28, -0.25f, -0.5f, 0.3f, -0.2f, 0.1f, -0.5f}};
    const Bytes rec = dvoracle::BuildCmu(s);
    VideoFmt fmt;
    fmt.space = SPACE_REC2020;
    Bytes b;
    ASSERT_TRUE(DolbyCreateDynamicData(b, rec.data(), rec.size(), fmt, ENCODING_YCC, false));
    ASSERT_EQ(b.size(), 139u);
    EXPECT_EQ(fmt.space, SPACE_REC709);
    EXPECT_EQ(Matrix(b, kYuv), (std::vector<int>{8192, 0, 11488, 8192, -2820, -5852, 8192, 14520, 0}));
    EXPECT_EQ(Matrix(b, kLms), (std::vector<int>{5144, 10478, 762, 2545, 12418, 1421, 291, 1793, 14300}));
    ExpectPqTransfer(b);
    EXPECT_EQ(b[63], 1);                  // full range
    EXPECT_EQ(U16(b, kMinPq), 614);       // 1.9 nits taken as 1
    EXPECT_EQ(U16(b, kMinPq + 2), 4095);
    EXPECT_EQ(b[kCount], 4);
    EXPECT_EQ(U16(b, 76), 12);                     // 0.02 x 4095 = 81.9, held to 12
    EXPECT_EQ(U16(b, 78), 3276);                   // 0.8 x 4095 = 3276
    EXPECT_EQ(U16(b, 80), 819);                    // 0.2 x 4095 = 819
    const Level2 a = ReadLevel2(b, 82), c = ReadLevel2(b, 120);
    EXPECT_EQ(ReadLevel2(b, 101).target, 3079);
    EXPECT_EQ((std::vector<int>{a.target, a.slope, a.offset, a.power, a.chroma, a.saturation, a.weight}),
              (std::vector<int>{2081, 2232, 2273, 2264, 2048, 3072, 2048}));
    EXPECT_EQ((std::vector<int>{c.target, c.slope, c.offset, c.power, c.chroma, c.saturation, c.weight}),
              (std::vector<int>{2852, 1408, 1664, 1514, 1638, 2253, 1024}));
    EXPECT_EQ(DolbyInfo_Present, 2);
    EXPECT_EQ(DolbyInfo_size, int(rec.size()));
    EXPECT_EQ(DolbyInfo_trims, 3);
    EXPECT_EQ(DolbyInfo_pq_min, 81);
    EXPECT_EQ(DolbyInfo_pq_max, 3276);
    EXPECT_EQ(DolbyInfo_pq_avg, 819);
}

// Target displays pick the colour space (and with it the LMS matrix); an unknown one keeps the
// format's. An RGB source takes the Rec.2020 matrix, the IPT choice the IPT tables.
TEST_F(DolbyDynamic, TargetSpaceAndMatrixChoice)
{
    const struct {
        int target, encoding;
        bool ipt;
        EColorSpace space;
        int yuv2, lms0;  // third YCbCr coefficient, first LMS coefficient
    } cases[] = {
        {1, ENCODING_YCC, false, SPACE_REC709, 11488, 5144},    {27, ENCODING_YCC, false, SPACE_P3D65, 11488, 5845},
        {37, ENCODING_RGB, false, SPACE_P3D65, 12083, 5845},    {48, ENCODING_YCC, false, SPACE_P3D65, 11488, 5845},
        {28, ENCODING_YCC, false, SPACE_REC2020, 11488, 7222},  {49, ENCODING_RGB, false, SPACE_REC2020, 12083, 7222},
        {38, ENCODING_YCC, true, SPACE_REC2020, 1681, 17081},   {7, ENCODING_YCC, false, SPACE_XYZ, 11488, 17081},
    };
    for (const auto& c : cases) {
        dvoracle::CmuSpec s;
        s.target = c.target;
        const Bytes rec = dvoracle::BuildCmu(s);
        VideoFmt fmt;
        fmt.space = SPACE_XYZ;
        Bytes b;
        ASSERT_TRUE(DolbyCreateDynamicData(b, rec.data(), rec.size(), fmt, c.encoding, c.ipt));
        EXPECT_EQ(fmt.space, c.space) << c.target;
        EXPECT_EQ(S16(b, kYuv + 4), c.yuv2) << c.target;
        // 7 keeps the format's Native XYZ, whose LMS table (and the IPT one) is lmsLMSD65.
        EXPECT_EQ(S16(b, kLms), c.lms0) << c.target;
    }
}

TEST_F(DolbyDynamic, Version3RecordsSitTwoBytesLower)
{
    dvoracle::CmuSpec s;
    s.version = 3;
    s.target = 28;
    s.minLum = 100;
    s.trims = {{37}, {27}};
    const Bytes rec = dvoracle::BuildCmu(s);
    VideoFmt fmt;
    Bytes b;
    ASSERT_TRUE(DolbyCreateDynamicData(b, rec.data(), rec.size(), fmt, ENCODING_YCC, false));
    EXPECT_EQ(fmt.space, SPACE_REC2020);
    EXPECT_EQ(U16(b, kMinPq), 2081);
    ASSERT_EQ(b.size(), 82u + 2 * 19);
    EXPECT_EQ(ReadLevel2(b, 82).target, 3389);
    EXPECT_EQ(ReadLevel2(b, 101).target, 2852);
}

// Level-1 and level-2 values at their limits, and floats that are not numbers.
TEST_F(DolbyDynamic, LevelValuesAreHeld)
{
    dvoracle::CmuSpec s;
    s.crush = 0.5f, s.clip = 0.1f, s.mid = 0.9f;  // maximum raised to 2081; average above it: 2080
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    s.minLum = nan;
    s.trims = {{1, 0, -4.0f, 0, 0, 0, 100.0f}, {1, 8.0f, 0, -2.0f, 3.0f, -3.0f, -100.0f}, {1, nan, nan, nan, nan, nan, nan},
               {1, 0, 0, inf, -inf, inf, inf}};
    const Bytes rec = dvoracle::BuildCmu(s);
    VideoFmt fmt;
    Bytes b;
    ASSERT_TRUE(DolbyCreateDynamicData(b, rec.data(), rec.size(), fmt, ENCODING_YCC, false));
    EXPECT_EQ(U16(b, kMinPq), 0);
    EXPECT_EQ((std::vector<int>{U16(b, 76), U16(b, 78), U16(b, 80)}), (std::vector<int>{12, 2081, 2080}));
    const Level2 low = ReadLevel2(b, 82), high = ReadLevel2(b, 101), none = ReadLevel2(b, 120),
                 wild = ReadLevel2(b, 139);
    EXPECT_EQ(low.slope, 0);      // gain -4: slope -2, below -0.5
    EXPECT_EQ(low.weight, 32767);
    EXPECT_EQ(high.offset, 4095);  // lift 8: offset 4, held to 2047/4096
    EXPECT_EQ(high.slope, 0);      // and slope -4
    EXPECT_EQ(high.power, 4095);  // gamma -2: 1 / 0 - 1
    EXPECT_EQ(high.chroma, 4095);
    EXPECT_EQ(high.saturation, 0);
    EXPECT_EQ(high.weight, -32768);
    EXPECT_EQ((std::vector<int>{none.slope, none.offset, none.power, none.chroma, none.saturation, none.weight}),
              (std::vector<int>(6, 0)));
    // gamma inf: power 1 / inf - 1 = -1; chroma -inf; saturation and weight inf.
    EXPECT_EQ((std::vector<int>{wild.slope, wild.power, wild.chroma, wild.saturation, wild.weight}),
              (std::vector<int>{2048, 0, 0, 4095, 32767}));
}

// Records the block cannot be built from leave the block and the status alone.
TEST_F(DolbyDynamic, RefusedRecords)
{
    dvoracle::CmuSpec s;
    Bytes full = dvoracle::BuildCmu(s);
    s.trims.assign(255, dvoracle::CmuTrimSpec{});
    const Bytes tooMany = dvoracle::BuildCmu(s);
    s.trims.assign(254, dvoracle::CmuTrimSpec{});
    const Bytes most = dvoracle::BuildCmu(s);
    VideoFmt fmt;
    Bytes b;
    EXPECT_FALSE(DolbyCreateDynamicData(b, nullptr, 200, fmt, ENCODING_YCC, false));
    EXPECT_FALSE(DolbyCreateDynamicData(b, full.data(), 107, fmt, ENCODING_YCC, false));
    EXPECT_FALSE(DolbyCreateDynamicData(b, tooMany.data(), tooMany.size(), fmt, ENCODING_YCC, false));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(DolbyInfo_Present, 0);
    ASSERT_TRUE(DolbyCreateDynamicData(b, most.data(), most.size(), fmt, ENCODING_YCC, false));
    EXPECT_EQ(b[kCount], 255);
    EXPECT_EQ(b.size(), 82u + 254 * 19);
}

// A record whose size field claims more trims than were received is read only as far as the
// bytes go; one that claims fewer is read only as far as it says.
TEST_F(DolbyDynamic, TrimsBoundedByBytesAndSizeField)
{
    dvoracle::CmuSpec s;
    s.trims = {{1}, {48}};
    s.sizeField = 108 + 40 * 50;
    Bytes rec = dvoracle::BuildCmu(s);
    VideoFmt fmt;
    Bytes b;
    ASSERT_TRUE(DolbyCreateDynamicData(b, rec.data(), rec.size(), fmt, ENCODING_YCC, false));
    EXPECT_EQ(b.size(), 82u + 2 * 19);
    s.sizeField = 108 + 40;
    rec = dvoracle::BuildCmu(s);
    b.clear();
    ASSERT_TRUE(DolbyCreateDynamicData(b, rec.data(), rec.size(), fmt, ENCODING_YCC, false));
    EXPECT_EQ(b.size(), 82u + 19);
}

struct FormatCase {
    const char* name;
    EColorSpace space;
    EPixelRange range;
    int bits;
    EOTF eotf;
    EColorSpace hdrSpace;
    int yuv0;                  // first YCbCr coefficient
    uint32_t lumaOff;          // luma offset word
    int lms0;                  // first LMS coefficient
    std::vector<int> transfer; // the four transfer values; empty: PQ
};

// Matrix, offsets, LMS table and transfer function from the output format and the HDR record.
TEST(DolbyFormatBlock, ByFormatAndHdr)
{
    const FormatCase cases[] = {
        // 64..940 onto 0..1023: 1023 / 876 x 8192
        {"709 narrow 10-bit PQ", SPACE_REC709, RANGE_NARROW, 10, OTF_PQ, SPACE_REC709, 9567, 16u << 20, 5144, {}},
        {"2020 full 12-bit PQ", SPACE_REC2020, RANGE_FULL, 12, OTF_PQ, SPACE_REC2020, 8192, 0, 7222, {}},
        {"XYZ is IPT", SPACE_XYZ, RANGE_FULL, 12, OTF_PQ, SPACE_XYZ, 8192, 0, 17081, {}},
        {"SDR", SPACE_REC709, RANGE_FULL, 8, OTF_SDR, SPACE_P3D65, 8192, 0, 5845, {39322, 385, 1075, 1383604}},
        {"CRT DCI", SPACE_REC2020, RANGE_FULL, 12, OTF_CRT, SPACE_P3D65, 8192, 0, 5845, {42598, 3906, 605, 1589344}},
        {"HLG sent as PQ", SPACE_REC2020, RANGE_FULL, 12, OTF_HLG, SPACE_REC2100, 8192, 0, 5845, {}},
    };
    for (const FormatCase& c : cases) {
        VideoFmt fmt;
        fmt.space = c.space, fmt.range = c.range, fmt.bits = c.bits, fmt.eotf = c.eotf;
        VideoHdrMeta hdr;
        hdr.space = c.hdrSpace, hdr.masterMin = 0.005, hdr.masterMax = 1000;
        Bytes b;
        DolbyCreateFormatData(b, fmt, hdr, true, true);
        ASSERT_EQ(b.size(), 82u) << c.name;
        EXPECT_EQ(S16(b, kYuv), c.yuv0) << c.name;
        EXPECT_EQ(U32(b, kOffsets), c.lumaOff) << c.name;
        EXPECT_EQ(U32(b, kOffsets + 4), 0x08000000u) << c.name;
        EXPECT_EQ(S16(b, kLms), c.lms0) << c.name;
        if (c.transfer.empty())
            ExpectPqTransfer(b);
        else
            EXPECT_EQ((std::vector<int>{U16(b, 50), U16(b, 52), U16(b, 54), int(U32(b, 56))}), c.transfer) << c.name;
        EXPECT_EQ(U16(b, kMinPq), 62) << c.name;
        EXPECT_EQ(U16(b, kMinPq + 2), 3079) << c.name;
        EXPECT_EQ(b[kCount], 1);
        EXPECT_EQ(U32(b, 71), 6u);
        EXPECT_EQ(b[75], 255);
        EXPECT_EQ(b[76], 1) << "absolute";
    }
    VideoFmt fmt;
    fmt.eotf = OTF_PQ;
    Bytes b;
    DolbyCreateFormatData(b, fmt, VideoHdrMeta{}, false, false);
    EXPECT_EQ(b[76], 0) << "relative";
}

}  // namespace
