// One output frame of the video output engine: a media record with a queue link, a reference
// count, a line-21 word buffer and the layout it had when it entered the pool.
#pragma once
#include <cstdint>

#include "Common/LineBuffer.h"
#include "Common/Tailer.h"
#include "Common/VideoMedia.h"

class VideoOutFrame : public CTailerElement<int>, public VideoMedia {
public:
    VideoOutFrame();
    ~VideoOutFrame() override = default;
    VideoOutFrame(const VideoOutFrame&) = delete;
    VideoOutFrame& operator=(const VideoOutFrame&) = delete;

    virtual bool CanAnamorph() { return false; }
    // State EMPTY, time 0, no time codes or ancillary packets, empty line-21 buffer.
    virtual void Reset();

    // Line-21 words of the received frame; the engine neither fills nor reads them.
    CLineBuffer<int, false, 4096> line21;
    // 0 while the frame is on the free queue; changed only under the engine's lock.
    int32_t refCount = 0;

    // Borrowers may re-point planes or change the format: the pool gets the frame back as it
    // was allocated.
    void SaveLayout();
    void RestoreLayout();

private:
    struct SavedView {
        VideoField field;
        VideoField odd;
        VideoPack pack = VP_NULL;
    };
    VideoFmt savedFmt_;
    SavedView saved_[MAX_VIEWS];
};
