#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "IFrameWriter.h"
#include "PFrameWriter.h"
#include "RefPFrameReader.h"
#include "ScanOrder.h"
#include "WriterResult.h"

namespace zolt3w {
namespace {

// Random units (every size, overlapping as they fall), vectors anywhere in range, one or two
// vectors from either reference.
MotionContent RandomMotion(const Geometry& g, std::mt19937& rng)
{
    MotionContent m;
    m.Init(g);
    m.base = VectorBase(rng() % 3);
    for (UnitChoice& u : m.plan) {
        u.size = uint8_t(rng() % 4);
        u.dual = uint8_t(rng() % 2);
        u.useOlder = uint8_t(rng() % 2);
        auto v = [&] {
            switch (rng() % 4) {
            case 0:
                return uint16_t(rng() % 8192);
            case 1:
                return uint16_t(rng() % 2 ? 0 : 8191);
            default:
                return uint16_t(4096 + int(rng() % 61) - 30);
            }
        };
        u.v1x = v();
        u.v1y = v();
        u.v2x = v();
        u.v2y = v();
    }
    return m;
}

// Random macroblocks: empty ones, any present flags (the bits a sampling has no block for
// included), intra bits, quantisers, scan bits, DCs and sparse coefficients within a random map.
InterFrameContent RandomInter(const Geometry& g, int type, int macroblocks, std::mt19937& rng)
{
    InterFrameContent f;
    f.Init(g, type);
    f.byteArrays = ByteArrayForm(rng() % 3);
    if (type == kFrameR) {
        f.refreshPosition = int(rng() % uint32_t(macroblocks));
        const int e = f.refreshPosition == 0 ? macroblocks : f.refreshPosition;
        f.refreshCount = int(rng() % uint32_t(e + 1));
        f.refreshThirdWord = rng() % 2;
    }
    f.motion = RandomMotion(g, rng);
    f.quant.entryCount = rng() % 8 == 0 ? 0 : 1 + int(rng() % 64);
    f.quant.dcLuma = uint8_t(1 + rng() % 8);
    f.quant.dcChroma = uint8_t(1 + rng() % 8);
    f.quant.dcInter = uint8_t(1 + rng() % 8);
    for (int i = 1; i < 64; ++i)
        f.quant.entryMap[i] = rng() % 5 == 0 ? 0 : rng() % 4 == 0 ? 1 : kEntryAny;
    const uint32_t room = (1u << PresentBits(g)) - 1;
    for (InterMacroblock& mb : f.mbs) {
        if (rng() % 3 == 0)
            continue;
        mb.present = uint16_t(rng() & room);
        mb.intra = uint16_t(rng() & mb.present);
        mb.quantiser = uint8_t(rng() % 16);
        mb.scan = uint8_t(rng() % 4 << 1);
    }
    for (int c = 0; c < 3; ++c)
        for (size_t b = 0; b < f.blocks[c].size(); b += 64) {
            int16_t* blk = f.blocks[c].data() + b;
            blk[0] = int16_t(rng() % 4 == 0 ? 0 : int(rng() % 4001) - 2000);
            for (int pos = 1; pos < f.quant.entryCount; ++pos) {
                const uint16_t e = f.quant.entryMap[pos];
                if (e == 0 || rng() % 4)
                    continue;
                const int mag = e == 1 ? 1 : 1 + int(rng() % 300);
                blk[kInvZigZag[pos]] = int16_t(rng() % 2 ? mag : -mag);
            }
        }
    return f;
}

void ExpectSameState(const SliceState& a, const SliceState& b, const std::string& where)
{
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < a.blocks.records[c].size(); ++i) {
            ASSERT_EQ(a.blocks.records[c][i].flags, b.blocks.records[c][i].flags) << where << " component " << c << " block " << i;
            ASSERT_EQ(a.blocks.records[c][i].dc, b.blocks.records[c][i].dc) << where << " component " << c << " block " << i;
        }
        ASSERT_EQ(a.blocks.coefficients[c], b.blocks.coefficients[c]) << where << " component " << c;
    }
    ASSERT_EQ(a.motion.size(), b.motion.size());
    for (size_t i = 0; i < a.motion.size(); ++i)
        ASSERT_TRUE(a.motion[i] == b.motion[i]) << where << " motion record " << i;
    EXPECT_EQ(a.refresh.map, b.refresh.map) << where;
    EXPECT_EQ(a.refresh.position, b.refresh.position) << where;
    EXPECT_EQ(a.refresh.count, b.refresh.count) << where;
    EXPECT_TRUE(a.refresh.window == b.refresh.window) << where;
    EXPECT_EQ(a.pictureState, b.pictureState) << where;
    EXPECT_EQ(0, std::memcmp(a.tables.m, b.tables.m, sizeof a.tables.m)) << where;
}

// What the writer says a decoder holds after each frame is what a plain reading of the bytes
// gives, over runs of I, P and R frames in which records, DCs of blocks without data and the
// refresh position carry over, for every sampling and section form.
TEST(InterFrameWriter, ReadsBackThroughAPlainReader)
{
    const Geometry geometries[] = {{32, 32, kSampling420}, {96, 64, kSampling422}, {80, 48, kSampling444},
                                   {176, 144, kSampling420}, {48, 96, kSampling444}};
    uint32_t seed = 1;
    for (const Geometry& g : geometries) {
        std::mt19937 rng(seed++);
        SliceState writer, reader;
        writer.Init(g);
        reader.Init(g);
        for (int frame = 0; frame < 12; ++frame) {
            const std::string where = std::to_string(g.width) + "x" + std::to_string(g.height) + " s" +
                                      std::to_string(g.sampling) + " frame " + std::to_string(frame);
            SliceFrame out;
            if (frame % 5 == 0) { // now and then an I frame, whose block 1-3 DCs may be kept
                IFrameContent f;
                f.Init(g);
                for (uint8_t& s : f.mbScan)
                    s = uint8_t(rng() % 8);
                for (int c = 0; c < 3; ++c)
                    for (size_t b = 0; b < f.blocks[c].size(); b += 64)
                        f.blocks[c][b] = int16_t(int(rng() % 401) - 200);
                ASSERT_EQ(WriteIFrame(f, writer.blocks, out, &writer.refresh), kWriterOk) << where;
                writer.ApplyQuant(f.quant);
                QuantHeader q;
                ASSERT_EQ(ref::ReadIFrame(out.bytes, g.sampling, reader.blocks, q), "") << where;
                reader.ApplyQuant(q);
                writer.pictureState = reader.pictureState = kPictureValid;
            } else {
                const int type = rng() % 2 ? kFrameR : kFrameP;
                InterFrameContent f = RandomInter(g, type, g.Macroblocks(), rng);
                ASSERT_EQ(WriteInterFrame(f, writer, out), kWriterOk) << where;
                ASSERT_EQ(out.Type(), type);
                ASSERT_EQ(ref::ReadInterFrame(out.bytes, reader), "") << where;
            }
            ExpectSameState(writer, reader, where);
        }
    }
}

// A coded block with no coded neighbour of its kind to the left or above has no defined DC
// prediction; the writer codes its DC from zero, so the frame reads the same whatever value a
// decoder puts there.
TEST(InterFrameWriter, UndefinedDcPredictionDoesNotMatter)
{
    const Geometry g{64, 32, kSampling444};
    std::mt19937 rng(9);
    for (int round = 0; round < 6; ++round) {
        SliceState writer, a, b;
        writer.Init(g);
        a.Init(g);
        b.Init(g);
        InterFrameContent f = RandomInter(g, kFrameP, g.Macroblocks(), rng);
        f.quant.entryCount = std::max(f.quant.entryCount, 1); // a base part, with DCs
        SliceFrame out;
        ASSERT_EQ(WriteInterFrame(f, writer, out), kWriterOk);
        ASSERT_EQ(ref::ReadInterFrame(out.bytes, a, 0), "");
        ASSERT_EQ(ref::ReadInterFrame(out.bytes, b, -1236), "");
        ExpectSameState(a, b, "round " + std::to_string(round));
        ExpectSameState(writer, a, "round " + std::to_string(round));
    }
}

// The prediction rule on a hand-made row and column of records (DCs 40 to the left, -80 above).
TEST(InterFrameWriter, DcPredictionTable)
{
    const int stride = 8;
    auto make = [&](std::initializer_list<std::pair<int, BlockRecord>> set) {
        std::vector<BlockRecord> recs(size_t(stride * 8));
        for (auto& [i, r] : set)
            recs[size_t(i)] = r;
        return recs;
    };
    const BlockRecord inter40{kFlagCoded, 40}, inter80{kFlagCoded, -80}, intra100{kFlagCoded | kFlagIntra, 100};
    const BlockRecord uncoded{0, 999};
    struct Case {
        const char* what;
        std::vector<BlockRecord> recs;
        int column, row;
        bool intra, matched;
        int prediction;
    };
    const int at = 6 * stride + 5; // the block predicted: column 5, row 6
    const Case cases[] = {
        // Left at distance 1, above at distance 5: 3L + U = 120 - 80 = 40 -> 4 x floor(40 / 16).
        {"3L+U", make({{at - 1, inter40}, {at - 5 * stride, inter80}}), 5, 6, false, true, 8},
        // Above at 1, left at 4: 3U + L = -240 + 40 = -200 -> -4 x 12.
        {"3U+L", make({{at - 4, inter40}, {at - stride, inter80}}), 5, 6, false, true, -48},
        // Distances within 2 of each other: 2L + 2U = -80 -> -20.
        {"2L+2U", make({{at - 2, inter40}, {at - 3 * stride, inter80}}), 5, 6, false, true, -20},
        // Only above (left stands in): 4U = -320 -> -80; the left search found nothing (dl = 6).
        {"only above", make({{at - stride, inter80}}), 5, 6, false, true, -80},
        // Only left at 5 (above stands in, du = 7): 4L = 160 -> 40.
        {"only left", make({{at - 5, inter40}}), 5, 6, false, true, 40},
        // Uncoded records and records of the other kind are passed over.
        {"kind", make({{at - 1, intra100}, {at - 2, uncoded}, {at - 3, inter40}, {at - stride, intra100}}), 5, 6,
         false, true, 40},
        {"intra", make({{at - 1, intra100}, {at - 3, inter40}}), 5, 6, true, true, 100},
        {"none", make({{at - 1, intra100}, {at - stride, uncoded}}), 5, 6, false, false, 0},
        {"first block", make({}), 0, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        bool matched = !c.matched;
        EXPECT_EQ(PredictDcP(c.recs.data(), c.column, c.row, stride, c.intra, &matched), c.prediction) << c.what;
        EXPECT_EQ(matched, c.matched) << c.what;
    }
}

// What the writer refuses leaves the state as it was: refresh sections a decoder refuses,
// content the format cannot carry, a slice of another size.
TEST(InterFrameWriter, RefusalsLeaveTheStateAlone)
{
    const Geometry g{32, 64, kSampling420}; // M = 8
    SliceState st;
    st.Init(g);
    const SliceState before = st;
    struct Case {
        const char* what;
        int result;
        void (*change)(InterFrameContent&);
    };
    const Case cases[] = {
        {"position M", kWriterBadArgument, [](InterFrameContent& f) { f.refreshPosition = 8; }},
        {"count above e", kWriterBadArgument, [](InterFrameContent& f) { f.refreshPosition = 3; f.refreshCount = 4; }},
        {"quantiser", kWriterBadArgument, [](InterFrameContent& f) { f.mbs[1].present = 1; f.mbs[1].quantiser = 16; }},
        {"present bit 4:2:0 has no room for", kWriterBadArgument, [](InterFrameContent& f) { f.mbs[0].present = 0x100; }},
        {"intra without data", kWriterBadArgument, [](InterFrameContent& f) { f.mbs[0].present = 0x20; f.mbs[0].intra = 0x10; }},
        {"vector", kWriterBadArgument, [](InterFrameContent& f) { f.motion.plan[3].v1y = 8192; }},
        {"DC", kWriterBadArgument, [](InterFrameContent& f) { f.mbs[0].present = 0x20; f.blocks[0][0] = -32768; }},
        {"other size", kWriterBadDimension, [](InterFrameContent& f) { f.Init(Geometry{48, 64, kSampling420}, kFrameR); }},
    };
    for (const Case& c : cases) {
        InterFrameContent f;
        f.Init(g, kFrameR);
        c.change(f);
        SliceFrame out;
        EXPECT_EQ(WriteInterFrame(f, st, out), c.result) << c.what;
        ExpectSameState(st, before, c.what);
    }
}

} // namespace
} // namespace zolt3w
