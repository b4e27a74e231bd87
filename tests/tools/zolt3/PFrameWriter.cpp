/*
 * Codes one P or R frame and moves the decoder state forward with it. WriteInterFrame works on a
 * copy of the state and passes it to BuildAndCommit at the end, so an earlier return leaves the
 * caller's state as it was. The order of steps matters: the refresh map is updated before the
 * motion records that take their classes from it, a block's flags are set before its DC is coded,
 * and the AC streams come after all flags and DCs. Luma and chroma DCs share one stream, luma
 * first.
 */
#include "PFrameWriter.h"

#include <cstdlib>

#include "ArithEncoder.h"
#include "BitWriter.h"
#include "CoefficientWriter.h"
#include "WriterResult.h"

namespace zolt3w {

void InterFrameContent::Init(const Geometry& g, int frameType)
{
    geometry = g;
    type = frameType;
    refreshPosition = refreshCount = 0;
    refreshThirdWord = false;
    motion.Init(g);
    quant = QuantHeader();
    mbs.assign(size_t(g.Macroblocks()), InterMacroblock());
    for (int c = 0; c < 3; ++c)
        blocks[c].assign(64 * size_t(g.Blocks(c)), 0);
    byteArrays = kFormShorter;
}

int PredictDcP(const BlockRecord* records, int column, int row, int stride, bool intra, bool* matched)
{
    auto fits = [&](const BlockRecord& r) {
        return (r.flags & kFlagCoded) && bool(r.flags & kFlagIntra) == intra;
    };
    // The starting distances point just outside the slice and remain when nothing is found. They
    // do not affect the result then: the missing value is copied from the other side, so either
    // weighting sums to four times the DC found.
    int left = 0, up = 0, dl = column + 1, du = row + 1;
    bool hasLeft = false, hasUp = false;
    for (int d = 1; d <= column && !hasLeft; ++d)
        if (fits(records[row * stride + column - d])) {
            left = records[row * stride + column - d].dc;
            dl = d;
            hasLeft = true;
        }
    for (int d = 1; d <= row && !hasUp; ++d)
        if (fits(records[(row - d) * stride + column])) {
            up = records[(row - d) * stride + column].dc;
            du = d;
            hasUp = true;
        }
    *matched = hasLeft || hasUp;
    if (!hasUp)
        up = left;
    if (!hasLeft)
        left = up;
    // Left 20 at distance 1 and upper 8 at distance 4: 4 > 1 + 2, so the sum is 60 + 8 = 68, 68 /
    // 16 = 4 and the prediction is 16. At upper distance 3 the sum is 56 and the prediction 12.
    const int sum = du > dl + 2 ? 3 * left + up : dl > du + 2 ? 3 * up + left : 2 * left + 2 * up;
    const int p = 4 * (std::abs(sum) / 16);
    return sum < 0 ? -p : p;
}

namespace {

bool ContentFits(const InterFrameContent& f)
{
    const Geometry& g = f.geometry;
    if (f.mbs.size() != size_t(g.Macroblocks()))
        return false;
    for (int c = 0; c < 3; ++c)
        if (f.blocks[c].size() != 64 * size_t(g.Blocks(c)))
            return false;
    // A mask of 8 or 12 ones. Present bits above it are refused, and so is an intra bit whose
    // block is not present.
    const uint32_t room = (1u << PresentBits(g)) - 1;
    for (const InterMacroblock& mb : f.mbs)
        if (mb.quantiser > 15 || (mb.present & ~room) != 0 || (mb.intra & ~mb.present) != 0)
            return false;
    return f.type == kFrameP || f.type == kFrameR;
}

// Codes a coded block's DC against the P-frame prediction (from zero where it is undefined).
int CodeDc(ArithEncoder& dcs, BlockRecord* records, int bx, int by, int stride, int16_t value)
{
    // The flags of this record must be set before the call: the intra bit read here decides which
    // neighbours count in the prediction.
    BlockRecord& rec = records[by * stride + bx];
    const bool intra = rec.flags & kFlagIntra;
    bool matched = false;
    const int prediction = PredictDcP(records, bx, by, stride, intra, &matched);
    int r = EncodeDc(dcs, prediction, intra, value, matched ? kDcAuto : kDcFromZero);
    // The record keeps the DC itself, not the coded difference, because later blocks predict from
    // it.
    if (r == kWriterOk)
        rec.dc = value;
    return r;
}

} // namespace

int WriteInterFrame(const InterFrameContent& f, SliceState& state, SliceFrame& out)
{
    const Geometry& g = f.geometry;
    const Geometry& sg = state.geometry();
    if (!IsCodableGeometry(g) || g.width != sg.width || g.height != sg.height || g.sampling != sg.sampling)
        return kWriterBadDimension;
    SliceFrameBuilder builder;
    int r = builder.Start(f.type, uint32_t(g.width), uint32_t(g.height));
    if (r != kWriterOk)
        return r;
    if (!ContentFits(f))
        return kWriterBadArgument;

    SliceState next = state;
    // An R frame can be refused here for its position or count; a P frame has no refresh section
    // and just updates the map.
    if (f.type == kFrameR) {
        if (!next.refresh.ApplyR(f.refreshPosition, f.refreshCount, false, next.pictureState))
            return kWriterBadArgument;
        if ((r = builder.AddByteArray(62, RefreshSectionBytes(f.refreshPosition, f.refreshCount, f.refreshThirdWord),
                                      f.byteArrays)) != kWriterOk)
            return r;
    } else {
        next.refresh.ApplyP();
    }
    if ((r = WriteMotion(f.motion, g, next.refresh, next.motion, builder)) != kWriterOk)
        return r;
    std::vector<uint8_t> quantBytes;
    if ((r = QuantSectionBytes(f.quant, quantBytes)) != kWriterOk ||
        (r = builder.AddByteArray(1, quantBytes, f.byteArrays)) != kWriterOk)
        return r;
    next.ApplyQuant(f.quant);
    // Without quantiser entries the frame ends after section 1. The macroblocks and coefficients
    // in f are not coded, but ContentFits has still checked them.
    if (f.quant.entryCount == 0) {
        ResetRecords(next.blocks, &next.refresh);
        return BuildAndCommit(builder, next, state, out);
    }
    QuantHeader quant = f.quant;
    quant.Normalise();

    // Base part, macroblock by macroblock; chroma DCs in a pass of their own afterwards.
    SliceBlocks& b = next.blocks;
    BitWriter presentMap, quantMap, scanMap;
    ArithEncoder intraBits, dcs;
    const int lumaStride = g.BlocksPerRow(0);
    for (int my = 0; my < g.MbRows(); ++my)
        for (int mx = 0; mx < g.MbPerRow(); ++mx) {
            const InterMacroblock& mb = f.mbs[size_t(my * g.MbPerRow() + mx)];
            const int cls = next.refresh.Class(mx, my);
            presentMap.PutBits(mb.present, PresentBits(g));
            auto chromaRecord = [&](int c, int slot) -> BlockRecord& {
                return b.Record(c, mx * g.ChromaBlocksAcross() + kChromaSlots[slot].across,
                                my * g.ChromaBlocksDown() + kChromaSlots[slot].down);
            };
            // Replacing the whole record clears the DC and the coded flag, so PredictDcP searches
            // past these blocks. The refresh class is still stored, and the macroblock adds
            // nothing to the other maps.
            if (mb.present == 0) {
                for (int k = 0; k < 4; ++k)
                    b.Record(0, 2 * mx + kLumaOffset[k][0], 2 * my + kLumaOffset[k][1]) =
                        BlockRecord{uint16_t(kFlagFrameDct | cls << 4), 0};
                for (int c = 1; c < 3; ++c)
                    for (int s = 0; s < ChromaSlots(g); ++s)
                        chromaRecord(c, s) = BlockRecord{uint16_t(kFlagFrameDct | kFlagDcOffset | cls << 4), 0};
                continue;
            }
            // Without coded luma no scan bits are written and both columns count as frame DCT.
            int sL = 1, sR = 1;
            if (mb.present & kPresentLuma) {
                sL = (mb.scan & kScanLeftFrame) ? 1 : 0;
                sR = (mb.scan & kScanRightFrame) ? 1 : 0;
                scanMap.PutBit(sL);
                scanMap.PutBit(sR);
            }
            const int q = mb.quantiser;
            quantMap.PutBits(uint32_t(q), 4);
            for (int k = 0; k < 4; ++k)
                if (mb.present & kLumaPresent[k])
                    intraBits.EncodeBit(q, (mb.intra & kLumaPresent[k]) != 0);
            // The left column goes first, unlike the intra bits above, which follow 0, 1, 2, 3. In
            // this order the left and upper neighbours of each block already hold this frame's
            // values, while records not yet reached still hold the previous frame's.
            for (int k : {0, 2, 1, 3}) {
                const int bx = 2 * mx + kLumaOffset[k][0], by = 2 * my + kLumaOffset[k][1];
                const bool coded = mb.present & kLumaPresent[k];
                const bool intra = coded && (mb.intra & kLumaPresent[k]);
                const int s = kLumaOffset[k][0] == 0 ? sL : sR;
                BlockRecord& rec = b.Record(0, bx, by);
                // The quantiser sits from bit 8, the refresh class from bit 4 and the column's DCT
                // choice in bit 2: q = 5, class 3 and s = 1 give 1280 + 48 + 4 = 1332 before the
                // intra and coded flags.
                rec.flags = uint16_t(q << 8 | cls << 4 | s << 2 | (intra ? kFlagIntra : 0) | (coded ? kFlagCoded : 0));
                if (coded &&
                    (r = CodeDc(dcs, b.records[0].data(), bx, by, lumaStride, f.blocks[0][64 * size_t(by * lumaStride + bx)])) != kWriterOk)
                    return r;
            }
            // Cb and Cr alternate within each slot. This pass settles flags and intra bits; the
            // DCs wait for the loop after the macroblocks.
            for (int s = 0; s < ChromaSlots(g); ++s)
                for (int c = 1; c < 3; ++c) {
                    const uint16_t bit = c == 1 ? kChromaSlots[s].cb : kChromaSlots[s].cr;
                    const bool coded = mb.present & bit, intra = coded && (mb.intra & bit);
                    if (coded)
                        intraBits.EncodeBit(q + (c == 1 ? 128 : 256), intra);
                    chromaRecord(c, s).flags = uint16_t(q << 8 | cls << 4 | kFlagDcOffset | kFlagFrameDct |
                                                        (intra ? kFlagIntra : 0) | (coded ? kFlagCoded : 0));
                }
        }
    // Chroma DCs run in raster order over the whole Cb plane, then Cr, not by macroblock. The
    // coded flags set in the loop above select the blocks, and raster order ensures that the DCs
    // to the left and above are stored before they are used.
    for (int c = 1; c < 3; ++c) {
        const int stride = g.BlocksPerRow(c);
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < stride; ++bx)
                if ((b.Record(c, bx, by).flags & kFlagCoded) &&
                    (r = CodeDc(dcs, b.records[c].data(), bx, by, stride, f.blocks[c][64 * size_t(by * stride + bx)])) != kWriterOk)
                    return r;
    }

    // The chain stops at the first failure and r keeps its code. The AC encoders go out in
    // reverse, ac[2] as section 7 down to ac[0] as section 9.
    ArithEncoder ac[3];
    if ((r = EncodeAcStreams(b, f.blocks, quant, true, ac)) != kWriterOk ||
        (r = builder.AddByteArray(2, presentMap.bytes(), f.byteArrays)) != kWriterOk ||
        (r = builder.AddArith(3, intraBits)) != kWriterOk ||
        (r = builder.AddByteArray(4, quantMap.bytes(), f.byteArrays)) != kWriterOk ||
        (r = builder.AddArith(5, dcs)) != kWriterOk ||
        (r = builder.AddByteArray(58, scanMap.bytes(), f.byteArrays)) != kWriterOk ||
        (r = builder.AddArith(7, ac[2])) != kWriterOk || (r = builder.AddArith(8, ac[1])) != kWriterOk ||
        (r = builder.AddArith(9, ac[0])) != kWriterOk)
        return r;
    return BuildAndCommit(builder, next, state, out);
}

} // namespace zolt3w
