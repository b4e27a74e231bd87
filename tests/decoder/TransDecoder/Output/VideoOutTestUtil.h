// Fixture of the video output tests: a virtual-clock driver, a recording event sink and helpers
// that queue frames the way the decoder thread does.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TransDecoder/Output/VideoOutput.h"
#include "VirtualClockVideo.h"
#include "decoder/Common/MediaTestUtil.h"

namespace vouttest {

using mediatest::CaptureOut;

// Rates of 32 and 64 frames a second keep every time stamp and period exact in binary.
constexpr int k32 = 32000;
constexpr int k64 = 64000;
constexpr double kP32 = 1.0 / 32;
constexpr double kP64 = 1.0 / 64;

inline VideoFmt Fmt(int rate, int width = 32, int height = 18)
{
    VideoFmt f = mediatest::MakeFmt(width, height);
    f.rate = rate;
    return f;
}

struct RecordingSink : VideoOutEvent {
    std::vector<double> outOfRebuff;
    uint32_t networkMs = 0;
    void OutOfRebuff(double timeStamp) override { outOfRebuff.push_back(timeStamp); }
    uint32_t NetworkTime() override { return networkMs; }
};

class VideoOutTest : public testing::Test {
protected:
    // A driver configured by the test before it opens.
    CVirtualClockVideo& Make(int framesHeld = 1)
    {
        drv = std::make_unique<CVirtualClockVideo>(framesHeld);
        return *drv;
    }
    void Open(int streamRate, int outRate, VideoCapability caps = {}, int framesHeld = 1)
    {
        if (!drv)
            Make(framesHeld);
        ASSERT_EQ(0, drv->OpenOutput(Fmt(streamRate), Fmt(outRate), caps));
        drv->SetEventCall(&sink);
        poolAtOpen = drv->PoolCount();
    }
    void Start() { ASSERT_EQ(0, drv->StartOutput(nullptr)); }
    void OpenAndStart(int streamRate, int outRate)
    {
        Open(streamRate, outRate);
        Start();
    }

    VideoOutFrame* Borrow()
    {
        VideoOutFrame* f = drv->GetEmptyFrame(0);
        EXPECT_NE(nullptr, f) << "pool exhausted";
        return f;
    }
    // Queues a frame with that time stamp and state; returns it (the engine owns its reference).
    VideoOutFrame* Queue(double ts, int state = VideoMedia::READY, bool newStream = false)
    {
        VideoOutFrame* f = Borrow();
        if (!f)
            return nullptr;
        f->time = ts;
        f->state = state;
        EXPECT_EQ(0, drv->FrameOut(f, newStream));
        return f;
    }
    // The driver takes the frame for driverTime and gives it back at once; its time stamp, -1 for none.
    double Take(double driverTime, bool optional = false, bool noRepeat = false)
    {
        VideoOutFrame* f = drv->GetNextFrame(driverTime, optional, noRepeat);
        double ts = f ? f->time : -1;
        if (f)
            drv->FrameReturn(f);
        return ts;
    }

    // Every pool frame queued at 40 ms steps from 10 s on and the first one shown; the banner went
    // back to the pool then and is queued too, so no frame is free.
    void FillAndSync()
    {
        for (int i = 0; i < 19; ++i)
            Queue(10 + i * 0.04);
        drv->Slot();
        Queue(10 + 19 * 0.04);
        ASSERT_EQ(0, drv->FreeCount());
    }

    // Every test ends with every frame back in the pool.
    void TearDown() override
    {
        if (!drv || !drv->IsOpened())
            return;
        drv->CloseOutput();
        EXPECT_EQ(poolAtOpen, drv->freeAtRelease) << "frames not collected at close";
    }

    RecordingSink sink;
    std::unique_ptr<CVirtualClockVideo> drv;
    int poolAtOpen = 0;
};

}  // namespace vouttest
