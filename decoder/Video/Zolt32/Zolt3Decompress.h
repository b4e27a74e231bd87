// The ZOLT3 per-slice decompressor: the shared interface over one slice's state. The interface
// and the state are two views of one object.
#pragma once
#include "Video/Interface/ZoltDecompress.h"
#include "Video/Zolt32/Slice.h"

namespace zolt3 {

class Zolt3Decompress : public ZoltDecompress, public CSlice {
public:
    Zolt3Decompress() : CSlice{} {}

    int MemorySize() const override;
    bool IsConstructed() const override { return arena != nullptr; }
    int Construct(void* block, int length) override;
    int Reset() override;
    bool IsDataSupported(const uint8_t* frame) override;
    bool IsDataCompatible(const uint8_t* frame, EColorSampling sampling) override;
    int AutoInit(const uint8_t* frame, EColorSampling sampling, EColorEncoding encoding, int keepPicture) override;
    void SetSlice(int index, int top, int view, ZoltDecompress* above, ZoltDecompress* below) override;
    void SetSMP(bool onPools, int count) override;
    int Decompress(const uint8_t* frame) override;
    int PostProcess() override;
    VideoDim Dim() const override { return VideoDim{width, height}; }
    VideoSlice GetSlice(bool previous) const override;
    bool IsDirty(bool clear) override;
    void SetDirty(bool dirty) override;
    void LastQuality(int* q1, int* q2, int* q3, int* q4) const override;

    // The state behind a decompressor handed back by the host; null for another generation's.
    static CSlice* SliceOf(ZoltDecompress* d);
};

}  // namespace zolt3
