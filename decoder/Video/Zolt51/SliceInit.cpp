/*
 * Divides the host's memory block into a slice's buffers once, then fits each new picture geometry
 * onto them without carving again. CodecAllocCommon serves both as the size plan (null arena) and
 * as the carving, so its sum and its list of carved pieces have to change together.
 * CodecDecompressConstruct must succeed before CodecInitCommon, which recognises a constructed
 * slice by its arena pointer. The frame records hold pointers, so assigning one to another shares
 * the picture and copies no samples.
 */
#include <algorithm>
#include <cstring>

#include "Video/Zolt51/Slice.h"

namespace zolt5 {

using zolt3::CodecMemAlign;
using zolt3::CodecMemAlloc;
using zolt3::CodecMemFails;

namespace {
template <class T>
T* Carve(CodecMem* arena, int bytes)
{
    return static_cast<T*>(CodecMemAlloc(arena, bytes));
}

bool Decodable(int width, int height)
{
    // The area is computed as long before it is compared. 4096x576 is exactly kMaxPixels and
    // passes; 0x0 passes as well, which Reset relies on.
    if (width < 0 || height < 0 || width > kMaxWidth || long(width) * height > kMaxPixels)
        return false;
    // Blocks are decoded in 16x16 macroblocks: other sizes would leave a partial row or column.
    return width % 16 == 0 && height % 16 == 0;
}
}  // namespace

int CodecAllocFrame(CodecMem* arena, CodecFrame& frame)
{
    const int total = CodecMemAlign(kFrameBytes) + CodecMemAlign(kFrameExtraBytes);
    if (!arena)
        return total;
    uint16_t* storage = Carve<uint16_t>(arena, kFrameBytes);
    Carve<uint8_t>(arena, kFrameExtraBytes);
    // Tested before the record is filled, so that no plane pointer is derived from a failed carve.
    if (CodecMemFails(arena))
        return -8;
    // Each plane starts 0x1F000 samples into its area. A largest plane of 0x240000 samples then
    // leaves another 0x1F000 below it, which adds up to kPlaneArea.
    frame = CodecFrame{storage + kPlaneMargin, storage + kPlaneArea + kPlaneMargin,
                       storage + 2 * kPlaneArea + kPlaneMargin, storage, kFrameSamples};
    return total;
}

int CodecAllocCommon(CSlice* slice, CodecMem* arena)
{
    CodecFrame none{};
    const int total = CodecMemAlign(kMotionBytes) + CodecMemAlign(kBlockRecordBytes) + CodecMemAlign(kCoefBytes) +
                      CodecMemAlign(kQuantTableBytes) + CodecMemAlign(kPositionMapBytes) +
                      CodecMemAlign(kMbMapBytes) + CodecMemAlign(kReservedBytes) + CodecMemAlign(kPacketAreaBytes) +
                      CodecMemAlign(kPacketSlotBytes) + CodecMemAlign(kPacketLengthBytes) +
                      3 * CodecAllocFrame(nullptr, none);
    if (!arena)
        return total;
    slice->arena = arena;
    slice->motion = Carve<MvInfo>(arena, kMotionBytes);
    // One buffer of records and one of coefficients serve all three components; CodecInitCommon
    // sets the U and V pointers once the geometry is known.
    slice->blocks[0] = Carve<DCTBlock>(arena, kBlockRecordBytes);
    slice->coefs[0] = Carve<int16_t>(arena, kCoefBytes);
    slice->quantTables = Carve<int16_t>(arena, kQuantTableBytes);
    slice->positionMap = Carve<uint16_t>(arena, kPositionMapBytes);
    slice->mbMap = Carve<uint8_t>(arena, kMbMapBytes);
    for (int bytes : {kReservedBytes, kPacketAreaBytes, kPacketSlotBytes, kPacketLengthBytes})
        Carve<uint8_t>(arena, bytes);
    // The results can be ignored here: a failure stays counted in the arena and is caught by the
    // check below.
    for (CodecFrame* f : {&slice->target, &slice->last, &slice->spare})
        CodecAllocFrame(arena, *f);
    return CodecMemFails(arena) ? -8 : total;
}

int CodecDecompressConstruct(CSlice* slice, void* block, int length)
{
    *slice = CSlice{};
    // The block must hold the arena's own descriptor in addition to the planned buffers.
    if (!block || length < zolt3::CodecMemDescriptorSize() + CodecAllocCommon(nullptr, nullptr))
        return -1;
    CodecMem* arena = zolt3::CodecMemConstruct(block, length);
    if (!arena)
        return -1;
    // CodecAllocCommon stores the arena before it carves, so on failure the slice is wiped;
    // otherwise a later CodecInitCommon would take it for constructed.
    if (CodecAllocCommon(slice, arena) < 0) {
        *slice = CSlice{};
        return -8;
    }
    return 0;
}

void CodecClearFrame(CodecFrame& frame) { std::fill_n(frame.storage, frame.samples, kMidGrey); }

int CodecInitCommon(CSlice* slice, int width, int height, EColorSampling sampling, EColorEncoding encoding, int bits,
                    int keepPicture)
{
    if (!slice->arena)
        return -1;
    if (!Decodable(width, height))
        return -7;
    slice->width = width;
    slice->height = height;
    slice->sampling = sampling;
    slice->bits = bits;
    if (sampling < SAMPLING_420 || sampling > SAMPLING_444)
        return -5;
    slice->chromaWidth = sampling == SAMPLING_444 ? width : width / 2;
    slice->chromaHeight = sampling == SAMPLING_420 ? height / 2 : height;
    slice->encoding = encoding;

    std::memset(slice->motion, 0, kMotionBytes);
    std::memset(static_cast<void*>(slice->blocks[0]), 0, kBlockRecordBytes);
    std::memset(slice->mbMap, 0, kMbMapBytes);
    // The components are packed by their real sizes. At 1920x544 in 4:2:0 luma has 1044480 samples
    // and each chroma plane 261120, so U records start at 16320 and V records at 20400, with their
    // coefficients 64 times as far in.
    const int lumaSamples = width * height;
    const int chromaSamples = slice->chromaWidth * slice->chromaHeight;
    slice->blocks[1] = slice->blocks[0] + lumaSamples / 64;
    slice->blocks[2] = slice->blocks[1] + chromaSamples / 64;
    slice->coefs[1] = slice->coefs[0] + lumaSamples;
    slice->coefs[2] = slice->coefs[1] + chromaSamples;
    slice->framePending = 0;
    // When the picture is kept, the stored window end and the dirty state stay too, since they
    // describe that picture.
    if (!keepPicture) {
        slice->refreshEnd = -1;
        slice->dirtyState = kPictureDirty;
        for (CodecFrame* f : {&slice->target, &slice->last, &slice->spare})
            CodecClearFrame(*f);
    }
    // Both are set again on each init, as plain copies of the records: output writes into the
    // target's own planes.
    slice->reference = slice->spare;
    slice->output = slice->target;
    return 0;
}

int CodecDecompressInitDirect(CSlice* slice, int width, int height, EColorSampling sampling,
                              EColorEncoding encoding, int keepPicture)
{
    if (!slice)
        return -3;
    const int r = CodecInitCommon(slice, width, height, sampling, encoding, kBits, keepPicture);
    // Replaces the spare record that CodecInitCommon has just put there, so the reference view
    // shows the kept last frame.
    if (r == 0 && keepPicture)
        slice->reference = slice->last;
    return r;
}

// The view borrows the slice's planes and copies nothing. Lines are packed at the slice's width,
// not at the 4096 of the largest slice, and pitches are in bytes: a width of 1920 gives 3840.
VideoSlice CodecGetAsSlice(const CSlice* slice, bool last)
{
    const CodecFrame& f = last ? slice->last : slice->target;
    VideoSlice s;
    s.width = slice->width;
    s.height = slice->height;
    s.sampling = slice->sampling;
    s.bits = kBits;
    s.encoding = slice->encoding;
    s.viewsMinus1 = slice->view;
    s.lineBytes = 2 * slice->width;
    s.pitch = 2 * slice->width;
    s.lines = slice->height;
    s.pitchC = 2 * slice->chromaWidth;
    s.Y = reinterpret_cast<uint8_t*>(f.Y);
    s.U = reinterpret_cast<uint8_t*>(f.U);
    s.V = reinterpret_cast<uint8_t*>(f.V);
    s.pos = VideoDim{0, slice->top};
    return s;
}

}  // namespace zolt5
