#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ArithEncoder.h"
#include "Video/Zolt32/ArithmCode.h"
#include "decoder/Video/Zolt32/CodedStream.h"
#include "Video/Zolt32/Coefficients.h"
#include "Video/Zolt32/Kernels.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "FrameWriter.h"
#include "decoder/Video/Zolt32/MiniSlice.h"

using namespace zolt3;

namespace {

using zolt3test::Coded;

// Decisions that code one DC, mirroring the format: zero flag, "equal to the base", then a unary
// exponent, mantissa bits and the sign.
void EncodeDC(zolt3w::ArithEncoder& e, int prediction, int intra, bool fromZero, int dc)
{
    e.EncodeBit(1023, fromZero);
    const int k = fromZero ? 1 : prediction < 0 ? 2 : 0;
    const int d = k + 4 * intra;
    const int base = fromZero ? 0 : prediction;
    e.EncodeBit(16 * d, dc == base);
    if (dc == base)
        return;
    const int v = std::abs(dc - base) + 1;
    int m = 0;
    while ((2 << m) <= v)
        ++m;
    for (int j = 1; j <= m; ++j)
        e.EncodeBit(64 * intra + 16 * k + j, j == m);
    for (int j = 0; j < m; ++j)
        e.EncodeBit(512 + j, v >> j & 1);
    e.EncodeBit(1022 - d, dc < base);
}

TEST(ScanOrder, ZigZagRunsTheDiagonalsAlternately)
{
    CompressInit();
    // Diagonal s = row + column; odd diagonals run down-left, even ones up-right.
    int scan = 0;
    for (int s = 0; s < 15; ++s)
        for (int t = 0; t <= s; ++t) {
            int row = s % 2 ? t : s - t;
            int col = s - row;
            if (row > 7 || col > 7)
                continue;
            ASSERT_EQ(AC3_ZigZag[8 * row + col], scan) << row << "," << col;
            ASSERT_EQ(AC3_iZigZag[scan], 8 * row + col);
            ++scan;
        }
    // The first ten scan positions lie inside the 4x4 corner.
    for (int p = 0; p < 10; ++p)
        EXPECT_TRUE(AC3_iZigZag[p] / 8 < 4 && AC3_iZigZag[p] % 8 < 4) << p;
}

TEST(DcPrediction, IntraFromLeftAndUpper)
{
    // Half the sum of the left and upper DCs, cut toward zero to a multiple of 4; a lone
    // neighbour counts twice.
    struct Case {
        int column, row, left, up, prediction;
    } cases[] = {
        {0, 0, 0, 0, 0},   {1, 1, 30, -50, -8}, {1, 1, -50, 30, -8}, {1, 1, 7, 8, 4},
        {1, 0, 30, 0, 28}, {0, 1, 0, -13, -12}, {1, 1, -3, -4, 0},   {1, 1, 32767, 32767, 32764},
    };
    for (const Case& c : cases) {
        std::vector<DCTBlock> r(4);  // 2 x 2, stride 2
        DCTBlock* at = &r[size_t(2 * c.row + c.column)];
        if (c.column)
            at[-1].dc = int16_t(c.left);
        if (c.row)
            at[-2].dc = int16_t(c.up);
        EXPECT_EQ(PredictDC_I(at, c.column, c.row, 2), c.prediction) << c.left << " " << c.up;
    }
}

TEST(DcPrediction, PredictedFramesSearchMatchingRecords)
{
    // 8 records per row; the block at (6, 6) is coded inter.
    std::vector<DCTBlock> r(64);
    auto at = [&](int x, int y) -> DCTBlock& { return r[size_t(8 * y + x)]; };
    at(6, 6).flags = 1;
    EXPECT_EQ(PredictDC_P(&at(6, 6), 6, 6, 8), 0);  // nothing matches: both 0

    at(5, 6) = DCTBlock{1, 0, 40, 0};  // left, distance 1
    at(6, 5) = DCTBlock{3, 0, 99, 0};  // above, but intra: no match
    at(6, 1) = DCTBlock{1, 0, 8, 0};   // above, distance 5
    EXPECT_EQ(PredictDC_P(&at(6, 6), 6, 6, 8), 4 * ((3 * 40 + 8) / 16));
    at(6, 4) = DCTBlock{1, 0, -8, 0};  // above at distance 2: 2L + 2U = 64 -> 16
    EXPECT_EQ(PredictDC_P(&at(6, 6), 6, 6, 8), 16);
    // No left match: L takes U; 3U + L when the left search ran further (dl 7 > du 2 + 2).
    at(5, 6).flags = 0;
    EXPECT_EQ(PredictDC_P(&at(6, 6), 6, 6, 8), -4 * ((4 * 8) / 16));
    // Negative sums keep their sign.
    at(6, 4).dc = -100;
    EXPECT_EQ(PredictDC_P(&at(6, 6), 6, 6, 8), -4 * (400 / 16));
}

TEST(DcDecoding, ValuesAroundThePrediction)
{
    struct Case {
        int prediction, intra;
        bool fromZero;
        int dc;
    } cases[] = {
        {0, 1, false, 0},      {12, 1, false, 12},    {12, 1, true, 0},      {-40, 1, false, -41},
        {-40, 0, false, 100},  {40, 0, true, -3},     {0, 1, true, 1},       {0, 1, true, -1},
        {100, 1, false, 2000}, {0, 1, true, 32767},   {0, 1, true, -32767},  {30000, 1, false, -2767},
        {-32000, 0, false, 32767},
    };
    zolt3w::ArithEncoder enc;
    for (const Case& c : cases)
        EncodeDC(enc, c.prediction, c.intra, c.fromZero, c.dc);
    Coded in(enc);
    for (const Case& c : cases)
        EXPECT_EQ(AC3_DecodeDC(c.prediction, in.ac, c.intra), c.dc) << c.prediction << " -> " << c.dc;
}

TEST(DcDecoding, ValuesWithoutASignMagnitudeFormAreRefused)
{
    {
        zolt3w::ArithEncoder enc;
        EncodeDC(enc, 0, 1, true, -32768);  // 32769 = 2^15 + 1: a valid run, a value out of range
        Coded in(enc);
        EXPECT_EQ(AC3_DecodeDC(0, in.ac, 1), kBadDC);
    }
    {
        zolt3w::ArithEncoder enc;
        EncodeDC(enc, 30000, 1, false, 32768);
        Coded in(enc);
        EXPECT_EQ(AC3_DecodeDC(30000, in.ac, 1), kBadDC);
    }
    {
        // A unary run that never ends (16 zero decisions) is cut off, whatever follows.
        zolt3w::ArithEncoder enc;
        enc.EncodeBit(1023, 1);
        enc.EncodeBit(16 * 5, 0);
        for (int j = 1; j <= 40; ++j)
            enc.EncodeBit(64 + 16 + j, 0);
        Coded in(enc);
        EXPECT_EQ(AC3_DecodeDC(0, in.ac, 1), kBadDC);
    }
}

// One coefficient: scan position, magnitude, sign.
struct Coef {
    int pos, magnitude;
    bool negative;
};

// The encoder's side of the AC decoding for one block.
void EncodeAC(zolt3w::ArithEncoder& e, int cls, int n, const uint16_t* map, const std::vector<Coef>& coefs)
{
    const int last = n - 1, T = n < 37 ? 3 : 2;
    int c = 1;
    for (const Coef& k : coefs) {
        int i = c;
        while (map[i] == 0)
            ++i;
        e.EncodeBit(cls + 128 + c, 0);
        if (i < last) {
            int zeros = 0;
            for (int j = i; j < last; ++j) {
                if (map[j] == 0)
                    continue;
                e.EncodeBit(2 * (zeros + c) + (zeros < T), j == k.pos);
                if (j == k.pos)
                    break;
                ++zeros;
            }
        }
        if (map[k.pos] != 1) {
            e.EncodeBit(256 + 8 * k.pos, k.magnitude == 1);
            if (k.magnitude > 1) {
                int bits = 0;
                while ((2 << bits) <= k.magnitude)
                    ++bits;
                for (int j = 0; j < bits; ++j) {
                    e.EncodeBit(1000 + j, (k.magnitude - (1 << bits)) >> j & 1);
                    e.EncodeBit(257 + 8 * k.pos + j, j == bits - 1);
                }
            }
        }
        e.EncodeBit(1023, k.negative);
        c = k.pos + 1;
    }
    if (c < n) {
        int i = c;
        while (i < n && map[i] == 0)
            ++i;
        if (i < n)
            e.EncodeBit(cls + 128 + c, 1);
    }
}

TEST(AcDecoding, RandomBlocksRoundTrip)
{
    CompressInit();
    std::mt19937 rng(21);
    for (int round = 0; round < 400; ++round) {
        const int n = 2 + int(rng() % 63);
        uint16_t map[64] = {0xFFFF};
        for (int i = 1; i < n; ++i) {
            int r = int(rng() % 8);
            map[i] = r == 0 ? 0 : r == 1 ? 1 : 0xFFFF;
        }
        std::vector<Coef> coefs;
        for (int p = 1; p < n; ++p)
            if (map[p] && rng() % 3 == 0) {
                int magnitude = map[p] == 1 ? 1 : 1 + int(rng() % (rng() % 4 ? 20 : 32767));
                coefs.push_back({p, magnitude, bool(rng() & 1)});
            }
        const int cls = int(rng() % 8);
        zolt3w::ArithEncoder enc;
        EncodeAC(enc, cls, n, map, coefs);
        Coded in(enc);
        std::vector<int16_t> out(64, 0);
        int extent = AC3_DecodeAC(cls, n, out.data(), in.ac, map);

        std::vector<int16_t> expect(64, 0);
        int end = 1;
        for (const Coef& k : coefs) {
            expect[AC3_iZigZag[k.pos]] = int16_t(uint16_t(k.magnitude | (k.negative ? 0x8000 : 0)));
            end = k.pos + 1;
        }
        ASSERT_EQ(out, expect) << "round " << round << " n " << n;
        ASSERT_EQ(extent, end >= 11 ? 8 : end == 1 ? 1 : 4) << "round " << round;
    }
}

TEST(AcDecoding, ShortCutsAndTheMagnitudeLimit)
{
    uint16_t full[64], empty[64] = {0xFFFF};
    std::fill(full, full + 64, 0xFFFF);
    std::vector<int16_t> out(64, 0);

    // n = 1 and a map with no room: extent 1, and no decision is made.
    ArithmCode idle;
    EXPECT_EQ(AC3_DecodeAC(3, 1, out.data(), idle, full), 1);
    EXPECT_EQ(AC3_DecodeAC(3, 40, out.data(), idle, empty), 1);
    for (int i = 0; i < kArithContexts; ++i)
        ASSERT_EQ(idle.contexts[i], 0) << i;

    // A coefficient at the last position needs no position decision; map 1 needs no magnitude.
    {
        uint16_t map[64] = {0xFFFF, 0, 0, 1};
        zolt3w::ArithEncoder enc;
        EncodeAC(enc, 0, 4, map, {{3, 1, true}});
        EXPECT_EQ(enc.stats().decisions, 2);  // "not the end" and the sign
        Coded in(enc);
        EXPECT_EQ(AC3_DecodeAC(0, 4, out.data(), in.ac, map), 4);
        EXPECT_EQ(out[AC3_iZigZag[3]], int16_t(0x8001));
    }
    // A magnitude run of 15 mantissa bits cannot be stored: the block is malformed.
    {
        zolt3w::ArithEncoder enc;
        enc.EncodeBit(0 + 128 + 1, 0);
        enc.EncodeBit(2 * 1 + 1, 1);  // position 1
        enc.EncodeBit(256 + 8, 0);
        for (int j = 0; j < 20; ++j) {
            enc.EncodeBit(1000 + j, 1);
            enc.EncodeBit(257 + 8 + j, 0);
        }
        Coded in(enc);
        EXPECT_EQ(AC3_DecodeAC(0, 64, out.data(), in.ac, full), 0);
    }
    // The largest storable magnitude, 2^15 - 1.
    {
        zolt3w::ArithEncoder enc;
        EncodeAC(enc, 0, 64, full, {{63, 32767, false}});
        Coded in(enc);
        std::fill(out.begin(), out.end(), 0);
        EXPECT_EQ(AC3_DecodeAC(0, 64, out.data(), in.ac, full), 8);
        EXPECT_EQ(out[63], 32767);
    }
}

// Blocks are visited luma by row pair and column, upper block first; chroma by rows (4:2:0 rows
// halved). Each block gets one coefficient whose magnitude is its visiting number.
TEST(AcDecoding, ComponentPartsVisitBlocksInOrder)
{
    CompressInit();
    SetPortablePointers();
    for (EColorSampling sampling : {SAMPLING_420, SAMPLING_422}) {
        minislice::MiniSlice m(32, 32, sampling);
        m.s.entryCount = 2;
        m.entryMap[0] = m.entryMap[1] = 0xFFFF;
        for (int c = 0; c < 3; ++c) {
            const int B = PlaneWidth(&m.s, c) / 8, R = PlaneHeight(&m.s, c) / 8;
            std::vector<std::pair<int, int>> order;
            if (c == 0) {
                for (int y = 0; y < R; y += 2)
                    for (int x = 0; x < B; ++x)
                        order.push_back({x, y}), order.push_back({x, y + 1});
            } else {
                for (int y = 0; y < R; ++y)
                    for (int x = 0; x < B; ++x)
                        order.push_back({x, y});
            }
            zolt3w::ArithEncoder enc;
            for (size_t k = 0; k < order.size(); ++k) {
                m.Record(c, order[k].first, order[k].second) = DCTBlock{uint16_t(5 << 8 | 0xF000), 0, int16_t(-int(k)), 0};
                EncodeAC(enc, 2, 2, m.entryMap, {{1, int(k) + 1, false}});
            }
            Coded in(enc);
            // Luma rows 0..3 in two calls; chroma follows the luma rows it is called with.
            ASSERT_EQ(DecompressAcCompPart(&m.s, in.ac, c, 0, 2), 0);
            ASSERT_EQ(DecompressAcCompPart(&m.s, in.ac, c, 2, 4), 0);
            for (size_t k = 0; k < order.size(); ++k) {
                const int16_t* coef = m.Coefs(c, order[k].first, order[k].second);
                const DCTBlock& r = m.Record(c, order[k].first, order[k].second);
                SCOPED_TRACE(testing::Message() << "component " << c << " block " << k);
                EXPECT_EQ(coef[1], int(k) + 1);
                EXPECT_EQ(uint16_t(coef[0]), k ? 0x8000 | k : 0);  // the DC in sign-magnitude form
                EXPECT_EQ(r.flags, 5 << 8 | 4 << 12);              // extent replaced, the rest kept
            }
        }
    }
}

TEST(BlockReset, FlagsFollowTheRefreshMap)
{
    for (EColorSampling sampling : {SAMPLING_420, SAMPLING_422, SAMPLING_444}) {
        minislice::MiniSlice m(32, 32, sampling);
        // Macroblocks column-major: (1, 0) is entry 2 with two macroblock rows.
        m.refreshMap[2] = 3;
        m.refreshMap[1] = 1;  // (0, 1)
        for (int c = 0; c < 3; ++c)
            for (auto& r : m.records[c])
                r = DCTBlock{0xFFFF, 0, 77, 0};
        DecompressResetBlocks(&m.s, m.s.blocks);
        EXPECT_EQ(m.Record(0, 2, 0).flags, 4 | 3 << 4);
        EXPECT_EQ(m.Record(0, 1, 3).flags, 4 | 1 << 4);
        EXPECT_EQ(m.Record(0, 0, 0).flags, 4);
        EXPECT_EQ(m.Record(0, 2, 0).dc, 0);
        // The chroma block in macroblock (1, 0), and one in (0, 1).
        const int cx = sampling == SAMPLING_444 ? 2 : 1;
        const int cy = sampling == SAMPLING_420 ? 1 : 2;
        EXPECT_EQ(m.Record(1, cx, 0).flags, 0xC | 3 << 4);
        EXPECT_EQ(m.Record(2, 0, cy).flags, 0xC | 1 << 4);
        EXPECT_EQ(m.Record(2, 0, cy).dc, 0);
    }
}

// The base part of a P or R frame: present map, intra stream, quantiser map, DC stream and scan
// map, from hand-coded sections.
std::vector<uint8_t> BaseBytes(const std::vector<uint8_t>& present, zolt3w::ArithEncoder& intra,
                               const std::vector<uint8_t>& quant, zolt3w::ArithEncoder& dc,
                               const std::vector<uint8_t>& scan)
{
    std::vector<uint8_t> out;
    zolt3w::Section sec;
    zolt3w::ByteArraySection(2, present.data(), present.size(), sec), zolt3w::AppendSection(sec, out);
    zolt3w::ArithSection(3, intra, sec), zolt3w::AppendSection(sec, out);
    zolt3w::ByteArraySection(4, quant.data(), quant.size(), sec), zolt3w::AppendSection(sec, out);
    zolt3w::ArithSection(5, dc, sec), zolt3w::AppendSection(sec, out);
    zolt3w::ByteArraySection(58, scan.data(), scan.size(), sec), zolt3w::AppendSection(sec, out);
    return out;
}

// Two 4:2:0 macroblocks: the first without data, the second with luma blocks 0, 1 and 2 and its
// Cb block coded. Intra bits come for the coded luma blocks in the order 0, 1, 2, then for the
// chroma; DCs in the order 0, 2, 1 (block 1 predicted from block 0 as 2L + 2U), chroma DCs after
// all macroblocks. Records of blocks without data keep their DC.
TEST(PredictedBase, MacroblocksOfAPFrame)
{
    minislice::MiniSlice m(32, 16, SAMPLING_420);
    m.s.frameType = 1;
    m.refreshMap[0] = 1;
    m.refreshMap[1] = 3;
    for (int c = 0; c < 3; ++c)
        for (auto& r : m.records[c])
            r = DCTBlock{0xFFFF, 0, 777, 0};
    zolt3w::ArithEncoder intra, dc;
    intra.EncodeBit(5, 1);    // block 0
    intra.EncodeBit(5, 1);    // block 1
    intra.EncodeBit(5, 0);    // block 2
    intra.EncodeBit(133, 1);  // Cb, context q + 128
    EncodeDC(dc, 0, 1, false, 40);
    EncodeDC(dc, 0, 0, false, -24);  // block 2: block 0 above is intra, no match
    EncodeDC(dc, 40, 1, false, 44);
    EncodeDC(dc, 0, 1, false, 16);  // Cb
    const std::vector<uint8_t> base = BaseBytes({0x00, 0x3A}, intra, {0x05}, dc, {0x02});  // sL 0, sR 1
    ASSERT_EQ(DecompressBase(&m.s, base.data(), base.data() + base.size(), m.s.blocks[0]), int(base.size()));

    const struct {
        int c, bx, by;
        uint16_t flags;
        int16_t dc;
    } expected[] = {
        {0, 0, 0, 0x14, 0},     {0, 1, 1, 0x14, 0},     {1, 0, 0, 0x1C, 0},    {2, 0, 0, 0x1C, 0},
        {0, 2, 0, 0x533, 40},   {0, 3, 0, 0x537, 44},   {0, 2, 1, 0x531, -24}, {0, 3, 1, 0x534, 777},
        {1, 1, 0, 0x53F, 16},   {2, 1, 0, 0x53C, 777},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(m.Record(e.c, e.bx, e.by).flags, e.flags) << e.c << ": " << e.bx << "," << e.by;
        EXPECT_EQ(m.Record(e.c, e.bx, e.by).dc, e.dc) << e.c << ": " << e.bx << "," << e.by;
    }
}

// 4:4:4: twelve present bits, and the chroma blocks upper left, lower left, upper right, lower
// right, each Cb before Cr.
TEST(PredictedBase, ChromaOrderOf444)
{
    minislice::MiniSlice m(16, 16, SAMPLING_444);
    m.s.frameType = 2;
    zolt3w::ArithEncoder intra, dc;
    intra.EncodeBit(3, 1);    // luma block 0
    intra.EncodeBit(131, 1);  // upper left Cb
    intra.EncodeBit(131, 0);  // upper right Cb
    intra.EncodeBit(259, 1);  // lower right Cr
    EncodeDC(dc, 0, 1, false, 8);
    EncodeDC(dc, 0, 1, false, 12);  // Cb raster order: upper left,
    EncodeDC(dc, 0, 0, false, -8);  // upper right (its left neighbour is intra: no match)
    EncodeDC(dc, 0, 1, false, 24);  // Cr lower right
    const std::vector<uint8_t> base = BaseBytes({0x22, 0x09}, intra, {0x03}, dc, {0x03});
    ASSERT_EQ(DecompressBase(&m.s, base.data(), base.data() + base.size(), m.s.blocks[0]), int(base.size()));
    EXPECT_EQ(m.Record(0, 0, 0).flags, 0x307);
    EXPECT_EQ(m.Record(0, 0, 0).dc, 8);
    EXPECT_EQ(m.Record(1, 0, 0).flags, 0x30F);
    EXPECT_EQ(m.Record(1, 0, 0).dc, 12);
    EXPECT_EQ(m.Record(1, 1, 0).flags, 0x30D);
    EXPECT_EQ(m.Record(1, 1, 0).dc, -8);
    EXPECT_EQ(m.Record(1, 0, 1).flags, 0x30C);
    EXPECT_EQ(m.Record(2, 1, 1).flags, 0x30F);
    EXPECT_EQ(m.Record(2, 1, 1).dc, 24);
    EXPECT_EQ(m.Record(2, 0, 0).flags, 0x30C);
}

}  // namespace
