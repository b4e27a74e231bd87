/*
 * Checks the colour math on four levels: the chromaticity table, the code ranges of a component,
 * the YCbCr/RGB matrices built from both, and the small matrix class that inverts them. Expected
 * values come from published coefficients, from hand-worked ranges, and for the inverses from
 * numpy when a Python with numpy can be run. The table of published coefficients drives the tests
 * in both directions. Matrix elements are floats in row order, so most comparisons allow a small
 * tolerance, while table entries and fallbacks must match exactly.
 */
#include "Common/ColorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "decoder/Common/MediaTestUtil.h"
#include "support/TestUtil.h"

using mediatest::CaptureOut;

namespace {

TEST(ColorMath, ChromaticitiesBySpace)
{
    // Exact comparison of doubles works here because the expected values are plain literals; a
    // table entry stored as float or computed another way would fail.
    const ColorSystem& r709 = ColorSystemMatrix(SPACE_REC709);
    EXPECT_EQ(r709.whiteX, 0.3127);
    EXPECT_EQ(r709.whiteY, 0.329);
    EXPECT_EQ(r709.redX, 0.64);
    EXPECT_EQ(r709.greenY, 0.6);
    EXPECT_EQ(r709.blueY, 0.06);
    EXPECT_EQ(ColorSystemMatrix(SPACE_REC601).greenY, 0.595);
    EXPECT_EQ(ColorSystemMatrix(SPACE_REC2020).redX, 0.708);
    EXPECT_EQ(ColorSystemMatrix(SPACE_P3D63).whiteY, 0.351);
    EXPECT_EQ(ColorSystemMatrix(SPACE_P3D65).greenX, 0.265);
    // Equal-energy white: x = y = 1/3.
    EXPECT_EQ(ColorSystemMatrix(SPACE_XYZ).whiteX, 1.0 / 3);
    // Aliases and out-of-range spaces.
    EXPECT_EQ(&ColorSystemMatrix(SPACE_REC2100), &ColorSystemMatrix(SPACE_REC2020));
    // Comparing addresses proves that both names lead to one table entry, not merely to equal
    // copies.
    EXPECT_EQ(&ColorSystemMatrix(SPACE_SRGB), &ColorSystemMatrix(SPACE_REC709));
    EXPECT_EQ(&ColorSystemMatrix(SPACE_IPT), &ColorSystemMatrix(SPACE_XYZ));
    // Zero, the first value past the end, a negative and a large value must all give the same
    // all-zero entry, so a lookup never reads outside the table.
    for (int s : {0, 10, -1, 1000}) {
        const ColorSystem& none = ColorSystemMatrix(s);
        EXPECT_EQ(&none, &ColorSystemMatrix(0)) << s;
        EXPECT_EQ(none.whiteX, 0);
        EXPECT_EQ(none.blueY, 0);
    }
}

TEST(ColorMath, ComponentRanges)
{
    // One row per component setup; eff is the count of significant bits, and 0 means all of them.
    // Narrow levels are the 8-bit ones shifted up: at 10 bits 16 << 2 = 64, 235 << 2 = 940, and
    // 240 << 2 = 960 for chroma. With reserve the clamp widens to all but the end codes, 1 << 2 =
    // 4 up to 1023 - 4 = 1019; without it the clamp equals the nominal range. Full range ignores
    // reserve: 8 significant bits in 10 end at 255 << 2 = 1020.
    struct Case {
        bool chroma;
        int bits, range, eff;
        bool reserve;
        int low, high, clampLow, clampHigh;
    } cases[] = {
        {false, 10, RANGE_NARROW, 10, true, 64, 940, 4, 1019},
        {false, 10, RANGE_NARROW, 10, false, 64, 940, 64, 940},
        {true, 10, RANGE_NARROW, 10, true, 64, 960, 4, 1019},
        {false, 8, RANGE_NARROW, 0, true, 16, 235, 1, 254},
        {false, 12, RANGE_NARROW, 0, true, 256, 3760, 16, 4079},
        {true, 12, RANGE_NARROW, 0, false, 256, 3840, 256, 3840},
        {false, 10, RANGE_FULL, 8, true, 0, 1020, 0, 1020},
        {false, 10, RANGE_FULL, 8, false, 0, 1020, 0, 1020},
        {true, 10, RANGE_FULL, 8, false, 4, 1020, 0, 1020},
        {true, 8, RANGE_FULL, 0, true, 1, 255, 0, 255},  // chroma centre (1 + 255) / 2 = 128
        {false, 12, RANGE_FULL, 0, true, 0, 4095, 0, 4095},
        {false, 12, RANGE_FULL, 13, true, 0, 4095, 0, 4095},
        {false, 10, RANGE_UNKNOWN, 0, true, 0, 1023, 0, 1023},
    };
    for (const Case& c : cases) {
        ColorComponentRange r;
        if (c.chroma)
            r.SetCbCr(c.bits, c.range, c.eff, c.reserve);
        else
            r.SetYRGB(c.bits, c.range, c.eff, c.reserve);
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(testing::Message() << (c.chroma ? "CbCr " : "YRGB ") << c.bits << " " << c.range << " "
                                        << c.eff);
        EXPECT_EQ(r.low, c.low);
        EXPECT_EQ(r.high, c.high);
        EXPECT_EQ(r.clampLow, c.clampLow);
        EXPECT_EQ(r.clampHigh, c.clampHigh);
        // The stored bits and range are the ones asked for: significant bits don't replace the
        // container size, and an unknown range is kept as unknown although its limits are those of
        // full range.
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.range, c.range);
    }
}

// Published YCbCr (Cb, Cr centred on 0) to RGB coefficients.
struct Published {
    // The four factors follow from the luma weights: crR = 2 * (1 - kr) and cbB = 2 * (1 - kb).
    // For Rec.709, 2 * (1 - 0.2126) = 1.5748 and 2 * (1 - 0.0722) = 1.8556.
    int space;
    double crR, cbG, crG, cbB;
} const kPublished[] = {
    {SPACE_REC601, 1.402, -0.344136, -0.714136, 1.772},
    {SPACE_REC709, 1.5748, -0.187324, -0.468124, 1.8556},
    {SPACE_SRGB, 1.5748, -0.187324, -0.468124, 1.8556},
    {SPACE_UNKNOWN, 1.5748, -0.187324, -0.468124, 1.8556},
    {SPACE_REC2020, 1.4746, -0.164553, -0.571353, 1.8814},
    {SPACE_REC2100, 1.4746, -0.164553, -0.571353, 1.8814},  // BT.2100's Y'CbCr is BT.2020's
    {SPACE_P3D65, 1.4746, -0.164553, -0.571353, 1.8814},
    {SPACE_P3D63, 1.4746, -0.164553, -0.571353, 1.8814},
};

TEST(ColorMath, YuvToRgbMatchesPublishedCoefficients)
{
    for (const Published& p : kPublished) {
        SCOPED_TRACE(TextEColorSpace(p.space));
        ColorEncodingMatrix cm;
        ASSERT_TRUE(cm.MatrixYuvToRgb(10, 10, RANGE_NARROW, p.space, 10, 10, RANGE_FULL, false));
        // Rows are R, G, B and columns Y, Cb, Cr. Unscaled, luma enters each row with weight 1,
        // red takes no Cb and blue no Cr.
        const double want[9] = {1, 0, p.crR, 1, p.cbG, p.crG, 1, p.cbB, 0};
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(cm.m[i], want[i], 1e-6) << i;
        // An unknown space is replaced by Rec.709 and the matrix records that; sRGB shares the
        // coefficients but keeps its own name.
        EXPECT_EQ(cm.space, p.space == SPACE_UNKNOWN ? SPACE_REC709 : p.space);
        // The ranges are filled in even when the matrix isn't scaled, so a caller can apply
        // offsets and gains itself.
        EXPECT_EQ(cm.luma.low, 64);
        EXPECT_EQ(cm.chroma.high, 960);
        EXPECT_EQ(cm.rgb.high, 1023);
    }
}

TEST(ColorMath, ScaledMatrixMapsNominalSpans)
{
    // 8-bit video levels to full-range RGB: the classic 255/219 and 255/224 gains.
    ColorEncodingMatrix cm;
    // The final true builds the range gains into the matrix: 255 / (235 - 16) for luma and 255 /
    // (240 - 16) for chroma.
    ASSERT_TRUE(cm.MatrixYuvToRgb(8, 8, RANGE_NARROW, SPACE_REC709, 8, 8, RANGE_FULL, true));
    EXPECT_NEAR(cm.m[0], 255.0 / 219, 1e-6);
    EXPECT_NEAR(cm.m[2], 1.5748 * 255 / 224, 1e-6);
    EXPECT_NEAR(cm.m[7], 1.8556 * 255 / 224, 1e-6);
    // Narrow white with neutral chroma lands on full white: no offsets in the matrix.
    double y = cm.luma.high - cm.luma.low;
    // The caller must subtract luma.low before multiplying and add rgb.low after. Here 219 * 255 /
    // 219 + 0 = 255; the wider tolerance allows for the float element's error being multiplied by
    // 219.
    EXPECT_NEAR(cm.m[0] * y + cm.rgb.low, 255, 1e-4);
    // The input's effective bits are limited to its bits, the output's too.
    ASSERT_TRUE(cm.MatrixYuvToRgb(10, 12, RANGE_FULL, SPACE_REC601, 12, 8, RANGE_FULL, true));
    EXPECT_EQ(cm.luma.high, 1023);
    // Eight significant bits in a 12-bit output end at 255 << 4 = 4080, not 4095.
    EXPECT_EQ(cm.rgb.high, 4080);
    EXPECT_NEAR(cm.m[0], 4080.0 / 1023, 1e-6);
    // Full-range chroma starts at code 1, so its span is 1022 where luma's is 1023.
    EXPECT_NEAR(cm.m[2], 1.402 * 4080 / (1023 - 1), 1e-5);
}

// A space without YCbCr coefficients is refused and logged, and the matrix is Rec.709's for the asked
// ranges, so that a caller that goes on never converts with a matrix left unset.
TEST(ColorMath, UnsupportedSpacesAreRefusedLoggedAndFallBackToRec709)
{
    // The reference is built by a plain Rec.709 request with the same ranges, which lets the
    // fallback be compared without a tolerance.
    ColorEncodingMatrix want;
    ASSERT_TRUE(want.MatrixYuvToRgb(10, 10, RANGE_NARROW, SPACE_REC709, 10, 10, RANGE_FULL, false));
    // The casts give the braced list a single element type, which a range-based for needs.
    for (int space : {int(SPACE_XYZ), int(SPACE_IPT), 10}) {
        ColorEncodingMatrix cm, inverse;
        // Both directions run inside one capture, so the text searched below holds the log of both
        // refusals.
        std::string out = CaptureOut([&] {
            EXPECT_FALSE(cm.MatrixYuvToRgb(10, 10, RANGE_NARROW, space, 10, 10, RANGE_FULL, false));
            EXPECT_FALSE(inverse.MatrixRgbToYuv(10, 10, RANGE_FULL, 10, 10, RANGE_NARROW, space, false));
        });
        EXPECT_NE(out.find(std::string("CSPC: Incorrect input space ") + TextEColorSpace(space)), std::string::npos)
            << out;
        EXPECT_NE(out.find("Rec.709 coefficients used in its place"), std::string::npos) << out;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(cm.m[i], want.m[i]) << i;
        EXPECT_EQ(cm.space, SPACE_REC709);
        EXPECT_EQ(cm.luma.low, 64);
        EXPECT_NEAR(inverse.m[0], 0.2126, 1e-6);  // Rec.709's luma row
    }
}

TEST(ColorMath, OneCoefficientFamilyPerSpace)
{
    // Indexed by the numeric value of the space, so inserting or reordering enumerators means
    // reordering this array as well.
    const EColorFamily want[] = {FAMILY_REC709,  FAMILY_REC709,  FAMILY_REC601, FAMILY_REC2020, FAMILY_REC2020,
                                 FAMILY_REC2020, FAMILY_REC2020, FAMILY_NONE,   FAMILY_REC709,  FAMILY_NONE};
    for (int space = 0; space <= 9; ++space)
        EXPECT_EQ(ColorLumaFamily(space), want[space]) << TextEColorSpace(space);
    // One step outside each end of the array above.
    EXPECT_EQ(ColorLumaFamily(-1), FAMILY_NONE);
    EXPECT_EQ(ColorLumaFamily(10), FAMILY_NONE);
}

TEST(ColorMath, RgbToYuvIsThePublishedForwardTransform)
{
    for (const Published& p : kPublished) {
        double kb = 0, kr = 0;
        ASSERT_TRUE(ColorLumaCoefficients(p.space, &kb, &kr));
        // The luma weights sum to 1, so that white gives a luma of 1; green is whatever the other
        // two leave.
        double kg = 1 - kb - kr;
        // Rows are Y, Cb, Cr. Cb is (B - Y) / (2 * (1 - kb)), so its blue weight is (1 - kb) / (2
        // * (1 - kb)) = 0.5; Cr has the same for red.
        const double want[9] = {kr,
                                kg,
                                kb,
                                -kr / (2 * (1 - kb)),
                                -kg / (2 * (1 - kb)),
                                0.5,
                                0.5,
                                -kg / (2 * (1 - kr)),
                                -kb / (2 * (1 - kr))};
        ColorEncodingMatrix cm;
        // Here the RGB format comes first and the YCbCr format second, with the space after both.
        ASSERT_TRUE(cm.MatrixRgbToYuv(10, 10, RANGE_FULL, 10, 10, RANGE_NARROW, p.space, false));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(cm.m[i], want[i], 1e-6) << TextEColorSpace(p.space) << " " << i;
        // The ranges stay those of the YCbCr side (luma, chroma) and of the RGB side.
        EXPECT_EQ(cm.luma.high, 940);
        EXPECT_EQ(cm.chroma.high, 960);
        EXPECT_EQ(cm.rgb.high, 1023);
    }
}

TEST(Matrix2D, DeterminantsCofactorsAndSpecialInverses)
{
    // Determinant along the first row: 2 * (0 + 4) + 3 * (10 + 1) + 1 * (8 - 0) = 8 + 33 + 8 = 49.
    const float a[9] = {2, -3, 1, 2, 0, -1, 1, 4, 5};
    Matrix2D m;
    m.Set(3, 3, a);
    EXPECT_DOUBLE_EQ(Matrix2D::Det(m), 49);
    // Drops row 1 and column 0, leaving {-3, 1} and {4, 5}; the elements come back without the
    // cofactor's sign.
    Matrix2D c = m.Coff(1, 0);
    ASSERT_EQ(c.Rows(), 2);
    EXPECT_EQ(c.At(0, 0), -3);
    EXPECT_EQ(c.At(1, 1), 5);
    float back[9];
    m.CopyTo(back);
    EXPECT_EQ(memcmp(back, a, sizeof a), 0);

    Matrix2D rect;
    // Only the first six values are used. A matrix that isn't square, or is empty, has determinant
    // 0.
    rect.Set(2, 3, a);
    EXPECT_EQ(Matrix2D::Det(rect), 0);
    EXPECT_EQ(Matrix2D::Det(Matrix2D()), 0);

    const float one[1] = {4};
    Matrix2D m1;
    m1.Set(1, 1, one);
    EXPECT_EQ(m1.Inv().At(0, 0), 0.25);

    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m.Set(3, 3, id);
    Matrix2D inv = m.Inv();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(inv.At(i, j), i == j ? 1 : 0);

    // A singular matrix, a subnormal determinant, a subnormal reciprocal and an overflow all
    // give zeros of the same size.
    const double diagonals[][3] = {{1e-110, 1e-110, 1e-110}, {1e102, 1e102, 1e104}, {1e110, 1e110, 1e110}};
    std::vector<Matrix2D> bad;
    // The second row is twice the first, so the determinant is exactly 0: -2 - 4 + 6.
    const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    bad.emplace_back();
    bad.back().Set(3, 3, singular);
    for (const auto& dg : diagonals) {
        bad.emplace_back(3, 3);
        // In a flat 3x3 index the diagonal is 0, 4 and 8, so i % 4 picks it out and i / 4 numbers
        // it. The row ending in 1e104 gives determinant 1e308, whose reciprocal is below the
        // smallest normal double; the 1e110 row overflows to infinity.
        for (int i = 0; i < 9; ++i)
            bad.back().At(i / 3, i % 3) = i % 4 == 0 ? dg[i / 4] : 0;
    }
    for (const Matrix2D& b : bad) {
        Matrix2D z = b.Inv();
        // The size is asserted first because the loops below index all nine elements.
        ASSERT_EQ(z.Rows(), 3);
        ASSERT_EQ(z.Cols(), 3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(z.At(i, j), 0);
    }
    // Dimensions shrink and grow again without losing the ability to hold the elements.
    m.SetDim(1, 1);
    m.Set(3, 3, a);
    EXPECT_DOUBLE_EQ(Matrix2D::Det(m), 49);
}

// Inverses of random and colour matrices against numpy.
TEST(Matrix2D, InverseAgreesWithNumpy)
{
    // Debian's numpy belongs to the system interpreter, which another python3 may shadow.
    int status = -1;
    std::string python;
    for (const char* p : {"/usr/bin/python3", "python3"}) {
        // Only the exit status matters here; the error text of a missing module is discarded.
        testutil::RunTool(std::string(p) + " -c 'import numpy' 2>/dev/null", &status);
        if (status == 0) {
            python = p;
            break;
        }
    }
    if (python.empty())
        GTEST_SKIP() << "python3 with numpy is not installed";

    std::vector<std::vector<float>> mats;
    // A fixed seed gives the same matrices on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> d(-4, 4);
    for (int n : {2, 3, 3, 3, 4, 5}) {
        std::vector<float> v(size_t(n * n));
        for (float& x : v)
            x = d(rng);
        mats.push_back(v);
    }
    for (int space : {SPACE_REC601, SPACE_REC709, SPACE_REC2020})
        for (bool scale : {false, true}) {
            ColorEncodingMatrix cm;
            ASSERT_TRUE(cm.MatrixYuvToRgb(10, 10, RANGE_NARROW, space, 12, 12, RANGE_FULL, scale));
            // Copies the nine elements, as cm ends with this pass of the loop.
            mats.emplace_back(cm.m, cm.m + 9);
        }

    std::ostringstream script;
    script.precision(17);  // the exact value of each float
    script << "import numpy\nfor m in [";
    for (const auto& v : mats) {
        script << "[";
        for (float x : v)
            script << double(x) << ",";
        script << "],";
    }
    // The script gets flat lists and recovers each side from the length, 9 values giving 3. repr
    // prints enough digits to read back the same double.
    script << "]:\n n = int(round(len(m) ** 0.5))\n"
              " print(' '.join(repr(float(x)) for x in numpy.linalg.inv(numpy.array(m, dtype=numpy.float64)"
              ".reshape(n, n)).flatten()))\n";
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("inv.py"), script.str());
    std::istringstream out(testutil::RunTool(python + " " + dir.file("inv.py"), &status));
    ASSERT_EQ(status, 0);

    for (size_t k = 0; k < mats.size(); ++k) {
        const auto& v = mats[k];
        // Rounding guards against a square root that lands just under the whole number.
        int n = int(std::lround(std::sqrt(double(v.size()))));
        Matrix2D m;
        m.Set(n, n, v.data());
        Matrix2D inv = m.Inv();
        for (int i = 0; i < n * n; ++i) {
            double ref = 0;
            // Numbers are read in the order the matrices were written; a short or unreadable
            // output stops the test instead of comparing against 0.
            ASSERT_TRUE(out >> ref) << k;
            // The tolerance is absolute up to 1 and relative above it: 1e-9 for 0.5, 1e-7 for 100.
            EXPECT_NEAR(inv.At(i / n, i % n), ref, 1e-9 * std::max(1.0, std::fabs(ref))) << k << " " << i;
        }
    }
}

}  // namespace
