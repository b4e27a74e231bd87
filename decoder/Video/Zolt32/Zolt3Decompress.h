// The ZOLT3 per-slice decompressor: the shared interface over one slice's state. The interface
// and the state are two views of one object.
#pragma once
#include "Video/Interface/ZoltSliceDecompress.h"
#include "Video/Zolt32/Slice.h"

namespace zolt3 {

class Zolt3Decompress : public ZoltSliceDecompress<CSlice> {
public:
    int MemorySize() const override;
    int Construct(void* block, int length) override;
    int Reset() override;
    bool IsDataSupported(const uint8_t* frame) override;
    bool IsDataCompatible(const uint8_t* frame, EColorSampling sampling) override;
    int AutoInit(const uint8_t* frame, EColorSampling sampling, EColorEncoding encoding, int keepPicture) override;
    int Decompress(const uint8_t* frame) override;
    int PostProcess() override;
    VideoSlice GetSlice(bool previous) const override;
    void LastQuality(int* q1, int* q2, int* q3, int* q4) const override;
};

}  // namespace zolt3
