// Assembled frames from outside through the codec host with the ZOLT3 library: any slice count,
// missing slices, buffers shorter than their size words, any stream height, views, field planes
// and codec version never crash, hang or write outside a picture.
// Input: byte 0 the slice count (low nibble, up to 15) and the version (high nibble picks one of
// a few); byte 1 bit 0 interlaced, bit 1 fields as planes, bits 2-3 views - 1, bit 4 4:2:0;
// bytes 2-3 the stream height; then per slice: a length byte L (0: missing) and the slice frame's
// header fields (type, width and height table indexes: 3 bytes), the frame carrying L bytes of
// the input after them. A slice's buffer length may lie (bit 7 of the type byte: one byte short).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/VideoDecoder.h"
#include "Video/CodecLibs.h"
#include "Video/Interface/ZoltLib.h"
#include "Video/Zolt32/FrameHeader.h"

namespace {
const unsigned short kVersions[] = {3205, 3200, 3000, 3300, 0, 999, 4000, 5105};
// Table indexes of 16, 32, 64, 96, 128, 144, 272, 288 (both dimensions).
const uint8_t kSizes[] = {0, 2, 5, 8, 11, 12, 20, 21};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 256 * 1024)
        return 0;
    static const bool init = [] {
        LogLevel = 2;
        ZoltCodecInit(0);
        return true;
    }();
    (void)init;
    static CVideoDecoder dec;
    static VideoAssembled frame;

    const int slices = data[0] & 15;
    const unsigned short version = kVersions[(data[0] >> 4) % (sizeof kVersions / sizeof kVersions[0])];
    const uint8_t mode = data[1];
    {
        PosixLock lock(ParamsMux);
        StreamFmt = VideoFmt{};
        StreamFmt.width = 1920;
        StreamFmt.height = RdLe16(data + 2);
        StreamFmt.interlaced = mode & 1;
        StreamFmt.viewsMinus1 = (mode >> 2) & 3;
        StreamFmt.rate = 25000;
    }
    const EColorSampling sampling = mode & 16 ? SAMPLING_420 : SAMPLING_422;
    frame.Reset();
    frame.sliceCount = uint16_t(slices);
    frame.sampling = sampling;
    frame.stamp = 1;
    size_t at = 4;
    for (int i = 0; i < slices && i < VideoAssembled::kMaxSlices && at + 4 <= size; ++i) {
        const size_t length = data[at];
        const uint8_t type = data[at + 1], w = data[at + 2], h = data[at + 3];
        at += 4;
        if (length == 0 || at + length > size)
            continue;
        const size_t bytes = zolt3::kFrameHeaderBytes + length;
        frame.ReallocSlice(i, bytes + kZoltFrameSlack);
        uint8_t* f = frame.slice[i];
        WrLe32(f, uint32_t(bytes - 4));
        f[4] = zolt3::kFrameTypeByte;
        WrLe16(f + 5, uint16_t((type & 3) << 14 | kSizes[w & 7] << 8 | kSizes[h & 7] << 2));
        memcpy(f + zolt3::kFrameHeaderBytes, data + at, length);
        memset(f + bytes, 0, kZoltFrameSlack);
        frame.sliceSize[i] = uint32_t(bytes - (type >> 7));
        frame.slicesDone++;
        at += length;
    }
    SInfoTags tags;
    tags.version = version;
    tags.codecFlags = (mode >> 1) & 1;
    if (dec.CheckVideoData(&frame, tags) == 0) {
        dec.DecodeVideo(&frame, dec.ViewFormat(), nullptr);
        dec.ExportMedia();
    }
    return 0;
}
