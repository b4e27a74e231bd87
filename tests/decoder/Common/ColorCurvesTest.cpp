#include "Common/ColorCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

TEST(ColorCurves, PqReferencePoints)
{
    // SMPTE ST 2084 at 10 bits, full range.
    struct {
        double nits;
        int code;
    } points[] = {{0, 0}, {100, 520}, {1000, 769}, {4000, 923}, {10000, 1023}};
    for (auto p : points) {
        EXPECT_EQ(PQ_LtoV(p.nits, 1023, 10000), p.code) << p.nits;
        if (p.nits > 0) {  // one code step is well under 1 % of the light there
            EXPECT_NEAR(PQ_VtoL(p.code, 1023, 10000), p.nits, p.nits * 0.01) << p.nits;
        }
    }
    EXPECT_EQ(PQ_VtoL(0, 1023, 10000), 0);
    EXPECT_DOUBLE_EQ(PQ_VtoL(1023, 1023, 10000), 10000);
    // Light past the peak, or below zero, stays within the codes.
    EXPECT_EQ(PQ_LtoV(20000, 1023, 10000), 1023);
    EXPECT_EQ(PQ_LtoV(-5, 1023, 10000), 0);
    EXPECT_EQ(PQ_LtoV(NAN, 1023, 10000), 0);
    EXPECT_DOUBLE_EQ(PQ_VtoL(4000, 1023, 10000), 10000);
    // Narrow 10-bit: 100 and 1000 cd/m2 at the codes production tables give.
    CLumaToValue pq;
    pq.SetStd(OTF_PQ, 10, RANGE_NARROW);
    EXPECT_EQ(pq.LtoV(100), 509);
    EXPECT_EQ(pq.LtoV(1000), 723);
    EXPECT_EQ(pq.LtoV(1e9), 940);
}

TEST(ColorCurves, HlgReferencePoints)
{
    // ITU-R BT.2100: scene light 1/12 gives signal 0.5, full light gives 1.
    EXPECT_EQ(HLG_LtoV(1000.0 / 12, 1022, 1000), 511);
    EXPECT_EQ(HLG_LtoV(1000, 1023, 1000), 1023);
    EXPECT_EQ(HLG_LtoV(2000, 1023, 1000), 1023);
    EXPECT_EQ(HLG_LtoV(0, 1023, 1000), 0);
    EXPECT_NEAR(HLG_VtoL(1023, 1023, 1000), 1000, 1e-3);
    EXPECT_NEAR(HLG_VtoL(511, 1022, 1000), 1000.0 / 12, 1e-9);
    // Both branches turn back into their codes.
    for (int code = 0; code <= 1023; code += 31)
        EXPECT_EQ(HLG_LtoV(HLG_VtoL(code, 1023, 1000), 1023, 1000), code) << code;
}

TEST(ColorCurves, GammaCurves)
{
    EXPECT_EQ(G24_LtoV(100, 1023, 100), 1023);
    EXPECT_EQ(G24_LtoV(200, 1023, 100), 1023);
    EXPECT_EQ(G24_LtoV(50, 1023, 100), 766);  // 1023 * 0.5^(1/2.4) = 766.38
    EXPECT_EQ(G22_LtoV(-1, 1023, 100), 0);
    EXPECT_DOUBLE_EQ(G22_VtoL(1023, 1023, 100), 100);
    EXPECT_DOUBLE_EQ(G26_VtoL(2000, 1023, 100), 100);  // codes above the maximum count as it
    EXPECT_EQ(G26_VtoL(-4, 1023, 100), 0);
    EXPECT_NEAR(G22_VtoL(128, 255, 100), 100 * std::pow(128.0 / 255, 2.2), 1e-12);
    using Pair = std::pair<CodeToLight, LightToCode>;
    for (Pair pair : {Pair{G22_VtoL, G22_LtoV}, Pair{G24_VtoL, G24_LtoV}, Pair{G26_VtoL, G26_LtoV},
                      Pair{PQ_VtoL, PQ_LtoV}})
        for (int code = 0; code <= 4095; code += 45)
            EXPECT_EQ(pair.second(pair.first(code, 4095, 100), 4095, 100), code) << code;
}

TEST(ColorCurves, StandardSettings)
{
    struct Case {
        int eotf, bits, range;
        int code;
        double light;
    } cases[] = {
        {OTF_SDR, 8, RANGE_FULL, 255, 100},      {OTF_CRT, 8, RANGE_FULL, 255, 1000},
        {OTF_PQ, 10, RANGE_NARROW, 940, 10000},  {OTF_PQ, 10, RANGE_NARROW, 1019, 10000},
        {OTF_PQ, 10, RANGE_NARROW, 64, 0},       {OTF_PQ, 10, RANGE_NARROW, 3, 0},
        {OTF_HLG, 10, RANGE_FULL, 1023, 1000},   {OTF_G22, 12, RANGE_FULL, 4095, 100},
        {OTF_G26, 12, RANGE_NARROW, 3760, 100},  {OTF_G24, 16, RANGE_FULL, 65535, 100},
        {OTF_UNKNOWN, 16, RANGE_FULL, 0x3C00, 1}, {7, 16, RANGE_FULL, 0xC000, -2},
    };
    for (const Case& c : cases) {
        CValueToLuma v;
        v.SetStd(c.eotf, c.bits, c.range);
        EXPECT_NEAR(v.VtoL(c.code), c.light, 1e-7 * std::fabs(c.light) + 1e-12) << c.eotf << " " << c.code;
    }
    CValueToLuma lin;
    lin.SetStd(OTF_UNKNOWN, 16, RANGE_FULL);
    EXPECT_TRUE(std::isnan(lin.VtoL(0xFC01)));  // any not-a-number pattern reads as one
    EXPECT_EQ(lin.Peak(), 16383);
    CLumaToValue toLin;
    toLin.SetStd(OTF_UNKNOWN, 16, RANGE_FULL);
    EXPECT_EQ(toLin.LtoV(2.0), 0x4000);
    EXPECT_EQ(toLin.LtoV(1e6), 0x73FF);  // the peak 16383, truncated to half precision

    // The peak of each curve.
    struct {
        int eotf;
        double peak;
    } peaks[] = {{OTF_SDR, 100}, {OTF_CRT, 1000}, {OTF_PQ, 10000}, {OTF_HLG, 1000},
                 {OTF_G22, 100}, {OTF_G24, 100},  {OTF_G26, 100},  {-1, 16383}};
    for (auto p : peaks) {
        CLumaToValue l;
        l.SetStd(p.eotf, 10, RANGE_FULL);
        EXPECT_EQ(l.Peak(), p.peak) << p.eotf;
    }
}

TEST(ColorCurves, ConvertOtfBetweenSettings)
{
    struct Case {
        int eotf, bits, range;
        ColorRGB in, out;
    } cases[] = {
        {OTF_SDR, 10, RANGE_NARROW, {255, 0, 128}, {940, 64, 504}},
        {OTF_SDR, 8, RANGE_FULL, {255, 0, 128}, {255, 0, 128}},
        // SDR white (100 cd/m2) in PQ, video levels.
        {OTF_PQ, 10, RANGE_NARROW, {255, 0, 255}, {509, 64, 509}},
        {OTF_G22, 12, RANGE_FULL, {255, 0, 255}, {4095, 0, 4095}},
    };
    for (const Case& c : cases) {
        ColorRGB col = c.in;
        col.ConvertOtf(OTF_SDR, 8, RANGE_FULL, c.eotf, c.bits, c.range);
        EXPECT_EQ(col.r, c.out.r) << c.eotf;
        EXPECT_EQ(col.g, c.out.g) << c.eotf;
        EXPECT_EQ(col.b, c.out.b) << c.eotf;
    }
    // Back from 10-bit PQ to 8-bit SDR.
    ColorRGB pq{509, 64, 940};
    pq.ConvertOtf(OTF_PQ, 10, RANGE_NARROW, OTF_SDR, 8, RANGE_FULL);
    EXPECT_EQ(pq.r, 255);
    EXPECT_EQ(pq.g, 0);
    EXPECT_EQ(pq.b, 255);  // light above the SDR peak stays at white
}

}  // namespace
