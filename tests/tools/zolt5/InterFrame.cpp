/*
 * Turns the description of one P or R frame into that frame's bytes, and separately works out the
 * picture a decoder gets from it. Both entry points run ContentFits before their loops index
 * macroblocks and blocks. The writer fixes the header and recycle state first, then motion and
 * quantisation, then flags and DCs, and AC levels last, since each stage reads what the one before
 * it left. Reconstruction reads the same content but nothing the writer produces.
 */
#include "InterFrame.h"

#include <algorithm>

#include "CoefficientWriter.h"
#include "ScaledTransform.h"

namespace zolt5w {

using zolt3w::BlockRecord;
using zolt3w::kChromaSlots;
using zolt3w::kFlagCoded;
using zolt3w::kFlagIntra;
using zolt3w::kLumaOffset;
using zolt3w::kLumaPresent;

// Resets every field, so one object can be reused for frames of different sizes. The geometry sets
// the lengths of mbs and blocks; if it changes later without a new Init, ContentFits refuses
// counts that no longer match.
void InterContent::Init(const Geometry& g, int frameType)
{
    geometry = g;
    type = frameType;
    recycleEnd = recycleCount = 0;
    recycleThirdWord = false;
    recycleBytes.clear();
    motion.Init(g);
    quant = QuantParams::AllStepsOne();
    mbs.assign(size_t(g.Macroblocks()), InterMacroblock());
    for (int c = 0; c < 3; ++c)
        blocks[c].assign(64 * size_t(g.Blocks(c)), 0);
    byteArrays = kFormShorter;
    longHeader = false;
}

// Reduces the position to its place inside the macroblock: luma block (3, 2) is column 1, row 0,
// so index 1. A position without a chroma slot gives 0, which a mask test reads as not coded.
uint16_t InterContent::PresentBit(int c, int bx, int by) const
{
    if (c == 0)
        return kLumaPresent[(bx % 2) + 2 * (by % 2)];
    const int across = bx % geometry.ChromaBlocksAcross(), down = by % geometry.ChromaBlocksDown();
    for (const auto& s : kChromaSlots)
        if (s.across == across && s.down == down)
            return c == 1 ? s.cb : s.cr;
    return 0;
}

bool IsInterGeometry(const Geometry& g)
{
    return IsSliceGeometry(g) && g.height >= 32;
}

namespace {

bool ContentFits(const InterContent& f)
{
    const Geometry& g = f.geometry;
    if (f.mbs.size() != size_t(g.Macroblocks()) || (f.type != kFrameP && f.type != kFrameR) ||
        f.quant.scanLength > kMaxScanLength)
        return false;
    for (int c = 0; c < 3; ++c)
        if (f.blocks[c].size() != 64 * size_t(g.Blocks(c)))
            return false;
    // With 8 Present bits this is 0xFF, so a present value of 0x100 is refused.
    const uint32_t room = (1u << zolt3w::PresentBits(g)) - 1;
    for (const InterMacroblock& mb : f.mbs)
        if (mb.quant > 15 || (mb.present & ~room) != 0 || (mb.intra & ~mb.present) != 0 || mb.scan > 3)
            return false;
    return true;
}

// Flags of the blocks as the base part leaves them, for the DC prediction: coded and intra bits.
struct BaseRecords {
    std::vector<BlockRecord> r[3];
};

} // namespace

// Results are built in locals and r carries the first error out, so an early return leaves
// recycle, records and out untouched.
int WriteInterFrame(const InterContent& f, RecycleState& recycle, std::vector<MvRecord>& records, SliceFrame& out)
{
    const Geometry& g = f.geometry;
    if (!IsInterGeometry(g) || recycle.mbRows != g.MbRows() || recycle.mbColumns != g.MbPerRow())
        return kWriterBadDimension;
    if (!ContentFits(f))
        return kWriterBadArgument;
    FrameHeader header;
    const uint32_t w = uint32_t(g.width), h = uint32_t(g.height);
    int r = f.longHeader ? LongHeader(f.type, w, h, header) : HeaderFor(f.type, w, h, header);
    if (r != kWriterOk)
        return r;
    SliceFrameBuilder b;
    b.Start(header);
    RecycleState next = recycle;
    if (f.type == kFrameR) {
        const bool forced = !f.recycleBytes.empty();
        if (!forced && !next.ApplyR(f.recycleEnd, f.recycleCount))
            return kWriterBadArgument;
        if ((r = b.AddByteArray(62, forced ? f.recycleBytes
                                           : RecycleSectionBytes(f.recycleEnd, f.recycleCount, f.recycleThirdWord),
                                f.byteArrays)) != kWriterOk)
            return r;
    } else {
        next.ApplyP();
    }
    std::vector<MvRecord> motion;
    std::vector<uint8_t> quantBytes;
    // next must already be advanced for this frame, because the motion block is written against
    // it. The chain stops at the first failure.
    if ((r = WriteMotionBlock(f.motion, g, next, motion, b)) != kWriterOk ||
        (r = QuantSectionBytes(f.quant, quantBytes)) != kWriterOk ||
        (r = b.AddByteArray(1, quantBytes, f.byteArrays)) != kWriterOk)
        return r;
    const int n = f.quant.scanLength;
    if (n != 0) {
        // The quantisation section carries f.quant as given; only this copy is normalised, for the
        // map EncodeAc uses.
        QuantParams q = f.quant;
        q.Normalise();
        BaseRecords base;
        // Blocks of macroblocks with Present 0 are never marked and keep this default record.
        for (int c = 0; c < 3; ++c)
            base.r[c].assign(size_t(g.Blocks(c)), BlockRecord());
        BitWriter presentMap, quantMap, scanMap;
        ArithEncoder intraBits, dcs;
        // Needs the block's flags from mark first, as they select the kind of prediction. The DC
        // is stored in the record so that later blocks can be predicted from it.
        auto codeDc = [&](int c, int bx, int by) {
            const int stride = g.BlocksPerRow(c);
            BlockRecord& rec = base.r[c][size_t(by * stride + bx)];
            const bool intra = rec.flags & kFlagIntra;
            bool matched = false; // none: the prediction is 0, as PredictDcP gives
            const int prediction = zolt3w::PredictDcP(base.r[c].data(), bx, by, stride, intra, &matched);
            rec.dc = f.Block(c, bx, by)[0];
            return zolt3w::EncodeDc(dcs, prediction, intra, rec.dc);
        };
        auto mark = [&](int c, int bx, int by, uint16_t bit, const InterMacroblock& mb) {
            const bool coded = mb.present & bit;
            base.r[c][size_t(by * g.BlocksPerRow(c) + bx)].flags =
                uint16_t((coded ? kFlagCoded : 0) | (coded && (mb.intra & bit) ? kFlagIntra : 0));
            return coded;
        };
        for (int my = 0; my < g.MbRows() && r == kWriterOk; ++my)
            for (int mx = 0; mx < g.MbPerRow() && r == kWriterOk; ++mx) {
                const InterMacroblock& mb = f.mbs[size_t(my * g.MbPerRow() + mx)];
                presentMap.PutBits(mb.present, zolt3w::PresentBits(g));
                if (mb.present == 0)
                    continue;
                if (mb.present & kPresentLuma) {
                    scanMap.PutBit(mb.scan & kScanLeftProgressive ? 1 : 0);
                    scanMap.PutBit(mb.scan & kScanRightProgressive ? 1 : 0);
                }
                quantMap.PutBits(mb.quant, 4);
                // The quant index, offset by component, selects the context: index 5 gives 5 for
                // luma here, and 133 for Cb and 261 for Cr below.
                for (int k = 0; k < 4; ++k)
                    if (mb.present & kLumaPresent[k])
                        intraBits.EncodeBit(mb.quant, (mb.intra & kLumaPresent[k]) != 0);
                // Marking alternates with coding, so blocks later in this order still hold default
                // records when a DC is predicted.
                for (int k : {0, 2, 1, 3}) { // DCs: TL, BL, TR, BR
                    const int bx = 2 * mx + kLumaOffset[k][0], by = 2 * my + kLumaOffset[k][1];
                    if (mark(0, bx, by, kLumaPresent[k], mb) && r == kWriterOk)
                        r = codeDc(0, bx, by);
                }
                for (int s = 0; s < zolt3w::ChromaSlots(g); ++s)
                    for (int c = 1; c < 3; ++c) {
                        const uint16_t bit = c == 1 ? kChromaSlots[s].cb : kChromaSlots[s].cr;
                        const int bx = mx * g.ChromaBlocksAcross() + kChromaSlots[s].across;
                        const int by = my * g.ChromaBlocksDown() + kChromaSlots[s].down;
                        if (mark(c, bx, by, bit, mb))
                            intraBits.EncodeBit(mb.quant + (c == 1 ? 128 : 256), (mb.intra & bit) != 0);
                    }
            }
        // Chroma DCs join the same stream after the last luma DC, all of Cb in raster order and
        // then all of Cr. Unlike in the luma pass, the whole frame is marked by now, including
        // blocks whose dc is not yet set.
        for (int c = 1; c < 3 && r == kWriterOk; ++c)
            for (int by = 0; by < g.BlockRows(c) && r == kWriterOk; ++by)
                for (int bx = 0; bx < g.BlocksPerRow(c) && r == kWriterOk; ++bx)
                    if (base.r[c][size_t(by * g.BlocksPerRow(c) + bx)].flags & kFlagCoded)
                        r = codeDc(c, bx, by);
        ArithEncoder ac[3];
        // Each component has its own encoder, so a stream depends on block order within its
        // component, not on how components interleave here.
        for (int i = 0; i < g.MbRows() && r == kWriterOk; ++i)
            for (int c = 0; c < 3 && r == kWriterOk; ++c)
                r = ForBand(g, c, i, [&](int bx, int by) {
                    if (!(base.r[c][size_t(by * g.BlocksPerRow(c) + bx)].flags & kFlagCoded))
                        return int(kWriterOk);
                    int cls = 0;
                    return zolt3w::EncodeAc(ac[c], f.Mb(c, bx, by).quant, n, q.map, f.Block(c, bx, by), &cls,
                                            kAcLengthStride);
                });
        // An error from the loops above stops here. The AC sections run backwards through the
        // components: 7 is Cr, 8 is Cb and 9 is luma.
        if (r != kWriterOk || (r = b.AddByteArray(2, presentMap.bytes(), f.byteArrays)) != kWriterOk ||
            (r = b.AddArith(3, intraBits)) != kWriterOk ||
            (r = b.AddByteArray(4, quantMap.bytes(), f.byteArrays)) != kWriterOk ||
            (r = b.AddArith(5, dcs)) != kWriterOk ||
            (r = b.AddByteArray(58, scanMap.bytes(), f.byteArrays)) != kWriterOk ||
            (r = b.AddArith(7, ac[2])) != kWriterOk || (r = b.AddArith(8, ac[1])) != kWriterOk ||
            (r = b.AddArith(9, ac[0])) != kWriterOk)
            return r;
    }
    SliceFrame built;
    if ((r = b.Build(built)) != kWriterOk)
        return r;
    out = std::move(built);
    recycle = std::move(next);
    records = std::move(motion);
    return kWriterOk;
}

int ReconstructInter(const InterContent& f, const Picture& prediction, Picture& out)
{
    const Geometry& g = f.geometry;
    const Geometry pg = prediction.geometry();
    if (!ContentFits(f) || pg.width != g.width || pg.height != g.height || pg.sampling != g.sampling)
        return kWriterBadArgument;
    out = prediction;
    const int n = f.quant.scanLength;
    // Without a scan length the writer emits no base part, so Present flags are ignored here too.
    if (n == 0)
        return kWriterOk;
    QuantTables tables;
    BuildQuantTables(f.quant.scale, f.quant.dcParam, f.type, tables);
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                const InterMacroblock& mb = f.Mb(c, bx, by);
                const uint16_t bit = f.PresentBit(c, bx, by);
                if (!(mb.present & bit))
                    continue;
                const bool intra = mb.intra & bit;
                const int set = !intra ? kSetInter : c == 0 ? kSetIntraLuma : kSetIntraChroma;
                int16_t samples[64];
                InverseBlock(f.Block(c, bx, by), tables.Table(set, mb.quant), n, samples);
                const bool field =
                    c == 0 && !(mb.scan & (bx % 2 ? kScanRightProgressive : kScanLeftProgressive));
                for (int row = 0; row < 8; ++row) {
                    uint16_t* line = out.Row(c, c == 0 ? BlockLine(by, row, field) : 8 * by + row) + 8 * bx;
                    for (int col = 0; col < 8; ++col) {
                        // Formed in int so that the sum can leave the sample range before
                        // clipping: an inter residual of 100 on 4000 gives 4095, while an intra
                        // 100 ignores the prediction and stays 100.
                        const int v = samples[8 * row + col] + (intra ? 0 : line[col]);
                        line[col] = uint16_t(std::clamp(v, 0, kMaxSample));
                    }
                }
            }
    return kWriterOk;
}

} // namespace zolt5w
