/*
 * Draws a still picture into video frames: first at a fixed place, then drifting around the
 * screen. The image loader has to be set before Load, which keeps each picture as loaded and in a
 * converted encoding. Build scales the copy that fits the target format into the overlay, and Draw
 * inserts that at the position Place works out. The position and direction persist between calls,
 * so the speed depends on one Draw per frame.
 */
#include "TransDecoder/Decode/NoMetaOverlay.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "Common/Log.h"
#include "Convert/FrameConvert.h"
#include "Convert/ScaleRough.h"
#include "TransDecoder/Base/ResourcePath.h"

namespace {
std::atomic<StillImageLoader> imageLoader{nullptr};
const char* const kPictureNames[CNoMetaOverlay::kPictures] = {"nometadata.bmp", "absolute.bmp"};
constexpr int kDolbyAbsolute = 4;
}  // namespace

void DecoderSetImageLoader(StillImageLoader loader) { imageLoader = loader; }

void CNoMetaOverlay::FrameFree::operator()(VideoFrame* f) const
{
    f->Free();
    delete f;
}

CNoMetaOverlay::~CNoMetaOverlay() { overlay_.Free(); }

void CNoMetaOverlay::Load()
{
    // Read once, so a loader changed meanwhile can't be mixed in halfway through the pictures.
    const StillImageLoader loader = imageLoader;
    for (int i = 0; i < kPictures; ++i) {
        char path[1200];
        ResourceFile(kPictureNames[i], path, sizeof path);
        if (!loader) {
            LogPrint(4, LogTimer(), "VCOD", "No-metadata picture %s not loaded: no still-image loader in this build", path);
            continue;
        }
        OwnedFrame frame(new VideoFrame);
        // Any result other than 0 is an error; the frame is then released by its owner and the
        // slot stays as it was.
        if (int r = loader(path, *frame, 0)) {
            LogPrint(4, LogTimer(), "VCOD", "No-metadata picture %s not loaded (error %d)", path, r);
            continue;
        }
        loaded_[i] = std::move(frame);
        converted_[i].reset(FrameConvertEncoding(*loaded_[i], nullptr, 0));
    }
}

bool CNoMetaOverlay::HasPicture() const { return loaded_[kPlain] || loaded_[kAbsolute]; }

const VideoFrame* CNoMetaOverlay::Source(int dolbyMode, EColorEncoding encoding) const
{
    // Falls back to the plain picture when the absolute one was not loaded.
    const int i = dolbyMode == kDolbyAbsolute && loaded_[kAbsolute] ? kAbsolute : kPlain;
    for (const OwnedFrame* kind : {loaded_, converted_})
        if (kind[i] && kind[i]->encoding == encoding)
            return kind[i].get();
    return nullptr;
}

void CNoMetaOverlay::Build(const VideoFmt& exportFmt, const VideoFmt& target, int dolbyMode)
{
    // Cleared first, so a Build that fails at any step leaves nothing for Place to show.
    overlayReady_ = false;
    const VideoFrame* src = Source(dolbyMode, target.encoding);
    if (!src)
        return;
    // The pictures are drawn for a 4096-wide output; the height in steps of 8 lines.
    const int width = int(int64_t(exportFmt.width) * src->width / 4096) & ~7;
    // At 2160 lines a picture of 400 lines keeps its height: 2160 * 400 / 17280 = 50 steps of 8.
    // The 64-bit product can't overflow.
    const int height = int(int64_t(exportFmt.height) * src->height / 17280) * 8;
    if (width <= 0 || height <= 0)
        return;
    VideoFmt fmt = target;
    fmt.width = width;
    fmt.height = height;
    fmt.interlaced = false;
    fmt.viewsMinus1 = 0;
    fmt.alpha = false;
    overlayReady_ = overlay_.Realloc(fmt, true) && ScaleFrameRough(*src, overlay_, -1) == 0;
}

bool CNoMetaOverlay::Place(int width, int height, int frames, int rate, bool force, VideoDim* at)
{
    // Holds the picture back for about half a second: at rate 50000, up to and including frame 25.
    if (!overlayReady_ || frames <= (rate + 999) / 2000)
        return false;
    // 29970 gives 30. The minimum of 1 prevents a division by 0 below.
    const int r = std::max(1, (rate + 999) / 1000);  // frames a second, rounded up
    // For the first four seconds the picture stands centred, two thirds of the way down. This also
    // sets the point from which the drift starts.
    if (frames <= 4 * r) {
        x_ = width / 2 - overlay_.width / 2;
        y_ = 2 * height / 3;
    } else {
        if (!force)
            return false;
        // Moves a tenth of the picture's size per second: 192 pixels for a width of 1920.
        x_ += (left_ ? -0.1 : 0.1) * width / r;
        y_ += (up_ ? -0.1 : 0.1) * height / r;
        // Only the direction changes at the 10% margins; the next call then moves the overlay back
        // inside.
        if (x_ + overlay_.width > 0.9 * width)
            left_ = true;
        else if (x_ < 0.1 * width)
            left_ = false;
        if (y_ + overlay_.height > 0.9 * height)
            up_ = true;
        else if (y_ < 0.1 * height)
            up_ = false;
    }
    *at = VideoDim{int(x_), int(y_)};
    return true;
}

void CNoMetaOverlay::Draw(VideoFrame& picture, int frames, int rate, bool force)
{
    VideoDim at;
    if (Place(picture.width, picture.height, frames, rate, force, &at))
        picture.InsertSlice(overlay_, overlay_.Dim(), at);
}
