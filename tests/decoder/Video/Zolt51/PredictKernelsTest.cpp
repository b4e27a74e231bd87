// The portable prediction kernels on the values where their roundings part ways, the edge filters
// against a model on a copy (every new value from old ones, nothing outside the span touched),
// and the dispatch without vector extensions: fetch tables, the 4x4 copy, a repeated initialisation.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/Slice.h"
#include "Video/Zolt51/ZoltLib5.h"

using namespace zolt5;

namespace {

// Shared by every plane here and passed to the kernels as the source pitch, so one row down is
// always 24 samples further in linear storage.
constexpr int kStride = 24;

// A plane of 20 x 24 samples, all 7 but for the given ones; blocks sit at (row 2, column 4).
struct Plane {
    std::vector<uint16_t> s = std::vector<uint16_t>(20 * kStride, 7);
    // There is no bounds check: r may run from -2 to 17 and c from -4 to 19. At(0, 0) is sample
    // 52, and the margin above and to the left holds the neighbours that half-sample fetches read.
    uint16_t* At(int r, int c) { return s.data() + (2 + r) * kStride + 4 + c; }
};

// Runs one fetch and returns only its top-left sample, which depends on the four samples a case
// sets. The output has room for 8 rows of 8, the largest block used.
uint16_t Fetched(FetchFunc f, Plane& p)
{
    uint16_t out[8 * 8] = {};
    f(p.At(0, 0), out, kStride, 8);
    return out[0];
}

TEST(Zolt5Prediction, HalfSampleRoundings)
{
    struct Case {
        const char* name;
        FetchFunc fetch;
        // A horizontal half averages left and self, a vertical one above and self, and the
        // diagonal all four. With 4095 and 4094 the 4x4 chroma sum is 8189, its carry 8189 >> 12
        // is 1, and 8190 >> 1 gives 4095; with 1 and 2 the carry is 0 and 3 >> 1 gives 1.
        int left, self, aboveLeft, above, want;
    } cases[] = {
        // Luma halves round every tie up; the 4x4 chroma ones only sums of 4096 and more.
        {"8x8 x high", C_GetLuma_X<8, 8, uint16_t>, 4095, 4094, 0, 0, 4095},
        {"8x4 x high", C_GetLuma_X<8, 4, uint16_t>, 4095, 4094, 0, 0, 4095},
        {"4x4 x high", C_GetChroma4x4_x<12, uint16_t>, 4095, 4094, 0, 0, 4095},
        {"8x8 x low", C_GetLuma_X<8, 8, uint16_t>, 1, 2, 0, 0, 2},
        {"4x4 x low", C_GetChroma4x4_x<12, uint16_t>, 1, 2, 0, 0, 1},
        {"8x8 y low", C_GetLuma_Y<8, 8, uint16_t>, 0, 2, 0, 1, 2},
        {"4x4 y low", C_GetChroma4x4_y<12, uint16_t>, 0, 2, 0, 1, 1},
        {"4x4 y at 4096", C_GetChroma4x4_y<12, uint16_t>, 0, 2048, 0, 2049, 2049},
        {"4x4 xy 8193", C_GetChroma4x4xy<12, uint16_t>, 2048, 2049, 2048, 2048, 2048},
        {"4x4 xy 8189", C_GetChroma4x4xy<12, uint16_t>, 2047, 2048, 2047, 2047, 2047},
        {"4x4 xy 4095x4", C_GetChroma4x4xy<12, uint16_t>, 4095, 4095, 4095, 4095, 4095},
        // Two roundings, not one: avg(avg(0, 1), avg(0, 0)) = 1, where (1 + 2) >> 2 would be 0.
        {"8x8 xy twice", C_GetLumaXY<8, 8, uint16_t>, 0, 1, 0, 0, 1},
        {"8x4 xy twice", C_GetLumaXY<8, 4, uint16_t>, 0, 1, 0, 0, 1},
        {"copy", C_GetBlockNA<8, 8, uint16_t>, 1, 4000, 2, 3, 4000},
        {"copy 4x4", CPU_GetBlock4x4NA_px, 1, 4000, 2, 3, 4000},
    };
    for (const Case& c : cases) {
        // A fresh plane per case, so no neighbour set for an earlier case remains.
        Plane p;
        *p.At(0, -1) = uint16_t(c.left);
        *p.At(0, 0) = uint16_t(c.self);
        *p.At(-1, -1) = uint16_t(c.aboveLeft);
        *p.At(-1, 0) = uint16_t(c.above);
        EXPECT_EQ(Fetched(c.fetch, p), c.want) << c.name;
    }
}

TEST(Zolt5Prediction, FetchesCoverTheirBlockAndAverageTwoPredictions)
{
    Plane p;
    // The ramp starts one row above and one column left of the block. Vertical neighbours differ
    // by 100, so their sums are even and stay below 4096: luma and chroma roundings agree, and
    // this test checks only positions and extent.
    for (int r = -1; r < 8; ++r)
        for (int c = -1; c < 8; ++c)
            *p.At(r, c) = uint16_t(100 * (r + 1) + 10 * (c + 1));
    struct Case {
        FetchFunc fetch;
        int width, height;
    } cases[] = {{C_GetLuma_Y<8, 8, uint16_t>, 8, 8}, {C_GetLuma_Y<8, 4, uint16_t>, 8, 4},
                 {C_GetChroma4x4_y<12, uint16_t>, 4, 4}, {CPU_GetBlock4x4NA_px, 4, 4}};
    for (const Case& c : cases) {
        // One row and four columns more than the largest block, filled with 1. The smallest
        // expected sample is 60, so a stray write or a skipped sample can't pass for the other.
        std::vector<uint16_t> out(9 * 12, 1);
        c.fetch(p.At(0, 0), out.data(), kStride, 12);
        for (int r = 0; r < 9; ++r)
            for (int k = 0; k < 12; ++k) {
                const bool inside = r < c.height && k < c.width;
                // A vertical half lies midway between rows r - 1 and r of the ramp, 100 * r + 50,
                // while the whole-sample copy gives row r itself, 100 * (r + 1).
                const int vertical = c.fetch == CPU_GetBlock4x4NA_px ? 100 * (r + 1) : 100 * r + 50;
                EXPECT_EQ(out[r * 12 + k], inside ? vertical + 10 * (k + 1) : 1) << c.width << "x" << c.height;
            }
    }
    uint16_t a[64], b[64], out[8 * 10];
    for (int i = 0; i < 64; ++i) {
        a[i] = uint16_t(4095 - i);
        b[i] = uint16_t(i * 3);
    }
    C_BlockInter<8, 8, uint16_t>(out, a, b, 10);
    // 4096 >> 1 is 2048; an average that dropped the rounding would give 2047.
    EXPECT_EQ(out[0], (4095 + 0 + 1) >> 1);
    EXPECT_EQ(out[7 * 10 + 7], (4095 - 63 + 189 + 1) >> 1);
    // Writes over the 8x8 result. Its last sample must come from index 15 of a and b, giving 2063;
    // reading them in rows of 8 would take index 27 and give 2075, which is also what the first
    // call left there.
    C_BlockInter<4, 4, uint16_t>(out, a, b, 10);
    EXPECT_EQ(out[3 * 10 + 3], (4095 - 15 + 45 + 1) >> 1);  // rows of 4 in a and b
}

// Smoothed values of a line of n samples, from a copy of the old ones.
std::vector<int> Model(const std::vector<int>& old, int first, int last)
{
    // Working from a copy keeps results independent of loop order. The samples at first - 1 and
    // last + 1 are read but not changed, so both must exist.
    std::vector<int> out = old;
    auto avg = [](int x, int y) { return (x + y + 1) >> 1; };
    for (int i = first; i <= last; ++i)
        out[i] = avg(old[i], avg(old[i - 1], old[i + 1]));
    return out;
}

TEST(Zolt5Prediction, EdgeFiltersSmoothFromOldValuesOnly)
{
    {
        // A hard step at the edge; columns -4..+3 of this row.
        Plane p;
        // Ten samples for eight results, since the outermost ones need a neighbour too. Column -5
        // falls on the last sample of the row before, still inside the plane.
        for (int c = -5; c <= 4; ++c)
            *p.At(0, c) = c < 0 ? 0 : 4095;
        C_mFilterVerL_V5<uint16_t>(p.At(0, 0), kStride);
        // Column -1: avg(0, 4095) is 2048, and avg(0, 2048) is 1024. Column 0: avg(4095, 2048) is
        // 3072; had it read the new 1024 on its left, it would be 3328.
        const int want[8] = {0, 0, 0, 1024, 3072, 4095, 4095, 4095};
        for (int c = -4; c <= 3; ++c)
            EXPECT_EQ(*p.At(0, c), want[c + 4]) << c;
    }
    struct Case {
        const char* name;
        EdgeFilterFunc filter;
        bool vertical;      // the edge between columns, so lines run along rows
        int lines, reach;   // lines filtered, samples changed on each side
    } cases[] = {{"VerL", C_mFilterVerL_V5<uint16_t>, true, 8, 4},
                 {"VerC", C_mFilterVerC_V5<uint16_t>, true, 4, 3},
                 {"HorC", C_mFilterHorC_V5, false, 4, 3}};
    // A fixed seed, so a failing trial comes back on every run.
    std::mt19937 rng(21);
    for (const Case& c : cases)
        for (int trial = 0; trial < 50; ++trial) {
            Plane p;
            for (uint16_t& v : p.s)
                v = uint16_t(rng() % 4096);
            const Plane before = p;
            // Far enough inside that the window compared below, rows -6 to 9 and columns -6 to 11
            // around the edge, stays within the plane and its rows.
            uint16_t* edge = p.At(4, 8);
            const ptrdiff_t base = edge - p.s.data();
            // Addresses the untouched copy by the same offsets from the edge as the filtered
            // plane.
            auto old = [&](int r, int k) { return int(before.s[size_t(base + r * kStride + k)]); };
            c.filter(edge, kStride);
            for (int r = -6; r < 10; ++r)
                for (int k = -6; k < 12; ++k) {
                    const int along = c.vertical ? k : r, line = c.vertical ? r : k;
                    // One sample beyond the changed ones on either side is included. The model
                    // returns these unchanged, so they are checked as read but not written.
                    const bool inLine = line >= 0 && line < c.lines && along >= -c.reach - 1 && along <= c.reach;
                    int want = old(r, k);
                    if (inLine) {
                        std::vector<int> line;
                        for (int a = -c.reach - 1; a <= c.reach; ++a)
                            line.push_back(c.vertical ? old(r, a) : old(a, k));
                        // The line holds 2 * reach + 2 samples, and index 0 is position -reach -
                        // 1. Smoothing indices 1 to 2 * reach changes positions -reach to reach -
                        // 1: -4 to 3 for a reach of 4.
                        want = Model(line, 1, 2 * c.reach)[size_t(along + c.reach + 1)];
                    }
                    ASSERT_EQ(edge[r * kStride + k], want) << c.name << " at " << r << "," << k;
                }
        }
}

TEST(Zolt5Prediction, MotionRecordExpandsToFourBlocks)
{
    // Three rows of five records. Writing from index 6 with a pitch of 5 must fill the 2x2 group
    // 6, 7, 11 and 12.
    MvInfo records[3 * 5] = {};
    MvInfo m{};
    m.x1 = 16390;
    m.y1 = 16000;
    m.mbMode = 2;
    m.region = 9;
    C_ExportBlock16(&m, records + 6, 5, 3);
    for (int i : {6, 7, 11, 12}) {
        EXPECT_EQ(records[i].x1, 16390);
        EXPECT_EQ(records[i].y1, 16000);
        EXPECT_EQ(records[i].mbMode, 2);
        // The level comes from the last argument, 3, and only the first record carries it. The
        // source's 9 differs from both expected values, so a plain copy of the record would show.
        EXPECT_EQ(records[i].region, i == 6 ? 3 : 0);
    }
    EXPECT_EQ(records[8].x1, 0);
    EXPECT_EQ(records[1].x1, 0);
}

TEST(Zolt5Dispatch, WithoutExtensionsOnlyTheFourByFourCopyChanges)
{
    SetPortablePointers();
    // The extra parentheses keep the commas of the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(GetBlock4x4NA, (C_GetBlockNA<4, 4, uint16_t>));
    EXPECT_EQ(InitOptimizedPointers(0), 0);
    FillFetchTables();
    EXPECT_EQ(GetBlock4x4NA, CPU_GetBlock4x4NA_px);
    // Entries are ordered both halves, vertical, horizontal, whole, matching the FetchIndex checks
    // below, where the index equals 3 - x - 2 * y. Exchanging the middle two would fetch in the
    // wrong direction.
    const FetchFunc want8x8[4] = {C_GetLumaXY<8, 8, uint16_t>, C_GetLuma_Y<8, 8, uint16_t>, C_GetLuma_X<8, 8, uint16_t>,
                                  C_GetBlockNA<8, 8, uint16_t>};
    const FetchFunc want8x4[4] = {C_GetLumaXY<8, 4, uint16_t>, C_GetLuma_Y<8, 4, uint16_t>, C_GetLuma_X<8, 4, uint16_t>,
                                  C_GetBlockNA<8, 4, uint16_t>};
    const FetchFunc want4x4[4] = {C_GetChroma4x4xy<12, uint16_t>, C_GetChroma4x4_y<12, uint16_t>,
                                  C_GetChroma4x4_x<12, uint16_t>, CPU_GetBlock4x4NA_px};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CopyBlock8x8[i], want8x8[i]) << i;
        EXPECT_EQ(CopyBlock8x4[i], want8x4[i]) << i;
        EXPECT_EQ(CopyBlock4x4[i], want4x4[i]) << i;
    }
    EXPECT_EQ(Clear64Short, C_Clear64Short);
    EXPECT_EQ(DequantFull, (C_DequantBlock<8, 8>));
    EXPECT_EQ(DequantShort, (C_DequantBlock<4, 4>));
    EXPECT_EQ(IDCT_NT_X8, C_AAN_IDCT_NTQ_X8);
    EXPECT_EQ(IDCT_NT_X4, C_AAN_IDCT_NTQ_X4);
    EXPECT_EQ(ClipPixels, C_ClipPixels<12>);
    EXPECT_EQ(Add8x8Residual, C_Add8x8Residual<12>);
    EXPECT_EQ(ApprFilterVerL, C_mFilterVerL_V5<uint16_t>);
    EXPECT_EQ(ApprFilterVerC, C_mFilterVerC_V5<uint16_t>);
    EXPECT_EQ(ApprFilterHorC, C_mFilterHorC_V5);
    EXPECT_EQ(Block8x8Inter, (C_BlockInter<8, 8, uint16_t>));
    EXPECT_EQ(MvExportBlock16, C_ExportBlock16);
    // The phase bits to the table index: both, vertical, horizontal, whole.
    EXPECT_EQ(FetchIndex(1, 1), 0);
    EXPECT_EQ(FetchIndex(0, 1), 1);
    EXPECT_EQ(FetchIndex(1, 0), 2);
    EXPECT_EQ(FetchIndex(0, 0), 3);
    // The pointers outlive this test, so the selection is run again and the tables refilled for
    // whatever runs next in the process. The checks above are EXPECTs, which don't return early,
    // so a failure still reaches this.
    X86_InitOptimizedPointers();
    FillFetchTables();
}

// The library's own initialisation, run twice, leaves the same pointers and tables.
TEST(Zolt5Dispatch, RepeatedStaticInitialisationChangesNothing)
{
    CodecStaticInit();
    // Copied by value before the second call, since that call writes the same tables.
    const FetchFunc first[3][4] = {{CopyBlock8x8[0], CopyBlock8x8[1], CopyBlock8x8[2], CopyBlock8x8[3]},
                                   {CopyBlock8x4[0], CopyBlock8x4[1], CopyBlock8x4[2], CopyBlock8x4[3]},
                                   {CopyBlock4x4[0], CopyBlock4x4[1], CopyBlock4x4[2], CopyBlock4x4[3]}};
    const TransformFunc x8 = IDCT_NT_X8;
    const EdgeFilterFunc verC = ApprFilterVerC;
    CodecStaticInit();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CopyBlock8x8[i], first[0][i]);
        EXPECT_EQ(CopyBlock8x4[i], first[1][i]);
        EXPECT_EQ(CopyBlock4x4[i], first[2][i]);
    }
    EXPECT_EQ(IDCT_NT_X8, x8);
    EXPECT_EQ(ApprFilterVerC, verC);
    // Shows that initialisation went past the portable defaults; two runs that both left them in
    // place would satisfy the comparisons above.
    EXPECT_NE(GetBlock4x4NA, (C_GetBlockNA<4, 4, uint16_t>));
}

}  // namespace
