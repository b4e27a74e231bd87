#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "RefIntraReader.h"
#include "Zolt5Writer.h"

namespace zolt5w {
namespace {

// Every entry of all 48 tables, for every a and a spread of b, against the closed form in
// integers: DC steps b (doubled for intra chroma in P and R frames) and (a x 72088 + 16384) >> 15
// clamped to 1..368; AC steps DCT_QS[k] x a x window / 16 rounded half up, 0 from 32768, else at
// least 1.
TEST(StepTables, AllEntriesFollowTheClosedForm)
{
    for (int type : {kFrameI, kFrameP, kFrameR})
        for (int a = 0; a <= 255; ++a)
            for (int b : {0, 1, 2, 7, 100, 184, 185, 200, 255}) {
                QuantTables t;
                BuildQuantTables(a, b, type, t);
                for (int set = 0; set < 3; ++set)
                    for (int k = 0; k < 16; ++k) {
                        const int16_t* s = t.Table(set, k);
                        int dc = set == kSetInter ? (a * 72088 + 16384) >> 15
                                 : set == kSetIntraChroma && type != kFrameI ? 2 * b
                                                                              : b;
                        ASSERT_EQ(s[0], std::clamp(dc, 1, 368)) << set << " " << a << " " << b;
                        const bool best = set == kSetIntraChroma ? k >= 1 : set == kSetInter ? k >= 14 : k >= 4;
                        for (int i = 1; i < 64; ++i) {
                            const int r = i / 8, c = i % 8, d = r + c;
                            const int w = !best ? 8 : d <= 6 ? 7 + d : d <= 11 ? 16 : d == 12 ? 32 : 48;
                            const long v = (long(kDctQs[k]) * a * w + 8) / 16;
                            const int want = v >= 32768 ? 0 : v <= 1 ? 1 : int(v);
                            ASSERT_EQ(s[i], want) << set << " " << k << " " << a << " " << i;
                        }
                    }
            }
}

// The cases the format names: a = 10 flat k = 0 gives AC steps of 20; a = 0 gives AC steps 1 and
// an inter DC step 1; b = 0 gives DC steps 1; b = 200 in a P frame gives intra chroma 368 and
// intra luma 200.
TEST(StepTables, NamedCases)
{
    QuantTables t;
    BuildQuantTables(10, 0, kFrameI, t);
    for (int set = 0; set < 3; ++set)
        for (int i = 1; i < 64; ++i)
            EXPECT_EQ(t.Table(set, 0)[i], 20);
    for (int set = 0; set < 3; ++set)
        EXPECT_EQ(t.Table(set, 5)[0], set == kSetInter ? 22 : 1);
    BuildQuantTables(0, 0, kFrameI, t);
    for (const auto& table : t.steps)
        for (int16_t s : table)
            EXPECT_EQ(s, 1);
    BuildQuantTables(0, 200, kFrameP, t);
    EXPECT_EQ(t.Table(kSetIntraChroma, 3)[0], 368);
    EXPECT_EQ(t.Table(kSetIntraLuma, 3)[0], 200);
    EXPECT_EQ(t.Table(kSetInter, 3)[0], 1);
    BuildQuantTables(0, 200, kFrameI, t);
    EXPECT_EQ(t.Table(kSetIntraChroma, 3)[0], 200);
}

// The scan order is the usual zig-zag: the writer's table, a walk of the anti-diagonals and the
// start the format gives (raster 0..7 at positions 0, 1, 5, 6, 14, 15, 27, 28).
TEST(StepTables, ScanOrderIsTheUsualZigZag)
{
    const std::vector<int> walk = ref::ZigZag();
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(kZigZag[size_t(i)], walk[size_t(i)]) << i;
    const int start[8] = {0, 1, 5, 6, 14, 15, 27, 28};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(walk[size_t(i)], start[i]);
}

// Sections as the reference reader takes them: n, b, a, e and the map bits; all-any maps need no
// bits; n = 0 is one byte; a count that does not match the bits is refused (n = 10 with one 0
// and one 1 entry: e = 2 reads, e = 3 is refused); n above 64 is refused.
TEST(StepTables, QuantSectionReadsBack)
{
    struct Case {
        int n;
        std::vector<std::pair<int, uint16_t>> entries; // position, value; others any
        int bytes;                                      // content bytes
    };
    const Case cases[] = {
        {64, {}, 4},
        {1, {}, 4},
        {2, {{1, 0}}, 5},
        {10, {{3, 0}, {7, 1}}, 7},
        {37, {{1, 1}, {2, 1}, {20, 0}, {36, 0}}, 13},
        {0, {}, 1},
    };
    for (const Case& c : cases) {
        QuantParams q;
        q.scanLength = c.n;
        q.dcParam = 77;
        q.scale = 9;
        for (auto [p, v] : c.entries)
            q.map[p] = v;
        std::vector<uint8_t> body;
        ASSERT_EQ(QuantSectionBytes(q, body), kWriterOk);
        EXPECT_EQ(int(body.size()), c.bytes) << c.n;
        for (ByteArrayForm form : {kFormStored, kFormPacked}) {
            Section s;
            ASSERT_EQ(form == kFormStored ? RawSection(1, body.data(), body.size(), s)
                                          : PackedSection(1, body.data(), body.size(), s),
                      kWriterOk);
            std::vector<uint8_t> bytes;
            AppendSection(s, bytes);
            const ref::QuantRead r = ref::ReadQuant(bytes.data(), bytes.size());
            ASSERT_EQ(r.occupied, int(bytes.size())) << c.n;
            EXPECT_EQ(r.n, c.n);
            if (c.n == 0)
                continue;
            EXPECT_EQ(r.b, 77);
            EXPECT_EQ(r.a, 9);
            EXPECT_EQ(r.e, int(c.entries.size()));
            q.Normalise();
            for (int p = 0; p < 64; ++p)
                EXPECT_EQ(r.map[p], q.map[p]) << c.n << " " << p;
        }
    }
    // e = 3 against two counted entries.
    QuantParams q;
    q.scanLength = 10;
    q.map[3] = 0;
    q.map[7] = 1;
    std::vector<uint8_t> body;
    ASSERT_EQ(QuantSectionBytes(q, body), kWriterOk);
    body[3] = 3;
    Section s;
    ASSERT_EQ(RawSection(1, body.data(), body.size(), s), kWriterOk);
    std::vector<uint8_t> bytes;
    AppendSection(s, bytes);
    EXPECT_EQ(ref::ReadQuant(bytes.data(), bytes.size()).occupied, 0);
    // n above 64 is written (for refusal tests) and refused.
    q = QuantParams();
    q.scanLength = 65;
    ASSERT_EQ(QuantSectionBytes(q, body), kWriterOk);
    EXPECT_EQ(body[0], 65);
    ASSERT_EQ(RawSection(1, body.data(), body.size(), s), kWriterOk);
    bytes.clear();
    AppendSection(s, bytes);
    EXPECT_EQ(ref::ReadQuant(bytes.data(), bytes.size()).occupied, 0);
    // Values other than 0, 1 and any are not a map.
    q = QuantParams();
    q.map[5] = 2;
    EXPECT_EQ(QuantSectionBytes(q, body), kWriterBadArgument);
}

} // namespace
} // namespace zolt5w
