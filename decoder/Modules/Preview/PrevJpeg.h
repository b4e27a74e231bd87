// The JPEG previews: an 8-bit 4:2:0 working picture sampled by row pairs, compressed by TurboJPEG
// on the module thread and copied into the published buffer.
#pragma once
#include <atomic>
#include <vector>

#include "Modules/Preview/Prev.h"

class SPrevJpeg final : public SPrev {
public:
    SPrevJpeg() : SPrev("JPEG") {}
    ~SPrevJpeg() override;

    void SetQuality(int quality) override { quality_ = quality < 1 ? 1 : quality; }
    int GetQuality() const override { return quality_; }

protected:
    bool SubInit() override;
    bool SubConfig() override;
    void FillBlack() override;
    void FillBlue() override;
    bool RealUpdateSlice(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset) override;
    bool ProcessData() override;
    void SwapData() override;
    int WidthAlign() const override { return 16; }

private:
    bool Small() const { return int64_t(limitW_) * limitH_ < 147457; }
    void Fill(int y, int cb, int cr);

    void* tj_ = nullptr;
    VideoFrame picture_;
    std::atomic<int> quality_{70};
    unsigned char* jpeg_ = nullptr;
    unsigned long jpegSize_ = 0;
    std::vector<uint8_t> published_;
};
