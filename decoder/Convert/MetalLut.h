// The LUT engine on the compute device: LUT slots as device buffers, 193 pipelines built once at
// start, parameter blocks passed inline, frames and outputs handed over without copies.
#pragma once
#include "Common/MutexObj.h"
#include "Convert/ConvertLut.h"
#include "Convert/LutBlocks.h"

class MTLBuffer;
class MTLCommandBuffer;
class MTLCommandQueue;
class MTLComputeCommandEncoder;
class MTLComputePipelineState;
class MTLDevice;

class MetalLut : public ConvertLut {
public:
    MetalLut() = default;
    ~MetalLut() override;
    MetalLut(const MetalLut&) = delete;
    MetalLut& operator=(const MetalLut&) = delete;

    // Opens the device, its queue and library and builds the pipelines; false (logged) when the
    // device, queue or library is missing. A pipeline that does not build is logged and left empty.
    bool Init();

    using ConvertLut::AddFalseColor;
    bool AddArt3D(const ColorLut3D& lut) override;
    void RemArt3D() override;
    bool HasArt3D() override;
    bool AddFalseColor(const FalseColorRec* records, int count) override;
    bool HasFalseColor() override;
    bool AddCal3D(const ColorLut3D& lut) override;
    void RemCal3D() override;
    bool HasCal3D() override;
    bool AddCal1D(const unsigned short* curve, int count) override;
    bool AddCal1D(const ColorLut1D& curve) override;
    bool AddCal1D(const ColorLut1D3& curves) override;
    bool HasCal1D() override;
    bool HasPack(VideoPack pack) override;
    bool InplaceFrame(VideoFrame* frame, ConvertLutCallback callback, void* context) override;
    bool InplaceSlice(VideoFrame* frame, const VideoFmt& format, int firstRow, int endRow) override;
    bool PackFrame(const VideoFrame* frame, VideoPack pack, void* output, int width, int height, int pitch,
                   EPixelRange range, EColorSpace space, ConvertLutCallback callback, void* context) override;
    bool PackFrame(const VideoFrame* frame, VideoPacked* packed, ConvertLutCallback callback, void* context) override;

private:
    struct Cube {
        MTLBuffer* buffer = nullptr;
        int size = 0;
    };
    struct Curve {
        MTLBuffer* buffer = nullptr;
        int count = 0;
        float domainMin = 0.0f, domainMax = 1.0f;
        bool three = false;
    };
    // A block built for a key, kept until the key changes.
    template <class Bytes>
    struct Cached {
        bool valid = false;
        int key[4] = {};
        Bytes bytes{};
    };

    bool AddCube(Cube& slot, const ColorLut3D& lut, const char* name);
    void RemCube(Cube& slot);
    // A managed buffer of count floats (page-rounded), or null.
    MTLBuffer* NewFloats(size_t count);
    void SetCurve(MTLBuffer* buffer, int count, bool three, float domainMin, float domainMax);
    // A no-copy buffer over the pages around length bytes at p; offset receives p's distance from
    // the buffer's start.
    MTLBuffer* Wrap(const void* p, size_t length, size_t* offset);

    // Under the mutex: the flags of the slots in use, and their bindings.
    int FlagsInUse() const;
    void BindTables(MTLComputeCommandEncoder* encoder, int flags);
    const LutInputBytes& InputBlock(const VideoFmt& fmt);
    const LutQuantBytes& QuantBlock(EColorEncoding encoding, int bits, EPixelRange range, EColorSpace space);
    void Blank(MTLCommandBuffer* cmd, MTLBuffer* out, size_t offset, int width, int rows, const LutPackBytes& pack);
    // Commits cmd (the mutex, held on entry, is released): with a callback at once, else after
    // waiting; false when the synchronous work failed.
    bool Complete(MTLCommandBuffer* cmd, ConvertLutCallback callback, void* context, const VideoFrame* frame);
    bool Inplace(VideoFrame* frame, const VideoFmt& format, int firstRow, int endRow, bool whole,
                 ConvertLutCallback callback, void* context);

    MTLDevice* device_ = nullptr;
    MTLCommandQueue* queue_ = nullptr;
    MTLComputePipelineState* pack_[kLutPipelines] = {};
    MTLComputePipelineState* inplace_[kLutPipelines] = {};
    MTLComputePipelineState* blank_ = nullptr;
    Cube art_, cal_;
    Curve curve_;
    MTLBuffer* falseColor_ = nullptr;
    Cached<LutInputBytes> input_;
    Cached<LutQuantBytes> quant_;
    MutexObj mx_;  // the slots, the caches and the encoding of work
};
