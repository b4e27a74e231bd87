/*
 * Decoding runs in two phases. CodecDecompressMainLoopCached first walks the sections in stream
 * order with one cursor, and only when they end exactly at the frame's end does it decode the AC
 * data, predict and reconstruct into slice->target. That second phase works in bands of two luma
 * block rows, as one task per component when the slice has smp and as one interleaved loop
 * otherwise. framePending carries the outcome to CodecPostProcess, which has to run before the
 * next frame is decoded, because it moves the finished picture into the history and picks the next
 * target.
 */
#include "Video/Zolt51/FrameDecode.h"

#include <algorithm>

#include "Common/Log.h"
#include "Video/Zolt32/ZoltLog.h"
#include "Services/SmpTask.h"
#include "Video/Zolt32/MotionStage.h"
#include "Video/Zolt51/ArithmCode.h"
#include "Video/Zolt51/Coefficients.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/MotionData.h"
#include "Video/Zolt51/Prediction.h"
#include "Video/Zolt51/Quant.h"
#include "Video/Zolt51/Reconstruct.h"
#include "Video/Zolt51/RefMargins.h"
#include "Video/Zolt51/RefreshMap.h"
#include "Video/Zolt51/Sections.h"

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
    // The main loop passes the slice's own sampling and encoding, so there only a change of size
    // leads to a new initialisation.
    if (width != slice->width || height != slice->height || sampling != slice->sampling ||
        encoding != slice->encoding) {
        if (int r = CodecDecompressInitDirect(slice, width, height, sampling, encoding, 0)) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Incompatible parameters, err %i", r);
            return 0;
        }
    }
    return headerBytes;
}

namespace {

constexpr int kComponents = 3;

// A task takes eight 64-bit integers, so the pointers travel as integers and are cast back here.
int DecodeComponentTask(int64_t slice, int64_t ac, int64_t component, int64_t predict, int64_t, int64_t, int64_t,
                        int64_t)
{
    return DecodeComponent(reinterpret_cast<CSlice*>(slice), reinterpret_cast<ArithmCode*>(ac), long(component),
                           long(predict));
}

// Starts the three AC decoders, V first; false after the message of the one refused.
bool StartAcSections(const uint8_t*& at, const uint8_t* end, ArithmCode* ac)
{
    // The stream holds component 2 first and 0 last, while ac is indexed by component. The
    // caller's cursor moves past each section, so its check against the frame's end covers all
    // three.
    for (int component = kComponents - 1; component >= 0; --component) {
        const int used = DS::PredictSection(at, end, ac[component]);
        if (!used) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Bad AC[%i] part", component);
            return false;
        }
        at += used;
    }
    return true;
}

// The AC data and reconstruction of one component in the band of luma block rows i, i + 1.
int DecodeBand(CSlice* slice, ArithmCode& ac, int component, int i)
{
    // With scanLength 0 the AC decoders were never started and must not be read. Reconstruction
    // still runs from the reset block records.
    if (slice->scanLength && DecompressAcCompPart(slice, ac, component, i, i + 2)) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "Sl#%i Bad AC[%i] data", slice->index, component);
        return -1;
    }
    // Reconstruction counts in bands, not block rows: i = 6 covers rows 6 and 7 and becomes band
    // 3, passed as 3..4 with the end excluded.
    FastDCTReconstructComponent(slice, component, nullptr, PlaneOf(slice->target, component), i / 2, i / 2 + 1);
    return 0;
}

// The prediction one block row ahead of the band of luma block rows i, i + 1: rows 0..2 with the
// first band, then the two rows after the band's.
void PredictAhead(CSlice* slice, int i, int rows, int mask)
{
    // The ranges join without overlap. With 6 rows, i = 0 predicts rows 0 to 2, i = 2 rows 3 and
    // 4, and i = 4 only row 5, where min cuts the end from 7 to 6.
    ApprConstructPartComp(slice, slice->motion, i == 0 ? 0 : i + 1, std::min(i + 3, rows), &slice->output, mask);
}

int MvDataTask(int64_t slice, int64_t block, int64_t end, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    const CSlice* s = reinterpret_cast<const CSlice*>(slice);
    return MvDataExtract(reinterpret_cast<const uint8_t*>(block), reinterpret_cast<const uint8_t*>(end), s->mbMap,
                         s->motion, s->width, s->height);
}

int PrepareTask(int64_t slice, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    return ApproxPrepare(reinterpret_cast<CSlice*>(slice));
}

}  // namespace

int DecodeComponent(CSlice* slice, ArithmCode* ac, long component, long predict)
{
    // Rows are luma block rows for every component. The header reader refuses heights that are not
    // multiples of 16, so the count is even and each band has both rows.
    const int rows = slice->height / 8;
    for (int i = 0; i < rows; i += 2) {
        // The mask restricts prediction to this component, 4 for component 2, so concurrent tasks
        // each predict their own plane.
        if (predict)
            PredictAhead(slice, i, rows, 1 << component);
        if (DecodeBand(slice, *ac, int(component), i))
            return -1;
    }
    return 0;
}

int CodecDecompressMainLoopCached(CSlice* slice, const uint8_t* frame)
{
    // Cleared first, so that each early return, the skip frame's included, leaves CodecPostProcess
    // nothing to commit.
    slice->framePending = 0;
    const int headerBytes = CodecHeaderExtract(slice, frame, slice->sampling, slice->encoding);
    if (!headerBytes || slice->frameType == kFrameS)
        return headerBytes;
    // The size word does not count its own 4 bytes. The header reader has already limited it to
    // 510000.
    const long frameBytes = long(CodecReadSize(frame)) + 4;
    const uint8_t* end = frame + frameBytes;
    const uint8_t* at = frame + headerBytes;
    const bool predicted = slice->frameType != kFrameI;
    zolt3::MotionStage motion;
    int motionBytes = 0;
    if (predicted) {
        // A result of 0 is an error only for an R frame; a P frame goes on with the cursor
        // unmoved.
        const int recycle = RecycleDataExtract(at, end, slice);
        if (slice->frameType == kFrameR && !recycle) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Bad Recycle data");
            return 0;
        }
        at += recycle;
        // The block's size alone moves the cursor to the quant section. What the vector decoding
        // really used is compared with it further down.
        motionBytes = MvDataBlockSize(at, end);
        if (!motionBytes) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Bad MV part");
            return 0;
        }
        motion.Start(slice->smp, MvDataTask, PrepareTask, slice, at, end);
        at += motionBytes;
    }
    // This has to come before the base part, because the scanLength it sets decides whether base
    // and AC sections are read at all.
    const int quant = QuantDataExtract(at, end, slice, slice->positionMap, &slice->scanLength);
    if (!quant) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "Bad Quant section");
        return 0;
    }
    at += quant;
    ArithmCode ac[kComponents];
    // Without coefficients the next section must already be the frame's end. The records are reset
    // because reconstruction reads them in either case.
    if (slice->scanLength == 0) {
        DecompressResetBlocks(slice, slice->blocks);
    } else {
        const int base = DecompressBase(slice, at, end, slice->blocks[0]);
        if (!base) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "Bad Base part");
            return 0;
        }
        at += base;
        if (!StartAcSections(at, end, ac))
            return 0;
    }
    // The serial form checks the motion block too, so that the picture never depends on the form:
    // motion that did not decode is not predicted from.
    if (predicted) {
        const int used = motion.Used();
        if (used != motionBytes) {
            ZOLT_LOG_LIMITED(5, "ZOLT", "MV part: used MVsz %i != %i real", motionBytes, used);
            return 0;
        }
    }
    // Sections that do not fill the frame are a damaged frame: nothing of it is shown.
    if (at != end) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "NotFull processed %d != %d", int(frameBytes), int(at - frame));
        return 0;
    }

    int result = 0;
    if (slice->smp) {
        // The tasks and the AC decoders live on this stack frame, so the function must not return
        // before the wait is over.
        SmpTask tasks[kComponents];
        for (int j = 0; j < kComponents; ++j)
            tasks[j].Set(j == 0 ? 2 : 1, DecodeComponentTask, reinterpret_cast<int64_t>(slice),
                         reinterpret_cast<int64_t>(&ac[j]), j, predicted);
        SMP_RunGroupAndWait(tasks, kComponents);
        // Each task gives 0 or -1, so the minimum is -1 as soon as one component failed.
        for (const SmpTask& t : tasks)
            result = std::min(result, t.result);
    } else {
        // The same bands in another order: all components are predicted together, then decoded one
        // after the other. Each AC decoder still meets its bands from top to bottom, which its
        // sequential data needs.
        const int rows = slice->height / 8;
        for (int i = 0; i < rows && !result; i += 2) {
            if (predicted)
                PredictAhead(slice, i, rows, kPredictAll);
            for (int j = 0; j < kComponents && !result; ++j)
                result = DecodeBand(slice, ac[j], j, i);
        }
    }
    // The target may be partly written by now. With framePending still 0 it is not rotated into
    // the history.
    if (result)
        return 0;
    slice->framePending = 1;
    return int(frameBytes);
}

int CodecPostProcess(CSlice* slice)
{
    // Reading and clearing together makes a second call without a new decode do nothing.
    const bool decoded = slice->framePending;
    slice->framePending = 0;
    if (!decoded || slice->frameType == kFrameS)
        return 0;
    // Three pictures rotate: with last A, target B and spare C, the result is last B, target C and
    // spare A.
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
    // Prediction writes through output, so it has to follow the target after every rotation.
    slice->output = slice->target;
    return 0;
}

}  // namespace zolt5
