// Half precision checked against the processor's own F16C conversions.
#include "Common/HalfFloat.h"

#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

__attribute__((target("f16c"))) float RefToSingle(uint16_t h) { return _cvtsh_ss(h); }
// Round toward zero: the truncation SingleToHalf does, up to its overflow rule.
__attribute__((target("f16c"))) uint16_t RefToHalf(float f) { return uint16_t(_cvtss_sh(f, _MM_FROUND_TO_ZERO)); }

uint32_t Bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

float FromBits(uint32_t b)
{
    float f;
    memcpy(&f, &b, sizeof f);
    return f;
}

bool HalfIsNan(uint16_t h) { return (h & 0x7FFF) > 0x7C00; }

// What SingleToHalf must give: the processor's truncation, except that magnitudes of 65536
// and above become infinities (where round-toward-zero keeps the largest finite value).
uint16_t Expected(float f)
{
    if (!std::isnan(f) && std::fabs(f) >= 65536.0f)
        return std::signbit(f) ? 0xFC00 : 0x7C00;
    return RefToHalf(f);
}

void CheckSingleToHalf(float f)
{
    uint16_t got = SingleToHalf(f), want = Expected(f);
    if (HalfIsNan(want)) {
        ASSERT_TRUE(HalfIsNan(got)) << std::hex << Bits(f);
        ASSERT_EQ(got & 0x8000, want & 0x8000) << std::hex << Bits(f);
    } else {
        ASSERT_EQ(got, want) << std::hex << "float bits " << Bits(f);
    }
}

class HalfFloat : public testing::Test {
protected:
    void SetUp() override
    {
        if (!__builtin_cpu_supports("f16c"))
            GTEST_SKIP() << "no F16C instruction to compare with";
    }
};

TEST_F(HalfFloat, EveryHalfToSingleAndBack)
{
    for (uint32_t h = 0; h < 0x10000; ++h) {
        float got = HalfToSingle(uint16_t(h)), want = RefToSingle(uint16_t(h));
        if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(got)) << std::hex << h;
            ASSERT_EQ(std::signbit(got), std::signbit(want)) << std::hex << h;
            ASSERT_TRUE(HalfIsNan(SingleToHalf(got))) << std::hex << h;
            continue;
        }
        ASSERT_EQ(Bits(got), Bits(want)) << std::hex << h;
        ASSERT_EQ(SingleToHalf(got), uint16_t(h)) << std::hex << h;  // every half value is exact
    }
}

TEST_F(HalfFloat, SingleToHalfTruncatesBetweenEveryPairOfHalves)
{
    // Just above each half value, half-way to the next one and just below the next one.
    for (uint32_t h = 0; h < 0x7C00; ++h) {
        float lo = HalfToSingle(uint16_t(h));
        float hi = h + 1 < 0x7C00 ? HalfToSingle(uint16_t(h + 1)) : 65536.0f;
        for (float f : {std::nextafter(lo, hi), lo + (hi - lo) / 2, std::nextafter(hi, lo)}) {
            CheckSingleToHalf(f);
            CheckSingleToHalf(-f);
        }
    }
}

TEST_F(HalfFloat, SingleToHalfOnRandomSingles)
{
    std::mt19937 rng(20240);
    std::uniform_int_distribution<uint32_t> any;
    for (int i = 0; i < 2000000; ++i)
        CheckSingleToHalf(FromBits(any(rng)));
    // Every exponent, including single subnormals, infinities and not-a-numbers.
    for (uint32_t e = 0; e < 256; ++e)
        for (uint32_t m : {0u, 1u, 0x1FFFu, 0x2000u, 0x400000u, 0x7FFFFFu})
            CheckSingleToHalf(FromBits(e << 23 | m));
}

TEST(HalfFloatEdges, NamedValues)
{
    struct {
        float in;
        uint16_t out;
    } cases[] = {
        {65504.0f, 0x7BFF},          // the largest finite half
        {65535.0f, 0x7BFF},          // truncated, not rounded up
        {65536.0f, 0x7C00},          // infinity from here on
        {-65536.0f, 0xFC00},
        {1e30f, 0x7C00},
        {1.0f, 0x3C00},
        {1.0f + 1.5f / 1024, 0x3C01}, // between two steps: toward zero
        {-1.0f - 1.5f / 1024, 0xBC01},
        {std::ldexp(1.0f, -24), 0x0001},       // the smallest subnormal
        {std::ldexp(1.9f, -25), 0x0000},       // below it
        {-std::ldexp(1.9f, -25), 0x8000},
        {std::ldexp(1.0f, -14), 0x0400},       // the smallest normal
        {std::ldexp(1023.9f, -24), 0x03FF},    // subnormals keep their leading bits
        {-0.0f, 0x8000},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
    };
    for (auto c : cases)
        EXPECT_EQ(SingleToHalf(c.in), c.out) << c.in;
    EXPECT_TRUE(HalfIsNan(SingleToHalf(NAN)));
    EXPECT_TRUE(HalfIsNan(SingleToHalf(FromBits(0x7F800001))));  // payload only in low bits
    EXPECT_EQ(HalfToSingle(0x7C00), INFINITY);
    EXPECT_TRUE(std::isnan(HalfToSingle(0x7C01)));
    EXPECT_EQ(HalfToSingle(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToSingle(0x8001), -std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToSingle(0x7BFF), 65504.0f);
}

}  // namespace
