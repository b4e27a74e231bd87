// Plane scalers that work band by band, so that the bands of one plane (the slices of a picture) can
// be scaled at once on several threads and their seams finished afterwards.
#pragma once
#include <cstdint>

#include "Convert/ScaleUniLine.h"

class CScaleArea {
public:
    virtual ~CScaleArea() = default;
    virtual bool SetDim(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bits) = 0;
    virtual int OffsetAlignment() const = 0;
    // The band of source lines [firstLine, firstLine + lines); src points to its first line, dst to
    // line 0 of the destination plane. Writes only the destination lines the band owns and reads
    // only its own source lines.
    virtual void ScalePart(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst,
                           int dstStride) = 0;
    // After every band is scaled: the destination lines at the seam above the band that starts at
    // source line `line`, from the lines around it. aboveLast is the source line just above the band
    // (the last line of the band above), bandFirst the band's first line; a seam that needs them is
    // left as it is when one is missing.
    virtual void SewBorder(int line, uint8_t* dst, int dstStride, const uint8_t* aboveLast,
                           const uint8_t* bandFirst) = 0;
    virtual void ScaleFull(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride) = 0;
};

// The frame scaler's plane scaler: CScaleUniLine across, and down by the ratio of the heights:
//   doubling (twice the lines, 6 or more): even lines are source lines, odd ones the four-line
//            half-line filter of the even lines around them;
//   blend (enlarging otherwise, or reducing by at most 2): each line blends the two source lines
//            around its position, 16.16 fixed point;
//   nearest (equal heights, more than 2:1 down, tiny doublings): the nearest source line.
class CScaleLanc final : public CScaleArea {
public:
    bool SetDim(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bits) override;
    int OffsetAlignment() const override { return 2; }
    void ScalePart(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst,
                   int dstStride) override;
    void SewBorder(int line, uint8_t* dst, int dstStride, const uint8_t* aboveLast,
                   const uint8_t* bandFirst) override;
    void ScaleFull(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride) override;

    CScaleUniLine& Line() { return line_; }
    const CScaleUniLine& Line() const { return line_; }
    int SrcWidth() const { return srcWidth_; }
    int SrcHeight() const { return srcHeight_; }
    int DstWidth() const { return dstWidth_; }
    int DstHeight() const { return dstHeight_; }
    int Bits() const { return bits_; }

private:
    enum class Scheme { Nearest, Blend, Double };
    Scheme Pick() const;
    void Blend(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst, int dstStride);
    void Nearest(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst, int dstStride);
    void Row(const uint8_t* src, uint8_t* out) { line_.ScaleWidth(src, srcWidth_, out, dstWidth_); }

    CScaleUniLine line_;
    int srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0, bits_ = 0;
};
