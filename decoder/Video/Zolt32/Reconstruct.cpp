#include "Video/Zolt32/Reconstruct.h"

#include <cstring>

#include "Video/Zolt32/BlockFilter.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Quant.h"

namespace zolt3 {

namespace {

template <TransformFunc* Transform, StoreClippedFunc* Store>
void Stored(const int16_t* coefficients, uint8_t* picture, int stride)
{
    alignas(16) int16_t t[64];
    (*Transform)(coefficients, t);
    (*Store)(t, picture, stride);
}

template <TransformFunc* Transform>
void Added(const int16_t* coefficients, uint8_t* picture, int stride)
{
    alignas(16) int16_t t[64];
    (*Transform)(coefficients, t);
    Add8x8Residual(picture, t, stride);
}

constexpr int kExtentShort = 2;  // from here the 4x4 corner is coded
constexpr int kExtentFull = 5;   // from here the whole block

}  // namespace

void C_IdctIntraFull(const int16_t* c, uint8_t* p, int s) { Stored<&IDCT_NAG, &ClipShort2Byte>(c, p, s); }
void C_IdctIntraShort(const int16_t* c, uint8_t* p, int s) { Stored<&IDCT_NAG_short, &ClipShort2Byte>(c, p, s); }
void C_IdctInterFull(const int16_t* c, uint8_t* p, int s) { Added<&IDCT_AGF>(c, p, s); }
void C_IdctInterShort(const int16_t* c, uint8_t* p, int s) { Added<&IDCT_AGF_short>(c, p, s); }
void C_IdctInterFullNAG(const int16_t* c, uint8_t* p, int s) { Added<&IDCT_NAG>(c, p, s); }
void C_IdctInterShortNAG(const int16_t* c, uint8_t* p, int s) { Added<&IDCT_NAG_short>(c, p, s); }

void ReconstructBlock(const DCTBlock& record, const int16_t* coefficients, const uint16_t* matrix, bool intra,
                      uint8_t* picture, int stride)
{
    alignas(16) int16_t t[64];
    const int extent = record.flags >> 12;
    if (extent < kExtentShort) {
        Clear64Short(t);
        t[0] = int16_t(uint16_t(uint32_t((matrix[0] * int32_t(record.dc)) >> 3)));
    } else if (extent < kExtentFull) {
        DequantShort(coefficients, matrix, t);
    } else {
        DequantFull(coefficients, matrix, t);
    }
    const bool full = extent >= kExtentFull;
    if (intra) {
        if (record.flags & 8)
            t[0] = int16_t(uint16_t(t[0] + 1024));
        (full ? IdctIntraFull : IdctIntraShort)(t, picture, stride);
    } else if ((record.flags >> 8 & 15) == 0) {
        (full ? IdctInterQFull : IdctInterQShort)(t, picture, stride);
    } else {
        (full ? IdctInterFull : IdctInterShort)(t, picture, stride);
    }
}

int FastDCTReconstructComponent(CSlice* slice, int component, uint8_t* /*predPlane*/, uint8_t* plane, int firstPair,
                                int endPair)
{
    const bool luma = component == 0;
    const int width = PlaneWidth(slice, component);
    const int B = width / 8;
    const int R = PlaneHeight(slice, component) / 8;
    const int stride = width & ~7;
    DCTBlock* records = slice->blocks[component];
    const int16_t* coefficients = slice->coefs[component];
    const uint16_t* intraSet = slice->quantTables + 64 * (luma ? kQuantSetIntraLuma : kQuantSetIntraChroma);
    const uint16_t* interSet = slice->quantTables + 64 * kQuantSetInter;
    const bool iFrame = slice->frameType == kFrameI;
    const bool rFrame = slice->frameType == kFrameR;
    // One block row and one column behind (R frames: two rows), after every block. The filter of
    // a lower field block at (bx-1, by-1) reads line 1 of this pair in column 8 bx (the corner of
    // its neighbourhood); when this column is field coded that line belongs to the lower block
    // (bx, by+1), still unwritten, so the filter reads what the picture held there before: the
    // prediction, or in I frames the buffer's earlier picture, as the encoder's own loop does.
    auto filter = [&](DCTBlock* record, uint8_t* picture, int bx, int by) {
        if (luma)
            (rFrame ? FilterBlockR_Luma : FilterBlockLumaP)(record, picture, B, R, bx, by, slice->refreshWindow);
        else
            (rFrame ? FilterBlockR_Chroma : FilterBlockChromaP)(record, picture, B, R, bx, by, slice);
    };

    auto block = [&](int bx, int by) {
        const int index = by * B + bx;
        DCTBlock& record = records[index];
        uint8_t* frame = plane + 8 * by * stride + 8 * bx;
        if (iFrame || (record.flags & 1)) {
            const bool intra = iFrame || (record.flags & 2);
            const uint16_t* matrix = (intra ? intraSet : interSet) + 64 * (record.flags >> 8 & 15);
            uint8_t* picture = frame;
            int blockStride = stride;
            if (luma && !(record.flags & 4)) {
                // Field DCT: the upper block of the pair holds the even lines, the lower one the odd.
                blockStride = 2 * stride;
                if (by & 1)
                    picture -= 7 * stride;
            }
            ReconstructBlock(record, coefficients + 64 * index, matrix, intra, picture, blockStride);
        } else {
            // Not coded: the prediction stays, and the filters see the block as quantiser 0.
            record.flags &= uint16_t(~0x0F01);
        }
        filter(&record, frame, bx, by);
    };

    const bool pairRows = luma || PlaneHeight(slice, component) == slice->height;
    for (int p = firstPair; p < endPair; ++p) {
        if (!pairRows) {
            for (int bx = 0; bx < B; ++bx)
                block(bx, p);
        } else if (luma) {
            for (int bx = 0; bx < B; ++bx) {
                block(bx, 2 * p);
                block(bx, 2 * p + 1);
            }
        } else {
            for (int by = 2 * p; by < 2 * p + 2; ++by)
                for (int bx = 0; bx < B; ++bx)
                    block(bx, by);
        }
    }
    return 0;
}

void FastDCTReconstructPrepareTop(CSlice* slice, const CodecFrame* target, const CodecFrame* current, int component)
{
    if (component < 0 || component > 2)
        return;
    const int stride = PlaneWidth(slice, component);
    const uint8_t* src = PlaneOf(*target, component);
    uint8_t* dst = PlaneOf(*current, component);
    for (int k = 1; k <= 3; ++k)
        std::memcpy(dst - k * stride, src + k * stride, size_t(stride));
}

void FastDCTReconstructPrepareBot(CSlice* slice, const CodecFrame* target, const CodecFrame* current, int component)
{
    if (component < 0 || component > 2)
        return;
    const int stride = PlaneWidth(slice, component);
    const int h = PlaneHeight(slice, component);
    const uint8_t* src = PlaneOf(*target, component);
    uint8_t* dst = PlaneOf(*current, component);
    for (int k = 1; k <= 3; ++k)
        std::memcpy(dst + (h - 1 + k) * stride, src + (h - 1 - k) * stride, size_t(stride));
}

}  // namespace zolt3
