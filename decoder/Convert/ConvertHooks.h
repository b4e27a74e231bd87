// What the output converter and the band packers reach of the decoder core and the monitoring
// modules, which sit above them: set once at start. An unset entry answers empty: no preview is
// due, no banner text is drawn, no Dolby output runs and no frame is in work.
#pragma once
#include <cstdint>

#include "Common/ColorCurves.h"
#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"

// The Dolby block of the frame in work: 1 a packed RGB line carrying metadata, 2 a metadata block,
// 3 an HDMI-form block; any other kind or length 0 carries nothing.
struct ConvertDolbyBlock {
    uint32_t kind = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// What a Dolby format block is built from.
struct ConvertDolbyDefaults {
    VideoHdrMeta hdr;       // the decoder's default HDR description
    int forceSpace = 0;     // a forced colour space, 0 none
    VideoFmt origin;        // the stream's own format
};

struct ConvertHooks {
    bool (*previewIsNeedUpdate)() = nullptr;
    void (*previewConfig)(const VideoFmt& fmt, int slices, double aspect) = nullptr;
    // Hands one band (or a whole view) to the previews; false when none took it.
    bool (*previewUpdateSlice)(long index, const VideoFrame* band, const VideoDim* whole,
                               const VideoDim* offset) = nullptr;
    // Draws one text line at a column (-1000 centres) on a row of `size` rows.
    void (*framePrintLine)(VideoFrame& frame, int column, int row, int size, const char* text,
                           const ColorRGB& colour) = nullptr;
    // The Dolby output mode: 0 none, 1 and 4 tunnel, 2 metadata beside the picture.
    int (*dolbyOutput)() = nullptr;
    // The Dolby block of the frame in work; false when no frame is in work.
    bool (*dolbyFrameBlock)(ConvertDolbyBlock* block) = nullptr;
    void (*dolbyDefaults)(ConvertDolbyDefaults* defaults) = nullptr;
};

void SetConvertHooks(const ConvertHooks& hooks);
const ConvertHooks& ConvHooks();

// The calls with their empty answers; those that skip work say so once.
bool ConvPreviewIsNeedUpdate();
void ConvPreviewConfig(const VideoFmt& fmt, int slices, double aspect);
bool ConvPreviewUpdateSlice(long index, const VideoFrame* band, const VideoDim* whole, const VideoDim* offset);
// Largest slice count of one preview picture over all views.
constexpr int PreviewSliceLimit() { return 64; }
// Rows 0 to 39 of forty; others draw nothing.
void FramePrintStd(VideoFrame& frame, int column, int row, const char* text, const ColorRGB& colour);
int ConvDolbyOutput();
