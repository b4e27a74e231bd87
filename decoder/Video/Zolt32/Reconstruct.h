// Component reconstruction: dequantisation, inverse transform and store of every block of a range
// of block-row pairs, with the block filters running one block row and one column behind.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Slice.h"

namespace zolt3 {

// The six block entries: transform into a temporary, then store clipped (intra) or add to the
// prediction and clip (inter). The Q pair is the unweighted transform for inter blocks of index 0.
void C_IdctIntraFull(const int16_t* coefficients, uint8_t* picture, int stride);
void C_IdctIntraShort(const int16_t* coefficients, uint8_t* picture, int stride);
void C_IdctInterFull(const int16_t* coefficients, uint8_t* picture, int stride);
void C_IdctInterShort(const int16_t* coefficients, uint8_t* picture, int stride);
void C_IdctInterFullNAG(const int16_t* coefficients, uint8_t* picture, int stride);
void C_IdctInterShortNAG(const int16_t* coefficients, uint8_t* picture, int stride);

// One block: dequantisation by its extent class (the DC-only path is (matrix[0] DC) >> 3 on the
// record's two's-complement DC, without the +3 of the other paths), the DC offset of intra blocks,
// and the transform entry of its kind. picture and stride are the block's field-adjusted place.
void ReconstructBlock(const DCTBlock& record, const int16_t* coefficients, const uint16_t* matrix, bool intra,
                      uint8_t* picture, int stride);

// Block-row pairs [firstPair, endPair) of one component (0 luma, 1 Cb, 2 Cr) into plane, which
// holds the prediction in P and R frames: intra blocks are written, inter blocks added, blocks not
// coded keep their prediction. Half-height chroma reconstructs one block row per pair. predPlane is
// not used. Returns 0.
int FastDCTReconstructComponent(CSlice* slice, int component, uint8_t* predPlane, uint8_t* plane, int firstPair,
                                int endPair);
// Mirror lines 1..3 to -1..-3, and lines h-2..h-4 to h..h+2, of the component's plane as they
// stand before the first or the last pair is reconstructed.
void FastDCTReconstructPrepareTop(CSlice* slice, const CodecFrame* target, const CodecFrame* current, int component);
void FastDCTReconstructPrepareBot(CSlice* slice, const CodecFrame* target, const CodecFrame* current, int component);

}  // namespace zolt3
