#include "Video/Zolt32/FrameDecode.h"

#include <algorithm>
#include <atomic>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/Coefficients.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/MotionData.h"
#include "Video/Zolt32/MotionStage.h"
#include "Video/Zolt32/Prediction.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Reconstruct.h"
#include "Video/Zolt32/RefMargins.h"
#include "Video/Zolt32/RefreshMap.h"
#include "Video/Zolt32/Sections.h"
#include "Services/Semaphore.h"
#include "Services/SmpTask.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

namespace {

constexpr int kComponents = 3;

enum PairResult { kPairDone = 0, kPairBadAc = -1, kPairVectorOutside = -2 };

// The prediction of the block rows that must stand before pair i is reconstructed: rows [0, 3)
// before the first pair, [i + 1, i + 3) before later ones. It runs one block row ahead, so that
// the chroma filters of row i + 2, which reach three lines up, act before row i + 1 is rebuilt.
int PredictStrip(CSlice* slice, int i, int rows, int mask)
{
    const int first = i == 0 ? 0 : i + 1, last = std::min(i + 3, rows);
    if (first >= last || !ApprConstructPartComp(slice, slice->motion, first, last, slice->target, mask))
        return kPairDone;
    return kPairVectorOutside;
}

// One component's AC data of the block-row pair i, i + 1.
int PairCoefficients(CSlice* slice, ArithmCode* ac, int component, int i)
{
    if (slice->entryCount && DecompressAcCompPart(slice, *ac, component, i, i + 2)) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Bad AC[%i] data", slice->index, component);
        return kPairBadAc;
    }
    return kPairDone;
}

// Its pixels: the mirrors above and below the slice before the first and the last pair (of what
// the lines hold then), then the pair's reconstruction.
void PairPixels(CSlice* slice, int component, int i, int rows)
{
    if (i == 0)
        FastDCTReconstructPrepareTop(slice, &slice->target, &slice->current, component);
    if (i + 2 == rows)
        FastDCTReconstructPrepareBot(slice, &slice->target, &slice->current, component);
    FastDCTReconstructComponent(slice, component, PlaneOf(slice->target, component), PlaneOf(slice->current, component),
                                i / 2, i / 2 + 1);
}

int DecodePair(CSlice* slice, ArithmCode* ac, int component, int i, int rows)
{
    const int r = PairCoefficients(slice, ac, component, i);
    if (r == kPairDone)
        PairPixels(slice, component, i, rows);
    return r;
}

// Luma, the largest component, in two stages: its AC data on a pool task, and its prediction,
// mirrors and reconstruction on the slice's own thread, which takes each pair as soon as its
// coefficients stand. The AC stage never waits, so the split cannot lock up however few workers
// are free, and without pools it simply runs first.
struct LumaStages {
    LumaStages(CSlice* s, ArithmCode* a, int r) : slice(s), ac(a), rows(r) {}

    CSlice* const slice;
    ArithmCode* const ac;
    const int rows;
    CSemaphore ready;  // one count per pair, failed or not
    std::atomic<int> result{kPairDone};

    void Coefficients()
    {
        for (int i = 0; i < rows; i += 2) {
            if (result.load(std::memory_order_relaxed) == kPairDone) {
                const int r = PairCoefficients(slice, ac, 0, i);
                if (r != kPairDone)
                    result.store(r, std::memory_order_relaxed);
            }
            ready.Post();
        }
    }

    int Pixels(bool predict)
    {
        int r = kPairDone;
        for (int i = 0; i < rows; i += 2) {
            if (r == kPairDone && predict)
                r = PredictStrip(slice, i, rows, kPredictLuma);
            ready.SemaWait(-1);
            if (r == kPairDone && result.load(std::memory_order_relaxed) == kPairDone)
                PairPixels(slice, 0, i, rows);
        }
        return std::min(r, result.load(std::memory_order_relaxed));
    }
};

int LumaCoefficientsTask(int64_t stages, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    reinterpret_cast<LumaStages*>(stages)->Coefficients();
    return kPairDone;
}

int DecodeComponentTask(int64_t slice, int64_t ac, int64_t component, int64_t predict, int64_t, int64_t, int64_t,
                        int64_t)
{
    return DecodeComponent(reinterpret_cast<CSlice*>(slice), reinterpret_cast<ArithmCode*>(ac), long(component),
                           long(predict));
}

int MvDataTask(int64_t slice, int64_t block, int64_t end, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    const CSlice* s = reinterpret_cast<const CSlice*>(slice);
    return MvDataExtract(reinterpret_cast<const uint8_t*>(block), reinterpret_cast<const uint8_t*>(end),
                         s->refreshMap, s->motion, s->width, s->height);
}

int PrepareTask(int64_t slice, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    return ApproxPrepare(reinterpret_cast<CSlice*>(slice));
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

int DecodeComponent(CSlice* slice, ArithmCode* ac, long component, long predict)
{
    const int rows = slice->height / 8;
    for (int i = 0; i < rows; i += 2) {
        int r = predict ? PredictStrip(slice, i, rows, 1 << component) : kPairDone;
        if (r == kPairDone)
            r = DecodePair(slice, ac, int(component), i, rows);
        if (r != kPairDone)
            return r;
    }
    return kPairDone;
}

int CodecDecompressMainLoopCached(CSlice* slice, const uint8_t* frame)
{
    slice->framePending = 0;
    if (!CodecHeaderExtract(slice, frame, slice->sampling, slice->encoding))
        return 0;
    if (slice->frameType == kFrameS)
        return kFrameHeaderBytes;

    const long frameBytes = long(CodecReadSize(frame)) + 4;
    const uint8_t* end = frame + frameBytes;
    long pos = kFrameHeaderBytes;
    const bool predicted = slice->frameType != kFrameI;
    MotionStage motion;
    int motionBytes = 0;
    if (predicted) {
        const int refresh = RecycleDataExtract(frame + pos, end, slice);
        if (slice->frameType == kFrameR && !refresh) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Bad Recycle data");
            return 0;
        }
        pos += refresh;
        motionBytes = MvDataBlockSize(frame + pos, end);
        if (!motionBytes) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Bad MV part", slice->index);
            return 0;
        }
        motion.Start(slice->smp, MvDataTask, PrepareTask, slice, frame + pos, end);
        pos += motionBytes;
    }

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
    // Serial decoding compares too: motion that did not decode must not be predicted from.
    if (predicted) {
        const int used = motion.Used();
        if (used != motionBytes) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "MV part: used MVsz %i != %i real", motionBytes, used);
            return 0;
        }
    }
    if (pos != frameBytes) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "NotFull processed %d != %d", int(frameBytes), int(pos));
        return int(pos);
    }

    const int rows = slice->height / 8;
    int result = kPairDone;
    if (slice->smp) {
        // The chroma components as tasks, luma as its two stages.
        LumaStages luma(slice, &ac[0], rows);
        SmpTask tasks[kComponents];
        CSemaphore done;
        tasks[0].Set(2, LumaCoefficientsTask, reinterpret_cast<int64_t>(&luma));
        for (int j = 1; j < kComponents; ++j)
            tasks[j].Set(1, DecodeComponentTask, reinterpret_cast<int64_t>(slice), reinterpret_cast<int64_t>(&ac[j]), j,
                         predicted);
        for (SmpTask& t : tasks)
            t.sema = &done;
        SMP_RunGroup(tasks, kComponents);
        result = luma.Pixels(predicted);
        SMP_WaitAll(tasks, kComponents);
        for (const SmpTask& t : tasks)
            result = std::min(result, t.result);
    } else {
        for (int i = 0; i < rows && !result; i += 2) {
            result = predicted ? PredictStrip(slice, i, rows, kPredictAll) : kPairDone;
            for (int j = 0; j < kComponents && !result; ++j)
                result = DecodePair(slice, &ac[j], j, i, rows);
        }
    }
    if (result == kPairVectorOutside)
        ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Vector reaches outside the reference picture", slice->index);
    if (result)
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
