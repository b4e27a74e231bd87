/*
 * Holds two tables of function pointers and forwards calls through them, so the decoder code needs
 * no link to the drivers or monitoring modules. The setters copy a whole table in; the Mon
 * functions test their entry before calling it and give a neutral answer when it is null. Access
 * takes no lock, so both tables must be set before other threads use them.
 */
#include "TransDecoder/Output/OutputHooks.h"

#include "Common/LogLimiter.h"

namespace {
OutputDriverHooks Drivers;
MonitorHooks Hooks;
constexpr const char* kTag = "VOUT";
}  // namespace

void SetOutputDriverHooks(const OutputDriverHooks& hooks) { Drivers = hooks; }
void SetMonitorHooks(const MonitorHooks& hooks) { Hooks = hooks; }
// Returns the live table, whose entries may be null; a direct caller has to test them.
const OutputDriverHooks& DriverHooks() { return Drivers; }
const MonitorHooks& Monitor() { return Hooks; }

bool MonPreviewEnabled() { return Hooks.previewEnabled && Hooks.previewEnabled(); }

bool MonPreviewIsNeedUpdate() { return Hooks.previewIsNeedUpdate && Hooks.previewIsNeedUpdate(); }

void MonPreviewImage(const VideoFrame& picture, double aspect)
{
    if (Hooks.previewImage)
        Hooks.previewImage(picture, aspect);
}

void MonPreviewMedia(const VideoMedia* media, double aspect)
{
    if (Hooks.previewMedia)
        Hooks.previewMedia(media, aspect);
}

bool MonCalmanBanner() { return Hooks.calmanBanner && Hooks.calmanBanner(); }

VideoMedia* MonCalmanExportMedia(const VideoFmt& fmt)
{
    return Hooks.calmanExportMedia ? Hooks.calmanExportMedia(fmt) : nullptr;
}

// Without a loader the frame is left untouched and the result is negative, like a failed load.
int MonFileLoad(const char* path, VideoFrame& frame, int index)
{
    if (Hooks.fileLoad)
        return Hooks.fileLoad(path, frame, index);
    LOG_ONCE(4, kTag, "Still images are not loaded in this build: banners and patterns are black");
    return -1;
}

int MonFileSave(const char* path, const VideoFrame& picture, int index)
{
    if (Hooks.fileSave)
        return Hooks.fileSave(path, picture, index);
    LOG_ONCE(4, kTag, "Still images are not saved in this build");
    return -1;
}

void MonFramePrintLine(VideoFrame& frame, int column, int row, int size, const char* text, const ColorRGB& colour)
{
    // Text is drawn without a background colour and with alpha 1.0.
    if (Hooks.framePrintLine)
        Hooks.framePrintLine(frame, column, row, size, text, colour, nullptr, 1.0);
    else
        LOG_ONCE(4, kTag, "Text is not drawn on pictures in this build");
}
