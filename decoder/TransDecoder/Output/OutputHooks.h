// What the output set-up and the decoder threads reach of the output drivers and the monitoring
// modules, which sit above them: main sets both tables once before the first pipeline start. An
// unset entry is a module not in this build: the caller gets the empty answer (no driver, no
// preview, no picture) and says so once.
#pragma once
#include "Common/ColorCurves.h"
#include "Common/VideoFmt.h"
#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"

class CVideoOutputComponent;
class CAudioOutputComponent;

struct OutputDriverHooks {
    CVideoOutputComponent* (*openBlackMagic)() = nullptr;
    CAudioOutputComponent* (*openBmAudio)(CVideoOutputComponent* video) = nullptr;
    CVideoOutputComponent* (*openAHalVideo)() = nullptr;
    CAudioOutputComponent* (*openAHalAudio)() = nullptr;
    CVideoOutputComponent* (*openFakeVideo)() = nullptr;
    CAudioOutputComponent* (*openFakeAudio)() = nullptr;
    bool (*isBmPresent)() = nullptr;
};

struct MonitorHooks {
    bool (*previewEnabled)() = nullptr;
    bool (*previewIsNeedUpdate)() = nullptr;
    void (*previewImage)(const VideoFrame& picture, double aspect) = nullptr;
    void (*previewMedia)(const VideoMedia* media, double aspect) = nullptr;
    // Stores the preview's last frame under the preview lock: 0, an error, or -100 without a frame.
    int (*previewSave)(const char* path) = nullptr;
    bool (*calmanBanner)() = nullptr;
    VideoMedia* (*calmanExportMedia)(const VideoFmt& fmt) = nullptr;
    // 0 loaded, negative on failure.
    int (*fileLoad)(const char* path, VideoFrame& frame, int index) = nullptr;
    int (*fileSave)(const char* path, const VideoFrame& picture, int index) = nullptr;
    void (*framePrintLine)(VideoFrame& frame, int column, int row, int size, const char* text,
                           const ColorRGB& colour, const ColorRGB* background, double alpha) = nullptr;
};

void SetOutputDriverHooks(const OutputDriverHooks& hooks);
void SetMonitorHooks(const MonitorHooks& hooks);
const OutputDriverHooks& DriverHooks();
const MonitorHooks& Monitor();

// The monitoring calls with their least forms.
bool MonPreviewEnabled();
bool MonPreviewIsNeedUpdate();
void MonPreviewImage(const VideoFrame& picture, double aspect);
void MonPreviewMedia(const VideoMedia* media, double aspect);
bool MonCalmanBanner();
VideoMedia* MonCalmanExportMedia(const VideoFmt& fmt);
int MonFileLoad(const char* path, VideoFrame& frame, int index);
int MonFileSave(const char* path, const VideoFrame& picture, int index);
// column -1000 centres the line; rows count text lines of the size.
void MonFramePrintLine(VideoFrame& frame, int column, int row, int size, const char* text, const ColorRGB& colour);
