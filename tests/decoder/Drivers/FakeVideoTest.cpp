// The null video output on the engine's own "VideoOut" thread and clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "Common/SysClock.h"
#include "Drivers/FakeVideo.h"
#include "Drivers/OutputDrivers.h"
#include "decoder/Common/MediaTestUtil.h"

using mediatest::CaptureOut;
using testing::HasSubstr;
using testing::Not;

namespace {

VideoFmt Fmt(int rate, int width = 1920, int height = 1080)
{
    VideoFmt f = mediatest::MakeFmt(width, height);
    f.rate = rate;
    return f;
}

// Records how many frames were back in the pool when it was released.
struct CountingFake : CFakeVideo {
    ~CountingFake() override { CloseOutput(); }
    void PoolRelease() override
    {
        freeAtRelease = FreeCount();
        CFakeVideo::PoolRelease();
    }
    int freeAtRelease = -1;
};

// Feeds frames as the decoder thread does: borrow, stamp, queue, until the output stops. After the
// frames queued ahead, a live stream's pace: an unpaced producer would, before the output has
// synced, recycle its queue (newest frames win) for as long as a loaded machine delays the sync.
class Producer {
public:
    Producer(CVideoOutputComponent& out, double period) : out_(out), period_(period) {}
    ~Producer() { Join(); }
    void Queue(int frames)
    {
        for (int i = 0; i < frames; ++i)
            if (!QueueOne())
                return;
    }
    void Run()
    {
        const auto start = std::chrono::steady_clock::now();
        const int64_t ahead = queued_;
        thread_ = std::thread([this, start, ahead] {
            do
                std::this_thread::sleep_until(start + std::chrono::duration<double>(double(queued_ - ahead) * period_));
            while (QueueOne());
        });
    }
    void Join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    int64_t queued() const { return queued_; }

private:
    bool QueueOne()
    {
        VideoOutFrame* f = out_.GetEmptyFrame(-1);
        if (!f)
            return false;
        f->time = 1000 + double(queued_) * period_;
        f->state = VideoMedia::READY;
        out_.FrameOut(f, false);
        ++queued_;
        return true;
    }

    CVideoOutputComponent& out_;
    double period_;
    std::atomic<int64_t> queued_{0};
    std::thread thread_;
};

double Now() { return double(UTicks()) * 1e-6; }

// How far a loaded machine may hold the output thread or the producer back at the moment of reading.
constexpr double kLagSeconds = 1;

}  // namespace

TEST(FakeVideo, ConsumesFramesAtTheOutputRateInRealTime)
{
    struct Run {
        int rate;
        CountingFake out;
        std::unique_ptr<Producer> producer;
        double started = 0;
    };
    Run runs[2];
    runs[0].rate = 25000;
    runs[1].rate = 59940;
    for (Run& r : runs) {
        ASSERT_EQ(0, r.out.OpenOutput(Fmt(r.rate), Fmt(r.rate), {}));
        ASSERT_TRUE(r.out.SetPrebuffer(0.1));
        r.producer = std::make_unique<Producer>(r.out, 1000.0 / r.rate);
        r.producer->Queue(8);
        r.started = Now();
        ASSERT_EQ(0, r.out.StartOutput(nullptr));
        r.producer->Run();
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    for (Run& r : runs) {
        SCOPED_TRACE(r.rate);
        double elapsed = Now() - r.started;
        int64_t consumed = r.out.TotalOutput();
        double period = 1000.0 / r.rate;
        // One frame at the start and one per period after it. The schedule is absolute, so the
        // thread never runs ahead of it; a loaded machine (the sanitizer jobs run this beside stress
        // tests) may hold it or the producer back at the moment of reading, so only a gross lag
        // fails here. The figures (and the jitter) come from bench_videoout; the choice of frame for
        // each slot is tested on a virtual clock (VideoOutputTest).
        const double lag = std::ceil(kLagSeconds / period);
        double expected = std::floor(elapsed / period) + 1;
        EXPECT_LE(double(consumed), expected + 1) << "elapsed " << elapsed;
        EXPECT_GE(double(consumed), expected - 1 - lag) << "elapsed " << elapsed;

        // every slot showed the next stream frame: no repeats, no holes
        double onScreen = 0;
        ASSERT_TRUE(r.out.GetPlayFrameInfo(&onScreen, nullptr, nullptr));
        double distinct = std::round((onScreen - 1000) / period) + 1;
        EXPECT_NEAR(double(consumed), distinct, 1 + lag);
        EXPECT_GT(double(r.producer->queued()) + lag, double(consumed)) << "the output never ran dry";
    }
    for (Run& r : runs) {
        r.out.StopOutput();
        r.producer->Join();
        std::string log = CaptureOut([&] { r.out.CloseOutput(); });
        EXPECT_THAT(log, Not(HasSubstr("Not all frames collected")));
        EXPECT_EQ(r.out.PoolCount(), r.out.freeAtRelease) << "every frame back in the pool";
    }
}

TEST(FakeVideo, FramesCarryTheOutputFormatWithoutPixelsAndAnySizeIsAccepted)
{
    CVideoOutputComponent* out = OpenFakeVideo();
    ASSERT_NE(nullptr, out);
    VideoFmt output = Fmt(50000, 1280, 720);
    output.viewsMinus1 = 1;
    std::string log = CaptureOut([&] { ASSERT_EQ(0, out->OpenOutput(Fmt(25000), output, {})); });
    EXPECT_THAT(log, HasSubstr("CFakeVideo initialized"));
    EXPECT_TRUE(out->DeviceFormat().EqualsTo(output));
    EXPECT_EQ(20, out->PoolCount());
    EXPECT_EQ(1, out->GetFramesInBuffer());

    VideoOutFrame* f = out->GetEmptyFrame(0);
    ASSERT_NE(nullptr, f);
    for (const VideoComplete& view : f->view) {
        EXPECT_TRUE(view.Fmt().EqualsTo(output));
        EXPECT_EQ(nullptr, view.Y);
    }
    f->view[0].width = 333;
    f->time = 1;
    f->state = VideoMedia::READY;
    log = CaptureOut([&] { EXPECT_EQ(0, out->FrameOut(f, false)); });
    EXPECT_THAT(log, Not(HasSubstr("Incorrect resolution")));

    char text[8] = "abc";
    EXPECT_EQ(0, out->StatusString(text, sizeof text));
    EXPECT_STREQ("abc", text) << "the null output has no status text";

    log = CaptureOut([&] { delete out; });
    EXPECT_THAT(log, HasSubstr("CFakeVideo DESTRUCT"));
    EXPECT_THAT(log, HasSubstr("CloseOutput"));
    EXPECT_THAT(log, Not(HasSubstr("Not all frames collected")));
}

TEST(FakeVideo, DeviceThatDoesNotStartEndsTheThreadAtOnce)
{
    struct NoStart : CFakeVideo {
        bool StartDevice() override { return false; }
        ~NoStart() override { CloseOutput(); }
    } out;
    ASSERT_EQ(0, out.OpenOutput(Fmt(25000), Fmt(25000), {}));
    int rc = 0;
    std::string log = CaptureOut([&] {
        rc = out.StartOutput(nullptr);
        out.CloseOutput();
    });
    EXPECT_EQ(-1, rc);
    EXPECT_THAT(log, HasSubstr("Unsuccessful start of video output Device"));
    EXPECT_THAT(log, HasSubstr("Video-out thread completed"));
}
