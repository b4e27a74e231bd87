// The per-slice decompressor of both codec generations, as the codec host drives it. The order of
// the operations is the table of virtual operations every generation shares.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Common/VideoFrame.h"

class ZoltDecompress {
public:
    virtual int MemorySize() const = 0;  // bytes Construct needs
    virtual bool IsConstructed() const = 0;
    // 0 on success; the block stays the caller's and must outlive the decompressor.
    virtual int Construct(void* block, int length) = 0;
    virtual int Reset() = 0;
    virtual bool IsDataSupported(const uint8_t* frame) = 0;
    virtual bool IsDataCompatible(const uint8_t* frame, EColorSampling sampling) = 0;
    virtual int AutoInit(const uint8_t* frame, EColorSampling sampling, EColorEncoding encoding, int keepPicture) = 0;
    virtual void SetSlice(int index, int top, int view, ZoltDecompress* above, ZoltDecompress* below) = 0;
    virtual void SetSMP(bool onPools, int count) = 0;
    // 0 on failure; frames are the size word + 4 bytes long.
    virtual int Decompress(const uint8_t* frame) = 0;
    virtual int PostProcess() = 0;
    virtual VideoDim Dim() const = 0;
    // The slice's current picture (the one Decompress wrote) or the previous one; the planes stay
    // the decompressor's and change with the next Decompress and PostProcess.
    virtual VideoSlice GetSlice(bool previous) const = 0;
    virtual bool IsDirty(bool clear) = 0;
    virtual void SetDirty(bool dirty) = 0;
    virtual void LastQuality(int* q1, int* q2, int* q3, int* q4) const = 0;
    virtual ~ZoltDecompress() = default;
};
