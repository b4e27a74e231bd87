/*
 * Keeps one process-wide record of hooks and forwards calls to it, giving an empty answer where a
 * hook is unset. Preview slices and banner text also log once when their hook is missing.
 */
#include "Convert/ConvertHooks.h"

#include "Common/LogLimiter.h"

namespace {
ConvertHooks gHooks;
constexpr const char* kTag = "OUTC";
}  // namespace

// The record is replaced whole, so hooks left unset in the new one are dropped.
void SetConvertHooks(const ConvertHooks& hooks) { gHooks = hooks; }
const ConvertHooks& ConvHooks() { return gHooks; }

bool ConvPreviewIsNeedUpdate() { return gHooks.previewIsNeedUpdate && gHooks.previewIsNeedUpdate(); }

void ConvPreviewConfig(const VideoFmt& fmt, int slices, double aspect)
{
    if (gHooks.previewConfig)
        gHooks.previewConfig(fmt, slices, aspect);
}

bool ConvPreviewUpdateSlice(long index, const VideoFrame* band, const VideoDim* whole, const VideoDim* offset)
{
    if (!band || !whole || !offset)
        return false;
    if (!gHooks.previewUpdateSlice) {
        LOG_ONCE(4, kTag, "Previews are not built from the output in this build");
        return false;
    }
    return gHooks.previewUpdateSlice(index, band, whole, offset);
}

void FramePrintStd(VideoFrame& frame, int column, int row, const char* text, const ColorRGB& colour)
{
    // Checked before the hook, so a row out of range is ignored without using up the one log
    // message.
    if (row < 0 || row > 39)
        return;
    if (!gHooks.framePrintLine) {
        LOG_ONCE(4, kTag, "Banner text rows are not drawn in this build");
        return;
    }
    gHooks.framePrintLine(frame, column, row, 40, text, colour);
}

int ConvDolbyOutput() { return gHooks.dolbyOutput ? gHooks.dolbyOutput() : 0; }
