#include "IFrameWriter.h"

#include <cstdlib>

#include "ArithEncoder.h"
#include "BitWriter.h"
#include "CoefficientWriter.h"
#include "ScanOrder.h"
#include "Sections.h"
#include "WriterResult.h"

namespace zolt3w {

void SliceBlocks::Init(const Geometry& g)
{
    geometry = g;
    for (int c = 0; c < 3; ++c) {
        records[c].assign(size_t(g.Blocks(c)), BlockRecord());
        coefficients[c].assign(64 * size_t(g.Blocks(c)), 0);
    }
}

void IFrameContent::Init(const Geometry& g)
{
    geometry = g;
    quant = QuantHeader();
    mbQuant.assign(size_t(g.Macroblocks()), 0);
    // kScanFrameDct is 2 | 4 = 6, so the keep-DC bit is clear and all four luma blocks code a DC.
    mbScan.assign(size_t(g.Macroblocks()), kScanFrameDct);
    for (int c = 0; c < 3; ++c)
        blocks[c].assign(64 * size_t(g.Blocks(c)), 0);
}

void ResetRecords(SliceBlocks& s, const RefreshState* refresh)
{
    const Geometry& g = s.geometry;
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                // The class lands in bit 4 and up: class 3 on a chroma block gives 3 << 4 | 4 | 8
                // = 60. The whole record is replaced, which also drops an old extent, quantiser
                // and DC.
                const int cls = refresh ? refresh->Class(g.MbColumn(c, bx), g.MbRow(c, by)) : 0;
                s.Record(c, bx, by) = BlockRecord{
                    uint16_t(cls << 4 | (c == 0 ? kFlagFrameDct : kFlagFrameDct | kFlagDcOffset)), 0};
            }
}

// Stops at the first block that fails and leaves `next` and the encoders partly filled, which is
// why WriteIFrame passes its working copy.
int EncodeAcStreams(SliceBlocks& next, const std::vector<int16_t> blocks[3], const QuantHeader& quant,
                    bool interFrame, ArithEncoder ac[3])
{
    const Geometry& g = next.geometry;
    for (int c = 0; c < 3; ++c) {
        const int stride = g.BlocksPerRow(c), rows = g.BlockRows(c);
        auto one = [&](int bx, int by) {
            const size_t i = size_t(by * stride + bx);
            BlockRecord& rec = next.records[c][i];
            // A block that is not coded adds nothing to the stream, and its record and plane keep
            // what they held.
            if (interFrame && !(rec.flags & kFlagCoded))
                return int(kWriterOk);
            const int16_t* in = blocks[c].data() + 64 * i;
            // The quantiser sits in bits 8-11, so shifting by 9 drops its lowest bit and two
            // neighbouring quantisers share a class: 12 and 13 both give 6.
            const int cls = interFrame ? std::abs(int(rec.dc)) : (rec.flags >> 9) & 7;
            int extent = 0;
            int res = EncodeAc(ac[c], cls, quant.entryCount, quant.entryMap, in, &extent);
            if (res != kWriterOk)
                return res;
            // Only the top four bits change; the flags and quantiser from the DC pass must
            // survive. An extent of 5 on flags 0x0307 gives 0x5307.
            rec.flags = uint16_t((rec.flags & 0x0FFF) | extent << 12);
            uint16_t* plane = next.coefficients[c].data() + 64 * i;
            // The DC is taken from the record, not from in[0], because a luma block that codes no
            // DC still holds the one of an earlier frame.
            plane[0] = SignMagnitude(rec.dc);
            for (int k = 1; k < 64; ++k)
                plane[k] = SignMagnitude(in[k]);
            return int(kWriterOk);
        };
        int r;
        if (c == 0) {
            // The inner loop runs to y + 1 without its own bound, so the number of luma block rows
            // has to be even.
            for (int y = 0; y < rows; y += 2)
                for (int bx = 0; bx < stride; ++bx)
                    for (int by = y; by < y + 2; ++by)
                        if ((r = one(bx, by)) != kWriterOk)
                            return r;
        } else {
            for (int by = 0; by < rows; ++by)
                for (int bx = 0; bx < stride; ++bx)
                    if ((r = one(bx, by)) != kWriterOk)
                        return r;
        }
    }
    return kWriterOk;
}

int WriteIFrame(const IFrameContent& f, SliceBlocks& state, SliceFrame& out, const RefreshState* refresh)
{
    const Geometry& g = f.geometry;
    if (!IsCodableGeometry(g))
        return kWriterBadDimension;
    SliceFrameBuilder builder;
    int r = builder.Start(kFrameI, uint32_t(g.width), uint32_t(g.height));
    if (r != kWriterOk)
        return r;
    // This has to pass before the loops below, which index the macroblock and block vectors
    // without checks.
    if (!ContentFitsGeometry(f))
        return kWriterBadArgument;
    std::vector<uint8_t> quantBytes;
    if ((r = QuantSectionBytes(f.quant, quantBytes)) != kWriterOk)
        return r;
    if ((r = builder.AddByteArray(1, quantBytes, f.byteArrays)) != kWriterOk)
        return r;

    SliceBlocks next = state;
    if (state.geometry.width != g.width || state.geometry.height != g.height ||
        state.geometry.sampling != g.sampling)
        next.Init(g); // a decoder re-initialises for a new size
    const int n = f.quant.entryCount;
    if (n == 0) {
        // A refresh map of another size is ignored, so that Class is not asked about macroblocks
        // outside it; the records then get class 0.
        ResetRecords(next, refresh && refresh->map.size() == size_t(g.Macroblocks()) ? refresh : nullptr);
        return BuildAndCommit(builder, next, state, out);
    }
    QuantHeader quant = f.quant;
    quant.Normalise();

    // Base part: quantiser and scan maps, and the DCs in the decoder's order.
    BitWriter quantMap, scanMap;
    ArithEncoder dcs;
    const int lumaStride = g.BlocksPerRow(0);
    // Starts from the DCs of the previous frame and is overwritten as blocks are coded. Blocks
    // that keep their DC therefore act as neighbours in the prediction with the value the decoder
    // still has; starting from zero would break that match.
    std::vector<int16_t> lumaDc(next.records[0].size());
    for (size_t i = 0; i < lumaDc.size(); ++i)
        lumaDc[i] = next.records[0][i].dc;
    for (int my = 0; my < g.MbRows(); ++my)
        for (int mx = 0; mx < g.MbPerRow(); ++mx) {
            const int mb = my * g.MbPerRow() + mx;
            const int q = f.mbQuant[size_t(mb)];
            const int scan = f.mbScan[size_t(mb)];
            const bool keepDc = scan & kScanKeepDc;
            quantMap.PutBits(uint32_t(q), 4);
            scanMap.PutBits(uint32_t(scan), 3); // b1 first
            for (int c = 1; c < 3; ++c)
                for (int j = 0; j < g.ChromaBlocksDown(); ++j)
                    for (int i = 0; i < g.ChromaBlocksAcross(); ++i)
                        next.Record(c, mx * g.ChromaBlocksAcross() + i, my * g.ChromaBlocksDown() + j)
                            .flags = uint16_t(q << 8 | kFlagDcOffset | kFlagFrameDct | kFlagIntra | kFlagCoded);
            for (int k = 0; k < 4; ++k) {
                const int bx = 2 * mx + kLumaDcOrder[k][0], by = 2 * my + kLumaDcOrder[k][1];
                // Blocks 0 and 2 form the left column and follow b2, blocks 1 and 3 follow b3. A
                // scan value of 3 thus means frame DCT on the left, field DCT on the right, and a
                // DC for block 0 only.
                const bool left = kLumaDcOrder[k][0] == 0;
                const bool frameDct = scan & (left ? kScanLeftFrame : kScanRightFrame);
                const bool coded = k == 0 || !keepDc;
                BlockRecord& rec = next.Record(0, bx, by);
                rec.flags = uint16_t(q << 8 | (frameDct ? kFlagFrameDct : 0) | kFlagIntra |
                                     (coded ? kFlagCoded : 0));
                if (!coded)
                    continue; // keeps the DC of an earlier frame
                const int16_t dc = f.blocks[0][64 * size_t(by * lumaStride + bx)];
                r = EncodeDc(dcs, PredictDcI(lumaDc.data(), bx, by, lumaStride), 1, dc);
                if (r != kWriterOk)
                    return r;
                // Both copies are needed: lumaDc feeds the prediction of later blocks, and rec.dc
                // feeds the coefficient plane in the AC pass.
                rec.dc = lumaDc[size_t(by * lumaStride + bx)] = dc;
            }
        }
    // Chroma DCs follow all luma DCs in the same stream, one component after the other. Every
    // chroma DC is coded, so the prediction array starts at zero instead of the old records.
    for (int c = 1; c < 3; ++c) {
        const int stride = g.BlocksPerRow(c);
        std::vector<int16_t> dc(next.records[c].size());
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < stride; ++bx) {
                const size_t i = size_t(by * stride + bx);
                const int16_t value = f.blocks[c][64 * i];
                r = EncodeDc(dcs, PredictDcI(dc.data(), bx, by, stride), 1, value);
                if (r != kWriterOk)
                    return r;
                next.records[c][i].dc = dc[i] = value;
            }
    }

    // AC streams, each block's coefficient plane as the decoder fills it.
    ArithEncoder ac[3];
    if ((r = EncodeAcStreams(next, f.blocks, quant, false, ac)) != kWriterOk)
        return r;

    // The AC streams go out in reverse component order: section 7 takes component 2, section 8
    // component 1 and section 9 luma.
    if ((r = builder.AddByteArray(4, quantMap.bytes(), f.byteArrays)) != kWriterOk ||
        (r = builder.AddArith(5, dcs)) != kWriterOk ||
        (r = builder.AddByteArray(58, scanMap.bytes(), f.byteArrays)) != kWriterOk ||
        (r = builder.AddArith(7, ac[2])) != kWriterOk ||
        (r = builder.AddArith(8, ac[1])) != kWriterOk ||
        (r = builder.AddArith(9, ac[0])) != kWriterOk)
        return r;
    return BuildAndCommit(builder, next, state, out);
}

} // namespace zolt3w
