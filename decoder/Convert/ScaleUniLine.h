// The horizontal scaler of the frame and plane scalers: from the ratio of the widths it picks one or
// two line scalers (ScaleLine.h) and chains them through a stage line.
//   enlarging: 2s = 15d/8 (1024 -> 1920) doubles and reduces 16:15; with anamorph, 4:3 and 3:2
//              (within a few samples) are restored exactly; otherwise by mode: 0 nearest, 1 doubling
//              by averaging, 2 doubling by the half-sample filter, 3 cubic spline; a doubling that
//              overshoots is brought down to the width by nearest sample.
//   reducing:  2048 or 4096 to 1920 by the fixed reductions, anything else by nearest sample.
#pragma once
#include <memory>

#include "Convert/ScaleLine.h"

class CScaleUniLine final : public CScaleLine {
public:
    // Set by the owner before SetLine; a change is taken up by the next SetLine.
    bool anamorph = false;
    int mode = 2;

    bool SetLine(int srcWidth, int dstWidth, int bits) override;
    int GetSrcWidth(int w) const override;
    int GetDstWidth(int w) const override;
    void ScaleWidth(const void* src, int srcWidth, void* dst, int dstWidth) override;

    const CScaleLine* FirstStage() const { return first_.get(); }
    const CScaleLine* SecondStage() const { return second_.get(); }

private:
    bool Build(int s, int d, int bits);

    std::unique_ptr<CScaleLine> first_;
    std::unique_ptr<CScaleLine> second_;
    bool builtAnamorph_ = false;
    int builtMode_ = 2;
};
