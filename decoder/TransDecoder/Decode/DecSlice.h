// One slice decoder of the codec host: its decompressor in its own work area and its thread,
// which decodes the slice's data of each frame and brings the picture into the target.
#pragma once
#include "Common/VideoFrame.h"
#include "Video/SliceThread.h"

class CVideoDecoder;
class ZoltDecompress;
struct ZoltLib;

class CDecSlice : public CSliceThread {
public:
    CDecSlice(CVideoDecoder& owner, int index);
    ~CDecSlice() override;

    // A decompressor of the library in a work area of its MemorySize, and the thread.
    bool Init(const ZoltLib* lib);
    // On the slice's thread: decode the data (none: the slice is missing), take the picture,
    // scale it into the target. Returns whether a new picture came out.
    int SliceFunc() override;

    ZoltDecompress* dec = nullptr;
    bool hasOutput = false;     // the last work produced a new picture
    VideoSlice picture;         // the slice's picture, placed in the whole picture
    const uint8_t* data = nullptr;  // this frame's codec data; null when the slice is missing

private:
    // Whether the data decoded to a new picture; a failed slice is marked dirty.
    bool Decode();

    CVideoDecoder& owner_;
    const ZoltLib* lib_ = nullptr;
};
