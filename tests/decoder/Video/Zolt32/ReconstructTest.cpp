#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/BlockFilter.h"
#include "Video/Zolt32/Kernels.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "decoder/Video/Zolt32/MiniSlice.h"
#include "Video/Zolt32/Coefficients.h"
#include "Video/Zolt32/Reconstruct.h"

using namespace zolt3;

namespace {

using Bytes = std::vector<uint8_t>;

// Which block entry ran, and the coefficients it got.
struct Spy {
    static inline const char* entry = nullptr;
    static inline std::vector<int16_t> coefficients;
    template <int N>
    static void Record(const int16_t* c, uint8_t*, int)
    {
        static const char* names[] = {"IntraFull", "IntraShort", "InterFull", "InterShort", "InterQFull",
                                      "InterQShort"};
        entry = names[N];
        coefficients.assign(c, c + 64);
    }
};

struct SpyOnEntries {
    SpyOnEntries()
    {
        IdctIntraFull = Spy::Record<0>;
        IdctIntraShort = Spy::Record<1>;
        IdctInterFull = Spy::Record<2>;
        IdctInterShort = Spy::Record<3>;
        IdctInterQFull = Spy::Record<4>;
        IdctInterQShort = Spy::Record<5>;
    }
    ~SpyOnEntries() { SetPortablePointers(); }
};

TEST(ReconstructBlock, DequantisationPathAndTransformEntry)
{
    SpyOnEntries spy;
    std::vector<uint16_t> matrix(64, 40);
    std::vector<int16_t> coefs(64, 0);
    coefs[0] = int16_t(0x8000 | 3);
    coefs[1] = 10;
    coefs[63] = 5;  // outside the corner: only the full path reads it
    struct Case {
        const char* what;
        uint16_t flags;
        int16_t dc;
        uint16_t dcStep;
        bool intra;
        const char* entry;
        int c0, c1, c63;
    } cases[] = {
        // DC only: (step * DC) >> 3 on the two's-complement DC, no +3, shift toward minus infinity.
        {"DC -1, step 4", 0x0000, -1, 4, true, "IntraShort", -1, 0, 0},
        {"DC 1, step 6", 0x1000, 1, 6, true, "IntraShort", 0, 0, 0},
        {"DC 20, step 16, offset", 0x0008, 20, 16, true, "IntraShort", 1064, 0, 0},
        {"DC offset only counts for intra", 0x0108, 20, 16, false, "InterShort", 40, 0, 0},
        // Corner and full paths: sign-magnitude with +3.
        {"corner", 0x4000, 0, 40, true, "IntraShort", -15, 50, 0},
        {"corner, extent 2", 0x2000, 0, 40, true, "IntraShort", -15, 50, 0},
        {"full", 0x8000, 0, 40, true, "IntraFull", -15, 50, 25},
        {"full, extent 15", 0xF008, 0, 40, true, "IntraFull", 1024 - 15, 50, 25},
        // Inter blocks: quantiser index 0 takes the transform without ringing suppression.
        {"inter q0 corner", 0x4000, 0, 40, false, "InterQShort", -15, 50, 0},
        {"inter q0 full", 0x8000, 0, 40, false, "InterQFull", -15, 50, 25},
        {"inter q1 corner", 0x4100, 0, 40, false, "InterShort", -15, 50, 0},
        {"inter q15 full", 0x8F00, 0, 40, false, "InterFull", -15, 50, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matrix[0] = c.dcStep;
        Spy::entry = nullptr;
        Spy::coefficients.assign(64, 0x7777);
        Bytes picture(64);
        ReconstructBlock(DCTBlock{c.flags, 0, c.dc, 0}, coefs.data(), matrix.data(), c.intra, picture.data(), 8);
        ASSERT_STREQ(Spy::entry, c.entry);
        EXPECT_EQ(Spy::coefficients[0], c.c0);
        EXPECT_EQ(Spy::coefficients[1], c.c1);
        if (std::string(c.entry).find("Full") != std::string::npos) {
            EXPECT_EQ(Spy::coefficients[63], c.c63);
        }
    }
}

TEST(ReconstructBlock, EntriesStoreOrAdd)
{
    SetPortablePointers();
    std::vector<int16_t> dc(64, 0);
    dc[0] = 1024 + 80;  // 138 after the transform
    Bytes picture(64, 100);
    C_IdctIntraFull(dc.data(), picture.data(), 8);
    EXPECT_EQ(picture, Bytes(64, 138));
    C_IdctIntraShort(dc.data(), picture.data(), 8);
    EXPECT_EQ(picture, Bytes(64, 138));
    std::vector<int16_t> residual(64, 0);
    residual[0] = 80;  // +10
    for (auto entry : {C_IdctInterFull, C_IdctInterShort, C_IdctInterFullNAG, C_IdctInterShortNAG}) {
        Bytes p(64, 250);
        entry(residual.data(), p.data(), 8);
        EXPECT_EQ(p, Bytes(64, 255));
    }
    // The weighted pair smooths a high frequency the unweighted pair keeps.
    std::vector<int16_t> high(64, 0);
    high[63] = 1000;
    Bytes weighted(64, 128), plain(64, 128);
    C_IdctInterFull(high.data(), weighted.data(), 8);
    C_IdctInterFullNAG(high.data(), plain.data(), 8);
    EXPECT_EQ(weighted[0], 128 + 5);
    EXPECT_EQ(plain[0], 128 + 10);
}

// Intra blocks with quantiser 0 (no filtering), each a constant level from its DC.
void FlatBlock(minislice::MiniSlice& m, int c, int bx, int by, int level, uint16_t flags)
{
    m.Record(c, bx, by) = DCTBlock{flags, 0, int16_t(8 * level), 0};
}

TEST(Reconstruction, FieldPairsInterleaveTheirLines)
{
    minislice::MiniSlice m(16, 16, SAMPLING_420);
    SetPortablePointers();
    m.tables[size_t(kQuantSetIntraLuma * 64)] = 8;  // DC step 8 of index 0: coefficient = DC
    // Column 0 is a field pair, column 1 a frame pair.
    FlatBlock(m, 0, 0, 0, 10, 0x1003);
    FlatBlock(m, 0, 0, 1, 20, 0x1003);
    FlatBlock(m, 0, 1, 0, 30, 0x1007);
    FlatBlock(m, 0, 1, 1, 40, 0x1007);
    ASSERT_EQ(FastDCTReconstructComponent(&m.s, 0, m.Plane(0), m.Plane(0), 0, 1), 0);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(m.At(0, 3, y), y % 2 ? 20 : 10) << y;
        EXPECT_EQ(m.At(0, 12, y), y < 8 ? 30 : 40) << y;
    }
}

TEST(Reconstruction, ChromaRowsPerPair)
{
    SetPortablePointers();
    for (EColorSampling sampling : {SAMPLING_420, SAMPLING_422}) {
        minislice::MiniSlice m(32, 32, sampling, 1);
        m.tables[size_t(kQuantSetIntraChroma * 64)] = 8;
        for (auto& r : m.records[1])
            r = DCTBlock{0x000F, 0, 8 * 50, 0};  // quantiser 0, DC offset: 128 + 50
        ASSERT_EQ(FastDCTReconstructComponent(&m.s, 1, m.Plane(1), m.Plane(1), 1, 2), 0);
        // Pair 1 is chroma row 1 in 4:2:0, rows 2 and 3 in 4:2:2.
        const int first = sampling == SAMPLING_420 ? 8 : 16, end = sampling == SAMPLING_420 ? 16 : 32;
        for (int y = 0; y < PlaneHeight(&m.s, 1); ++y)
            EXPECT_EQ(m.At(1, 5, y), y >= first && y < end ? 178 : 1) << sampling << " line " << y;
    }
}

TEST(Reconstruction, MirrorsAboveAndBelow)
{
    minislice::MiniSlice m(32, 32, SAMPLING_422);
    for (int c = 0; c < 3; ++c) {
        const int h = PlaneHeight(&m.s, c);
        for (int y = 0; y < h; ++y)
            m.At(c, 1, y) = uint8_t(y + 10 * c);
        FastDCTReconstructPrepareTop(&m.s, &m.s.target, &m.s.current, c);
        FastDCTReconstructPrepareBot(&m.s, &m.s.target, &m.s.current, c);
        EXPECT_EQ(m.At(c, 1, -1), 1 + 10 * c);
        EXPECT_EQ(m.At(c, 1, -2), 2 + 10 * c);
        EXPECT_EQ(m.At(c, 1, -3), 3 + 10 * c);
        EXPECT_EQ(m.At(c, 1, -4), 128);  // further up: untouched
        EXPECT_EQ(m.At(c, 1, h), h - 2 + 10 * c);
        EXPECT_EQ(m.At(c, 1, h + 1), h - 3 + 10 * c);
        EXPECT_EQ(m.At(c, 1, h + 2), h - 4 + 10 * c);
        EXPECT_EQ(m.At(c, 1, h + 3), 128);
    }
    FastDCTReconstructPrepareTop(&m.s, &m.s.target, &m.s.current, 3);  // no such component: nothing
}

// The ringing filter of a lower field block, run one column behind reconstruction, reads line 1
// of the next pair in the column to its right. When that column is field coded, the line belongs
// to the lower block of the pair, which is reconstructed after the filter: the filter reads what
// the picture held there before this frame. The fixture: flat 100 everywhere, quantiser 3
// (ringing only, threshold 8), a lower field block (0, 1) with a faint texture, and a field pair
// in column 1 of pair 1.
TEST(Reconstruction, LowerFieldBlockRingingReadsTheUnwrittenSample)
{
    SetPortablePointers();
    auto decode = [](uint8_t stale) {
        minislice::MiniSlice m(32, 32, SAMPLING_420, 100);
        m.tables[size_t((kQuantSetIntraLuma + 3) * 64)] = 8;
        m.tables[size_t((kQuantSetIntraLuma + 3) * 64) + 1] = 8;
        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 4; ++bx) {
                bool field = (bx == 0 && by < 2) || (bx == 1 && by >= 2);
                FlatBlock(m, 0, bx, by, 100, uint16_t(0x1000 | 3 << 8 | (field ? 0 : 4) | 3));
            }
        DCTBlock& textured = m.Record(0, 0, 1);
        textured.flags = uint16_t((textured.flags & 0x0FFF) | 0x8000);
        int16_t* c = m.Coefs(0, 0, 1);
        c[0] = 800;
        c[1] = 12;  // a horizontal cosine of about +-2
        m.At(0, 8, 17) = stale;
        EXPECT_EQ(FastDCTReconstructComponent(&m.s, 0, m.Plane(0), m.Plane(0), 0, 2), 0);
        EXPECT_EQ(m.At(0, 8, 17), 100);  // written by block (1, 3) in the end
        Bytes lower;
        for (int y = 1; y < 16; y += 2)
            for (int x = 0; x < 8; ++x)
                lower.push_back(m.At(0, x, y));
        return lower;
    };
    const Bytes reconstructed = decode(100);  // the stale sample blends in: range 4 < 8, untouched
    const Bytes filtered = decode(0);         // the stale sample widens the range: smoothed
    EXPECT_NE(reconstructed, filtered);
    // Untouched: the cosine, the same in every line.
    std::vector<int16_t> coefs(64, 0), samples(64);
    coefs[0] = 800;
    coefs[1] = 12;
    C_IEEE_IDCT_NoAntiGibbs(coefs.data(), samples.data());
    for (size_t i = 0; i < reconstructed.size(); ++i)
        EXPECT_EQ(reconstructed[i], samples[i]) << i;
    // Smoothed: pulled toward the middle, by at most 8 >> 2.
    for (size_t i = 0; i < filtered.size(); ++i)
        EXPECT_LE(std::abs(filtered[i] - reconstructed[i]), 2) << i;
}

// P and R frames: intra blocks are written, inter blocks added to the prediction, blocks not
// coded keep it and read as quantiser 0 afterwards; an intra luma block carries no DC offset.
TEST(Reconstruction, PredictedFramesWriteAddOrKeep)
{
    SetPortablePointers();
    for (int type : {kFrameP, kFrameR}) {
        minislice::MiniSlice m(16, 16, SAMPLING_420, 100);
        m.s.frameType = type;
        m.s.refreshWindow = FallBorder{64, 64, 64};
        m.tables[size_t(kQuantSetIntraLuma * 64)] = 8;  // index 0: coefficient = DC
        m.tables[size_t(kQuantSetInter * 64)] = 8;
        m.Record(0, 0, 0) = DCTBlock{0x1007, 0, 8 * 30, 0};      // intra: 30
        m.Record(0, 1, 0) = DCTBlock{0x1005, 0, 8 * 10, 0};      // inter: 100 + 10
        m.Record(0, 0, 1) = DCTBlock{0x1530 | 2, 0, 8 * 50, 0};  // not coded, quantiser 5, field
        m.Record(0, 1, 1) = DCTBlock{0x1005, 0, -8 * 7, 0};      // inter: 100 - 7
        ASSERT_EQ(FastDCTReconstructComponent(&m.s, 0, m.Plane(0), m.Plane(0), 0, 1), 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int expected = y < 8 ? (x < 8 ? 30 : 110) : (x < 8 ? 100 : 93);
                ASSERT_EQ(m.At(0, x, y), expected) << "type " << type << " at " << x << "," << y;
            }
        EXPECT_EQ(m.Record(0, 0, 1).flags, 0x1030 | 2);  // coded and quantiser bits cleared, the rest kept
        EXPECT_EQ(m.Record(0, 0, 0).flags, 0x1007);
    }
}

// Which blocks the block filters visit, in order, recorded through the ringing kernel (every
// coded block with a quantiser above 0 reaches it).
struct FilterVisits {
    static inline std::vector<std::string> log;
    static inline const uint8_t* plane = nullptr;
    static inline int stride = 0;
    static void Record(const uint8_t*, int, uint8_t* pixels, int)
    {
        const long o = pixels - plane;
        log.push_back(std::to_string(o % stride / 8) + "," + std::to_string(o / stride / 8));
    }
};

std::vector<std::string> Visits(EColorSampling sampling, int width, int height, int type, int component, int p,
                                int n)
{
    minislice::MiniSlice m(width, height, sampling, 100);
    m.s.frameType = type;
    const int Hm = height / 16, M = width / 16 * Hm;
    const int e = p ? p : M;
    for (int i = 0; i < M; ++i)
        m.refreshMap[size_t(i)] = uint8_t(i < e - n ? 1 : i < e ? 3 : 0);
    m.s.refreshWindow = FallBorder{(e + Hm - 1) / Hm * 16, (e - 1) % Hm * 16 + 16, e / Hm * 16};
    DecompressResetBlocks(&m.s, m.s.blocks);  // records with their refresh classes
    for (auto& r : m.records[component])
        r.flags = uint16_t(r.flags | 0x1801);  // coded, quantiser 8, DC only
    FilterVisits::log.clear();
    FilterVisits::plane = m.Plane(component);
    FilterVisits::stride = PlaneWidth(&m.s, component);
    FilterDemosquito = FilterVisits::Record;
    const int pairs = height / 16;
    FastDCTReconstructComponent(&m.s, component, m.Plane(component), m.Plane(component), 0, pairs);
    SetPortablePointers();
    return FilterVisits::log;
}

TEST(Reconstruction, FilterScheduleByFrameType)
{
    using V = std::vector<std::string>;
    // P frames: one block row and one column behind, the rest at the edges, as I frames.
    EXPECT_EQ(Visits(SAMPLING_420, 32, 16, kFrameP, 0, 0, 0), (V{"0,0", "0,1", "1,0", "1,1", "2,0", "3,0", "2,1", "3,1"}));
    // R frames, luma: two rows behind, pairs of column x = bx - 1 from column 2 to the one before
    // the last macroblock column, when the upper block lies in the refresh window. Window of
    // position 3 (the first three macroblocks of the 4 x 4): column start 0, end 16, row end 48.
    EXPECT_EQ(Visits(SAMPLING_420, 64, 64, kFrameR, 0, 3, 2),
              (V{"4,0", "4,1", "5,0", "5,1", "4,2", "4,3", "5,2", "5,3", "2,6", "2,7", "3,6", "3,7", "4,4", "4,5", "4,6",
                 "4,7", "5,4", "5,5", "5,6", "5,7"}));
    // R frames, 4:2:0 chroma: blocks of column x = bx - 1 from 1 on, each tested by itself.
    EXPECT_EQ(Visits(SAMPLING_420, 64, 64, kFrameR, 1, 3, 2), (V{"1,3", "2,0", "2,1", "2,2", "2,3"}));
    // The whole slice refreshed: every pair of columns 2..5.
    V all;
    for (int x = 2; x < 6; ++x)
        for (int y = 0; y < 4; ++y)
            all.push_back(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(Visits(SAMPLING_420, 64, 32, kFrameR, 0, 0, 8), all);
}

}  // namespace
