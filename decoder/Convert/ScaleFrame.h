// The codec host's frame scaler: each decoded slice goes into its place in the target picture, the
// slices in parallel on their own threads; the lines at the seams between them are finished
// afterwards, so that the picture equals the whole picture scaled in one band. Interlaced pictures
// are scaled field by field (4:2:0 chroma as one plane).
#pragma once
#include "Common/VideoFmt.h"
#include "Common/VideoFrame.h"
#include "Convert/ScaleArea.h"

class CScaleFrame {
public:
    CScaleFrame() = default;
    virtual ~CScaleFrame() = default;
    CScaleFrame(const CScaleFrame&) = delete;
    CScaleFrame& operator=(const CScaleFrame&) = delete;

    // Once per frame, before the slices. False when the sample-width classes (up to 8 bits, or
    // more) or the colour encodings differ, or a plane's sizes are refused; then the slices are not
    // scaled (the refusal is logged once per pair of formats). anamorph: the target is the
    // encoder's input size, so 4:3 and 3:2 squeezed widths are restored exactly.
    bool SetFmt(const VideoFmt& src, const VideoFmt& dst, bool anamorph);
    // One slice into dst; the slices of one frame may run at once on several threads.
    void ScaleSlice(const VideoSlice& slice, VideoFrame& dst);
    // After every slice is in, once per slice in slice order, on one thread: the seam above it.
    void ScaleBorder(const VideoSlice& slice, VideoFrame& dst);

    const CScaleLanc& Luma() const { return luma_; }
    const CScaleLanc& Chroma() const { return chroma_; }

private:
    // One call of a plane scaler for a slice: a plane, or a field of it.
    struct PlaneBand {
        CScaleLanc* scaler;
        const uint8_t* src;
        int srcStride;
        int firstLine, lines;
        uint8_t* dst;
        int dstStride;
    };
    static constexpr int kMaxBands = 8;  // Y, A, U, V, each in two fields

    bool Fits(const VideoSlice& slice, const VideoFrame& dst) const;
    int Bands(const VideoSlice& slice, VideoFrame& dst, PlaneBand* bands);
    void Refuse(const VideoFmt& src, const VideoFmt& dst);

    CScaleLanc luma_;    // Y and alpha
    CScaleLanc chroma_;  // Cb and Cr
    bool ready_ = false;
    VideoFmt src_, dst_;            // the pair configured
    VideoFmt refusedSrc_, refusedDst_;
    VideoSlice above_;              // the slice of the last ScaleBorder: the band above the next one
    bool haveAbove_ = false;
};
