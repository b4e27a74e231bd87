// Natural-order comparison: digit runs by value, leading zeros as fractions, white space skipped.
#include <gtest/gtest.h>

#include "NatCmp.h"

namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(ConsoleNatCmp, OrderTable)
{
    const struct {
        const char* a;
        const char* b;
        int cmp;      // strnatcmp
        int casecmp;  // strnatcasecmp
    } cases[] = {
        {"0.2.46", "0.2.5", 1, 1},
        {"0.2.10", "0.2.9", 1, 1},
        {"1.10", "1.9", 1, 1},
        {"1.05", "1.5", -1, -1},  // leading zero: compared as a fraction
        {"1.5", "1.05", 1, 1},
        {"1.050", "1.05", 1, 1},  // the longer fraction run is larger
        {"a  b", "a b", 0, 0},
        {" x", "x", 0, 0},
        {"x2", "x10", -1, -1},
        {"x010", "x10", -1, -1},
        {"x10y2", "x10y10", -1, -1},
        {"abc", "ABC", 1, 0},
        {"abc", "abd", -1, -1},
        {"", "", 0, 0},
        {"", "1", -1, -1},
        {"1", "", 1, 1},
        {"a", "a1", -1, -1},
        {"007", "7", -1, -1},
        {"123", "99", 1, 1},
        {"12a", "12b", -1, -1},
        {"99999999999999999999999", "99999999999999999999998", 1, 1},  // no overflow: digit by digit
        {"\xe9", "e", -1, -1},  // bytes compare as signed 8-bit values
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(strnatcmp(c.a, c.b)), c.cmp) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(Sign(strnatcasecmp(c.a, c.b)), c.casecmp) << '"' << c.a << "\" vs \"" << c.b << '"';
        // Antisymmetric, and results are only -1, 0 and 1.
        EXPECT_EQ(strnatcmp(c.b, c.a), -strnatcmp(c.a, c.b));
        EXPECT_LE(std::abs(strnatcmp(c.a, c.b)), 1);
    }
}

TEST(ConsoleNatCmp, DigitRunRules)
{
    // Integer runs: the first difference is kept unless one run is longer.
    EXPECT_EQ(compare_right("19x", "28x"), -1);
    EXPECT_EQ(compare_right("91x", "82x"), 1);
    EXPECT_EQ(compare_right("100", "99"), 1);
    EXPECT_EQ(compare_right("12", "12"), 0);
    // Fraction runs: the first difference decides, a run that ends first is smaller.
    EXPECT_EQ(compare_left("05", "5"), -1);
    EXPECT_EQ(compare_left("5", "50"), -1);
    EXPECT_EQ(compare_left("12", "12"), 0);
    EXPECT_TRUE(nat_isspace('\v'));
    EXPECT_FALSE(nat_isdigit('a'));
    EXPECT_EQ(nat_toupper('q'), 'Q');
}

}  // namespace
