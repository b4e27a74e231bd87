// The pixel-keeping test output: the null output's pacing, but its frames hold real pixels in a
// chosen packing, and the first decoded frames it shows are written to files, so that a test can
// read back what a card would have shown. In test builds of orvel-decoder it replaces the null
// video output when ORVEL_TEST_KEEP_DIR names a folder:
//   ORVEL_TEST_KEEP_DIR    folder of the files "frame-NNN.raw" (packtool::Rows of view 0)
//   ORVEL_TEST_KEEP_PACK   the packing ("V210", "R12L", ...; default UYVY)
//   ORVEL_TEST_KEEP_COUNT  how many distinct decoded frames are written (default 4)
#pragma once
#include <string>

#include "Common/VideoPack.h"
#include "TransDecoder/Output/VideoOutput.h"

class CKeepVideo : public CVideoOutputComponent {
public:
    CKeepVideo(std::string folder, VideoPack pack, int count) : folder_(std::move(folder)), pack_(pack), left_(count) {}
    ~CKeepVideo() override { CloseOutput(); }

    int SetupDevice() override;
    int PoolAlloc(int n) override { return PoolAllocPacked(n, pack_); }
    void FrameToDevice(const VideoOutFrame& frame) override;
    bool CanScale(VideoDim, VideoDim) override { return false; }
    int StatusString(char*, size_t) override { return 0; }

private:
    std::string folder_;
    VideoPack pack_;
    int left_;
    int written_ = 0;
    double lastTime_ = -1;
};
