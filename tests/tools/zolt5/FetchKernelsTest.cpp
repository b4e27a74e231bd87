#include <gtest/gtest.h>

#include <vector>

#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// A 16x16 field of samples with the block's origin at (4, 4), so reads left and above land inside.
struct Field {
    std::vector<uint16_t> s = std::vector<uint16_t>(256, 0);
    uint16_t* At(int x, int y) { return s.data() + (y + 4) * 16 + x + 4; }
};

TEST(Zolt5Fetch, OffsetsAndPhasesFloorNegativeVectors)
{
    // v: whole-sample offset ceil(v / 2) and phase v & 1; the half phases then read toward the left
    // and upper neighbours, so v / 2 is the position.
    const int table[][3] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {3, 2, 1}, {-1, 0, 1}, {-2, -1, 0},
                            {-3, -1, 1}, {-62, -31, 0}, {-63, -31, 1}};
    for (const auto& t : table) {
        EXPECT_EQ(FetchOffset(t[0]), t[1]) << t[0];
        EXPECT_EQ(FetchHalf(t[0]), t[2]) << t[0];
    }
    EXPECT_EQ(Phase(1, 0), kPhaseHalfX);
    EXPECT_EQ(Phase(0, -1), kPhaseHalfY);
    EXPECT_EQ(Phase(-3, 5), kPhaseHalfXY);
}

TEST(Zolt5Fetch, HalfSampleRoundingOfLumaAndChromaForms)
{
    struct Case {
        int phase;
        int here, left, above, aboveLeft;
        int luma, chroma;
    };
    const Case cases[] = {
        {kPhaseHalfX, 4094, 4095, 0, 0, 4095, 4095}, // (8189 + 1) >> 1; (8189 + 1) >> 1
        {kPhaseHalfX, 2, 1, 0, 0, 2, 1},             // chroma: a small sum rounds down
        {kPhaseHalfY, 2, 0, 1, 0, 2, 1},
        {kPhaseHalfY, 2048, 0, 2048, 0, 2048, 2048},
        {kPhaseHalfY, 2048, 0, 2049, 0, 2049, 2049}, // 4097 >= 4096 rounds half up
        {kPhaseHalfXY, 2049, 2048, 2048, 2048, 2049, 2048}, // chroma (8193 + 1 + 1) >> 2
        {kPhaseHalfXY, 2048, 2047, 2047, 2047, 2048, 2047}, // chroma (8189 + 0 + 1) >> 2
        {kPhaseHalfXY, 1, 0, 0, 0, 1, 0},            // luma rounds twice: avg(1, 0) = 1
        {kPhaseWhole, 7, 1, 2, 3, 7, 7},
    };
    for (const Case& k : cases) {
        Field f;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                *f.At(x, y) = uint16_t(k.here);
        // Every sample's left neighbour, upper and upper-left neighbour: a column of `left` at -1,
        // a row of `above` at -1 with `aboveLeft` in the corner; only sample (0, 0) sees all four.
        for (int y = 0; y < 8; ++y)
            *f.At(-1, y) = uint16_t(k.left);
        for (int x = 0; x < 8; ++x)
            *f.At(x, -1) = uint16_t(k.above);
        *f.At(-1, -1) = uint16_t(k.aboveLeft);
        uint16_t luma[64], chroma[16];
        FetchLuma(k.phase, 8, f.At(0, 0), luma, 16, 8);
        FetchChroma(k.phase, f.At(0, 0), chroma, 16, 4);
        EXPECT_EQ(luma[0], k.luma) << "phase " << k.phase << " here " << k.here;
        EXPECT_EQ(chroma[0], k.chroma) << "phase " << k.phase << " here " << k.here;
    }
}

TEST(Zolt5Fetch, ReadsOnlyTheBlockAndItsHalfSampleTaps)
{
    // Poison everything outside the 8x8 block at (0, 0) except the taps a phase may read: column
    // -1 for horizontal halves, line -1 for vertical ones.
    for (int phase = 0; phase < 4; ++phase)
        for (int height : {8, 4}) {
            Field f;
            for (size_t i = 0; i < f.s.size(); ++i)
                f.s[i] = 4000;
            for (int y = (phase & 2) ? -1 : 0; y < 8; ++y)
                for (int x = (phase & 1) ? -1 : 0; x < 8; ++x)
                    *f.At(x, y) = 100;
            uint16_t out[64];
            FetchLuma(phase, height, f.At(0, 0), out, 16, 8);
            for (int i = 0; i < 8 * height; ++i)
                ASSERT_EQ(out[i], 100) << "phase " << phase << " height " << height << " at " << i;
        }
}

TEST(Zolt5Fetch, FieldStepReadsEveryOtherLine)
{
    Field f;
    for (int y = -1; y < 12; ++y)
        for (int x = 0; x < 8; ++x)
            *f.At(x, y) = uint16_t(100 * (y + 2));
    uint16_t out[32];
    FetchLuma(kPhaseHalfY, 4, f.At(0, 1), out, 32, 8); // stride of two lines: same-field taps
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(out[8 * r], Avg(100 * (1 + 2 * r - 2 + 2), 100 * (1 + 2 * r + 2))) << r;
}

TEST(Zolt5Fetch, AverageOfTwoPredictions)
{
    uint16_t a[16], b[16], out[4 * 6] = {};
    for (int i = 0; i < 16; ++i) {
        a[i] = uint16_t(i);
        b[i] = uint16_t(4095 - 2 * i);
    }
    AverageBlocks(4, a, b, out, 6);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[6 * r + c], (a[4 * r + c] + b[4 * r + c] + 1) >> 1);
    EXPECT_EQ(out[4], 0); // the gap between rows stays
}

TEST(Zolt5Fetch, EdgeFiltersChangeBothSidesFromOldValues)
{
    // A step 0 | 4095 across a vertical edge: the luma filter's documented result.
    std::vector<uint16_t> line(10 * 8);
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 10; ++x)
            line[size_t(10 * r + x)] = x < 5 ? 0 : 4095;
    FilterVerL(line.data() + 5, 10);
    const int want[8] = {0, 0, 0, 1024, 3072, 4095, 4095, 4095};
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(line[size_t(10 * r + 1 + k)], want[k]) << "row " << r << " column " << k - 4;
        EXPECT_EQ(line[size_t(10 * r)], 0);
        EXPECT_EQ(line[size_t(10 * r + 9)], 4095);
    }

    // The chroma filters change columns (lines) -3..+2 and leave -4 and +3 alone; a ramp shows
    // each new value comes from old ones.
    std::vector<uint16_t> v(8 * 4), h(4 * 8);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 8; ++k) {
            v[size_t(8 * r + k)] = uint16_t(k * k * 50 + r);
            h[size_t(4 * k + r)] = uint16_t(k * k * 50 + r);
        }
    const std::vector<uint16_t> oldV = v;
    FilterVerC(v.data() + 4, 8);
    FilterHorC(h.data() + 4 * 4, 4);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 8; ++k) {
            const int o = oldV[size_t(8 * r + k)];
            const int expect = k == 0 || k == 7
                                   ? o
                                   : Avg(o, Avg(oldV[size_t(8 * r + k - 1)], oldV[size_t(8 * r + k + 1)]));
            EXPECT_EQ(v[size_t(8 * r + k)], expect) << r << "," << k;
            EXPECT_EQ(h[size_t(4 * k + r)], expect) << r << "," << k;
        }
}

} // namespace
} // namespace zolt5w
