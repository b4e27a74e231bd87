// Every pixel and coefficient kernel of the library is called through one of these pointers. They
// hold the portable forms from program load; InitOptimizedPointers switches some of them to vector
// forms once, before any decompressor exists, and nothing changes them afterwards.
#pragma once
#include <cstdint>

struct CpuCapability;

namespace zolt3 {

struct MvInfo;
struct QuantRows;

// Pixel blocks: unsigned bytes with a line stride. Coefficient blocks: 64 int16, row-major.
typedef void (*FetchFunc)(const uint8_t* src, uint8_t* dst, int srcStride, int dstStride);
typedef void (*BlockAverageFunc)(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dstStride);
typedef void (*AddResidualFunc)(uint8_t* picture, const int16_t* values, int stride);
typedef void (*StoreClippedFunc)(const int16_t* values, uint8_t* picture, int stride);
typedef void (*ClearBlockFunc)(int16_t* block);
typedef void (*CopyBlockFunc)(int16_t* dst, const int16_t* src);
typedef void (*OrBlockFunc)(const int16_t* src, int16_t* dst);
typedef void (*Get10x10Func)(uint8_t* dst, const uint8_t* src, int stride);
typedef void (*GetAreaFunc)(const uint8_t* src, uint8_t* dst, int stride);
typedef void (*WidenFunc)(const uint8_t* src, int16_t* out, int stride);
typedef void (*ResidualFunc)(const int16_t* values, const uint8_t* picture, int16_t* out, int stride);
typedef int (*SadFunc)(const uint8_t* src, const uint8_t* ref, int stride);
typedef int (*BlockErrorFunc)(const uint8_t* a, const uint8_t* b);
typedef int64_t (*BlockEnergyFunc)(const int16_t* block);
typedef int64_t (*WidenEnergyFunc)(const uint8_t* src, int16_t* out, int stride);
typedef int64_t (*ResidualEnergyFunc)(const int16_t* values, const uint8_t* picture, int16_t* out, int stride);
typedef void (*LineDiffFunc)(int16_t* out, const int16_t* a, const int16_t* b);
typedef bool (*InterlaceTestFunc)(const uint8_t* block16x16);
typedef void (*DequantFunc)(const int16_t* coefficients, const uint16_t* matrix, int16_t* out);
typedef void (*TransformFunc)(const int16_t* coefficients, int16_t* out);
typedef void (*BlockTransformFunc)(const int16_t* coefficients, uint8_t* picture, int stride);
typedef void (*ForwardFunc)(const int16_t* source, int stride, int16_t* out);
typedef void (*ForwardPairFunc)(const int16_t* sourceA, const int16_t* sourceB, int stride, int16_t* outA,
                                int16_t* outB);
typedef void (*RingingFunc)(const uint8_t* neighbourhood, int threshold, uint8_t* pixels, int stride);
typedef void (*EdgeFunc)(uint8_t* pixels, int stride, int a, int flag, int spare, int outer);
typedef void (*ApprFilterFunc)(uint8_t* pixels, int stride);
typedef void (*ExportFunc)(const MvInfo* source, MvInfo* target, int stride, int unitSize);
typedef int (*QuantFilterFunc)(const int16_t* in, int16_t* out, const int16_t* multiplier, const uint16_t* threshold);
typedef int (*QuantMapFunc)(const int16_t* in, int16_t* out, const QuantRows* table, uint16_t* zmap);
typedef void (*UpdateZMapFunc)(const int16_t* block, uint16_t* zmap);
typedef int (*UpdateZMapBSFunc)(const int16_t* block, uint16_t* zmap);
typedef void (*PrepareMinVarFunc)(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, uint16_t* out,
                                  int count, int sampling);
typedef void (*QuantLineFunc)(const uint16_t* in, uint16_t* out, int count, int a, int b);
typedef void (*QIndexLineFunc)(const uint16_t* in, uint8_t* out, int count, int low, int high);
typedef int (*PrefilterFunc)(int16_t* accumulator, const uint8_t* source, int sourceStride, uint8_t* destination,
                             int height, int width, int strength, int chroma);

// Block operations.
extern FetchFunc GetBlock8x8NA, GetBlock8x4NA, GetBlock8x16NA, GetBlock16x16NA, GetBlock4x4NA;
extern FetchFunc GetInter8x8_x, GetInter8x4_x, GetInter16x16_x, GetInter4x4_x;
extern FetchFunc GetInter8x8_y, GetInter8x4_y, GetInter16x16_y, GetInter4x4_y;
extern FetchFunc GetInter8x8xy, GetInter8x4xy, GetInter16x16xy, GetInter4x4xy;
extern BlockAverageFunc Block8x8Inter, Block4x4Inter;
extern AddResidualFunc Add8x8Residual;
extern StoreClippedFunc ClipShort2Byte;
extern ClearBlockFunc Clear64Short;
extern CopyBlockFunc Copy64Short;
extern OrBlockFunc Or64Short;
extern Get10x10Func Get10x10Block;
extern GetAreaFunc Get16x16BlockA, Get16x8BlockA;
extern WidenFunc Get8x8toShort;
extern ResidualFunc Get8x8Residual;
extern SadFunc GetSAD8x8NA, GetSAD8x8_x, GetSAD8x8_y, GetSAD8x8xy;
extern SadFunc GetSAD16x16NA, GetSAD16x16_x, GetSAD16x16_y, GetSAD16x16xy;
extern SadFunc GetSAD16x8NA, GetSAD16x8_x, GetSAD16x8_y, GetSAD16x8xy;
extern SadFunc GetDcAdjSAD16x16A;
extern BlockErrorFunc Get8x8in8x8Error;
extern BlockEnergyFunc GetVariance, GetMSE64;
extern WidenEnergyFunc GetVariance8x8toShort;
extern ResidualEnergyFunc Get8x8ResidualMSE64;
extern LineDiffFunc ProgressiveDiff, InterlacedDiff;
extern InterlaceTestFunc CheckBlockInterlaced;

// Dequantisation, and the encoder's quantisation (QuantMaps.h).
extern DequantFunc DequantFull, DequantShort;
extern QuantFilterFunc QuantFilter;
extern QuantMapFunc QuantFltMap, QuantClnMap;
extern UpdateZMapFunc UpdateZMap;
extern UpdateZMapBSFunc UpdateZMapBS;
extern PrepareMinVarFunc PrepareMinVar;
extern QuantLineFunc GetQuantLine;
extern QIndexLineFunc FindQIndexLine;

// The encoder's prefilter of one channel (Prefilter.h).
extern PrefilterFunc FilterODCT;

// Transforms, and the block entries of reconstruction that run them.
extern TransformFunc IDCT_AGF, IDCT_AGF_short, IDCT_NAG, IDCT_NAG_short;
extern BlockTransformFunc IdctIntraFull, IdctIntraShort, IdctInterFull, IdctInterShort, IdctInterQFull,
    IdctInterQShort;
extern ForwardFunc FDCT_BASE, FDCTW;
extern const uint16_t* FDCT_SCALE;  // scale table of FDCT_BASE's output, or null when it is already scaled
extern ForwardPairFunc FDCT_BASE_X2, FDCT_X2;

// Block filters.
extern RingingFunc FilterDemosquito;
extern EdgeFunc FilterVert, FilterHoriz;

// Approximation filters of the prediction: pixels is the first sample right of or below the edge.
extern ApprFilterFunc ApprFilterVerL, ApprFilterVerC, ApprFilterVerC2, ApprFilterHorC, ApprFilterHorC2;

// Motion records: one record into the 2x2 records of a 16x16 unit.
extern ExportFunc MvExportBlock16;

// Fetch kernels by ((horizontal half) | (vertical half) << 1) ^ 3: both, vertical, horizontal, copy.
extern FetchFunc CopyBlock8x8[4], CopyBlock8x4[4], CopyBlock4x4[4], CopyBlock16x16[4];
extern SadFunc GetErrBlock8x8[4], GetErrBlock16x16[4], GetErrBlock16x8[4];

// Capability bits the dispatch tests: the feature record read as a little-endian 64-bit word.
enum : uint64_t {
    kCapSSE = uint64_t(1) << 0,
    kCapSSE2 = uint64_t(1) << 8,
    kCapSSSE3 = uint64_t(1) << 24,
    kCapSSE41 = uint64_t(1) << 40,
};
uint64_t CapabilityBits(const CpuCapability& capability);

// Puts every pointer back to its portable form.
void SetPortablePointers();
// Portable forms, then the vector forms the capability allows, in their fixed order.
void InitOptimizedPointers(const CpuCapability& capability);
// The same with the processor's own capability, from the CPU service.
void X86_InitOptimizedPointers();
// Fills the kernel tables from the pointers as they stand.
void FillKernelTables();

}  // namespace zolt3
