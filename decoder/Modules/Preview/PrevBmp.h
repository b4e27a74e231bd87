// The 24-bit BMP preview: two buffers at the limit size, one sampled into while the other is
// published, swapped when a picture is finished.
#pragma once
#include <memory>

#include "Modules/Preview/Prev.h"

// The colour-table row that turns a YCbCr picture of this space and range into full-range RGB.
unsigned PreviewRgbRow(const VideoFmt& fmt);

class SPrevBmp final : public SPrev {
public:
    SPrevBmp() : SPrev("BMP") {}

protected:
    bool SubInit() override;
    bool SubConfig() override;
    void FillBlack() override;
    void FillBlue() override;
    bool RealUpdateSlice(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset) override;
    bool ProcessData() override;
    void SwapData() override;

private:
    static constexpr size_t kHeader = 54;
    size_t Capacity() const { return size_t(limitW_) * size_t(limitH_) * 3 + 1078; }
    std::unique_ptr<uint8_t[]> buffers_[2];
    int work_ = 0;  // the buffer sampled into
};
