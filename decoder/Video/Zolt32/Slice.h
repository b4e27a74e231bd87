// The state of one slice decoder and the records its buffers hold. Every buffer lies in the
// block given to Construct and is carved once (SliceInit.cpp).
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Video/Zolt32/CodecMem.h"

namespace zolt3 {

// Largest slice: the limits of the library record.
constexpr int kMaxWidth = 4096;
constexpr int kMaxSliceHeight = 576;
constexpr int kMaxPixels = 0x240000;

// One picture: three planes inside a picture block, with margins above and below every plane for
// prediction that reaches past the slice's lines.
constexpr int kPlaneStride = 4096;                     // bytes per margin line
constexpr int kPlaneShare = 638 * kPlaneStride;        // 0x27E000 bytes a plane owns
constexpr int kPlaneMargin = 31 * kPlaneStride;        // 0x1F000: the plane starts this far in
constexpr int kPictureBlock = 3 * kPlaneShare;         // 0x77A000
constexpr int kPictureSecond = kMaxPixels;             // second block of every picture

struct CodecFrame {
    uint8_t* luma;
    uint8_t* cb;
    uint8_t* cr;
    uint8_t* block;
    uint64_t blockSize;
    uint8_t* luma2;
    uint64_t zero;
    uint8_t* second;
};

// Motion of one 8x8 luma block; vectors in half samples biased by 4096.
struct MvInfo {
    uint16_t vector1X, vector1Y;
    uint16_t vector2X, vector2Y;
    uint8_t dual;
    uint8_t useOlder;
    uint8_t recycleClass;
    uint8_t unitSize;
    uint8_t unused[4];
};
static_assert(sizeof(MvInfo) == 16, "one motion record per 8x8 luma block");

// One 8x8 block of a component.
struct DCTBlock {
    uint16_t flags;  // 0 coded, 1 intra, 2 frame DCT, 3 DC offset, 4-5 refresh, 8-11 quantiser, 12-15 extent
    uint16_t aux;
    int16_t dc;
    uint16_t aux2;
};
static_assert(sizeof(DCTBlock) == 8, "block record size");

// Pixel bounds of the refreshed area.
struct FallBorder {
    int32_t columnEnd;
    int32_t rowEnd;
    int32_t columnStart;
};

// Picture state of a slice.
enum { kPictureNone = 0, kPictureRebuilding = 1, kPictureValid = 2 };

struct CSlice {
    int32_t width, height;
    int32_t chromaWidth, chromaHeight;
    EColorSampling sampling;
    EColorEncoding encoding;
    int32_t bits;
    CodecMem* arena;
    MvInfo* motion;
    DCTBlock* blocks[3];
    int16_t* coefs[3];
    uint16_t* quantTables;  // 48 matrices of 64 steps
    uint16_t quant3;        // third, second and first quantiser bytes of the last quantisation section
    int16_t quant2;
    uint16_t quant1;
    int16_t entryCount;     // 0: the frame carries no coefficients
    uint16_t* entryMap;
    uint8_t* refreshMap;    // one byte per 16x16 macroblock
    int32_t refreshPos, refreshCount;
    FallBorder refreshWindow;
    int32_t dirtyState;
    uint8_t* area256;
    uint8_t* packetArea;
    uint8_t** packetSlots;
    int32_t* packetLengths;
    int32_t packetCount;
    CodecFrame current, previous, spare, older, target;
    int32_t view, index, top;
    CSlice* above;
    CSlice* below;
    int32_t smp, smpCount;
    int32_t frameType;
    int32_t refreshPresent;
    int32_t lastWasIntra;
    int32_t beforeLastWasIntra;
    int32_t framePending;  // the last Decompress rebuilt a picture that PostProcess has not rotated in
};

// Geometry of component 0 (luma), 1 (Cb) or 2 (Cr).
inline int PlaneWidth(const CSlice* s, int component) { return component ? s->chromaWidth : s->width; }
inline int PlaneHeight(const CSlice* s, int component) { return component ? s->chromaHeight : s->height; }
inline uint8_t* PlaneOf(const CodecFrame& f, int component)
{
    return component == 0 ? f.luma : component == 1 ? f.cb : f.cr;
}

// Sizes of the buffers CodecAllocCommon carves, in its order.
constexpr int kMotionBytes = 0x90000;
constexpr int kBlockRecordBytes = 884992;
constexpr int kCoefBytes = 0xD80000;
constexpr int kQuantTableBytes = 48 * 64 * 2;
constexpr int kEntryMapBytes = 64 * 2;
constexpr int kRefreshMapBytes = 9216;
constexpr int kArea256Bytes = 256;

// With a null arena these only add up the rounded sizes; otherwise they carve the buffers, fill
// the records and give the same sum, or -8 once the arena has counted a failure.
int CodecAllocFrame(CodecMem* arena, CodecFrame& frame, bool second);
int CodecAllocCommon(CSlice* slice, CodecMem* arena, bool second);

// Lays a slice's geometry over its buffers and clears them: 0, -7 for dimensions the codec
// cannot decode (beyond the limits or not multiples of 16), -5 for a sampling other than 0..2,
// -1 when the slice has no buffers yet.
int CodecInitCommon(CSlice* slice, int width, int height, EColorSampling sampling, EColorEncoding encoding,
                    int spareArgument, int keepPicture);
int CodecDecompressInitDirect(CSlice* slice, int width, int height, EColorSampling sampling,
                              EColorEncoding encoding, int keepPicture);

// Whether a slice of this size can be decoded.
bool SliceDimensionsDecodable(int width, int height);

}  // namespace zolt3
