/*
 * Builds the step matrices and the encoder's multiplier and threshold tables once at start, then
 * serves each slice from them. QuantStaticInit fills the forward-transform scales first, because
 * MakeSingleQuantMatrix reads them. QuantInitCommon gives a slice its own copy, whose DC steps are
 * 0 until QuantDataExtract writes those of a section. C_DequantBlock then applies one 64-entry
 * matrix to a block of coefficients.
 */
#include "Video/Zolt32/Quant.h"

#include <cstring>

#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/Slice.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

const int16_t DCT_QS[16] = {4, 8, 12, 16, 20, 24, 28, 32, 36, 39, 44, 47, 52, 57, 64, 128};

const int16_t quant_worst[64] = {
    16, 14, 11, 11, 12, 16,  24,  41,   //
    14, 12, 11, 11, 12, 14,  20,  34,   //
    11, 11, 11, 12, 13, 16,  24,  40,   //
    11, 11, 12, 13, 16, 21,  31,  53,   //
    12, 12, 13, 16, 20, 29,  45,  78,   //
    16, 14, 16, 21, 29, 44,  71,  121,  //
    24, 20, 24, 31, 45, 71,  116, 197,  //
    41, 34, 40, 53, 78, 121, 197, 330,  //
};

const int16_t quant_best[64] = {
    8,  8,  9,  10, 11, 12, 13, 16,  //
    8,  9,  10, 11, 12, 13, 16, 16,  //
    9,  10, 11, 12, 13, 16, 16, 16,  //
    10, 11, 12, 13, 16, 16, 16, 16,  //
    11, 12, 13, 16, 16, 16, 16, 16,  //
    12, 13, 16, 16, 16, 16, 16, 32,  //
    13, 16, 16, 16, 16, 16, 32, 48,  //
    16, 16, 16, 16, 16, 32, 48, 48,  //
};

const int16_t quant_flat[64] = {
    8,  16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
};

uint16_t DequantCoeff[kQuantMatrices][64];
int16_t QuantCoeffTab[kQuantMatrices][64];
uint16_t QuantBorderTab[kQuantMatrices][64];
uint16_t FdctScaleTable[64];
uint32_t FdctScaleBack[64];
uint16_t OptimalDcOffset = 1024;
ForwardFunc OptimalFDCT;
ForwardPairFunc OptimalFDCTX2;

namespace {
constexpr int kQuantSectionBytes = 32;
// One above 32768, the largest magnitude of an int16_t, so a search that finds nothing stores a
// threshold no coefficient reaches.
constexpr int kBorderLimit = 32769;

inline int Abs(int64_t v) { return int(v < 0 ? -v : v); }
}  // namespace

void MakeSingleQuantMatrix(uint16_t* dequant, int16_t* quantCoeff, uint16_t* border, int step, const int16_t* shape)
{
    // The DC gets no step here: QuantDataExtract sets it per slice.
    dequant[0] = 0;
    quantCoeff[0] = 0;
    border[0] = 0xFFFF;
    for (int i = 1; i < 64; ++i) {
        int c = step * shape[i];
        if (c < 3)
            c = 2;
        dequant[i] = uint16_t(c);
        const int scale = FdctScaleTable[i];
        // 8 scale / c, rounded. Steps count in eighths, so with scale 32768 and c = 32 (a real
        // step of 4) d = 262159 / 32 = 8192.
        const int d = int16_t((c / 2 + 8 * scale - 1) / c);
        quantCoeff[i] = int16_t(d);
        // The first input magnitude j (in forward-transform units) that quantises to at least 1
        // and comes back within half of itself.
        int j = 0;
        for (; j < kBorderLimit; ++j) {
            // e rounds as C_QuantFilter does, and e >> 16 is the quantised value. For c = 32 and d
            // = 8192, j = 2 gives 1 but comes back as 4, an error of 2 where 1 is allowed; j = 3
            // has an error of 1 and becomes the border.
            const int64_t e = 0x8000 + 2 * int64_t(d) * j;
            if (e < 0x10000)
                continue;
            const int64_t x = 2 * int64_t(j) * scale + 0x8000;
            if ((x >> 17) >= Abs((x >> 16) - (((e >> 16) * c + 3) >> 3)))
                break;
        }
        border[i] = uint16_t(j);
    }
}

void QuantStaticInit()
{
    for (uint16_t& s : FdctScaleTable)
        s = 32768;
    int16_t flat[64], out[64];
    for (int16_t& v : flat)
        v = 128;
    FDCTW(flat, 8, out);
    OptimalDcOffset = uint16_t(out[0]);
    if (out[0] != 1024)
        LogPrint(4, LogTimer(), "ZOLT", "WARNING: incorrect FDCT used!");
    // The scales must be in place before the matrices are built below, and the DC offset is
    // measured again for the transform now chosen.
    if (FDCT_SCALE) {
        std::memcpy(FdctScaleTable, FDCT_SCALE, sizeof FdctScaleTable);
        OptimalFDCT = FDCT_BASE;
        OptimalFDCTX2 = FDCT_BASE_X2;
        FDCT_BASE(flat, 8, out);
        OptimalDcOffset = uint16_t(out[0]);
        LogPrint(3, LogTimer(), "ZOLT", "Use SCALED FDCT");
    } else {
        OptimalFDCT = FDCTW;
        OptimalFDCTX2 = FDCT_X2;
    }
    for (int i = 0; i < 64; ++i)
        FdctScaleBack[i] = 0x80000000u / FdctScaleTable[i];

    for (int k = 0; k < 16; ++k) {
        const int step = DCT_QS[k];
        // Inter blocks use the flat shape for indices 1 to 13 only. At k = 1, i = 1 inter gets 8 *
        // 16 = 128 and luma 8 * 14 = 112.
        const int16_t* inter = k == 0 ? quant_best : k <= 13 ? quant_flat : quant_worst;
        const int16_t* luma = k == 0 ? quant_best : quant_worst;
        const struct {
            int set;
            const int16_t* shape;
        } sets[3] = {{kQuantSetIntraChroma, quant_worst}, {kQuantSetInter, inter}, {kQuantSetIntraLuma, luma}};
        for (const auto& s : sets)
            MakeSingleQuantMatrix(DequantCoeff[s.set + k], QuantCoeffTab[s.set + k], QuantBorderTab[s.set + k], step,
                                  s.shape);
    }
}

void QuantInitCommon(CSlice* slice) { std::memcpy(slice->quantTables, DequantCoeff, kQuantTableBytes); }

int QuantDataExtract(const uint8_t* section, const uint8_t* end, CSlice* slice, uint16_t* entryMap,
                     int16_t* entryCount)
{
    uint8_t buffer[kQuantSectionBytes] = {};  // an empty packed section reads as zeros
    BitIO io(buffer, kQuantSectionBytes);
    const int length = DS::StreamSection(section, end, io);
    if (!length)
        return 0;
    const int n = int(io.GetBits(8));
    if (n > kMaxEntries)
        return 0;
    *entryCount = int16_t(n);
    // Cleared in full, so entries from n on read 0. With n = 0 the slice keeps its earlier DC
    // steps.
    std::memset(entryMap, 0, kMaxEntries * sizeof *entryMap);
    if (n == 0)
        return length;

    const uint32_t first = io.GetBits(8), second = io.GetBits(8), third = io.GetBits(8);
    slice->quant1 = uint16_t(first);
    slice->quant2 = int16_t(second);
    slice->quant3 = uint16_t(third);
    // All 16 indices of a set share one DC step. The factor 8 cancels the >> 3 of dequantisation:
    // a byte of 10 is stored as 80, and a coefficient of 5 gives (400 + 3) >> 3 = 50.
    for (int k = 0; k < 16; ++k) {
        slice->quantTables[(kQuantSetIntraLuma + k) * 64] = uint16_t(8 * first);
        slice->quantTables[(kQuantSetIntraChroma + k) * 64] = uint16_t(8 * second);
        slice->quantTables[(kQuantSetInter + k) * 64] = uint16_t(8 * third);
    }

    const int m = int(io.GetBits(8));
    entryMap[0] = 0xFFFF;
    if (m == 0) {
        for (int i = 1; i < n; ++i)
            entryMap[i] = 0xFFFF;
        return length;
    }
    int limited = 0;  // entries coded as 0 or 1
    for (int i = 1; i < n; ++i) {
        // The codes are 0 for 0, 11 for 1 and 10 for 0xFFFF. At most 63 of them follow the first
        // 40 bits, 166 bits in all, so the 32-byte buffer is enough.
        if (!io.GetBit()) {
            entryMap[i] = 0;
            ++limited;
        } else if (io.GetBit()) {
            entryMap[i] = 1;
            ++limited;
        } else {
            entryMap[i] = 0xFFFF;
        }
    }
    // On a mismatch the DC steps and the map have already been changed, so a caller that gets 0
    // cannot count on their earlier values.
    return limited == m ? length : 0;
}

template <int W, int H>
void C_DequantBlock(const int16_t* coefficients, const uint16_t* matrix, int16_t* out)
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int i = 8 * y + x;
            const uint16_t a = uint16_t(coefficients[i]);
            // Magnitude 5 with step 12 gives (60 + 3) >> 3 = 7, so an exact half rounds towards
            // zero; the sign is applied afterwards, and 0x8005 gives -7.
            const uint32_t b = ((a & 0x7FFFu) * matrix[i] + 3) >> 3;
            out[i] = int16_t(uint16_t(a & 0x8000 ? 0u - b : b));
        }
}

template void C_DequantBlock<8, 8>(const int16_t*, const uint16_t*, int16_t*);
template void C_DequantBlock<4, 4>(const int16_t*, const uint16_t*, int16_t*);

}  // namespace zolt3
