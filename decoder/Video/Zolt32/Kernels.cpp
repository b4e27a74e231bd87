/*
 * Defines the function pointers through which pixel and coefficient work is called, and chooses
 * what they point to. One macro list pairs each pointer with its portable form and is expanded
 * twice: to define the pointers and to reset them. InitOptimizedPointers resets, then overlays
 * vector forms step by step. FillKernelTables copies some pointers into small tables indexed by
 * half-sample position, so it has to run after the pointers are settled. All of this is plain
 * shared state without locking, so set it up before other threads call kernels.
 */
#include "Video/Zolt32/Kernels.h"

#include <cstring>

#include "Video/Zolt32/Arch/X86/VectorKernels.h"
#include "Video/Zolt32/BlockFilter.h"
#include "Video/Zolt32/BlockOps.h"
#include "Services/CpuControl.h"
#include "Video/Zolt32/Dct.h"
#include "Video/Zolt32/MotionData.h"
#include "Video/Zolt32/Prediction.h"
#include "Video/Zolt32/Prefilter.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/QuantMaps.h"
#include "Video/Zolt32/Reconstruct.h"

namespace zolt3 {

// Every pointer with its portable form.
#define ZOLT3_PORTABLE_KERNELS(X) \
    X(GetBlock8x8NA, C_GetBlock8x8NA) \
    X(GetBlock8x4NA, C_GetBlock8x4NA) \
    X(GetBlock8x16NA, C_GetBlock8x16NA) \
    X(GetBlock16x16NA, C_GetBlock16x16NA) \
    X(GetBlock4x4NA, C_GetBlock4x4NA) \
    X(GetInter8x8_x, C_GetInter8x8_x) \
    X(GetInter8x4_x, C_GetInter8x4_x) \
    X(GetInter16x16_x, C_GetInter16x16_x) \
    X(GetInter4x4_x, C_GetInter4x4_x) \
    X(GetInter8x8_y, C_GetInter8x8_y) \
    X(GetInter8x4_y, C_GetInter8x4_y) \
    X(GetInter16x16_y, C_GetInter16x16_y) \
    X(GetInter4x4_y, C_GetInter4x4_y) \
    X(GetInter8x8xy, C_GetInter8x8xy) \
    X(GetInter8x4xy, C_GetInter8x4xy) \
    X(GetInter16x16xy, C_GetInter16x16xy) \
    X(GetInter4x4xy, C_GetInter4x4xy) \
    X(Block8x8Inter, C_Block8x8Inter) \
    X(Block4x4Inter, C_Block4x4Inter) \
    X(Add8x8Residual, C_Add8x8Residual) \
    X(ClipShort2Byte, C_SHORT2BYTE) \
    X(Clear64Short, C_Clear64Short) \
    X(Copy64Short, C_Copy64Short) \
    X(Or64Short, C_Or64Short) \
    X(Get10x10Block, C_Get10x10Block) \
    X(Get16x16BlockA, C_Get16x16BlockA) \
    X(Get16x8BlockA, C_Get16x8BlockA) \
    X(Get8x8toShort, C_Get8x8toShort) \
    X(Get8x8Residual, C_Get8x8Residual) \
    X(GetSAD8x8NA, (C_GetSADNA<8, 8>)) \
    X(GetSAD8x8_x, (C_GetSAD_x<8, 8>)) \
    X(GetSAD8x8_y, (C_GetSAD_y<8, 8>)) \
    X(GetSAD8x8xy, (C_GetSADxy<8, 8>)) \
    X(GetSAD16x16NA, (C_GetSADNA<16, 16>)) \
    X(GetSAD16x16_x, (C_GetSAD_x<16, 16>)) \
    X(GetSAD16x16_y, (C_GetSAD_y<16, 16>)) \
    X(GetSAD16x16xy, (C_GetSADxy<16, 16>)) \
    X(GetSAD16x8NA, (C_GetSADNA<16, 8>)) \
    X(GetSAD16x8_x, (C_GetSAD_x<16, 8>)) \
    X(GetSAD16x8_y, (C_GetSAD_y<16, 8>)) \
    X(GetSAD16x8xy, (C_GetSADxy<16, 8>)) \
    X(GetDcAdjSAD16x16A, C_GetDcAdjSAD16x16A) \
    X(Get8x8in8x8Error, C_Get8x8in8x8Error) \
    X(GetVariance, C_GetVariance) \
    X(GetMSE64, C_GetMSE64) \
    X(GetVariance8x8toShort, C_GetVariance8x8toShort) \
    X(Get8x8ResidualMSE64, C_Get8x8ResidualMSE64) \
    X(ProgressiveDiff, C_ProgressiveDiff) \
    X(InterlacedDiff, C_InterlacedDiff) \
    X(CheckBlockInterlaced, C_CheckBlockInterlaced) \
    X(DequantFull, (C_DequantBlock<8, 8>)) \
    X(DequantShort, (C_DequantBlock<4, 4>)) \
    X(IDCT_AGF, C_IEEE_IDCT) \
    X(IDCT_AGF_short, C_IEEE_IDCT_short) \
    X(IDCT_NAG, C_IEEE_IDCT_NoAntiGibbs) \
    X(IDCT_NAG_short, C_IEEE_IDCT_NoAntiGibbs_short) \
    X(IdctIntraFull, C_IdctIntraFull) \
    X(IdctIntraShort, C_IdctIntraShort) \
    X(IdctInterFull, C_IdctInterFull) \
    X(IdctInterShort, C_IdctInterShort) \
    X(IdctInterQFull, C_IdctInterFullNAG) \
    X(IdctInterQShort, C_IdctInterShortNAG) \
    X(FDCT_BASE, C_AAN_FDCT_base) \
    X(FDCT_SCALE, AAN_FDCT_ScaleTab) \
    X(FDCTW, C_FDCTW) \
    X(FDCT_BASE_X2, C_AAN_FDCT_base_x2) \
    X(FDCT_X2, C_FDCTW_x2) \
    X(FilterDemosquito, C_FilterDemosquito) \
    X(FilterVert, C_FilterVert) \
    X(FilterHoriz, C_FilterHoriz) \
    X(ApprFilterVerL, C_mFilterVerL) \
    X(ApprFilterVerC, C_mFilterVerC) \
    X(ApprFilterVerC2, C_mFilterVerC2) \
    X(ApprFilterHorC, C_mFilterHorC) \
    X(ApprFilterHorC2, C_mFilterHorC2) \
    X(MvExportBlock16, C_ExportBlock16) \
    X(QuantFilter, C_QuantFilter) \
    X(QuantFltMap, C_QuantFltMap) \
    X(QuantClnMap, C_QuantClnMap) \
    X(UpdateZMap, C_UpdateZMap) \
    X(UpdateZMapBS, C_UpdateZMapBS) \
    X(PrepareMinVar, C_PrepareMinVar) \
    X(GetQuantLine, C_GetQuantLine) \
    X(FindQIndexLine, C_FindQIndexLine) \
    X(FilterODCT, C_FilterCrossBorderLDCTChannel)

// Constant-initialised: the portable forms are in place from program load, before any start-up code.
#define ZOLT3_DEFINE_POINTER(pointer, portable) decltype(pointer) pointer = portable;
// decltype takes each type from the extern declaration in Kernels.h, so a new pointer needs both
// that declaration and a list entry. Template forms stand in parentheses in the list because the
// comma in <8, 8> would otherwise split the macro argument.
ZOLT3_PORTABLE_KERNELS(ZOLT3_DEFINE_POINTER)
#undef ZOLT3_DEFINE_POINTER

FetchFunc CopyBlock8x8[4], CopyBlock8x4[4], CopyBlock4x4[4], CopyBlock16x16[4];
// Unlike the pointers, these tables have no portable start value: they hold null until
// FillKernelTables has run.
SadFunc GetErrBlock8x8[4], GetErrBlock16x16[4], GetErrBlock16x8[4];

// Leaves the Copy and GetErr tables alone; they keep the earlier kernels until they are refilled.
void SetPortablePointers()
{
#define ZOLT3_SET_PORTABLE(pointer, portable) pointer = portable;
    ZOLT3_PORTABLE_KERNELS(ZOLT3_SET_PORTABLE)
#undef ZOLT3_SET_PORTABLE
}

uint64_t CapabilityBits(const CpuCapability& capability)
{
    uint64_t bits;
    // Needs a record of at least eight bytes. Each tested flag is the lowest bit of its own byte:
    // byte 1 holding 1 becomes bit 8, which is kCapSSE2. memcpy avoids reading the record through
    // a pointer of another type.
    std::memcpy(&bits, &capability, sizeof bits);
    return bits;
}

void InitOptimizedPointers(const CpuCapability& capability)
{
    // Starting from the portable forms means a second call with a smaller capability leaves no
    // vector form from the first.
    SetPortablePointers();
    // The vector twins (Arch/X86) in their fixed order, later steps over earlier ones; each only
    // when the processor has every instruction set it uses (many need more than their step's bit).
    const uint64_t bits = CapabilityBits(capability);
    // True only if every requested bit is set: with SSE2 but no SSSE3, a request for both fails.
    auto has = [bits](uint64_t needed) { return (bits & needed) == needed; };
    // These four last only on a processor with SSE and no SSE2; the next step replaces them all.
    if (has(kCapSSE)) {
        GetSAD8x8xy = SSE_GetSAD8x8xy;
        GetSAD8x8_y = SSE_GetSAD8x8_y;
        GetSAD8x8_x = SSE_GetSAD8x8_x;
        GetSAD8x8NA = SSE_GetSAD8x8NA;
    }
    if (has(kCapSSE2)) {
        GetSAD8x8xy = SSE2_GetSAD8x8xy;
        GetSAD8x8_y = SSE2_GetSAD8x8_y;
        GetSAD8x8_x = SSE2_GetSAD8x8_x;
        GetSAD8x8NA = SSE2_GetSAD8x8NA;
        GetSAD16x16xy = SSE2_GetSAD16x16xy;
        GetSAD16x16_y = SSE2_GetSAD16x16_y;
        GetSAD16x16_x = SSE2_GetSAD16x16_x;
        GetSAD16x16NA = SSE2_GetSAD16x16NA;
        GetSAD16x8xy = SSE2_GetSAD16x8xy;
        GetSAD16x8_y = SSE2_GetSAD16x8_y;
        GetSAD16x8_x = SSE2_GetSAD16x8_x;
        GetSAD16x8NA = SSE2_GetSAD16x8NA;
        GetInter16x16xy = SSE2_GetInter16x16xy;
        GetInter16x16_y = SSE2_GetInter16x16_y;
        GetInter16x16_x = SSE2_GetInter16x16_x;
        GetBlock16x16NA = SSE2_GetBlock16x16NA;
        CheckBlockInterlaced = SSE2_CheckBlockInterlaced16;
        Get8x8in8x8Error = SSE2_Get8x8in8x8Error;
    }
    // The SSE4.1 bit alone is not enough: all three must be present, or the portable form stays.
    if (has(kCapSSE2 | kCapSSSE3 | kCapSSE41))
        GetDcAdjSAD16x16A = SSE41_GetDcAdjSAD16x16A;
    // Must stay ahead of the SSE2 step below, which sets the same two filters again; swapped, the
    // SSE forms would win on SSE2 processors.
    if (has(kCapSSE)) {
        ApprFilterVerL = SSE_mFilterVerL;
        ApprFilterHorC = SSE_mFilterHorC;
    }
    if (has(kCapSSE2)) {
        GetBlock8x16NA = SSE2_GetBlock8x16NA;
        GetBlock8x8NA = SSE2_GetBlock8x8NA;
        GetInter8x8_x = SSE2_GetInter8x8_x;
        GetInter8x8_y = SSE2_GetInter8x8_y;
        GetInter8x8xy = SSE2_GetInter8x8xy;
        GetBlock8x4NA = SSE2_GetBlock8x4NA;
        GetInter8x4_x = SSE2_GetInter8x4_x;
        GetInter8x4_y = SSE2_GetInter8x4_y;
        GetInter8x4xy = SSE2_GetInter8x4xy;
        Block8x8Inter = SSE2_Block8x8Inter;
        Get16x16BlockA = SSE2_Get16x16BlockA;
        Get16x8BlockA = SSE2_Get16x8BlockA;
        ApprFilterVerL = SSE2_mFilterVerL;
        ApprFilterHorC = SSE2_mFilterHorC;
        // Set under the SSE2 test despite its SSE_ prefix, so the name does not tell which step it
        // belongs to.
        FilterODCT = SSE_FilterCrossBorderLDCTChannel;
        Get8x8toShort = SSE2_Get8x8toShort;
        GetVariance = SSE2_GetVariance;
        GetVariance8x8toShort = SSE2_GetVariance8x8toShort;
        Get8x8Residual = SSE2_Get8x8Residual;
        GetMSE64 = SSE2_GetMSE64;
        Get8x8ResidualMSE64 = SSE2_Get8x8ResidualMSE64;
        InterlacedDiff = SSE2_InterlacedDiff;
        ProgressiveDiff = SSE2_ProgressiveDiff;
        // Both forward entries share one function here. Its output is already scaled, so the scale
        // table goes to null in the same step; FDCT_BASE and FDCT_SCALE have to change as a pair,
        // or a caller would scale twice or not at all.
        FDCTW = SSE2_IEEE_fdct;
        FDCT_BASE = SSE2_IEEE_fdct;
        FDCT_SCALE = nullptr;
        UpdateZMapBS = SSE2_UpdateZMapBS;
        UpdateZMap = SSE2_UpdateZMap;
        PrepareMinVar = SSE2_PrepareMinVar;
        FindQIndexLine = SSE2_FindQIndexLine;
        Copy64Short = SSE2_Copy64Short;
        Clear64Short = SSE2_Clear64Short;
        Or64Short = SSE2_Or64Short;
        IDCT_AGF = SSE2_IDCT_AGF;
        IDCT_AGF_short = SSE2_IDCT_AGF_short;
        IDCT_NAG = SSE2_IDCT_NAG;
        IDCT_NAG_short = SSE2_IDCT_NAG_short;
        Get10x10Block = SSE2_Get10x10Block;
        Add8x8Residual = SSE2_Add8x8Residual;
        ClipShort2Byte = SSE2_SHORT2BYTE;
        FilterDemosquito = SSE2_FilterDemosquito;
        FilterVert = SSE2_FilterVert;
        FilterHoriz = SSE2_FilterHoriz;
    }
    // Replaces the forward transforms of the SSE2 step and brings back a scale table, since this
    // base form leaves scaling to its user. QuantFilter, the two map kernels and the two
    // dequantisers have no SSE2 form above, so with SSE2 alone they stay portable.
    if (has(kCapSSE2 | kCapSSSE3)) {
        FDCT_BASE = SSSE3_AAN_FDCT_BASE_STREAM;
        FDCT_SCALE = SSSE3_FDCTScaleAAN;
        FDCTW = SSSE3_AAN_FDCT;
        QuantFilter = SSSE3_QuantFilter;
        QuantFltMap = SSSE3_QuantFltMap;
        QuantClnMap = SSSE3_QuantClnMap;
        DequantFull = SSSE3_DequantFull;
        DequantShort = SSSE3_DequantShort;
    }
    // The last overlay. Pointers set in no step, such as the 4x4 fetches and MvExportBlock16, stay
    // portable on every processor.
    if (has(kCapSSE2 | kCapSSE41))
        GetQuantLine = SSE41_GetQuantLine;
}

void X86_InitOptimizedPointers() { InitOptimizedPointers(CPU_GetCapability()); }

void FillKernelTables()
{
    // The order follows the index formula in Kernels.h. A horizontal half alone is 1 ^ 3 = 2, the
    // _x kernel; a whole-sample position is 0 ^ 3 = 3, the plain copy.
    const FetchFunc c8x8[4] = {GetInter8x8xy, GetInter8x8_y, GetInter8x8_x, GetBlock8x8NA};
    const FetchFunc c8x4[4] = {GetInter8x4xy, GetInter8x4_y, GetInter8x4_x, GetBlock8x4NA};
    const FetchFunc c4x4[4] = {GetInter4x4xy, GetInter4x4_y, GetInter4x4_x, GetBlock4x4NA};
    const FetchFunc c16[4] = {GetInter16x16xy, GetInter16x16_y, GetInter16x16_x, GetBlock16x16NA};
    // The 8x8 error table lists its kernels in the opposite order to the other two.
    const SadFunc e8x8[4] = {GetSAD8x8NA, GetSAD8x8_x, GetSAD8x8_y, GetSAD8x8xy};
    // For a horizontal half alone, _x sits at index 2 here but at 1 in the 8x8 table, whose index
    // is the half-sample bits without the ^ 3. One index must not be shared between the two.
    const SadFunc e16x16[4] = {GetSAD16x16xy, GetSAD16x16_y, GetSAD16x16_x, GetSAD16x16NA};
    const SadFunc e16x8[4] = {GetSAD16x8xy, GetSAD16x8_y, GetSAD16x8_x, GetSAD16x8NA};
    for (int i = 0; i < 4; ++i) {
        CopyBlock8x8[i] = c8x8[i];
        CopyBlock8x4[i] = c8x4[i];
        CopyBlock4x4[i] = c4x4[i];
        CopyBlock16x16[i] = c16[i];
        GetErrBlock8x8[i] = e8x8[i];
        GetErrBlock16x16[i] = e16x16[i];
        GetErrBlock16x8[i] = e16x8[i];
    }
}

}  // namespace zolt3
