// One frame through the slice threads into the target picture, and the picture for export.
#include <algorithm>

#include "Common/LogLimiter.h"
#include "Dolby/DolbyInfo.h"
#include "TransDecoder/Base/DolbyState.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/DecSlice.h"
#include "TransDecoder/Decode/VideoDecoder.h"
#include "Video/Interface/ZoltDecompress.h"

namespace {
constexpr int kStereoLines = 1;  // the fields of a picture as two views
}

bool CVideoDecoder::DecodeVideo(const VideoAssembled* frame, const VideoFmt& exportFmt, VideoMedia* media)
{
    PosixLock lock(mx_);
    if (!HasData(frame))
        return true;
    // Only a frame the last check passed is decoded: every slice has been set up for it, so no
    // slice sets itself up on its thread while its neighbours read its pictures.
    if (lastCheck_ != 0 || frame->sliceCount != active_) {
        LOG_LIMITED(5, "VCOD", "Frame TS:%u not checked for decoding, dropped", uint32_t(frame->stamp));
        MarkAllDirty();
        produced_ = false;
        return false;
    }
    lastCheck_ = -1;
    for (int i = 0; i < active_; ++i)
        slot_[i]->data = SliceData(frame, i);
    exportDone_ = false;
    target_ = media ? media : &exportPic_;
    // a given target gets every slice; so does the internal picture after it missed decodes
    scaleNeeded_ = media != nullptr || exportStale_;
    exportStale_ = media != nullptr;

    VideoFmt wanted = combineFmt_;
    wanted.width = exportFmt.width;
    wanted.height = exportFmt.height;
    wanted.sampling = exportFmt.sampling;
    bool reallocated = false;
    if (!target_->view[0].EqualsTo(wanted)) {
        scaleNeeded_ = true;
        char text[160];
        PrintVideoFmtFull(text, sizeof text, exportFmt);
        LOG_LIMITED(3, "VCOD", "Export   %s", text);
        PrintVideoFmtFull(text, sizeof text, wanted);
        LOG_LIMITED(3, "VCOD", "Combine  %s", text);
        reallocated = target_->MediaAlloc(wanted, VP_PLAN, false);
        if (!reallocated)
            target_ = nullptr;  // nothing to scale into; the slices still decode
    }

    const int dolby = DolbyOutput;
    if (dolby && target_ && (reallocated || dolby != lastDolby_) && noMeta_.HasPicture())
        noMeta_.Build(exportFmt, wanted, dolby);
    if (dolby != lastDolby_) {
        lastDolby_ = dolby;
        DolbyNoMetaFrames = std::min(DolbyNoMetaFrames.load(), 1);
    }

    bool laced = false;
    if (target_) {
        if (planesMode_)
            target_->SplitStereo(kStereoLines, &laced);
        const VideoFmt& out = target_->view[0];
        scaler_.SetFmt(viewFmt_, out, out.width == inputSize_.width && out.height == inputSize_.height);
    }

    SliceStartAll();
    SliceWaitAll();

    bool produced = false, dirty = false;
    for (int i = 0; i < active_; ++i) {
        produced |= slot_[i]->hasOutput;
        slot_[i]->dec->PostProcess();
        dirty |= slot_[i]->dec->IsDirty(false);
    }
    produced_ = produced;
    dirty_ = dirty;
    if (!dirty)
        cleanSeen_ = true;

    if (target_) {
        if (produced || scaleNeeded_)
            FinalScaleBorders(target_);
        if (planesMode_)
            target_->ResetStereo(kStereoLines, &laced);
    }
    if (media)
        target_ = nullptr;  // only the internal picture stays the target
    return produced;
}

void CVideoDecoder::FinalScaleBorders(VideoMedia* target)
{
    PosixLock lock(mx_);
    for (int i = 0; i < active_; ++i) {
        const VideoSlice& s = slot_[i]->picture;
        if (s.viewsMinus1 < 0 || s.viewsMinus1 >= target->Views() || s.viewsMinus1 >= VideoMedia::MAX_VIEWS)
            break;
        scaler_.ScaleBorder(s, target->view[s.viewsMinus1]);
    }
}

VideoMedia* CVideoDecoder::ExportMedia()
{
    PosixLock lock(mx_);
    if (exportDone_)
        return target_;
    exportDone_ = true;
    if (DolbyOutput && target_) {
        if (DolbyInfo_Present)
            DolbyNoMetaFrames = 0;
        else
            ++DolbyNoMetaFrames;
        noMeta_.Draw(target_->view[0], DolbyNoMetaFrames, viewFmt_.rate, ForceNoMeta != 0);
    }
    return target_;
}
