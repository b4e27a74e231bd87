// The state of one ZOLT5 slice decoder and the records its buffers hold. Every buffer lies in the
// block given to Construct and is carved once (SliceInit.cpp); decoding allocates nothing.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Common/VideoFrame.h"
#include "Video/Zolt32/CodecMem.h"
#include "Video/Zolt32/Slice.h"

namespace zolt5 {

using zolt3::CodecMem;

// Largest slice: the limits of the library record. The height is only advertised; the codec
// checks the width and the area.
constexpr int kMaxWidth = 4096;
constexpr int kMaxSliceHeight = 576;
constexpr int kMaxPixels = 0x240000;
constexpr int kBits = 12;
constexpr uint16_t kMidGrey = 2048;

// One picture of 16-bit samples: three plane areas, each plane 31 lines of 4096 samples into its
// area, so that prediction reaching up to 31 lines past the slice reads defined samples.
constexpr int kPlaneArea = 0x27E000;  // samples
constexpr int kPlaneMargin = 0x1F000;
constexpr int kFrameSamples = 3 * kPlaneArea;
constexpr int kFrameBytes = 2 * kFrameSamples;

struct CodecFrame {
    uint16_t* Y;
    uint16_t* U;
    uint16_t* V;
    uint16_t* storage;
    int32_t samples;
};

// Plane of a component: 0 Y, 1 U, 2 V.
inline uint16_t* PlaneOf(const CodecFrame& frame, int component)
{
    return component == 0 ? frame.Y : component == 1 ? frame.U : frame.V;
}

// Motion of one 8x8 luma block; vectors in half samples biased by 16384.
struct MvInfo {
    uint16_t x1, y1;
    uint16_t x2, y2;
    uint8_t twoVectors;
    uint8_t reference;  // the (second) vector points into the reference view
    uint8_t mbMode;
    uint8_t region;     // at a region's top-left block: 1 16x16, 2 32x32, 3 64x64
    uint8_t unused[4];
};
static_assert(sizeof(MvInfo) == 16, "one motion record per 8x8 luma block");

// One 8x8 block of a component: the first generation's record. Flags here: 0 coded, 1 intra,
// 2 progressive, 3-4 macroblock mode, 8-11 quant index, 12-15 transform class (1, 4 or 8).
using zolt3::DCTBlock;

// Whether a slice's picture rests on a complete intra refresh.
enum { kPictureDirty = 0, kPictureRefreshing = 1, kPictureClean = 2 };

struct CSlice {
    int32_t width, height;
    int32_t chromaWidth, chromaHeight;
    EColorSampling sampling;
    EColorEncoding encoding;
    int32_t bits;
    CodecMem* arena;
    MvInfo* motion;
    DCTBlock* blocks[3];  // Y, U, V records back to back
    int16_t* coefs[3];    // 64 per block, in the order of the records
    int16_t* quantTables; // 48 tables of 64 steps
    int16_t scanLength;
    uint16_t* positionMap;
    uint8_t* mbMap;       // one byte per 16x16 macroblock, column by column
    int32_t refreshEnd, refreshCount;
    int32_t dirtyState;
    // The frame history: decode target, last frame, spare storage, reference view; then the view
    // the prediction writes into (a copy of the target's record).
    CodecFrame target, last, spare, reference;
    CodecFrame output;
    int32_t view, index, top;
    CSlice* above;
    CSlice* below;
    int32_t smp, smpCount;
    int32_t frameType;
    int32_t quality[4];    // the last quantisation section's scales and intra DC parameters
    int32_t framePending;  // the last Decompress rebuilt a picture that PostProcess has not rotated in
};

// Sizes of the buffers CodecAllocCommon carves, in its order. Besides what decoding uses, the
// block holds the areas of the published memory plan that it never reads (the reserved block, the
// packet slots and a second block per picture), so that MemorySize is the figure hosts expect.
constexpr int kMotionBytes = 0x90000;
constexpr int kBlockRecordBytes = 884992;
constexpr int kCoefBytes = 0xD80000;
constexpr int kQuantTableBytes = 48 * 64 * 2;
constexpr int kPositionMapBytes = 64 * 2;
constexpr int kMbMapBytes = 9216;
constexpr int kReservedBytes = 256;
constexpr int kPacketAreaBytes = 510000;
constexpr int kPacketSlotBytes = 255 * 8;
constexpr int kPacketLengthBytes = 255 * 4;
constexpr int kFrameExtraBytes = 0x240000;

// With a null arena these only add up the rounded sizes; otherwise they carve the buffers, fill
// the records and give the same sum, or -8 once the arena has counted a failure.
int CodecAllocFrame(CodecMem* arena, CodecFrame& frame);
int CodecAllocCommon(CSlice* slice, CodecMem* arena);
// -1 without a block or with one smaller than the plan, -8 when a piece cannot be carved, else 0.
int CodecDecompressConstruct(CSlice* slice, void* block, int length);

// Lays a slice's geometry over its buffers and clears them: 0, -7 for dimensions the codec cannot
// decode (beyond the limits or not multiples of 16), -5 for a sampling other than 0..2, -1 for a
// slice without buffers. Without keepPicture the three pictures become mid-grey.
int CodecInitCommon(CSlice* slice, int width, int height, EColorSampling sampling, EColorEncoding encoding, int bits,
                    int keepPicture);
// The same at 12 bits; keeping the picture, prediction continues from the last frame.
int CodecDecompressInitDirect(CSlice* slice, int width, int height, EColorSampling sampling,
                              EColorEncoding encoding, int keepPicture);
// Fills every plane area, margins included, with mid-grey.
void CodecClearFrame(CodecFrame& frame);

// The slice's decode target (or its last frame) for the host's scaler.
VideoSlice CodecGetAsSlice(const CSlice* slice, bool last);

}  // namespace zolt5
