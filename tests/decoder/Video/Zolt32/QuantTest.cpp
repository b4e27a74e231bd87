/*
 * Checks the quantisation tables and the code that reads and applies them against values worked
 * out by hand. The suite setup builds the global tables once. The tests then compare them with
 * shape times step, rerun the forward transform self-test, parse small sections into a slice's own
 * tables, and dequantise one block. The transform choice is global state that the self-test case
 * changes and must put back, because the tests share one process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Slice.h"
#include "decoder/Video/Zolt32/LibraryInit.h"

using namespace zolt3;

namespace {

std::string Captured(void (*fn)())
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// A slice with only what the quantisation needs: its own tables.
struct QuantSlice {
    // The members are initialised before this body runs, so the table storage exists when its
    // address is stored. QuantInitCommon needs that pointer set first. A copy of this struct would
    // still point at the original's tables.
    QuantSlice()
    {
        s.quantTables = tables.data();
        QuantInitCommon(&s);
    }
    CSlice s{};
    std::vector<uint16_t> tables = std::vector<uint16_t>(kQuantMatrices * 64);
    uint16_t map[64] = {};
    // Starts at -1 so that a count of 0 written by the reader can be told from no write.
    int16_t count = -1;

    int Extract(const std::vector<uint8_t>& section)
    {
        return QuantDataExtract(section.data(), section.data() + section.size(), &s, map, &count);
    }
};

// A stored section around bytes (padded to an even count).
std::vector<uint8_t> Stored(std::vector<uint8_t> body)
{
    // The header counts two-byte units, so an odd body could not be described.
    if (body.size() % 2)
        body.push_back(0);
    std::vector<uint8_t> s(2 + body.size());
    s[0] = uint8_t(body.size() / 2);
    // The shift binds tighter than the OR: the top bit marks a stored section and the low bits
    // carry the upper part of the length. A 5-byte body is padded to 6, giving the header 03 80.
    s[1] = uint8_t(0x80 | (body.size() / 2) >> 8);
    std::copy(body.begin(), body.end(), s.begin() + 2);
    return s;
}

class Quantisation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QuantStaticInit picks its transform by looking at pointers such as FDCT_SCALE, so they
        // are set up first.
        SetPortablePointers();
        QuantStaticInit();
    }
};

TEST_F(Quantisation, MatricesFollowTheirShapes)
{
    for (int k = 0; k < 16; ++k) {
        const int16_t* inter = k == 0 ? quant_best : k <= 13 ? quant_flat : quant_worst;
        const int16_t* luma = k == 0 ? quant_best : quant_worst;
        // The shared tables hold 0 for DC; the real DC step is written into a slice's tables when
        // a section is read.
        EXPECT_EQ(DequantCoeff[kQuantSetIntraChroma + k][0], 0);
        for (int i = 1; i < 64; ++i) {
            ASSERT_EQ(DequantCoeff[kQuantSetIntraChroma + k][i], DCT_QS[k] * quant_worst[i]) << k << " " << i;
            ASSERT_EQ(DequantCoeff[kQuantSetInter + k][i], DCT_QS[k] * inter[i]) << k << " " << i;
            ASSERT_EQ(DequantCoeff[kQuantSetIntraLuma + k][i], DCT_QS[k] * luma[i]) << k << " " << i;
        }
    }
    EXPECT_EQ(DequantCoeff[kQuantSetInter + 0][1], 32);
    // This is 42240, which does not fit a signed 16-bit value.
    EXPECT_EQ(DequantCoeff[kQuantSetIntraChroma + 15][63], 128 * 330);

    // Encoder side: the scale table of the forward transform that was chosen, and its inverse.
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(FdctScaleTable[i], AAN_FDCT_ScaleTab[i]);
        EXPECT_EQ(FdctScaleBack[i], 0x80000000u / AAN_FDCT_ScaleTab[i]);
    }
    // Quantising a coefficient of magnitude border[i] by quantCoeff gives at least one step.
    for (int m = 0; m < kQuantMatrices; ++m)
        for (int i = 1; i < 64; ++i) {
            // The step count sits above the low 16 bits and 0x8000 rounds by half. A product of
            // 0x4000, doubled, is just enough to reach 0x10000, one step.
            int64_t e = 0x8000 + 2 * int64_t(QuantCoeffTab[m][i]) * QuantBorderTab[m][i];
            ASSERT_GE(e, 0x10000) << m << " " << i;
            ASSERT_LT(QuantBorderTab[m][i], 32769) << m << " " << i;
        }
}

TEST_F(Quantisation, SelfTestChoosesTheScaledForwardTransform)
{
    std::string log = Captured(QuantStaticInit);
    EXPECT_NE(log.find("Use SCALED FDCT"), std::string::npos) << log;
    EXPECT_EQ(log.find("incorrect FDCT"), std::string::npos) << log;
    EXPECT_EQ(OptimalDcOffset, 4096);
    EXPECT_EQ(OptimalFDCT, FDCT_BASE);
    EXPECT_EQ(OptimalFDCTX2, FDCT_BASE_X2);

    // A forward transform without a scale step: chosen as it is; one that is wrong is reported.
    const uint16_t* keep = FDCT_SCALE;
    FDCT_SCALE = nullptr;
    log = Captured(QuantStaticInit);
    EXPECT_EQ(log.find("SCALED"), std::string::npos);
    EXPECT_NE(log.find("WARNING: incorrect FDCT used!"), std::string::npos) << log;  // unscaled: DC 4096
    EXPECT_EQ(OptimalDcOffset, 4096);
    EXPECT_EQ(OptimalFDCT, FDCTW);
    EXPECT_EQ(OptimalFDCTX2, FDCT_X2);
    // The checks above are EXPECT, which carry on after a failure, so this restore is reached. The
    // second init puts the transform choice back too.
    FDCT_SCALE = keep;
    QuantStaticInit();
}

TEST_F(Quantisation, SectionsSetCountsStepsAndTheEntryMap)
{
    const uint16_t F = 0xFFFF;
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        bool ok;
        int n;
        // In the 0x0E case the bits are read from the lowest up: 0, 11, 10. They give entries 1 to
        // 3 the values 0, 1 and 0xFFFF, while entry 0 has no code.
        std::vector<uint16_t> map;  // entries 0.. (the rest 0)
    } cases[] = {
        {"no coefficients", {0, 9, 9, 9, 9}, true, 0, {}},
        {"DC only", {1, 2, 3, 4, 0}, true, 1, {F}},
        {"DC only, one map entry claimed", {1, 2, 3, 4, 1}, false, 1, {}},
        {"four entries without a map", {4, 2, 3, 4, 0}, true, 4, {F, F, F, F}},
        {"map 0, 11, 10", {4, 2, 3, 4, 2, 0x0E}, true, 4, {F, 0, 1, F}},
        {"map count disagrees", {4, 2, 3, 4, 1, 0x0E}, false, 4, {}},
        {"64 entries", {64, 2, 3, 4, 0}, true, 64, std::vector<uint16_t>(64, F)},
        {"65 entries", {65, 2, 3, 4, 0}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuantSlice q;
        std::vector<uint8_t> section = Stored(c.body);
        int used = q.Extract(section);
        // Success consumes header, body and padding: 8 bytes for a 5-byte body. Failure is
        // reported as 0.
        EXPECT_EQ(used, c.ok ? int(section.size()) : 0);
        if (!c.ok)
            continue;
        EXPECT_EQ(q.count, c.n);
        std::vector<uint16_t> expect = c.map;
        expect.resize(64, 0);
        EXPECT_EQ(std::vector<uint16_t>(q.map, q.map + 64), expect);
        if (c.n == 0)
            continue;
        // The three quantiser bytes set the DC steps of intra luma, intra chroma and inter.
        EXPECT_EQ(q.s.quant1, 2);
        EXPECT_EQ(q.s.quant2, 3);
        EXPECT_EQ(q.s.quant3, 4);
        for (int k = 0; k < 16; ++k) {
            // The DC step is eight times the quantiser byte, so 2, 3 and 4 give 16, 24 and 32 in
            // all 16 matrices of a set.
            EXPECT_EQ(q.tables[(kQuantSetIntraLuma + k) * 64], 16);
            EXPECT_EQ(q.tables[(kQuantSetIntraChroma + k) * 64], 24);
            EXPECT_EQ(q.tables[(kQuantSetInter + k) * 64], 32);
            EXPECT_EQ(q.tables[(kQuantSetInter + k) * 64 + 1], DequantCoeff[kQuantSetInter + k][1]);
        }
    }

    // Sections that do not read: longer than 32 bytes, or cut off by the end of the frame.
    QuantSlice q;
    EXPECT_EQ(q.Extract(Stored(std::vector<uint8_t>(34, 1))), 0);
    // The header announces 3 units, 6 bytes, but 5 remain once the last is dropped.
    std::vector<uint8_t> cut = Stored({4, 2, 3, 4, 0, 0});
    cut.pop_back();
    EXPECT_EQ(q.Extract(cut), 0);
    EXPECT_EQ(q.Extract({0x00, 0x00}), 2);  // an empty packed section: no entries
    EXPECT_EQ(q.count, 0);
}

TEST_F(Quantisation, DequantisationOfSignMagnitudeValues)
{
    std::vector<uint16_t> matrix(64, 40);
    // The 0x5555 fill shows which outputs were written, zeros included.
    std::vector<int16_t> in(64, 0), out(64, 0x5555);
    in[0] = 100;
    // The top bit is the sign and the rest the magnitude, so this means -100, not the two's
    // complement value.
    in[1] = int16_t(0x8000 | 100);
    in[9] = 2000;  // product 80000: the portable form keeps 32 bits
    in[27] = int16_t(0x8000 | 2000);
    in[4] = 7;     // outside the 4x4 corner
    in[63] = 1;
    C_DequantBlock<8, 8>(in.data(), matrix.data(), out.data());
    // (100 * 40 + 3) >> 3 = 500.
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[1], -500);
    EXPECT_EQ(out[9], 10000);
    EXPECT_EQ(out[27], -10000);
    EXPECT_EQ(out[4], 35);
    EXPECT_EQ(out[63], 5);  // (40 + 3) >> 3
    EXPECT_EQ(out[2], 0);

    std::vector<int16_t> corner(64, 0x5555);
    C_DequantBlock<4, 4>(in.data(), matrix.data(), corner.data());
    for (int i = 0; i < 64; ++i) {
        // The output keeps its stride of 8 for the small block too: index 27 is row 3, column 3
        // and inside, index 4 is column 4 and must stay untouched.
        bool inside = i / 8 < 4 && i % 8 < 4;
        EXPECT_EQ(corner[i], inside ? out[i] : 0x5555) << i;
    }
}

}  // namespace
