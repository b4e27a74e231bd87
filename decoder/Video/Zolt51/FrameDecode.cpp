#include "Video/Zolt51/FrameDecode.h"

#include <atomic>

#include "Common/Log.h"
#include "Video/Zolt32/ZoltLog.h"
#include "Video/Zolt51/FrameHeader.h"

namespace zolt5 {

int CodecHeaderExtract(CSlice* slice, const uint8_t* frame, EColorSampling sampling, EColorEncoding encoding)
{
    int type = 0, width = 0, height = 0;
    const int headerBytes = CodecReadHeader(frame, &type, &width, &height, nullptr);
    if (!headerBytes) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "Bad header of frame");
        return 0;
    }
    slice->frameType = type;
    if (width != slice->width || height != slice->height || sampling != slice->sampling ||
        encoding != slice->encoding) {
        if (int r = CodecDecompressInitDirect(slice, width, height, sampling, encoding, 0)) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Incompatible parameters, err %i", r);
            return 0;
        }
    }
    return headerBytes;
}

int CodecDecompressMainLoopCached(CSlice* slice, const uint8_t* frame)
{
    slice->framePending = 0;
    const int headerBytes = CodecHeaderExtract(slice, frame, slice->sampling, slice->encoding);
    if (!headerBytes || slice->frameType == kFrameS)
        return headerBytes;
    // STAND-IN until the block decoding is built: coded frames fail, the host keeps the last picture.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        LogPrint(5, LogTimer(), "ZOLT", "ZOLT5 I, P and R frames are not decoded by this build");
    return 0;
}

int CodecPostProcess(CSlice* slice)
{
    const bool decoded = slice->framePending;
    slice->framePending = 0;
    if (!decoded || slice->frameType == kFrameS)
        return 0;
    const CodecFrame last = slice->last;
    slice->last = slice->target;
    slice->target = slice->spare;
    slice->spare = last;
    if (slice->frameType == kFrameI) {
        slice->reference = slice->last;
        slice->dirtyState = kPictureClean;
    } else {
        slice->reference = last;
    }
    slice->output = slice->target;
    return 0;
}

}  // namespace zolt5
