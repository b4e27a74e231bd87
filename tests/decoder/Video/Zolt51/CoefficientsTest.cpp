// Intra decoding from hand-made streams: DC and AC values, the quantisation section, the base
// part's records of I and P frames, the reconstruction of field and frame blocks, and whole
// DC-only frames with their failures.
#include <gtest/gtest.h>

#include <memory>

#include "Common/LeBytes.h"
#include "Video/Zolt51/ArithmCode.h"
#include "Video/Zolt51/Coefficients.h"
#include "Video/Zolt51/FrameDecode.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Quant.h"
#include "Video/Zolt51/Reconstruct.h"
#include "Video/Zolt51/Zolt5Decompress.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "decoder/Video/Zolt32/ExactBytes.h"
#include "decoder/Video/Zolt51/OwnedDecompressor.h"
#include "decoder/Video/Zolt51/SectionKit.h"

using namespace zolt5;
using namespace zolt5test;
using zolt3test::ExactBytes;

namespace {

// A decoder started on coded decisions, which end their buffer.
struct Stream {
    explicit Stream(const Decisions& d) : section(Coded(d)), bytes(section)
    {
        ac.DecodeInit(bytes.begin() + 3, int(section.size() - 3), 1, bytes.end());
    }
    Bytes section;
    ExactBytes bytes;
    ArithmCode ac;
};

// Decisions that must still come back in order after the value under test: the decoder took
// exactly the decisions it should have.
const Decisions kTail = {{700, 1}, {701, 0}, {700, 1}, {702, 1}, {701, 0}};
Decisions WithTail(Decisions d)
{
    d.insert(d.end(), kTail.begin(), kTail.end());
    return d;
}
::testing::AssertionResult TailFollows(ArithmCode& ac)
{
    for (const auto& [context, bit] : kTail)
        if (ac.DecodeBit(context) != bit)
            return ::testing::AssertionFailure() << "decisions out of step at context " << context;
    return ::testing::AssertionSuccess();
}

TEST(Zolt5Coefficients, DcValues)
{
    struct Case {
        const char* what;
        int prediction, cls;
        Decisions decisions;
        int value;
    } cases[] = {
        // d = 2 (prediction below 0), u = 2, bits 1 0, negative: -8 - (4 + 1 - 1).
        {"the worked example", -8, 0, {{1023, 0}, {32, 0}, {33, 0}, {34, 1}, {512, 1}, {513, 0}, {1020, 1}}, -12},
        {"zero residual keeps the prediction", 96, 1, {{1023, 0}, {64, 1}}, 96},
        {"prediction off: from 0, d = 5", 96, 1, {{1023, 1}, {80, 0}, {81, 0}, {82, 0}, {83, 1}, {512, 1}, {513, 1},
                                                {514, 0}, {1017, 0}}, 10},
        {"u = 1: h - 1 is 1 or 2", 0, 0, {{1023, 0}, {0, 0}, {1, 1}, {512, 1}, {1022, 0}}, 2},
        {"u = 15, the longest run", 0, 0,
         {{1023, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0},
          {12, 0}, {13, 0}, {14, 0}, {15, 1}, {512, 0}, {513, 0}, {514, 0}, {515, 0}, {516, 0}, {517, 0}, {518, 0},
          {519, 0}, {520, 0}, {521, 0}, {522, 0}, {523, 0}, {524, 0}, {525, 0}, {526, 0}, {1022, 0}}, 32767},
    };
    for (const Case& c : cases) {
        Stream s(WithTail(c.decisions));
        EXPECT_EQ(AC3_DecodeDC(c.prediction, s.ac, c.cls), c.value) << c.what;
        EXPECT_TRUE(TailFollows(s.ac)) << c.what;
    }
    // A sixteenth length step has no place in a 16-bit value: the stream is damaged, and the
    // decoder stops asking however many zeros follow.
    Decisions endless = {{1023, 0}, {0, 0}};
    for (int u = 1; u <= 15; ++u)
        endless.push_back({u, 0});
    Stream s(endless);
    EXPECT_EQ(AC3_DecodeDC(0, s.ac, 0), kBadValue);
}

TEST(Zolt5Coefficients, AcValues)
{
    CodecLibInit(0);
    uint16_t full[64], sparse[64];
    std::fill_n(full, 64, kMapFull);
    std::fill_n(sparse, 64, kMapFull);
    sparse[2] = 0;       // never a coefficient: no decision is spent on it
    sparse[3] = kMapOne; // magnitude 1 without a decision
    struct Case {
        const char* what;
        int a, n;
        const uint16_t* map;
        Decisions decisions;
        int cls;
        std::vector<std::pair<int, int>> coefficients;  // raster index, value
    } cases[] = {
        {"n = 1 makes no decision", 3, 1, full, {}, 1, {}},
        {"n = 0 makes no decision", 3, 0, full, {}, 1, {}},
        {"end of block at once", 2, 10, full, {{131, 1}}, 1, {}},
        // m = 3, e = 5: 13 at scan position 1, then the end at position 2.
        {"magnitude 13", 0, 10, full,
         {{128 + 1, 0}, {3, 1}, {268, 0}, {1000, 1}, {269, 0}, {1001, 0}, {270, 0}, {1002, 1}, {271, 1}, {1023, 0},
          {128 + 2, 1}},
         4, {{1, 13}}},
        {"n = 2: the only position takes no position decision", 0, 2, full, {{129, 0}, {268, 1}, {1023, 1}}, 4,
         {{1, -1}}},
        // From c = 1: position 1 skipped (k = 0), 2 has map 0, 3 taken with k = 1 (context 2 (1 + 1) + 1);
        // its magnitude is 1 by the map. Then c = 4: to position 11 (k = 7, K = 3 past which the
        // context loses its + 1), giving class 8; the last position 13 takes none.
        {"the position walk", 5, 14, sparse,
         {{134, 0}, {3, 0}, {5, 1}, {1023, 1}, {137, 0}, {9, 0}, {11, 0}, {13, 0}, {14, 0}, {16, 0}, {18, 0}, {20, 0},
          {22, 1}, {256 + 132, 1}, {1023, 0}, {128 + 5 + 12, 0}, {25, 0}, {256 + 156, 1}, {1023, 0}},
         8, {{AC3_iZigZag[3], -1}, {AC3_iZigZag[11], 1}, {AC3_iZigZag[13], 1}}},
    };
    for (const Case& c : cases) {
        Stream s(WithTail(c.decisions));
        int16_t block[64] = {};
        EXPECT_EQ(AC3_DecodeAC(c.a, c.n, block, s.ac, c.map), c.cls) << c.what;
        int16_t want[64] = {};
        for (const auto& [index, value] : c.coefficients)
            want[index] = int16_t(value);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(block[i], want[i]) << c.what << " at " << i;
        EXPECT_TRUE(TailFollows(s.ac)) << c.what;
    }
    Decisions endless = {{129, 0}, {3, 1}, {268, 0}};
    for (int m = 0; m < 15; ++m) {
        endless.push_back({1000 + m, 1});
        endless.push_back({268 + m + 1, 0});
    }
    Stream s(endless);
    int16_t block[64] = {};
    EXPECT_EQ(AC3_DecodeAC(0, 10, block, s.ac, full), 0);
}

TEST(Zolt5Coefficients, DcPredictionOfPredictedFrames)
{
    // One row of blocks: coded intra at 0 (DC 100), others not coded; a column above at distance 4.
    DCTBlock rows[5 * 5] = {};
    auto at = [&](int x, int y) -> DCTBlock& { return rows[y * 5 + x]; };
    at(1, 4).flags = 3, at(1, 4).dc = 100;  // left, distance 1
    at(2, 0).flags = 3, at(2, 0).dc = 20;   // above, distance 4
    at(2, 4).flags = 3;
    EXPECT_EQ(PredictDC_P(&at(2, 4), 2, 4, 5), 80);  // 3 x 100 + 20 = 320 -> 80
    at(2, 4).flags = 1;                                // predicted: no usable neighbour, 0
    EXPECT_EQ(PredictDC_P(&at(2, 4), 2, 4, 5), 0);
    at(1, 4).flags = 3, at(1, 4).dc = -100;
    at(2, 4).flags = 3;
    EXPECT_EQ(PredictDC_P(&at(2, 4), 2, 4, 5), -68);  // -280 -> -(70 & ~3)
}

// One slice with the real memory plan.
struct Slice : OwnedDecompressor {
    explicit Slice(int width, int height, EColorSampling sampling, int type = kFrameI)
    {
        EXPECT_EQ(constructed, 0);
        EXPECT_EQ(CodecDecompressInitDirect(d.get(), width, height, sampling, ENCODING_YCC, 0), 0);
        d->frameType = type;
    }
    CSlice* operator->() { return d.get(); }
    CSlice* get() { return d.get(); }
};

// Expected flags and DC of block records.
struct WantRecord {
    int component, index;
    uint16_t flags;
    int dc;
};
void ExpectRecords(CSlice* slice, std::initializer_list<WantRecord> want)
{
    for (const WantRecord& w : want) {
        EXPECT_EQ(slice->blocks[w.component][w.index].flags, w.flags) << w.component << "/" << w.index;
        EXPECT_EQ(slice->blocks[w.component][w.index].dc, w.dc) << w.component << "/" << w.index;
    }
}

// Scan length, scales, count, then two position bits per position (least significant first).
Bytes QuantSection(int n, int b, int a, int e, const std::vector<int>& bits)
{
    Bytes body = {uint8_t(n), uint8_t(b), uint8_t(a), uint8_t(e)};
    for (size_t i = 0; i < bits.size(); ++i) {
        if (i % 8 == 0)
            body.push_back(0);
        body.back() |= uint8_t(bits[i] << (i % 8));
    }
    return Raw(body);
}

TEST(Zolt5Quant, Sections)
{
    // Positions 1..9: one 0-position (bit 0), one 1-position (bits 1 1), the rest full (bits 1 0).
    const std::vector<int> mixed = {0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    struct Case {
        const char* what;
        Bytes section;
        int bytes, n;
    } cases[] = {
        {"n = 10, e = 2", QuantSection(10, 9, 10, 2, mixed), 3 + 8, 10},
        {"n = 10, e = 3: the count does not match", QuantSection(10, 9, 10, 3, mixed), 0, -1},
        {"e = 0: every position full", QuantSection(64, 9, 10, 0, {}), 3 + 4, 64},
        {"n = 0 ends the coefficients", Raw({0}), 3 + 2, 0},
        {"n = 65: past the 64 positions", QuantSection(65, 9, 10, 0, {}), 0, -1},
        {"n = 255", QuantSection(255, 9, 10, 0, {}), 0, -1},
        {"longer than 64 bytes", Raw(Cat({{10, 9, 10, 0}, Bytes(62, 0)})), 0, -1},
        {"at 64 bytes", Raw(Cat({{10, 9, 10, 0}, Bytes(60, 0)})), 3 + 64, 10},
    };
    for (const Case& c : cases) {
        Slice slice(16, 16, SAMPLING_420);
        slice->scanLength = -1;
        ExactBytes in(c.section);
        EXPECT_EQ(QuantDataExtract(in.begin(), in.end(), slice.get(), slice->positionMap, &slice->scanLength), c.bytes)
            << c.what;
        if (c.bytes) {
            EXPECT_EQ(slice->scanLength, c.n) << c.what;
        }
    }
    Slice slice(16, 16, SAMPLING_420);
    ExactBytes in(cases[0].section);
    QuantDataExtract(in.begin(), in.end(), slice.get(), slice->positionMap, &slice->scanLength);
    const uint16_t want[11] = {kMapFull, 0, kMapOne, kMapFull, kMapFull, kMapFull, kMapFull, kMapFull, kMapFull, kMapFull, 0};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(slice->positionMap[i], want[i]) << i;
    EXPECT_EQ(QuantTableOf(slice.get(), kQuantIntraLuma, 0)[1], 20);  // a = 10, FlatWin, k = 0
    int q[4];
    slice.d->LastQuality(&q[0], &q[1], &q[2], &q[3]);
    EXPECT_EQ(q[0], 10);
    EXPECT_EQ(q[1], 10);
    EXPECT_EQ(q[2], 9);
    EXPECT_EQ(q[3], 9);
}

// DC decisions for a value around a prediction, with the prediction on.
void PutDc(Decisions& d, int value, int prediction, int cls, bool off = false)
{
    const int base = off ? 0 : prediction;
    const int dd = (off ? 1 : prediction < 0 ? 2 : 0) + 4 * cls;
    d.push_back({1023, off});
    const int r = value - base;
    d.push_back({16 * dd, r == 0});
    if (!r)
        return;
    const int h = (r < 0 ? -r : r) + 1;
    int u = 0;
    while ((2 << u) <= h)
        ++u;
    for (int i = 1; i <= u; ++i)
        d.push_back({16 * dd + i, i == u});
    for (int i = 0; i < u; ++i)
        d.push_back({512 + i, h >> i & 1});
    d.push_back({1022 - dd, r < 0});
}

// Two macroblocks of an I frame, 4:2:0: quant indexes 3 and 12; scan bits 0 1 0 then 1 0 1.
TEST(Zolt5Base, IntraRecords)
{
    Slice slice(32, 16, SAMPLING_420);
    Decisions dc;
    PutDc(dc, 100, 0, 1);          // TL (0, 0): corner, 0
    PutDc(dc, 96, 100, 1);         // BL (0, 1): twice the block above, halved
    PutDc(dc, 100, 100, 1);        // TR (1, 0)
    PutDc(dc, 50, 96, 1, true);    // BR (1, 1): (96 + 100) / 2 to a multiple of 4; off
    PutDc(dc, -300, 100, 1);       // second TL (2, 0); its other three carry no DC (s1 = 1)
    PutDc(dc, 10, 0, 1);           // U (0, 0)
    PutDc(dc, 8, 8, 1);            // U (1, 0)
    PutDc(dc, -10, 0, 1);          // V (0, 0)
    PutDc(dc, -8, -8, 1);          // V (1, 0)
    const Bytes base = Cat({Raw({0xC3}), Coded(dc), Raw({0x2A})});
    const ExactBytes in(base);
    ASSERT_EQ(DecompressBase(slice.get(), in.begin(), in.end(), slice->blocks[0]), int(base.size()));
    ExpectRecords(slice.get(), {
        {0, 0, 0x307, 100}, {0, 4, 0x307, 96},   {0, 1, 0x303, 100}, {0, 5, 0x303, 50},
        {0, 2, 0xC03, -300}, {0, 6, 0xC02, 0},   {0, 3, 0xC06, 0},   {0, 7, 0xC06, 0},
        {1, 0, 0x307, 10},  {1, 1, 0xC07, 8},    {2, 0, 0x307, -10}, {2, 1, 0xC07, -8},
    });
}

// Two macroblocks of a P frame, 4:2:2: the first not coded, the second with TL, BR, U and lower V.
TEST(Zolt5Base, PredictedRecords)
{
    Slice slice(32, 16, SAMPLING_422, kFrameP);
    slice->mbMap[1] = 3;  // the second macroblock's mode
    for (int i = 0; i < 8; ++i)
        slice->blocks[0][i].dc = 77;  // not coded luma blocks keep theirs
    Decisions intra = {{5, 1}, {5, 0}, {128 + 5, 1}, {256 + 5, 0}};
    Decisions dc;
    PutDc(dc, 40, 0, 1);  // TL (2, 0): intra, no usable neighbour
    PutDc(dc, -4, 0, 0);  // BR (3, 1): predicted, none either
    PutDc(dc, 12, 0, 1);  // U (1, 0)
    PutDc(dc, 6, 0, 0);   // V (1, 1)
    const Bytes base = Cat({Raw({0x00, 0x20 | 0x04 | 0x02 | 0x80}), Coded(intra), Raw({0x05}), Coded(dc), Raw({0x02})});
    const ExactBytes in(base);
    ASSERT_EQ(DecompressBase(slice.get(), in.begin(), in.end(), slice->blocks[0]), int(base.size()));
    ExpectRecords(slice.get(), {
        // Not coded: predicted, progressive, mode 0, DC 0.
        {0, 0, 0x004, 0}, {0, 1, 0x004, 0}, {0, 4, 0x004, 0}, {0, 5, 0x004, 0},
        {1, 0, 0x004, 0}, {1, 2, 0x004, 0}, {2, 0, 0x004, 0}, {2, 2, 0x004, 0},
        // sL = 0 (field), sR = 1; q = 5; mode 3 in bits 3-4.
        {0, 2, 0x51B, 40}, {0, 6, 0x518, 77}, {0, 3, 0x51C, 77}, {0, 7, 0x51D, -4},
        {1, 1, 0x51F, 12}, {2, 1, 0x51C, 0},  {1, 3, 0x51C, 0},  {2, 3, 0x51D, 6},
    });
}

TEST(Zolt5Reconstruct, FieldAndFrameBlocksOfAnIntraColumn)
{
    Slice slice(16, 16, SAMPLING_420);
    BuildDcQuantization(slice.get(), 0, 3, nullptr);  // intra DC steps 3
    // Left column field (TL even lines, BL odd ones), right column frame; all DC only.
    const struct {
        int index;
        uint16_t flags;
        int dc;
    } blocks[] = {{0, 0x1003, 400}, {2, 0x1003, 800}, {1, 0x1007, 1200}, {3, 0x1007, 1600}};
    for (const auto& b : blocks) {
        slice->blocks[0][b.index].flags = b.flags;
        slice->blocks[0][b.index].dc = int16_t(b.dc);
    }
    FastDCTReconstructComponent(slice.get(), 0, nullptr, slice->target.Y, 0, 1);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(slice->target.Y[16 * y + 3], y % 2 ? 600 : 300) << y;  // (3 DC + 2) >> 2
        EXPECT_EQ(slice->target.Y[16 * y + 12], y < 8 ? 900 : 1200) << y;
    }
}

// A 16x16 DC-only I frame by hand: every sample is its block's (step DC + 2) >> 2, clipped.
struct DcFrame {
    Bytes bytes;
    uint16_t want[3][4];  // per component, per 8x8 block (chroma: one)
};
DcFrame MakeDcFrame(int trailing = 0)
{
    DcFrame f;
    Decisions dc;
    const int luma[4] = {400, 16380, -400, 1000};  // TL TR BL BR, at DC step 2
    PutDc(dc, luma[0], 0, 1);
    PutDc(dc, luma[2], 400, 1);
    PutDc(dc, luma[1], 400, 1);
    PutDc(dc, luma[3], 7988, 1);  // (-400 + 16380) / 2 to a multiple of 4
    PutDc(dc, 4000, 0, 1);
    PutDc(dc, 9000, 0, 1);
    const Bytes body = Cat({QuantSection(1, 2, 0, 0, {}), Raw({0x00}), Coded(dc), Raw({0x06}), Raw({}), Raw({}),
                            Raw({}), Bytes(size_t(trailing), 0)});
    f.bytes = Bytes(11, 0);
    WrLe32(f.bytes.data(), uint32_t(7 + body.size()));
    f.bytes[4] = kLongTypeByte;
    WrLe16(f.bytes.data() + 5, uint16_t(kFrameI << 14 | 0 << 2 | 1));
    WrLe16(f.bytes.data() + 7, 0);
    f.bytes.insert(f.bytes.end(), body.begin(), body.end());
    const uint16_t w[3][4] = {{200, 4095, 0, 500}, {2000}, {4095}};
    std::copy(&w[0][0], &w[0][0] + 12, &f.want[0][0]);
    return f;
}

TEST(Zolt5Frame, DcOnlyIntraFrame)
{
    Slice slice(16, 16, SAMPLING_420);
    const DcFrame f = MakeDcFrame();
    const ExactBytes in(f.bytes);
    ASSERT_EQ(slice.d->Decompress(in.begin()), int(f.bytes.size()));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(slice->target.Y[16 * y + x], f.want[0][(y / 8) * 2 + x / 8]) << x << "," << y;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(slice->target.U[i], f.want[1][0]);
        ASSERT_EQ(slice->target.V[i], f.want[2][0]);
    }
    const uint16_t* decoded = slice->target.Y;
    slice.d->PostProcess();
    EXPECT_EQ(slice->last.Y, decoded);
    EXPECT_FALSE(slice.d->IsDirty(false));
}

TEST(Zolt5Frame, DamagedFramesShowNothing)
{
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"a spare byte after the last section", MakeDcFrame(2).bytes},
        {"a section running past the end", [] {
             Bytes b = MakeDcFrame().bytes;
             b.resize(b.size() - 2);
             WrLe32(b.data(), uint32_t(b.size() - 4));
             return b;
         }()},
        {"a scan length past 64", [] {
             Bytes b = MakeDcFrame().bytes;
             b[11 + 3] = 65;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        Slice slice(16, 16, SAMPLING_420);
        const DcFrame good = MakeDcFrame();
        const ExactBytes first(good.bytes);
        ASSERT_GT(slice.d->Decompress(first.begin()), 0);
        slice.d->PostProcess();
        const CodecFrame last = slice->last;
        const ExactBytes in(c.bytes);
        EXPECT_EQ(slice.d->Decompress(in.begin()), 0) << c.what;
        EXPECT_TRUE(slice.d->IsDirty(false)) << c.what;
        slice.d->PostProcess();
        EXPECT_EQ(slice->last.Y, last.Y) << c.what << ": nothing rotated";
        EXPECT_EQ(slice->last.Y[0], 200) << c.what;
    }
}

}  // namespace
