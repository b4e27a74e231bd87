// Line scalers: one line of samples to a line of another width, by one kernel each (ScaleKernels.h),
// taken from the pointer table when the scaler is configured. Samples are bytes for bits < 9, else
// 16-bit words; widths count samples.
//
// Every SetLine keeps the configuration, and answers true, when the bits are the configured ones
// and the widths either equal the configured ones or are half of them: one scaler configured for
// luma also serves the half-width chroma of 4:2:2, and a scaler shared by threads is only read as
// long as they call it with those widths.
#pragma once
#include <cstdint>
#include <memory>

#include "Convert/ConvertPointers.h"

class CScaleLine {
public:
    virtual ~CScaleLine() = default;
    virtual bool SetLine(int srcWidth, int dstWidth, int bits) = 0;
    virtual int GetSrcWidth(int dstWidth) const = 0;
    virtual int GetDstWidth(int srcWidth) const = 0;
    // Configures itself for the widths (SetLine with the configured bits) and writes all dstWidth
    // samples; writes nothing when it refuses them.
    virtual void ScaleWidth(const void* src, int srcWidth, void* dst, int dstWidth) = 0;

    int Bits() const { return bits_; }
    int SrcWidth() const { return src_; }
    int DstWidth() const { return dst_; }

protected:
    bool Keeps(int srcWidth, int dstWidth, int bits) const;
    void Store(int srcWidth, int dstWidth, int bits);
    int SampleBytes() const { return bits_ < 9 ? 1 : 2; }

    int bits_ = 8;
    int src_ = 0;
    int dst_ = 0;
};

// A line scaler whose widths keep the configured proportion and whose kernel (when it has one of
// the horizontal form) runs over the whole line.
class CScaleRatioLine : public CScaleLine {
public:
    int GetSrcWidth(int w) const override;
    int GetDstWidth(int w) const override;
    void ScaleWidth(const void* src, int srcWidth, void* dst, int dstWidth) override;

protected:
    HScaleFunc kernel_ = nullptr;
};

// Nearest sample, or a copy for equal widths. Bits 1..16.
class CScaleSimple final : public CScaleRatioLine {
public:
    bool SetLine(int srcWidth, int dstWidth, int bits) override;
};

// Doubling n times (the smallest n that reaches the destination width) by the half-sample filter,
// or by averaging when linear is set. Bits 1..12, a source of at least 3 and a destination of at
// least 6 samples; refused when an intermediate line would need more than 16640 bytes.
class CScaleLanczos final : public CScaleLine {
public:
    bool linear = false;

    bool SetLine(int srcWidth, int dstWidth, int bits) override;
    int GetSrcWidth(int w) const override { return w >> n_; }
    int GetDstWidth(int w) const override { return w << n_; }
    void ScaleWidth(const void* src, int srcWidth, void* dst, int dstWidth) override;
    int Doublings() const { return n_; }

private:
    HScaleFunc kernel_ = nullptr;
    int n_ = 0;
};

// Anamorphic restores by the width ratio: 3 to 4, 2 to 3, else doubling, else a copy for widths
// within 2 samples of each other; any other ratio is refused.
class CScaleRestore final : public CScaleRatioLine {
public:
    bool SetLine(int srcWidth, int dstWidth, int bits) override;
};

// 2048 to 1920 (16:15), else 4096 to 1920 (32:15).
class CScale2KHD final : public CScaleRatioLine {
public:
    bool SetLine(int srcWidth, int dstWidth, int bits) override;
};

// Cubic spline at any ratio by per-sample tables, built when the widths change. Bits 8 or 12.
class CScaleSpline final : public CScaleRatioLine {
public:
    bool SetLine(int srcWidth, int dstWidth, int bits) override;
    void ScaleWidth(const void* src, int srcWidth, void* dst, int dstWidth) override;

private:
    SplineLineFunc spline_ = nullptr;
    std::unique_ptr<int[]> tables_;  // index, weight 1, weight 2, weight 3, stride_ entries each
    int stride_ = 0;
};

// Widths in the proportion a scaler maps them: w * num / den without overflow, 0 for no den.
int ScaleWidthRatio(int w, int num, int den);
// Fills the samples a kernel left short of dstWidth with the last one it wrote (the source's first
// when it wrote none), so that a line is always complete.
void ScaleCompleteLine(void* dst, const void* end, int dstWidth, const void* src, int bits);
