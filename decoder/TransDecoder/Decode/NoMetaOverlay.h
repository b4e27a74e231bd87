// The notice a Dolby Vision output shows while the stream carries no metadata: a picture from the
// resources folder, scaled to the output once, placed at two thirds of the height and, when the
// metadata stays away, moving across the picture.
#pragma once
#include <memory>

#include "Common/VideoFmt.h"
#include "Common/VideoFrame.h"

// Loads a still image into frame (allocating its planes): 0 when loaded. Set at start by the
// still-image module; until then the pictures are missing and the notice is not shown.
using StillImageLoader = int (*)(const char* path, VideoFrame& frame, int index);
void DecoderSetImageLoader(StillImageLoader loader);

class CNoMetaOverlay {
public:
    enum { kPlain, kAbsolute, kPictures };  // nometadata.bmp, absolute.bmp

    CNoMetaOverlay() = default;
    ~CNoMetaOverlay();
    CNoMetaOverlay(const CNoMetaOverlay&) = delete;
    CNoMetaOverlay& operator=(const CNoMetaOverlay&) = delete;

    // Loads both pictures from the resources folder and keeps each also in the other encoding.
    void Load();
    bool HasPicture() const;
    // The overlay for an output of exportFmt's size in the layout of target (sampling, bits,
    // encoding), from the picture of the Dolby mode; none when it cannot be made.
    void Build(const VideoFmt& exportFmt, const VideoFmt& target, int dolbyMode);
    const VideoFrame* Overlay() const { return overlayReady_ ? &overlay_ : nullptr; }

    // Where the overlay goes in a W x H picture after `frames` decoded frames in a row without
    // metadata at `rate` (frames per second x 1000); false when it is not drawn now. Centred at
    // two thirds of the height from about half a second on; after four seconds it moves (while
    // force is set) by a tenth of the picture a second, turning at 10 % and 90 %.
    bool Place(int width, int height, int frames, int rate, bool force, VideoDim* at);
    // Draws the overlay into the picture when Place says so.
    void Draw(VideoFrame& picture, int frames, int rate, bool force);

private:
    struct FrameFree {
        void operator()(VideoFrame* f) const;
    };
    using OwnedFrame = std::unique_ptr<VideoFrame, FrameFree>;

    // The picture of the mode in the wanted encoding, null when there is none.
    const VideoFrame* Source(int dolbyMode, EColorEncoding encoding) const;

    OwnedFrame loaded_[kPictures];
    OwnedFrame converted_[kPictures];  // the same in the other encoding
    VideoFrame overlay_;
    bool overlayReady_ = false;
    double x_ = 0, y_ = 0;             // position, kept while the process runs
    bool left_ = false, up_ = false;   // direction of the motion on each axis
};
