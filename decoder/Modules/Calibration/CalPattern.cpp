/*
 * Draws the pattern state into one 12-bit 4:4:4 RGB frame of the output's size: a loaded picture
 * scaled to it, a colour patch, or else two lines of status text. ExportMedia redraws only when a
 * change flag is set and clears the flags as it does so. It holds stateMx_ all the while; the
 * frame it returns belongs to media_ and is drawn over at the next change.
 */
#include "Convert/FrameConvert.h"
#include "Convert/ScaleRough.h"
#include "Modules/Calibration/CalMAN.h"
#include "Modules/FrameText/FrameText.h"

// size is a percentage of both width and height: 10 on 3840x2160 gives 192 and 108 to each side of
// the centre, so x 1728 to 2112 and y 972 to 1188. Size 0 leaves the background alone.
void CalRgbPattern(VideoFrame& frame, const ColorRGB& fg, const ColorRGB& bg, int size)
{
    const int w = frame.width, h = frame.height;
    FrameDrawBar(frame, 0, 0, w - 1, h - 1, bg, 1.0);
    if (size)
        FrameDrawBar(frame, w / 2 - size * w / 200, h / 2 - size * h / 200, w / 2 + size * w / 200,
                     h / 2 + size * h / 200, fg, 1.0);
}

void CalStartPattern(VideoFrame& frame, const char* line1, const char* line2)
{
    const ColorRGB grey{1024, 1024, 1024};
    frame.ClearBlack();
    FramePrintLine(frame, kTextCentre, 2, 5, "CalMAN", grey, nullptr, 1.0);
    FramePrintLine(frame, kTextCentre, 2, 10, "Quillmark", ColorRGB{512, 1536, 2816}, nullptr, 1.0);
    FramePrintLine(frame, kTextCentre, 7, 10, line1, grey, nullptr, 1.0);
    FramePrintLine(frame, kTextCentre, 8, 10, line2, grey, nullptr, 1.0);
}

VideoMedia* CCalMAN::ExportMedia(const VideoFmt& out)
{
    std::lock_guard<std::mutex> lock(stateMx_);
    CalPatternState& s = state_;
    s.lastFmt = out;
    VideoComplete& frame = media_.view[0];
    if (out.width != frame.width || out.height != frame.height || !frame.Y) {
        VideoFmt f;
        f.width = out.width;
        f.height = out.height;
        f.sampling = SAMPLING_444;
        f.bits = 12;
        f.encoding = ENCODING_RGB;
        f.space = SPACE_REC709;
        f.range = RANGE_FULL;
        if (f.width <= 0 || f.height <= 0 || !media_.MediaAlloc(f, VP_PLAN, true))
            return nullptr;
        // A new frame holds no pattern yet, so it is drawn even if the state is unchanged.
        s.settingsChanged = true;
    }
    if (!s.patternChanged && !s.settingsChanged && !s.restarted)
        return nullptr;
    s.patternChanged = s.settingsChanged = s.restarted = false;
    if (s.kind == kCalPicture && s.picture.Y && s.picture.encoding == ENCODING_RGB) {
        ScaleFrameRough(s.picture, frame, 0);
    } else if (s.kind == kCalPicture && s.picture.Y) {
        // a YCbCr picture (a YUV file) is scaled once in RGB
        if (VideoFrame* rgb = FrameConvertEncoding(s.picture, nullptr, 0)) {
            ScaleFrameRough(*rgb, frame, 0);
            rgb->Free();
            delete rgb;
        }
    }
    else if (s.kind == kCalPatch)
        CalRgbPattern(frame, s.fg, s.bg, s.size);
    else
        CalStartPattern(frame, s.line1, s.line2);
    // The range only labels the frame; the samples drawn above are not rescaled.
    frame.range = s.range ? RANGE_NARROW : RANGE_FULL;
    frame.eotf = s.hdr ? s.hdrMeta.eotf : OTF_SDR;
    media_.hdr = s.hdr ? s.hdrMeta : s.sdrMeta;
    return &media_;
}
