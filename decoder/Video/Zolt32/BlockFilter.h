// In-loop block filters: ringing suppression inside coded blocks, then smoothing of each block's
// top and left edges with a strength that follows the coarser quantiser at the edge. The filtered
// picture is the reference of later frames, so every sample must match the encoder's.
#pragma once
#include <cstdint>

#include "Video/Zolt32/Slice.h"

namespace zolt3 {

extern const int32_t BETA_TABLE[32];  // edge filters read entry 2a
extern const uint8_t CLIP_TBL[96];    // three rows of 32; edge filters read row 2, entry 2a

// One block of an I frame (and the block filters of the other frame types). block is its record,
// pixels its frame position (line 8 by, column 8 bx) in a plane of B blocks per row and R block
// rows, whose line stride is 8 B.
void FilterBlockLumaA(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by);
void FilterBlockChromaA(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by);

// The forms the reconstruction of P and R frames calls after every block (bx, by). P frames (and
// I frames) filter one block row and one column behind, and the rest at the right and lower edges;
// R frames two rows behind, only inside the refresh window, and never the two leftmost columns
// (luma also not the last macroblock column).
void FilterBlockLumaP(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const FallBorder& border);
void FilterBlockChromaP(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const CSlice* slice);
void FilterBlockR_Luma(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const FallBorder& border);
void FilterBlockR_Chroma(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const CSlice* slice);
// One chroma block of an R frame, when the refresh window lets it be filtered.
void FilterBlockA_Chroma(const DCTBlock* block, uint8_t* pixels, int B, int R, int bx, int by, const CSlice* slice);

// Rewrites the 8x8 block at pixels from its 10x10 neighbourhood.
void C_FilterDemosquito(const uint8_t* neighbourhood, int threshold, uint8_t* pixels, int stride);
// The horizontal edge above pixels across 8 columns, and the vertical edge left of pixels across
// 8 lines; outer 1 (luma) lets strong smoothing reach the third sample on each side.
void C_FilterHoriz(uint8_t* pixels, int stride, int a, int flag, int spare, int outer);
void C_FilterVert(uint8_t* pixels, int stride, int a, int flag, int spare, int outer);
// Strong pre-smoothing of the same edges.
void FilterHorizA(uint8_t* pixels, int stride);
void FilterVertA(uint8_t* pixels, int stride);

}  // namespace zolt3
