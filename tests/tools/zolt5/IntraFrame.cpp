/*
 * Turns the quantised levels of an intra slice into a frame, and separately into the picture they
 * stand for. IntraContent is the shared input: after Init has sized it, each plane holds 64 levels
 * per block with the DC first. WriteIntraFrame codes the DCs and ACs with their maps into numbered
 * sections, while ReconstructIntra scales the same levels, inverse transforms them block by block
 * and stores clamped samples. Both check the geometry and the array sizes before touching a block.
 */
#include "IntraFrame.h"

#include <algorithm>

#include "CoefficientWriter.h"
#include "ScaledTransform.h"

namespace zolt5w {

namespace {

// The luma DCs of a macroblock in reading order: TL, BL, TR, BR as (column, row) offsets.
constexpr int kLumaDcOrder[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

// Gathers each block's level 0 into a packed array with one entry per block, the form in which the
// DC prediction looks up neighbours with a stride of BlocksPerRow.
std::vector<int16_t> DcLevels(const IntraContent& f, int c)
{
    std::vector<int16_t> dcs(size_t(f.geometry.Blocks(c)));
    for (size_t i = 0; i < dcs.size(); ++i)
        dcs[i] = f.blocks[c][64 * i];
    return dcs;
}

} // namespace

// Besides the side limits there is an area limit of 2359296 samples: 4096x576 just fits, 4096x592
// does not.
bool IsSliceGeometry(const Geometry& g)
{
    return g.width >= 16 && g.height >= 16 && g.width % 16 == 0 && g.height % 16 == 0 &&
           g.width <= 4096 && long(g.width) * g.height <= 0x240000 && g.sampling >= kSampling420 &&
           g.sampling <= kSampling444;
}

// Resets levels, maps and quantiser, so a reused object keeps no old content; longHeader and
// byteArrays are left as they were.
void IntraContent::Init(const Geometry& g)
{
    geometry = g;
    quant = QuantParams::AllStepsOne();
    mbQuant.assign(size_t(g.Macroblocks()), 0);
    mbScan.assign(size_t(g.Macroblocks()), kScanProgressive);
    for (int c = 0; c < 3; ++c)
        blocks[c].assign(64 * size_t(g.Blocks(c)), 0);
}

// The scan choice is per luma block column within a macroblock, and chroma is always progressive.
// Luma block (5, 3) reads the right-column bit of macroblock column 2, row 1.
bool IntraContent::Progressive(int c, int bx, int by) const
{
    if (c != 0)
        return true;
    const uint8_t s = mbScan[size_t((by / 2) * geometry.MbPerRow() + bx / 2)];
    return (s & (bx % 2 ? kScanRightProgressive : kScanLeftProgressive)) != 0;
}

// Finds the last nonzero level in scan order among the first n positions and maps it to a class.
// Levels at position n or later are ignored: with n = 3, one at position 5 does not count.
int BlockClass(const int16_t* levels, int n)
{
    if (n < 2)
        return kClassDcOnly;
    int last = 0;
    for (int pos = 1; pos < std::min(n, kMaxScanLength); ++pos)
        if (levels[kInvZigZag[size_t(pos)]] != 0)
            last = pos;
    return zolt3w::ExtentOfLast(last);
}

int WriteIntraFrame(const IntraContent& f, SliceFrame& out)
{
    const Geometry& g = f.geometry;
    if (!IsSliceGeometry(g))
        return kWriterBadDimension;
    if (!zolt3w::ContentFitsGeometry(f) || f.quant.scanLength > kMaxScanLength)
        return kWriterBadArgument;
    FrameHeader header;
    int r = f.longHeader ? LongHeader(kFrameI, uint32_t(g.width), uint32_t(g.height), header)
                         : HeaderFor(kFrameI, uint32_t(g.width), uint32_t(g.height), header);
    if (r != kWriterOk)
        return r;
    SliceFrameBuilder b;
    b.Start(header);
    std::vector<uint8_t> quantBytes;
    if ((r = QuantSectionBytes(f.quant, quantBytes)) != kWriterOk ||
        (r = b.AddByteArray(1, quantBytes, f.byteArrays)) != kWriterOk)
        return r;
    // A scan length of 0 gives a frame with the quantiser section alone; no maps or coefficients
    // follow.
    const int n = f.quant.scanLength;
    if (n == 0)
        return b.Build(out);
    QuantParams q = f.quant;
    q.Normalise();

    BitWriter quantMap, scanMap;
    ArithEncoder dc;
    std::vector<int16_t> dcs[3] = {DcLevels(f, 0), DcLevels(f, 1), DcLevels(f, 2)};
    // Codes one DC against a prediction from the plane's DC levels. All luma and chroma DCs share
    // the encoder dc, so the order of the loops below is the order in the stream.
    auto codeDc = [&](int c, int bx, int by) {
        const int stride = g.BlocksPerRow(c);
        const int prediction = zolt3w::PredictDcI(dcs[c].data(), bx, by, stride);
        return zolt3w::EncodeDc(dc, prediction, 1, dcs[c][size_t(by * stride + bx)]);
    };
    for (int my = 0; my < g.MbRows(); ++my)
        for (int mx = 0; mx < g.MbPerRow(); ++mx) {
            const size_t m = size_t(my * g.MbPerRow() + mx);
            quantMap.PutBits(f.mbQuant[m], 4);
            // Three bits per macroblock: a zero, then left and right. Only the left column
            // progressive gives 0, 1, 0.
            scanMap.PutBit(0);
            scanMap.PutBit(f.mbScan[m] & kScanLeftProgressive ? 1 : 0);
            scanMap.PutBit(f.mbScan[m] & kScanRightProgressive ? 1 : 0);
            for (const auto& o : kLumaDcOrder)
                if ((r = codeDc(0, 2 * mx + o[0], 2 * my + o[1])) != kWriterOk)
                    return r;
        }
    for (int c = 1; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx)
                if ((r = codeDc(c, bx, by)) != kWriterOk)
                    return r;

    // Each plane has its own encoder, so alternating planes band by band does not mix their
    // streams.
    ArithEncoder ac[3];
    for (int i = 0; i < g.MbRows(); ++i)
        for (int c = 0; c < 3; ++c) {
            r = ForBand(g, c, i, [&](int bx, int by) {
                int cls = 0;
                // The shift makes neighbouring quantiser indices share a value: 6 and 7 both pass
                // 3.
                return zolt3w::EncodeAc(ac[c], f.MbQuant(c, bx, by) >> 1, n, q.map, f.Block(c, bx, by),
                                        &cls, kAcLengthStride);
            });
            if (r != kWriterOk)
                return r;
        }
    // The planes go out in reverse, with plane 2 in section 7 and luma in section 9. The chain
    // stops at the first failure and keeps its code in r.
    if ((r = b.AddByteArray(4, quantMap.bytes(), f.byteArrays)) != kWriterOk ||
        (r = b.AddArith(5, dc)) != kWriterOk ||
        (r = b.AddByteArray(58, scanMap.bytes(), f.byteArrays)) != kWriterOk ||
        (r = b.AddArith(7, ac[2])) != kWriterOk || (r = b.AddArith(8, ac[1])) != kWriterOk ||
        (r = b.AddArith(9, ac[0])) != kWriterOk)
        return r;
    return b.Build(out);
}

// Picks the smallest transform that covers the block's class: DC only, the top-left 4x4 or the
// full 8x8. Coefficients outside that corner stay zero.
void InverseBlock(const int16_t* levels, const int16_t* steps, int n, int16_t samples[64])
{
    const int cls = BlockClass(levels, n);
    const int extent = cls <= kClassDcOnly ? 1 : cls < 5 ? 4 : 8;
    int16_t coefficients[64] = {};
    // Products keep their low 16 bits, read as signed: 300 * 200 = 60000 becomes -5536.
    for (int i = 0; i < 64; ++i)
        if (i / 8 < extent && i % 8 < extent)
            coefficients[i] = int16_t(uint16_t(uint32_t(levels[i] * steps[i])));
    if (extent == 1)
        IdctDc(coefficients[0], samples);
    else if (extent == 4)
        IdctX4(coefficients, samples);
    else
        IdctX8(coefficients, samples);
}

// The inverse transform yields signed samples that may fall outside the sample range, so each is
// clamped to 0..kMaxSample before the unsigned store.
void ReconstructBlock(const int16_t* levels, const int16_t* steps, int n, uint16_t out[64])
{
    int16_t samples[64];
    InverseBlock(levels, steps, n, samples);
    for (int i = 0; i < 64; ++i)
        out[i] = uint16_t(std::clamp<int>(samples[i], 0, kMaxSample));
}

// Unlike WriteIntraFrame this refuses a scan length of 0. out is replaced only once the checks
// have passed.
int ReconstructIntra(const IntraContent& f, Picture& out)
{
    const Geometry& g = f.geometry;
    const int n = f.quant.scanLength;
    if (!IsSliceGeometry(g) || !zolt3w::ContentFitsGeometry(f) || n == 0)
        return kWriterBadArgument;
    QuantTables tables;
    BuildQuantTables(f.quant.scale, f.quant.dcParam, kFrameI, tables);
    out = Picture(g.width, g.height, g.sampling, 0);
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                const int16_t* levels = f.Block(c, bx, by);
                // The step table depends on luma or chroma and on the macroblock's own quantiser
                // index, so it is looked up for every block.
                const int16_t* step =
                    tables.Table(c == 0 ? kSetIntraLuma : kSetIntraChroma, f.MbQuant(c, bx, by));
                uint16_t samples[64];
                ReconstructBlock(levels, step, n, samples);
                const bool field = !f.Progressive(c, bx, by);
                for (int row = 0; row < 8; ++row) {
                    // Only luma can be field coded, so BlockLine places its rows; chroma rows are
                    // consecutive.
                    uint16_t* line = out.Row(c, c == 0 ? BlockLine(by, row, field) : 8 * by + row);
                    for (int col = 0; col < 8; ++col)
                        line[8 * bx + col] = samples[8 * row + col];
                }
            }
    return kWriterOk;
}

} // namespace zolt5w
