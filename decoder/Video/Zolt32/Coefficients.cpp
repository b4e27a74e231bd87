#include "Video/Zolt32/Coefficients.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/BlockScan.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

const uint8_t AC3_ZigZag[64] = {
    0,  1,  5,  6,  14, 15, 27, 28,  //
    2,  4,  7,  13, 16, 26, 29, 42,  //
    3,  8,  12, 17, 25, 30, 41, 43,  //
    9,  11, 18, 24, 31, 40, 44, 53,  //
    10, 19, 23, 32, 39, 45, 52, 54,  //
    20, 22, 33, 38, 46, 51, 55, 60,  //
    21, 34, 37, 47, 50, 56, 59, 61,  //
    35, 36, 48, 49, 57, 58, 62, 63,  //
};
uint8_t AC3_iZigZag[64];

void CompressInit()
{
    for (int i = 0; i < 64; ++i)
        AC3_iZigZag[AC3_ZigZag[i]] = uint8_t(i);
}

namespace {

constexpr int kCtxZeroDC = 1023;  // "DC is an offset from 0": also the sign of AC coefficients
constexpr int kCtxMantissa = 512;
// Unary runs longer than these give no storable value: a DC run of 16 decisions puts the DC
// beyond 16 bits, a 15-bit magnitude needs at most 14 mantissa bits.
constexpr int kMaxDCRun = 15;
constexpr int kMaxMantissaBits = 14;

inline int Sign(int v, int magnitude) { return v < 0 ? -magnitude : magnitude; }

}  // namespace

int PredictDC_I(const DCTBlock* record, int column, int row, int stride)
{
    const bool hasLeft = column > 0, hasUp = row > 0;
    int left = hasLeft ? record[-1].dc : 0;
    int up = hasUp ? record[-stride].dc : 0;
    if (hasLeft != hasUp)
        left = up = hasLeft ? left : up;
    const int s = left + up;
    return Sign(s, 4 * (std::abs(s) / 8));
}

int PredictDC_P(const DCTBlock* record, int column, int row, int stride)
{
    const uint16_t kind = record->flags & 2;
    auto matches = [kind](const DCTBlock& r) { return (r.flags & 1) && (r.flags & 2) == kind; };
    int L = 0, U = 0, dl = column + 1, du = row + 1;
    bool leftFound = false;
    for (int d = 1; d <= column; ++d)
        if (matches(record[-d])) {
            L = record[-d].dc;
            dl = d;
            leftFound = true;
            break;
        }
    bool upFound = false;
    for (int d = 1; d <= row; ++d)
        if (matches(record[-d * stride])) {
            U = record[-d * stride].dc;
            du = d;
            upFound = true;
            break;
        }
    if (!upFound)
        U = L;
    if (!leftFound)
        L = U;
    const int sum = du > dl + 2 ? 3 * L + U : dl > du + 2 ? 3 * U + L : 2 * L + 2 * U;
    return Sign(sum, 4 * (std::abs(sum) / 16));
}

namespace {

// The DC decisions of one block on a run of the DC stream.
[[gnu::always_inline]] inline int DecodeDc(int prediction, ArithmRun& bits, int intra)
{
    const int z = bits.Bit(kCtxZeroDC);
    const int k = z ? 1 : prediction < 0 ? 2 : 0;
    const int d = k + 4 * intra;
    const int base = z ? 0 : prediction;
    if (bits.Bit(16 * d))
        return base;
    const int unary = 64 * intra + 16 * k;
    int m = 1;
    while (!bits.Bit(unary + m))
        if (++m > kMaxDCRun)
            return kBadDC;
    int v = 1 << m;
    for (int j = 0; j < m; ++j)
        v |= bits.Bit(kCtxMantissa + j) << j;
    const int dc = bits.Bit(1022 - d) ? base + 1 - v : base + v - 1;
    // -32768 has no sign-magnitude form.
    return dc < -kMaxDC || dc > kMaxDC ? kBadDC : dc;
}

// The AC coefficients of one block (n >= 2) on a run of its component's stream.
[[gnu::always_inline]] inline int DecodeAc(int cls, int16_t* coefficients, ArithmRun& run, const AcScan& s)
{
    int c = 1;
    for (;;) {
        const int i = s.next[c];
        if (i >= s.n || run.Bit(cls + 128 + c))
            break;
        // The position: a walk over the allowed positions before the last one, which needs no decision.
        int pos = s.last;
        for (int j = i, zeros = 0; j < s.last; j = s.next[j + 1], ++zeros)
            if (run.Bit(2 * (zeros + c) + (zeros < s.K ? 1 : 0))) {
                pos = j;
                break;
            }
        int magnitude = 1;
        if (!s.one[pos] && !run.Bit(256 + 8 * pos)) {
            int mantissa = 0, bits = 0;
            for (;;) {
                mantissa |= run.Bit(1000 + bits) << bits;
                ++bits;
                if (run.Bit(256 + 8 * pos + bits))
                    break;
                if (bits == kMaxMantissaBits)
                    return 0;
            }
            magnitude = (1 << bits) + mantissa;
        }
        const int negative = run.Bit(kCtxZeroDC);
        coefficients[AC3_iZigZag[pos]] = int16_t(uint16_t(magnitude | negative << 15));
        c = pos + 1;
    }
    return c >= 11 ? 8 : c == 1 ? 1 : 4;
}

}  // namespace

int AC3_DecodeDC(int prediction, ArithmCode& ac, int intra)
{
    ArithmRun bits(ac);
    return DecodeDc(prediction, bits, intra);
}

int AC3_DecodeAC(int cls, int n, int16_t* coefficients, ArithmCode& ac, const uint16_t* map)
{
    if (n < 2)
        return 1;
    const AcScan scan(n, map);
    ArithmRun run(ac);
    return DecodeAc(cls, coefficients, run, scan);
}

namespace {

// Section reading of the base part with its log lines.
struct BaseReader {
    const CSlice* slice;
    const uint8_t* at;
    const uint8_t* end;

    bool Map(BitIO& io, const char* name)
    {
        const int used = DS::StreamSection(at, end, io);
        if (!used) {
            const int size = end - at >= kSectionHeadBytes ? DS::SectionBytes(DS::SectionHead(at)) : 0;
            ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Sect::%s error Size %i Body %i", slice->index, name, size,
                             io.capacity);
            return false;
        }
        at += used;
        return true;
    }

    // A context-coded stream: stored, and inside the frame.
    bool Stream(ArithmCode& ac, const char* name)
    {
        const int16_t head = end - at >= kSectionHeadBytes ? DS::SectionHead(at) : 0;
        const int bytes = DS::SectionBytes(head);
        if (head >= 0) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Sect::%s error (not store mode) Size %i", slice->index, name, bytes);
            return false;
        }
        if (end - at < kSectionHeadBytes + bytes) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Sect::%s error Size %i runs past the frame", slice->index, name, bytes);
            return false;
        }
        ac.DecodeInit(at + kSectionHeadBytes, bytes, 1, end);
        at += kSectionHeadBytes + bytes;
        return true;
    }
};

bool SetDC(DCTBlock& record, int dc)
{
    if (dc == kBadDC)
        return false;
    record.dc = int16_t(dc);
    return true;
}

constexpr int kCtxIntraCb = 128, kCtxIntraCr = 256;

// Walks the macroblocks of one frame's base part.
struct BaseWalk {
    CSlice* slice;
    DCTBlock* luma;
    BitIO& quantMap;
    BitIO& scanMap;
    ArithmRun& dc;
    int B, Bc, chromaSlots, across, down;

    DCTBlock& Chroma(const ChromaSlot& c, int mx, int my) const
    {
        return slice->blocks[c.component][(my * down + c.dy) * Bc + mx * across + c.dx];
    }

    [[gnu::always_inline]] bool IntraMacroblock(int mx, int my)
    {
        const uint16_t q = uint16_t(quantMap.GetBits(4) << 8);
        // The chroma DCs come in the chroma pass.
        for (int i = 0; i < chromaSlots; ++i)
            Chroma(kChromaSlots[i], mx, my).flags = q | 0xF;
        const int b1 = scanMap.GetBit(), b2 = scanMap.GetBit(), b3 = scanMap.GetBit();
        const int x = 2 * mx, y = 2 * my;
        DCTBlock* blk0 = luma + y * B + x;
        DCTBlock* blk1 = blk0 + 1;
        DCTBlock* blk2 = blk0 + B;
        DCTBlock* blk3 = blk2 + 1;
        blk0->flags = uint16_t(q | b2 << 2 | 3);
        if (!SetDC(*blk0, DecodeDc(PredictDC_I(blk0, x, y, B), dc, 1)))
            return false;
        const uint16_t coded = b1 ? 0 : 1;
        blk2->flags = uint16_t(q | b2 << 2 | 2 | coded);
        blk1->flags = blk3->flags = uint16_t(q | b3 << 2 | 2 | coded);
        // With b1 set the other three keep the DC they held: I frames depend on earlier ones.
        return b1 || (SetDC(*blk2, DecodeDc(PredictDC_I(blk2, x, y + 1, B), dc, 1)) &&
                      SetDC(*blk1, DecodeDc(PredictDC_I(blk1, x + 1, y, B), dc, 1)) &&
                      SetDC(*blk3, DecodeDc(PredictDC_I(blk3, x + 1, y + 1, B), dc, 1)));
    }

    [[gnu::always_inline]] bool PredictedMacroblock(int mx, int my, BitIO& presentMap, ArithmRun& intraBits)
    {
        const uint16_t r = uint16_t((slice->refreshMap[mx * (slice->height / 16) + my] & 3) << 4);
        const uint32_t present = presentMap.GetBits(chromaSlots == 8 ? 12 : 8);
        const int x = 2 * mx, y = 2 * my;
        DCTBlock* blocks[4] = {luma + y * B + x, luma + y * B + x + 1, luma + (y + 1) * B + x, luma + (y + 1) * B + x + 1};
        if (!present) {
            for (DCTBlock* b : blocks)
                b->flags = 4 | r, b->dc = 0;
            for (int i = 0; i < chromaSlots; ++i) {
                DCTBlock& c = Chroma(kChromaSlots[i], mx, my);
                c.flags = 0xC | r, c.dc = 0;
            }
            return true;
        }
        int sL = 1, sR = 1;
        if (present & 0x3C) {
            sL = scanMap.GetBit();
            sR = scanMap.GetBit();
        }
        const int q = int(quantMap.GetBits(4));
        int intra[4] = {};
        for (int b = 0; b < 4; ++b)
            if (present >> (5 - b) & 1)
                intra[b] = intraBits.Bit(q);
        // Left column first: the DCs come in the order 0, 2, 1, 3.
        for (int b : {0, 2, 1, 3}) {
            const uint16_t coded = uint16_t(present >> (5 - b) & 1);
            const int scan = b & 1 ? sR : sL;
            DCTBlock* blk = blocks[b];
            blk->flags = uint16_t(q << 8 | r | scan << 2 | intra[b] << 1 | coded);
            if (coded && !SetDC(*blk, DecodeDc(PredictDC_P(blk, x + (b & 1), y + (b >> 1), B), dc, intra[b])))
                return false;
        }
        for (int i = 0; i < chromaSlots; ++i) {
            const ChromaSlot& c = kChromaSlots[i];
            const uint16_t coded = present & c.present ? 1 : 0;
            const int cIntra = coded ? intraBits.Bit(q + (c.component == 1 ? kCtxIntraCb : kCtxIntraCr)) : 0;
            Chroma(c, mx, my).flags = uint16_t(q << 8 | r | 0xC | cIntra << 1 | coded);
        }
        return true;
    }
};

}  // namespace

int DecompressBase(CSlice* slice, const uint8_t* base, const uint8_t* end, DCTBlock* records)
{
    const bool iFrame = slice->frameType == kFrameI;
    // Sections that are empty, or shorter than their maps, read as zeros.
    uint8_t presentBytes[kPresentMapBytes] = {}, quantBytes[kQuantMapBytes] = {}, scanBytes[kScanMapBytes] = {};
    BitIO presentMap(presentBytes, kPresentMapBytes), quantMap(quantBytes, kQuantMapBytes),
        scanMap(scanBytes, kScanMapBytes);
    ArithmCode intraBits, dcStream;
    BaseReader in{slice, base, end};
    if (!iFrame && (!in.Map(presentMap, "Present") || !in.Stream(intraBits, "Intra")))
        return 0;
    if (!in.Map(quantMap, "Quant") || !in.Stream(dcStream, "DC") || !in.Map(scanMap, "Scan"))
        return 0;

    const int sampling = slice->sampling;
    ArithmRun dcRun(dcStream), intraRun(intraBits);
    BaseWalk walk{slice,
                  records,
                  quantMap,
                  scanMap,
                  dcRun,
                  slice->width / 8,
                  slice->chromaWidth / 8,
                  sampling == SAMPLING_420 ? 2 : sampling == SAMPLING_422 ? 4 : 8,
                  sampling == SAMPLING_444 ? 2 : 1,
                  sampling == SAMPLING_420 ? 1 : 2};
    const int mbColumns = slice->width / 16, mbRows = slice->height / 16;
    for (int my = 0; my < mbRows; ++my)
        for (int mx = 0; mx < mbColumns; ++mx)
            if (!(iFrame ? walk.IntraMacroblock(mx, my) : walk.PredictedMacroblock(mx, my, presentMap, intraRun)))
                return 0;

    const int Bc = walk.Bc, Rc = slice->chromaHeight / 8;
    auto predict = iFrame ? PredictDC_I : PredictDC_P;
    for (DCTBlock* plane : {slice->blocks[1], slice->blocks[2]})
        for (int by = 0; by < Rc; ++by)
            for (int bx = 0; bx < Bc; ++bx) {
                DCTBlock* r = plane + by * Bc + bx;
                if ((r->flags & 1) && !SetDC(*r, DecodeDc(predict(r, bx, by, Bc), dcRun, r->flags >> 1 & 1)))
                    return 0;
            }
    return int(in.at - base);
}

void DecompressResetBlocks(CSlice* slice, DCTBlock** records)
{
    const int mbRows = slice->height / 16;
    for (int component = 0; component < 3; ++component) {
        const int B = PlaneWidth(slice, component) / 8;
        const int R = PlaneHeight(slice, component) / 8;
        // Blocks per macroblock across and down.
        const int sx = component == 0 || slice->sampling == SAMPLING_444 ? 2 : 1;
        const int sy = component == 0 || slice->sampling != SAMPLING_420 ? 2 : 1;
        const uint16_t kind = component == 0 ? 4 : 0xC;
        for (int by = 0; by < R; ++by)
            for (int bx = 0; bx < B; ++bx) {
                const int r = slice->refreshMap[(bx / sx) * mbRows + by / sy] & 3;
                DCTBlock& rec = records[component][by * B + bx];
                rec.flags = uint16_t(kind | r << 4);
                rec.dc = 0;
            }
    }
}

namespace {

// The AC data of the blocks of rows [firstRow, endRow) taken down rows at a time, column by
// column (luma: pairs of rows, upper block first; chroma: raster order). I frames code every
// block, with the class of its quantiser; P and R frames the coded ones, with the class |DC|.
template <bool Intra>
int DecodeAcRows(DCTBlock* records, int16_t* coefficients, int B, int firstRow, int endRow, int down,
                 ArithmCode& ac, const AcScan& scan)
{
    ArithmRun run(ac);
    for (int y = firstRow; y < endRow; y += down)
        for (int bx = 0; bx < B; ++bx)
            for (int by = y; by < y + down; ++by) {
                DCTBlock& rec = records[by * B + bx];
                if (!Intra && !(rec.flags & 1))
                    continue;
                int16_t* c = coefficients + 64 * (by * B + bx);
                // Cleared in line: a kernel call here would cost the run its registers.
                std::memset(c, 0, 64 * sizeof *c);
                c[0] = int16_t(uint16_t(rec.dc < 0 ? 0x8000 | -rec.dc : rec.dc));
                const int cls = Intra ? rec.flags >> 9 & 7 : std::abs(int(rec.dc));
                const int extent = scan.n < 2 ? 1 : DecodeAc(cls, c, run, scan);
                rec.flags = uint16_t((rec.flags & 0x0FFF) | extent << 12);
                if (!extent)
                    return -1;
            }
    return 0;
}

}  // namespace

int DecompressAcCompPart(CSlice* slice, ArithmCode& ac, int component, int firstRow, int endRow)
{
    if (component && slice->sampling == SAMPLING_420) {
        firstRow >>= 1;
        endRow >>= 1;
    }
    const int B = PlaneWidth(slice, component) / 8;
    const int down = component == 0 ? 2 : 1;
    const AcScan scan(slice->entryCount, slice->entryMap);
    return slice->frameType == kFrameI
               ? DecodeAcRows<true>(slice->blocks[component], slice->coefs[component], B, firstRow, endRow, down, ac, scan)
               : DecodeAcRows<false>(slice->blocks[component], slice->coefs[component], B, firstRow, endRow, down, ac,
                                     scan);
}

}  // namespace zolt3
