/*
 * Holds the kernel pointers and chooses what they point to. One macro list pairs each pointer with
 * its portable form and is expanded twice, for the definitions and for the reset.
 * InitOptimizedPointers then lays vector forms over them by capability bit. The CopyBlock tables
 * are copies of the fetch pointers, so FillFetchTables has to run after any change to those before
 * prediction sees it.
 */
#include "Video/Zolt51/Kernels.h"

#include "Services/CpuControl.h"
#include "Video/Zolt51/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/Kernels.h"

namespace zolt5 {

// Every pointer with its portable form.
#define ZOLT5_PORTABLE_KERNELS(X) \
    X(Clear64Short, C_Clear64Short) \
    X(DequantFull, (C_DequantBlock<8, 8>)) \
    X(DequantShort, (C_DequantBlock<4, 4>)) \
    X(IDCT_NT_X8, C_AAN_IDCT_NTQ_X8) \
    X(IDCT_NT_X4, C_AAN_IDCT_NTQ_X4) \
    X(IDCT_NT_DC, C_AAN_IDCT_DC) \
    X(ClipPixels, C_ClipPixels<12>) \
    X(Add8x8Residual, C_Add8x8Residual<12>) \
    X(IdctIntraX8, C_IdctIntraX8) \
    X(IdctIntraX4, C_IdctIntraX4) \
    X(IdctInterX8, C_IdctInterX8) \
    X(IdctInterX4, C_IdctInterX4) \
    X(IdctIntraDC, C_IdctIntraDC) \
    X(IdctInterDC, C_IdctInterDC) \
    X(GetInter8x8xy, (C_GetLumaXY<8, 8, uint16_t>)) \
    X(GetInter8x8_y, (C_GetLuma_Y<8, 8, uint16_t>)) \
    X(GetInter8x8_x, (C_GetLuma_X<8, 8, uint16_t>)) \
    X(GetBlock8x8NA, (C_GetBlockNA<8, 8, uint16_t>)) \
    X(GetInter8x4xy, (C_GetLumaXY<8, 4, uint16_t>)) \
    X(GetInter8x4_y, (C_GetLuma_Y<8, 4, uint16_t>)) \
    X(GetInter8x4_x, (C_GetLuma_X<8, 4, uint16_t>)) \
    X(GetBlock8x4NA, (C_GetBlockNA<8, 4, uint16_t>)) \
    X(GetInter4x4xy, (C_GetChroma4x4xy<12, uint16_t>)) \
    X(GetInter4x4_y, (C_GetChroma4x4_y<12, uint16_t>)) \
    X(GetInter4x4_x, (C_GetChroma4x4_x<12, uint16_t>)) \
    X(GetBlock4x4NA, (C_GetBlockNA<4, 4, uint16_t>)) \
    X(Block8x8Inter, (C_BlockInter<8, 8, uint16_t>)) \
    X(Block4x4Inter, (C_BlockInter<4, 4, uint16_t>)) \
    X(ApprFilterVerL, C_mFilterVerL_V5<uint16_t>) \
    X(ApprFilterVerC, C_mFilterVerC_V5<uint16_t>) \
    X(ApprFilterHorC, C_mFilterHorC_V5) \
    X(MvExportBlock16, C_ExportBlock16)

// Constant-initialised: the portable forms are in place from program load, before any start-up code.
#define ZOLT5_DEFINE_POINTER(pointer, portable) decltype(pointer) pointer = portable;
// A pointer added to the list gets both its definition here and its reset in SetPortablePointers.
ZOLT5_PORTABLE_KERNELS(ZOLT5_DEFINE_POINTER)
#undef ZOLT5_DEFINE_POINTER

FetchFunc CopyBlock8x8[4] = {C_GetLumaXY<8, 8, uint16_t>, C_GetLuma_Y<8, 8, uint16_t>, C_GetLuma_X<8, 8, uint16_t>,
                             C_GetBlockNA<8, 8, uint16_t>};
// The entries follow FetchIndex: both halves at 0, vertical at 1, horizontal at 2, whole sample at
// 3.
FetchFunc CopyBlock8x4[4] = {C_GetLumaXY<8, 4, uint16_t>, C_GetLuma_Y<8, 4, uint16_t>, C_GetLuma_X<8, 4, uint16_t>,
                             C_GetBlockNA<8, 4, uint16_t>};
// The 4x4 fetches use the chroma rounding, which differs from the averages of the larger blocks,
// so the two families cannot be swapped.
FetchFunc CopyBlock4x4[4] = {C_GetChroma4x4xy<12, uint16_t>, C_GetChroma4x4_y<12, uint16_t>,
                             C_GetChroma4x4_x<12, uint16_t>, C_GetBlockNA<4, 4, uint16_t>};

// The tables are refilled last; otherwise they would keep the vector forms copied earlier.
void SetPortablePointers()
{
#define ZOLT5_SET_PORTABLE(pointer, portable) pointer = portable;
    ZOLT5_PORTABLE_KERNELS(ZOLT5_SET_PORTABLE)
#undef ZOLT5_SET_PORTABLE
    FillFetchTables();
}

// Bits that are clear leave their pointers as they are, so going to a smaller set of capabilities
// needs SetPortablePointers first. The fetch tables are not refreshed here; the caller has to
// follow up with FillFetchTables.
int InitOptimizedPointers(uint64_t capabilityWord)
{
    // The steps in their fixed order, later ones over earlier ones, each bit on its own. The encoder's
    // pointers are not carried, so the steps that only touch those have nothing to do here.
    const bool sse2 = capabilityWord & zolt3::kCapSSE2, ssse3 = capabilityWord & zolt3::kCapSSSE3;
    const bool sse41 = capabilityWord & zolt3::kCapSSE41;
    // Installed for any capability word, even 0, and replaced just below when SSE2 is present.
    GetBlock4x4NA = CPU_GetBlock4x4NA_px;
    // The 8x4 fetches and the block averages get no vector form in this function and keep what
    // they hold.
    if (sse2) {
        GetBlock4x4NA = SSE2_GetBlock4x4NA_px;
        GetInter4x4_x = SSE2_GetChroma4x4_x;
        GetInter4x4_y = SSE2_GetChroma4x4_y;
        GetInter4x4xy = SSE2_GetChroma4x4xy;
        GetBlock8x8NA = SSE2_GetBlock8x8NA_px;
        GetInter8x8_x = SSE2_GetInter8x8_x_px;
        GetInter8x8_y = SSE2_GetInter8x8_y_px;
        GetInter8x8xy = SSE2_GetInter8x8xy_px;
        ApprFilterVerL = SSE2_mFilterVerL_V5;
        ApprFilterHorC = SSE2_mFilterHorC_V5;
    }
    // The vertical chroma edge filter depends on SSE4.1 alone. With only SSE2 it stays portable
    // while the other two edge filters become vector forms.
    if (sse41)
        ApprFilterVerC = SSE4_mFilterVerC_V5;
    if (sse2) {
        DequantFull = SSE2_DequantFull;
        DequantShort = SSE2_DequantShort;
        Clear64Short = SSE2_Clear64Short;
        Add8x8Residual = SSE2_Add8x8ResidualW;
        ClipPixels = SSE2_ClipPixelsW;
    }
    // Only the two transforms into a local block change. IDCT_NT_DC and the combined IdctIntra and
    // IdctInter pointers are left alone.
    if (ssse3) {
        IDCT_NT_X8 = SSSE3_AAN_IDCT_NTQ;
        IDCT_NT_X4 = SSSE3_AAN_IDCT_NTQ_x4;
    }
    return 0;
}

int X86_InitOptimizedPointers() { return InitOptimizedPointers(zolt3::CapabilityBits(CPU_GetCapability())); }

void FillFetchTables()
{
    // Each row must keep the order of FetchIndex. A horizontal half alone (h = 1, v = 0) gives 3 -
    // 1 = 2, the _x form.
    const FetchFunc c8x8[4] = {GetInter8x8xy, GetInter8x8_y, GetInter8x8_x, GetBlock8x8NA};
    const FetchFunc c4x4[4] = {GetInter4x4xy, GetInter4x4_y, GetInter4x4_x, GetBlock4x4NA};
    const FetchFunc c8x4[4] = {GetInter8x4xy, GetInter8x4_y, GetInter8x4_x, GetBlock8x4NA};
    for (int i = 0; i < 4; ++i) {
        CopyBlock8x8[i] = c8x8[i];
        CopyBlock4x4[i] = c4x4[i];
        CopyBlock8x4[i] = c8x4[i];
    }
}

}  // namespace zolt5
