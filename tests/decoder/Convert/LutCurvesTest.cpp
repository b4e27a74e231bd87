// Curves made from transfer functions (CreateColorLut1D), and a curve shared by three.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Common/ColorCurves.h"
#include "Convert/ColorLut1D.h"

namespace {

int Entry(const ColorLut1D& c, int i)
{
    return c.bits > 8 ? static_cast<const uint16_t*>(c.data)[i] : static_cast<const uint8_t*>(c.data)[i];
}

TEST(LutCurves, TransferCurvesBetweenCodeSpaces)
{
    struct Case {
        EOTF inEotf;
        int inBits;
        EPixelRange inRange;
        EOTF outEotf;
        int outBits;
        EPixelRange outRange;
        std::vector<std::pair<int, int>> points;  // input code, output code
    } const cases[] = {
        // the same space both sides: every code is itself
        {OTF_SDR, 8, RANGE_FULL, OTF_SDR, 8, RANGE_FULL, {{0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}}},
        {OTF_PQ, 10, RANGE_NARROW, OTF_PQ, 10, RANGE_NARROW, {{64, 64}, {65, 65}, {512, 512}, {940, 940}}},
        // narrow to full: black and white move, codes outside the nominal range clip
        {OTF_SDR, 8, RANGE_NARROW, OTF_SDR, 8, RANGE_FULL, {{0, 0}, {16, 0}, {235, 255}, {250, 255}}},
        // 8 to 10 bits of the same curve keeps the level
        {OTF_G22, 8, RANGE_FULL, OTF_G22, 10, RANGE_FULL, {{0, 0}, {255, 1023}, {128, 514}}},
        // PQ to HLG: light above HLG's peak of 1000 is its white
        {OTF_PQ, 10, RANGE_FULL, OTF_HLG, 12, RANGE_FULL, {{0, 0}, {1023, 4095}}},
    };
    for (const Case& c : cases) {
        ColorLut1D curve;
        ASSERT_EQ(CreateColorLut1D(c.inEotf, uint8_t(c.inBits), c.inRange, c.outEotf, uint8_t(c.outBits), c.outRange,
                                   &curve),
                  &curve);
        ASSERT_EQ(curve.count, 1 << c.inBits);
        EXPECT_EQ(curve.bits, c.outBits);
        for (auto [in, out] : c.points)
            EXPECT_EQ(Entry(curve, in), out) << TextEOtf(c.inEotf) << " " << c.inBits << " -> " << TextEOtf(c.outEotf)
                                             << " " << c.outBits << " at " << in;
        for (int i = 1; i < curve.count; ++i)
            ASSERT_GE(Entry(curve, i), Entry(curve, i - 1)) << "monotonic at " << i;
    }
    // PQ 1000 nits (the HLG peak) against the curves themselves.
    CValueToLuma pq;
    pq.SetStd(OTF_PQ, 10, RANGE_FULL);
    int atPeak = 0;
    while (pq.VtoL(atPeak) < 1000.0)
        ++atPeak;
    ColorLut1D curve;
    CreateColorLut1D(OTF_PQ, 10, RANGE_FULL, OTF_HLG, 12, RANGE_FULL, &curve);
    EXPECT_EQ(Entry(curve, atPeak), 4095);
    EXPECT_LT(Entry(curve, atPeak - 1), 4095);
}

TEST(LutCurves, WidthsAndOwnership)
{
    ColorLut1D keep;
    ASSERT_TRUE(keep.Alloc(4, 8));
    // More than 16 input bits is no table; output widths of 0 or past 16 are none either.
    EXPECT_EQ(CreateColorLut1D(OTF_SDR, 17, RANGE_FULL, OTF_SDR, 8, RANGE_FULL, &keep), nullptr);
    EXPECT_EQ(CreateColorLut1D(OTF_SDR, 31, RANGE_FULL, OTF_SDR, 8, RANGE_FULL, &keep), nullptr);
    EXPECT_EQ(CreateColorLut1D(OTF_SDR, 8, RANGE_FULL, OTF_SDR, 0, RANGE_FULL, &keep), nullptr);
    EXPECT_EQ(CreateColorLut1D(OTF_SDR, 8, RANGE_FULL, OTF_SDR, 17, RANGE_FULL, &keep), nullptr);
    EXPECT_EQ(keep.count, 4);  // a refused call leaves the curve alone

    // Given no curve, a new one the caller owns; 16 input bits are the widest.
    std::unique_ptr<ColorLut1D> made(CreateColorLut1D(OTF_SDR, 16, RANGE_FULL, OTF_SDR, 16, RANGE_FULL, nullptr));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->count, 65536);
    EXPECT_EQ(Entry(*made, 65535), 65535);

    // The second form with functions of their own: code * step, and light rounded and offset.
    const double step = 0.5;
    const int offset = 3;
    ColorLut1D own;
    ASSERT_TRUE(CreateColorLut1D([](const void* s, int code) { return code * *static_cast<const double*>(s); }, &step,
                                 4, [](const void* o, double light) { return int(light) + *static_cast<const int*>(o); },
                                 &offset, 4, &own));
    EXPECT_EQ(Entry(own, 0), 3);
    EXPECT_EQ(Entry(own, 9), 7);   // 4.5 -> 4, + 3
    EXPECT_EQ(Entry(own, 15), 10);
}

TEST(LutCurves, OneCurveSharedByThree)
{
    ColorLut1D one;
    ASSERT_TRUE(one.Alloc(3, 10));
    static_cast<uint16_t*>(one.data)[2] = 1000;
    ColorLut1D3 three(one);
    ASSERT_EQ(three.count, 3);
    EXPECT_EQ(three.bits, 10);
    EXPECT_NE(three.curve[0].data, one.data);  // a copy
    EXPECT_EQ(three.curve[0].data, three.curve[2].data);
    EXPECT_EQ(static_cast<uint16_t*>(three.curve[1].data)[2], 1000);
    EXPECT_NEAR(three.curve[1].Normalised(2), 1000.0 / 1023.0, 1e-6);
    three.domainMax = 4.0f;
    three = one;  // assignment starts over, with the default domain
    EXPECT_EQ(three.domainMax, 1.0f);
    ColorLut1D none;
    three = none;
    EXPECT_EQ(three.count, 0);
    EXPECT_EQ(three.owned, nullptr);
}

}  // namespace
