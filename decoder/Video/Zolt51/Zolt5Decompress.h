// The ZOLT5 per-slice decompressor: the shared interface over one slice's state. The interface
// and the state are two views of one object.
#pragma once
#include "Video/Interface/ZoltDecompress.h"
#include "Video/Zolt51/Slice.h"

namespace zolt5 {

class Zolt5Decompress : public ZoltDecompress, public CSlice {
public:
    Zolt5Decompress() : CSlice{} {}

    int MemorySize() const override;
    bool IsConstructed() const override { return arena != nullptr; }
    int Construct(void* block, int length) override;
    int Reset() override;
    bool IsDataSupported(const uint8_t* frame) override;
    bool IsDataCompatible(const uint8_t* frame, EColorSampling wanted) override;
    int AutoInit(const uint8_t* frame, EColorSampling wanted, EColorEncoding enc, int keepPicture) override;
    void SetSlice(int sliceIndex, int sliceTop, int sliceView, ZoltDecompress* up, ZoltDecompress* down) override;
    void SetSMP(bool onPools, int count) override;
    int Decompress(const uint8_t* frame) override;
    int PostProcess() override;
    VideoDim Dim() const override { return VideoDim{width, height}; }
    VideoSlice GetSlice(bool lastFrame) const override { return CodecGetAsSlice(this, lastFrame); }
    bool IsDirty(bool clear) override;
    void SetDirty(bool dirty) override;
    void LastQuality(int* q1, int* q2, int* q3, int* q4) const override;

    // The state behind a decompressor handed over by the host; null for another generation's.
    static CSlice* SliceOf(ZoltDecompress* d);
};

}  // namespace zolt5
