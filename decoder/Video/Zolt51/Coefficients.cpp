/*
 * Turns a slice's entropy-coded data into block records and coefficients. DecompressBase comes
 * first: it opens the sections, walks the macroblocks to set the flags and the luma DC values,
 * then decodes the chroma DC values from the same stream. DecompressAcCompPart follows for one
 * component and a range of rows; it needs those flags and DC values, fills the coefficient blocks
 * and adds a class to the flags. DecompressResetBlocks puts records in the uncoded state without
 * reading input. Damaged input ends a decode with 0 or -1, leaving the output partly written.
 */
#include "Video/Zolt51/Coefficients.h"

#include "Video/Zolt32/BlockScan.h"
#include "Video/Zolt32/ZoltLog.h"
#include "Video/Zolt51/ArithmCode.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/Quant.h"
#include "Video/Zolt51/Sections.h"

namespace zolt5 {

using zolt3::AcScan;
using zolt3::ArithmRun;
using zolt3::ChromaSlot;
using zolt3::kChromaSlots;

namespace {

constexpr int kCtxOffset = 1023;  // DC: the prediction is off; AC: the sign
constexpr int kCtxDcBits = 512;
constexpr int kCtxAcBits = 1000;
constexpr int kCtxIntraU = 128, kCtxIntraV = 256;

// Returns the DC value, or kBadValue when the unary length runs too long. The contexts depend on
// cls and on whether the prediction is switched off, negative or neither.
[[gnu::always_inline]] inline int DecodeDc(int prediction, ArithmRun& bits, int cls)
{
    const int off = bits.Bit(kCtxOffset);
    const int base = off ? 0 : prediction;
    const int d = (off ? 1 : prediction < 0 ? 2 : 0) + 4 * cls;
    if (bits.Bit(16 * d))
        return base;
    // The unary code gives u, then u bits follow, lowest first, and the magnitude is h - 1. A
    // prediction of 10 with u = 2 and bits 1, 0 has h = 5 and gives 14, or 6 when the sign bit is
    // set.
    int u = 1;
    while (!bits.Bit(16 * d + u))
        if (++u > kMaxUnaryRun)
            return kBadValue;
    int h = 1 << u;
    for (int i = 0; i < u; ++i)
        h += bits.Bit(kCtxDcBits + i) << i;
    return bits.Bit(1022 - d) ? base - (h - 1) : base + (h - 1);
}

// One block's AC coefficients (n >= 2); 0 for a damaged magnitude.
[[gnu::always_inline]] inline int DecodeAc(int a, int16_t* coefficients, ArithmRun& run, const AcScan& s)
{
    // The first position still open; 0 is the DC, which is not coded here.
    int c = 1;
    for (;;) {
        // The block ends without a bit read when no position is left below s.n, otherwise on a set
        // end bit.
        const int i = s.next[c];
        if (i >= s.n || run.Bit(128 + a + c))
            break;
        // The last position takes no decision: a coefficient that is not before it is on it.
        int pos = s.last;
        for (int p = i, k = 0; p < s.last; p = s.next[p + 1], ++k)
            if (run.Bit(2 * (c + k) + (k < s.K ? 1 : 0))) {
                pos = p;
                break;
            }
        int v = 1;
        // Where s.one is set the magnitude is 1 and takes no bit. Otherwise a set first bit means
        // 1, and after a clear one value and length bits alternate: clear, value bit 1, set gives
        // m = 1, e = 1 and v = 3.
        const int lengths = 256 + 12 * pos;
        if (!s.one[pos] && !run.Bit(lengths)) {
            int e = 0, m = 0;
            do {
                if (m == kMaxUnaryRun)
                    return 0;
                e += run.Bit(kCtxAcBits + m) << m;
                ++m;
            } while (!run.Bit(lengths + m));
            v = (1 << m) + e;
        }
        coefficients[AC3_iZigZag[pos]] = int16_t(uint16_t(run.Bit(kCtxOffset) ? -v : v));
        c = pos + 1;
    }
    // The class tells how far the last coefficient reached: 1 for none, 4 for positions 1 to 9, 8
    // from position 10 on.
    return c >= 11 ? 8 : c == 1 ? 1 : 4;
}

// Leaves the record alone on kBadValue; other values wrap to 16 bits, so 32770 is stored as
// -32766.
bool SetDc(DCTBlock& record, int dc)
{
    if (dc == kBadValue)
        return false;
    record.dc = int16_t(uint16_t(dc));
    return true;
}

// Opens the base part's sections in order, with their messages.
struct BaseSections {
    const CSlice* slice;
    const uint8_t* at;
    const uint8_t* end;

    // Serves the error messages; gives 0 when too few bytes remain to hold a section head.
    int Length() const { return end - at >= kSectionHeadBytes ? int(ReadSectionHead(at).length) : 0; }

    bool Bytes(BitIO& io, const char* name)
    {
        const int used = DS::StreamSection(at, end, io);
        if (!used) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Sect::%s error Size %i Body %i", slice->index, name, Length(),
                             io.capacity);
            return false;
        }
        // Moves only on success, so after a failure at still points to the failed section and
        // Length() reports that one.
        at += used;
        return true;
    }

    bool Coded(ArithmCode& ac, const char* name)
    {
        const int used = DS::PredictSection(at, end, ac);
        if (!used) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Sect::%s error (not store mode) Size %i", slice->index, name, Length());
            return false;
        }
        at += used;
        return true;
    }
};

// Chroma blocks of a macroblock across and down.
int ChromaAcross(const CSlice* s) { return s->sampling == SAMPLING_444 ? 2 : 1; }
int ChromaDown(const CSlice* s) { return s->sampling == SAMPLING_420 ? 1 : 2; }

// Decodes one macroblock per call, in raster order, since the readers and carried move on from
// call to call. In a flags word bit 0 means coded, bit 1 intra, bit 2 the arrangement, bits 3 and
// 4 the macroblock mode and bits 8 to 11 the quantizer index; bits 12 to 15 take the class from
// DecodeAc later.
struct BaseWalk {
    CSlice* slice;
    DCTBlock* luma;
    BitIO& quant;
    BitIO& scan;
    ArithmRun& dc;
    int B, Bc, chromaSlots, across, down;
    uint16_t carried = kBlockProgressive;  // the last chroma word of the previous coded macroblock

    DCTBlock& Chroma(const ChromaSlot& c, int mx, int my) const
    {
        return slice->blocks[c.component][(my * down + c.dy) * Bc + mx * across + c.dx];
    }

    bool Decode(DCTBlock& b, int x, int y, int cls, int (*predict)(const DCTBlock*, int, int, int))
    {
        return SetDc(b, DecodeDc(predict(&b, x, y, B), dc, cls));
    }

    [[gnu::always_inline]] bool IntraMacroblock(int mx, int my)
    {
        const int q = int(quant.GetBits(4));
        // Intra chroma is always marked coded; its DC values come after the whole macroblock walk.
        for (int i = 0; i < chromaSlots; ++i)
            Chroma(kChromaSlots[i], mx, my).flags = uint16_t(q << 8 | kBlockCoded | kBlockIntra | kBlockProgressive);
        // A set s1 means only the top left block is coded. s2 is the arrangement of the left
        // column and s3 of the right one; s3 is read even when s1 is set, which keeps the scan
        // reader in step.
        const int s1 = int(scan.GetBits(1)), s2 = int(scan.GetBits(1));
        const int x = 2 * mx, y = 2 * my;
        DCTBlock& tl = luma[y * B + x];
        DCTBlock& tr = (&tl)[1];
        DCTBlock& bl = (&tl)[B];
        DCTBlock& br = (&bl)[1];
        const uint16_t word = uint16_t(q << 8 | kBlockIntra);
        tl.flags = uint16_t(word | s2 << 2 | kBlockCoded);
        if (!Decode(tl, x, y, 1, PredictDC_I))
            return false;
        const uint16_t coded = s1 ? 0 : kBlockCoded;
        bl.flags = uint16_t(word | s2 << 2 | coded);
        if (!s1 && !Decode(bl, x, y + 1, 1, PredictDC_I))
            return false;
        const int s3 = int(scan.GetBits(1));
        tr.flags = br.flags = uint16_t(word | s3 << 2 | coded);
        return s1 || (Decode(tr, x + 1, y, 1, PredictDC_I) && Decode(br, x + 1, y + 1, 1, PredictDC_I));
    }

    [[gnu::always_inline]] bool PredictedMacroblock(int mx, int my, BitIO& present, ArithmRun& intraBits)
    {
        // mbMap runs down the columns, so a macroblock's index is mx * rows + my.
        const uint16_t mode = uint16_t((slice->mbMap[mx * (slice->height / 16) + my] & 3) << 3);
        uint32_t pattern;
        // Eight chroma blocks need 12 pattern bits, the last four read going on top. Bits 5 down
        // to 2 stand for the luma blocks, so a pattern of 0x20 codes the top left one alone.
        if (chromaSlots == 8) {
            pattern = present.GetBits(8);
            pattern |= present.GetBits(4) << 8;
        } else {
            pattern = present.GetByte();
        }
        const int x = 2 * mx, y = 2 * my;
        // TL, TR, BL, BR with their pattern bits.
        DCTBlock* blocks[4] = {luma + y * B + x, luma + y * B + x + 1, luma + (y + 1) * B + x,
                               luma + (y + 1) * B + x + 1};
        // An empty macroblock reads nothing more and leaves carried as it was.
        if (!pattern) {
            for (DCTBlock* b : blocks)
                b->flags = kBlockProgressive | mode, b->dc = 0;
            for (int i = 0; i < chromaSlots; ++i) {
                DCTBlock& c = Chroma(kChromaSlots[i], mx, my);
                c.flags = kBlockProgressive | mode, c.dc = 0;
            }
            return true;
        }
        // Without a coded luma block the two arrangement bits are absent from the stream and count
        // as 1.
        int sL = 1, sR = 1;
        if (pattern & 0x3C) {
            sL = int(scan.GetBits(1));
            sR = int(scan.GetBits(1));
        }
        const int q = int(quant.GetBits(4));
        int intra[4] = {};
        for (int b = 0; b < 4; ++b)
            if (pattern >> (5 - b) & 1)
                intra[b] = intraBits.Bit(q);
        // The mask drops the previous arrangement, mode and quantizer index; otherwise their old
        // bits would be ORed into the new ones.
        const uint16_t word = uint16_t((carried & 0xF0E3) | q << 8 | mode);
        // The DC values come down the left column, then the right one.
        for (int b : {0, 2, 1, 3}) {
            const int coded = int(pattern >> (5 - b) & 1);
            const int arrangement = b & 1 ? sR : sL;
            DCTBlock& blk = *blocks[b];
            blk.flags = uint16_t((word & ~3) | intra[b] << 1 | coded | arrangement << 2);
            if (coded && !Decode(blk, x + (b & 1), y + (b >> 1), intra[b], PredictDC_P))
                return false;
        }
        // Chroma inherits the bottom right luma block's quantizer index and mode; the low three
        // bits are set anew for each block.
        const uint16_t chromaWord = uint16_t(blocks[3]->flags & 0xFFF8);
        for (int i = 0; i < chromaSlots; ++i) {
            const ChromaSlot& c = kChromaSlots[i];
            const int coded = pattern & c.present ? 1 : 0;
            const int cIntra = coded ? intraBits.Bit((c.component == 1 ? kCtxIntraU : kCtxIntraV) + q) : 0;
            carried = uint16_t(chromaWord | cIntra << 1 | coded | kBlockProgressive);
            Chroma(c, mx, my).flags = carried;
        }
        return true;
    }
};

}  // namespace

int AC3_DecodeDC(int prediction, ArithmCode& decoder, int cls)
{
    ArithmRun run(decoder);
    return DecodeDc(prediction, run, cls);
}

int AC3_DecodeAC(int a, int n, int16_t* coefficients, ArithmCode& decoder, const uint16_t* map)
{
    // The class of a block without AC coefficients, with nothing read; DecodeAc needs n of at
    // least 2.
    if (n < 2)
        return 1;
    const AcScan scan(n, map);
    ArithmRun run(decoder);
    return DecodeAc(a, coefficients, run, scan);
}

int DecompressBase(CSlice* slice, const uint8_t* base, const uint8_t* end, DCTBlock* records)
{
    const bool iFrame = slice->frameType == kFrameI;
    uint8_t presentBytes[kPresentReaderBytes], quantBytes[kQuantMapReaderBytes], scanBytes[kScanReaderBytes];
    BitIO present(presentBytes, kPresentReaderBytes), quant(quantBytes, kQuantMapReaderBytes),
        scan(scanBytes, kScanReaderBytes);
    ArithmCode intraStream, dcStream;
    BaseSections in{slice, base, end};
    if (!iFrame && (!in.Bytes(present, "Present") || !in.Coded(intraStream, "Intra")))
        return 0;
    if (!in.Bytes(quant, "Quant") || !in.Coded(dcStream, "DC") || !in.Bytes(scan, "Scan"))
        return 0;

    ArithmRun dcRun(dcStream), intraRun(intraStream);
    const int chromaSlots = slice->sampling == SAMPLING_420 ? 2 : slice->sampling == SAMPLING_422 ? 4 : 8;
    BaseWalk walk{slice, records, quant, scan, dcRun, slice->width / 8, slice->chromaWidth / 8,
                  chromaSlots, ChromaAcross(slice), ChromaDown(slice)};
    const int mbColumns = slice->width / 16, mbRows = slice->height / 16;
    for (int my = 0; my < mbRows; ++my)
        for (int mx = 0; mx < mbColumns; ++mx)
            if (!(iFrame ? walk.IntraMacroblock(mx, my) : walk.PredictedMacroblock(mx, my, present, intraRun))) {
                ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Sect::DC error: a value out of range", slice->index);
                return 0;
            }

    // The chroma DC values, U then V, in raster order.
    const int Bc = walk.Bc, rows = slice->chromaHeight / 8;
    // This pass must follow the macroblock walk: dcRun goes on where the luma DC values ended, and
    // the coded and intra bits tested below were stored by the walk.
    auto predict = iFrame ? PredictDC_I : PredictDC_P;
    for (int component = 1; component <= 2; ++component) {
        DCTBlock* plane = slice->blocks[component];
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < Bc; ++bx) {
                DCTBlock& r = plane[by * Bc + bx];
                if ((r.flags & kBlockCoded) &&
                    !SetDc(r, DecodeDc(predict(&r, bx, by, Bc), dcRun, r.flags >> 1 & 1))) {
                    ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Sect::DC error: a value out of range", slice->index);
                    return 0;
                }
            }
    }
    return int(in.at - base);
}

// The divisors lead from a block back to its macroblock: with 4 macroblock rows, luma block (7, 5)
// and 4:2:0 chroma block (3, 2) both read mbMap[3 * 4 + 2].
void DecompressResetBlocks(CSlice* slice, DCTBlock** records)
{
    const int mbRows = slice->height / 16;
    for (int component = 0; component < 3; ++component) {
        const bool luma = component == 0;
        const int B = (luma ? slice->width : slice->chromaWidth) / 8;
        const int rows = (luma ? slice->height : slice->chromaHeight) / 8;
        const int across = luma ? 2 : ChromaAcross(slice), down = luma ? 2 : ChromaDown(slice);
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < B; ++bx) {
                DCTBlock& r = records[component][by * B + bx];
                r.flags = uint16_t(kBlockProgressive | (slice->mbMap[(bx / across) * mbRows + by / down] & 3) << 3);
                r.dc = 0;
            }
    }
}

// Both bounds count luma block rows; for 4:2:0 chroma they are halved, so 4..8 becomes 2..4. A
// luma range must span an even number of rows, because each step takes two. Returns -1 at the
// first damaged block.
int DecompressAcCompPart(CSlice* slice, ArithmCode& decoder, int component, int first, int end)
{
    const bool iFrame = slice->frameType == kFrameI;
    const bool luma = component == 0;
    if (!luma && slice->sampling == SAMPLING_420) {
        first >>= 1;
        end >>= 1;
    }
    const int B = (luma ? slice->width : slice->chromaWidth) / 8;
    // Luma goes down each column's block pair, chroma along each row.
    const int down = luma ? 2 : 1;
    const int n = slice->scanLength;
    const AcScan scan(n, slice->positionMap);
    DCTBlock* records = slice->blocks[component];
    int16_t* planeCoefficients = slice->coefs[component];
    ArithmRun run(decoder);
    for (int y = first; y < end; y += down)
        for (int bx = 0; bx < B; ++bx)
            for (int by = y; by < y + down; ++by) {
                DCTBlock& r = records[by * B + bx];
                if (!iFrame && !(r.flags & kBlockCoded))
                    continue;
                int16_t* c = planeCoefficients + 64 * (by * B + bx);
                Clear64Short(c);
                c[0] = r.dc;
                const int a = iFrame ? QuantIndexOf(r.flags) >> 1 : QuantIndexOf(r.flags);
                const int cls = n < 2 ? 1 : DecodeAc(a, c, run, scan);
                if (!cls)
                    return -1;
                // Masking first lets the new class replace an older one instead of mixing with it.
                r.flags = uint16_t(cls << 12 | (r.flags & 0x0FFF));
            }
    return 0;
}

}  // namespace zolt5
