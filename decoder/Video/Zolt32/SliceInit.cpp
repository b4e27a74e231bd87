#include <cstring>
#include <initializer_list>

#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Reassembly.h"
#include "Video/Zolt32/Slice.h"

namespace zolt3 {

namespace {
constexpr int kPacketSlotBytes = kMaxPackets * int(sizeof(uint8_t*));
constexpr int kPacketLengthBytes = kMaxPackets * int(sizeof(int32_t));
constexpr int kPacketAreaBytes = kMaxPackets * kPacketStride;

template <class T>
T* Carve(CodecMem* arena, int bytes)
{
    return static_cast<T*>(CodecMemAlloc(arena, bytes));
}
}  // namespace

bool SliceDimensionsDecodable(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxWidth || height > kMaxSliceHeight)
        return false;
    if (long(width) * height > kMaxPixels)
        return false;
    // Blocks are decoded in 16x16 macroblocks: other sizes would leave a partial row or column.
    return width % 16 == 0 && height % 16 == 0;
}

int CodecAllocFrame(CodecMem* arena, CodecFrame& frame, bool second)
{
    int total = CodecMemAlign(kPictureBlock) + (second ? CodecMemAlign(kPictureSecond) : 0);
    if (!arena)
        return total;
    uint8_t* block = Carve<uint8_t>(arena, kPictureBlock);
    uint8_t* extra = second ? Carve<uint8_t>(arena, kPictureSecond) : nullptr;
    if (CodecMemFails(arena))
        return -8;
    frame = CodecFrame{block + kPlaneMargin, block + kPlaneShare + kPlaneMargin, block + 2 * kPlaneShare + kPlaneMargin,
                       block, uint64_t(kPictureBlock), block + kPlaneMargin, 0, extra};
    return total;
}

int CodecAllocCommon(CSlice* slice, CodecMem* arena, bool second)
{
    CodecFrame none{};
    int total = CodecMemAlign(kMotionBytes) + CodecMemAlign(kBlockRecordBytes) + CodecMemAlign(kCoefBytes) +
                CodecMemAlign(kQuantTableBytes) + CodecMemAlign(kEntryMapBytes) + CodecMemAlign(kRefreshMapBytes) +
                CodecMemAlign(kArea256Bytes) + CodecMemAlign(kPacketAreaBytes) + CodecMemAlign(kPacketSlotBytes) +
                CodecMemAlign(kPacketLengthBytes) + 3 * CodecAllocFrame(nullptr, none, second);
    if (!arena)
        return total;
    slice->arena = arena;
    slice->motion = Carve<MvInfo>(arena, kMotionBytes);
    slice->blocks[0] = Carve<DCTBlock>(arena, kBlockRecordBytes);
    slice->coefs[0] = Carve<int16_t>(arena, kCoefBytes);
    slice->quantTables = Carve<uint16_t>(arena, kQuantTableBytes);
    slice->entryMap = Carve<uint16_t>(arena, kEntryMapBytes);
    slice->refreshMap = Carve<uint8_t>(arena, kRefreshMapBytes);
    slice->area256 = Carve<uint8_t>(arena, kArea256Bytes);
    slice->packetArea = Carve<uint8_t>(arena, kPacketAreaBytes);
    slice->packetSlots = Carve<uint8_t*>(arena, kPacketSlotBytes);
    slice->packetLengths = Carve<int32_t>(arena, kPacketLengthBytes);
    CodecAllocFrame(arena, slice->previous, second);
    CodecAllocFrame(arena, slice->current, second);
    CodecAllocFrame(arena, slice->spare, second);
    return CodecMemFails(arena) ? -8 : total;
}

int CodecInitCommon(CSlice* slice, int width, int height, EColorSampling sampling, EColorEncoding encoding,
                    int /*spareArgument*/, int keepPicture)
{
    if (!slice)
        return -3;
    if (!slice->arena)
        return -1;
    if (!SliceDimensionsDecodable(width, height))
        return -7;
    slice->width = width;
    slice->height = height;
    slice->sampling = sampling;
    slice->bits = 8;
    if (sampling < SAMPLING_420 || sampling > SAMPLING_444)
        return -5;
    slice->chromaWidth = sampling == SAMPLING_444 ? width : width / 2;
    slice->chromaHeight = sampling == SAMPLING_420 ? height / 2 : height;
    slice->encoding = encoding;

    std::memset(slice->motion, 0, kMotionBytes);
    int lumaBlocks = width * height / 64;
    int chromaBlocks = slice->chromaWidth * slice->chromaHeight / 64;
    DCTBlock* records = slice->blocks[0];
    slice->blocks[1] = records + lumaBlocks;
    slice->blocks[2] = records + lumaBlocks + chromaBlocks;
    std::memset(static_cast<void*>(records), 0, kBlockRecordBytes);
    int16_t* coefs = slice->coefs[0];
    slice->coefs[1] = coefs + width * height;
    slice->coefs[2] = coefs + width * height + slice->chromaWidth * slice->chromaHeight;
    std::memset(slice->refreshMap, 0, kRefreshMapBytes);

    if (!keepPicture) {
        slice->refreshPos = -1;
        slice->dirtyState = kPictureNone;
    }
    for (int i = 0; i < kMaxPackets; ++i)
        slice->packetSlots[i] = slice->packetArea + i * kPacketStride;
    std::memset(slice->packetLengths, 0, kPacketLengthBytes);
    slice->packetCount = 0;

    if (!keepPicture) {
        for (CodecFrame* f : {&slice->previous, &slice->current, &slice->spare})
            std::memset(f->block, 128, size_t(f->blockSize));
    }
    slice->older = slice->spare;
    slice->target = slice->current;
    QuantInitCommon(slice);
    return 0;
}

int CodecDecompressInitDirect(CSlice* slice, int width, int height, EColorSampling sampling, EColorEncoding encoding,
                              int keepPicture)
{
    if (!slice)
        return -3;
    int r = CodecInitCommon(slice, width, height, sampling, encoding, 0, keepPicture);
    if (r == 0 && keepPicture) {
        slice->lastWasIntra = 1;
        slice->older = slice->previous;
    }
    return r;
}

}  // namespace zolt3
