#include "Video/Zolt32/FrameDecode.h"

#include "Services/SmpTask.h"
#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/Coefficients.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Reconstruct.h"
#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

namespace {

constexpr int kComponents = 3;

// One component's share of the block-row pair i, i + 1: the mirrors above and below the slice
// before the first and the last pair, the pair's AC data, then its reconstruction.
int DecodePair(CSlice* slice, ArithmCode* ac, int component, int i, int rows)
{
    if (i == 0)
        FastDCTReconstructPrepareTop(slice, &slice->target, &slice->current, component);
    if (i + 2 == rows)
        FastDCTReconstructPrepareBot(slice, &slice->target, &slice->current, component);
    if (slice->entryCount && DecompressAcCompPart(slice, *ac, component, i, i + 2)) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Bad AC[%i] data", slice->index, component);
        return -1;
    }
    return FastDCTReconstructComponent(slice, component, PlaneOf(slice->target, component),
                                       PlaneOf(slice->current, component), i / 2, i / 2 + 1);
}

int DecodeComponentTask(int64_t slice, int64_t ac, int64_t component, int64_t predict, int64_t, int64_t, int64_t,
                        int64_t)
{
    return DecodeComponent(reinterpret_cast<CSlice*>(slice), reinterpret_cast<ArithmCode*>(ac), long(component),
                           long(predict));
}

// The three AC streams, Cr first: each must be stored. Advances pos over them.
bool StartAcStreams(const uint8_t* frame, long frameBytes, long& pos, ArithmCode* ac)
{
    const uint8_t* end = frame + frameBytes;
    for (int component = kComponents - 1; component >= 0; --component) {
        const int16_t head = frameBytes - pos >= kSectionHeadBytes ? DS::SectionHead(frame + pos) : 0;
        if (head >= 0) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Bad AC[%i] part", component);
            return false;
        }
        const int bytes = DS::SectionBytes(head);
        ac[component].DecodeInit(frame + pos + kSectionHeadBytes, bytes, 1, end);
        pos += kSectionHeadBytes + bytes;
        // One that runs past the frame is reported by the length check that follows.
        if (pos > frameBytes)
            return true;
    }
    return true;
}

}  // namespace

int CodecHeaderExtract(CSlice* slice, const uint8_t* frame, EColorSampling sampling, EColorEncoding encoding)
{
    int width = 0, height = 0;
    if (!CodecReadHeader(frame, &slice->frameType, &width, &height, nullptr)) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "Bad header of frame");
        return 0;
    }
    if (width != slice->width || height != slice->height) {
        int r = CodecInitCommon(slice, width, height, sampling, encoding, 0, 0);
        if (r) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Incompatible parameters, err %i", r);
            return 0;
        }
    }
    return kFrameHeaderBytes;
}

int DecodeComponent(CSlice* slice, ArithmCode* ac, long component, long /*predict*/)
{
    const int rows = slice->height / 8;
    for (int i = 0; i < rows; i += 2)
        if (DecodePair(slice, ac, int(component), i, rows))
            return -1;
    return 0;
}

int CodecDecompressMainLoopCached(CSlice* slice, const uint8_t* frame)
{
    slice->framePending = 0;
    if (!CodecHeaderExtract(slice, frame, slice->sampling, slice->encoding))
        return 0;
    if (slice->frameType == kFrameS)
        return kFrameHeaderBytes;
    // Predicted frames need the motion stages, which are not built yet: no picture is rebuilt.
    if (slice->frameType != kFrameI)
        return 0;

    const long frameBytes = long(CodecReadSize(frame)) + 4;
    const uint8_t* end = frame + frameBytes;
    long pos = kFrameHeaderBytes;
    const int quant = QuantDataExtract(frame + pos, end, slice, slice->entryMap, &slice->entryCount);
    if (!quant) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "Bad Quant section");
        return 0;
    }
    pos += quant;

    ArithmCode ac[kComponents];
    if (slice->entryCount == 0) {
        DecompressResetBlocks(slice, slice->blocks);
    } else {
        const int base = DecompressBase(slice, frame + pos, end, slice->blocks[0]);
        if (!base) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Bad Base part");
            return 0;
        }
        pos += base;
        if (!StartAcStreams(frame, frameBytes, pos, ac))
            return 0;
    }
    if (pos != frameBytes) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "NotFull processed %d != %d", int(frameBytes), int(pos));
        return int(pos);
    }

    const int rows = slice->height / 8;
    bool failed = false;
    if (slice->smp) {
        SmpTask tasks[kComponents];
        for (int j = 0; j < kComponents; ++j)
            tasks[j].Set(j == 0 ? 2 : 1, DecodeComponentTask, reinterpret_cast<int64_t>(slice),
                         reinterpret_cast<int64_t>(&ac[j]), j, 0);
        SMP_RunGroupAndWait(tasks, kComponents);
        for (const SmpTask& t : tasks)
            failed = failed || t.result != 0;
    } else {
        for (int i = 0; i < rows && !failed; i += 2)
            for (int j = 0; j < kComponents && !failed; ++j)
                failed = DecodePair(slice, &ac[j], j, i, rows) != 0;
    }
    if (failed)
        return 0;
    slice->framePending = 1;
    return int(frameBytes);
}

int CodecPostProcess(CSlice* slice)
{
    if (slice->frameType == kFrameS || !slice->framePending)
        return 0;
    slice->framePending = 0;
    CodecFrame finished = slice->previous;
    slice->older = slice->previous;
    slice->previous = slice->current;
    slice->current = slice->spare;
    slice->spare = finished;
    slice->beforeLastWasIntra = slice->lastWasIntra;
    slice->lastWasIntra = slice->frameType == kFrameI;
    if (slice->frameType == kFrameI) {
        slice->older = slice->previous;
        slice->dirtyState = kPictureValid;
    }
    slice->target = slice->current;
    return 0;
}

}  // namespace zolt3
