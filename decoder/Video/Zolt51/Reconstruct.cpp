/*
 * Rebuilds one component's samples for a band of macroblock rows from its block records and
 * coefficients. FastDCTReconstructComponent walks the records, decides which blocks need work and
 * where their lines land; ReconstructBlock then picks the quantisation table and the transform.
 * Luma is walked two block rows at a time, because the two blocks of a macroblock column can be
 * fields sharing the same 16 lines, while chroma blocks are laid out plainly.
 */
#include "Video/Zolt51/Reconstruct.h"

#include "Video/Zolt51/Coefficients.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/Quant.h"

namespace zolt5 {

namespace {

void ReconstructBlock(CSlice* slice, const DCTBlock& r, const int16_t* coefficients, uint16_t* dst, int stride,
                      int intraSet)
{
    const bool intra = r.flags & kBlockIntra;
    const int16_t* table = QuantTableOf(slice, intra ? intraSet : kQuantInter, QuantIndexOf(r.flags));
    const int cls = TransformClassOf(r.flags);
    if (cls <= 1) {
        // Classes 0 and 1 need the DC alone, so the coefficients are not read. The product is cut
        // to 16 bits and wraps instead of saturating: 60000 becomes -5536.
        const int16_t dc = int16_t(uint16_t(int32_t(table[0]) * r.dc));
        (intra ? IdctIntraDC : IdctInterDC)(dc, dst, stride);
        return;
    }
    alignas(16) int16_t block[64];
    if (cls >= 5) {
        DequantFull(coefficients, table, block);
        (intra ? IdctIntraX8 : IdctInterX8)(block, dst, stride);
    } else {
        DequantShort(coefficients, table, block);
        (intra ? IdctIntraX4 : IdctInterX4)(block, dst, stride);
    }
}

}  // namespace

void FastDCTReconstructComponent(CSlice* slice, int component, uint16_t*, uint16_t* target, int first, int end)
{
    const bool all = slice->frameType == kFrameI;
    const bool luma = component == 0;
    const int P = (luma ? slice->width : slice->chromaWidth) & ~7;
    const int B = (luma ? slice->width : slice->chromaWidth) / 8;
    const DCTBlock* records = slice->blocks[component];
    const int16_t* coefficients = slice->coefs[component];
    auto wanted = [all](const DCTBlock& r) { return all || (r.flags & kBlockCoded); };
    if (luma) {
        for (int row = 2 * first; row < 2 * end; row += 2)
            for (int bx = 0; bx < B; ++bx) {
                const int upper = row * B + bx, lower = upper + B;
                uint16_t* top = target + 8 * row * P + 8 * bx;
                const DCTBlock& u = records[upper];
                const DCTBlock& l = records[lower];
                // A field block fills every second line of the column's 16, the lower one from line 1.
                if (wanted(u))
                    ReconstructBlock(slice, u, coefficients + 64 * upper, top, u.flags & kBlockProgressive ? P : 2 * P,
                                     kQuantIntraLuma);
                if (wanted(l)) {
                    const bool progressive = l.flags & kBlockProgressive;
                    ReconstructBlock(slice, l, coefficients + 64 * lower, progressive ? top + 8 * P : top + P,
                                     progressive ? P : 2 * P, kQuantIntraLuma);
                }
            }
        return;
    }
    // Chroma of full height has two block rows per macroblock row, else one: band 3..4 covers
    // block rows 6..9 in 4:2:2 but 3..4 in 4:2:0.
    const int m = slice->chromaHeight == slice->height ? 2 : 1;
    for (int row = first * m; row < end * m; ++row)
        for (int bx = 0; bx < B; ++bx) {
            const int index = row * B + bx;
            if (wanted(records[index]))
                ReconstructBlock(slice, records[index], coefficients + 64 * index, target + 8 * row * P + 8 * bx, P,
                                 kQuantIntraChroma);
        }
}

}  // namespace zolt5
