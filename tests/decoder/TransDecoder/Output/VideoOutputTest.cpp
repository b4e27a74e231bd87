// Timing and queue rules of the video output engine, driven on a virtual clock.
#include <cmath>
#include <future>
#include <string>

#include "decoder/TransDecoder/Output/VideoOutTestUtil.h"

using testing::HasSubstr;
using testing::Not;
using namespace vouttest;

namespace {

// Keeps the ready queue full: every free frame gets the next time stamp of the stream.
struct Producer {
    // Time stamp for the next frame handed out. It carries over from one Fill to the next, so the
    // stream has no gap between refills.
    double next;
    double period;
    // Runs until GetEmptyFrame has nothing free. A time-out of zero makes that call return null at
    // once instead of waiting, and that ends the loop.
    void Fill(CVirtualClockVideo& drv)
    {
        while (VideoOutFrame* f = drv.GetEmptyFrame(0)) {
            // Time and state have to be set before FrameOut, which refuses a frame whose state is
            // not a timed one.
            f->time = next;
            f->state = VideoMedia::READY;
            drv.FrameOut(f, false);
            next += period;
        }
    }
};

}  // namespace

// ---- prebuffer and synchronisation ----

TEST_F(VideoOutTest, PrebufferShowsTheBannerUntilReachedThenTheFirstFrameIsExactlyDue)
{
    // Three origins of the virtual clock, one of them large and not round, because the first frame
    // has to be due at once whatever the clock reads.
    for (double clock : {0.0, 123.456, 100000.013}) {
        SCOPED_TRACE(clock);
        Make();
        OpenAndStart(25000, 25000);
        ASSERT_TRUE(drv->SetPrebuffer(0.12));
        // At 25 fps a frame lasts 0.04 s, so 0.12 s of prebuffer is 3 frames.
        ASSERT_EQ(3, drv->PrebufferDepth());
        drv->SetClock(clock);
        Queue(50.0);
        Queue(50.04);
        // Two of the three frames are queued, so the slot still gets the banner and the stream is
        // not tied to the clock yet.
        EXPECT_EQ(VideoMedia::BANNER, drv->Slot().state);
        EXPECT_TRUE(sink.outOfRebuff.empty());
        EXPECT_FALSE(drv->IsSynchronised());

        std::string log = CaptureOut([&] { Queue(50.08); });
        EXPECT_THAT(log, HasSubstr("OutOfRebuff with 3"));
        // The time stamp reported is that of the frame that completed the prebuffer, not that of
        // the first frame to be shown.
        EXPECT_EQ(std::vector<double>{50.08}, sink.outOfRebuff);

        const auto& first = drv->Slot();
        EXPECT_EQ(50.0, first.timeStamp);
        // The shift is time stamp minus driver time. It is set so that the oldest queued frame
        // falls exactly on the first request after the prebuffer, which is why 50.0 comes out for
        // each of the clocks.
        EXPECT_NEAR(50.0 - first.driverTime, drv->StreamShift(), 1e-9);
        EXPECT_NEAR(50.04, drv->Slot().timeStamp, 1e-9);
        EXPECT_NEAR(50.08, drv->Slot().timeStamp, 1e-9);
        EXPECT_NEAR(50.08, drv->Slot().timeStamp, 1e-9) << "the last frame repeats when nothing new came";
        TearDown();
        // The sink outlives the driver of one round, and the next round expects its list to be
        // empty at the start.
        sink.outOfRebuff.clear();
    }
}

TEST_F(VideoOutTest, TheInitialBannerUsesUpAPoolFrame)
{
    OpenAndStart(25000, 25000);
    // The pool has 20 frames and the banner occupies one of them, which leaves 19. Other tests
    // build on these two numbers.
    EXPECT_EQ(20, drv->PoolCount());
    EXPECT_EQ(19, drv->FreeCount());
    ASSERT_NE(nullptr, drv->BannerFrame());
    EXPECT_EQ(VideoMedia::BANNER, drv->BannerFrame()->state);
    EXPECT_EQ(VideoMedia::BANNER, drv->Slot().state);
}

// ---- choosing the frame ----

TEST_F(VideoOutTest, NearestFrameWinsTiesGoEarlierLateFramesAreNotShown)
{
    // One request against a queue of two frames. The flags go straight to Take, and the expected
    // value is the time stamp that comes back.
    struct Case {
        const char* name;
        double second;  // time stamp of the frame after 10.0
        double offset;  // driver time of the second request (the first one synchronises at 0)
        bool optional, noRepeat;
        double expected;  // -1: nothing
    };
    // The period at 32 fps is 0.03125 s, so half of it is 0.015625 s: 0.0156 is nearer to the
    // first frame and 0.0157 to the second. With the second frame two periods on, at 0.0625 s, a
    // request at 0.0313 s is nearer to it by a hair, but it is not due for another 0.0312 s, so
    // the first frame repeats or, with either flag, nothing is shown.
    const Case cases[] = {
        {"tie goes to the earlier frame", 10 + kP32, kP32 / 2, false, false, 10.0},
        {"just nearer to the first", 10 + kP32, 0.0156, false, false, 10.0},
        {"just nearer to the second", 10 + kP32, 0.0157, false, false, 10 + kP32},
        {"nearest is too late: repeat", 10 + 2 * kP32, 0.0313, false, false, 10.0},
        {"too late, optional", 10 + 2 * kP32, 0.0313, true, false, -1},
        {"too late, no repeat", 10 + 2 * kP32, 0.0313, false, true, -1},
        {"same frame, no repeat", 10 + kP32, 0.001, false, true, -1},
        {"too early, optional", 10 + kP32, kP32 + 0.02, true, false, -1},
        {"too early, not optional", 10 + kP32, kP32 + 0.02, false, false, 10 + kP32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        OpenAndStart(k32, k32);
        Queue(10.0);
        Queue(c.second);
        // This request ties 10.0 to driver time 0, so from here on an offset of x asks for stream
        // time 10 + x.
        ASSERT_EQ(10.0, Take(0));
        EXPECT_EQ(c.expected, Take(c.offset, c.optional, c.noRepeat));
        TearDown();
    }
}

// DROP and SKIP frames count when the nearest frame is looked for at full rate, but not when the
// output is slower than the stream. The same queue and the same request therefore give two
// results.
TEST_F(VideoOutTest, SlowerOutputPassesOverDropAndSkipFramesWithoutWarning)
{
    struct Case {
        int outRate;
        double expected;
        bool warns;
    };
    // Stream 64 fps: READY, DROP, SKIP, DROP, READY. Asked between the second DROP and the last READY:
    // the nearest frame overall is the DROP (tie, earlier); a slower output looks at READY frames only.
    const Case cases[] = {{k32, 10 + 4 * kP64, false}, {k64, 10.0, true}};
    // The request at 3.5 periods lies halfway between the DROP at 3 and the READY frame at 4. The
    // 32 fps output takes the READY frame. The 64 fps output settles on the DROP, keeps 10.0 on
    // screen and warns about the three frames it removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outRate);
        Make();
        OpenAndStart(k64, c.outRate);
        Queue(10.0);
        Queue(10 + kP64, VideoMedia::DROP);
        Queue(10 + 2 * kP64, VideoMedia::SKIP);
        Queue(10 + 3 * kP64, VideoMedia::DROP);
        Queue(10 + 4 * kP64);
        ASSERT_EQ(10.0, Take(0));
        double got = 0;
        std::string log = CaptureOut([&] { got = Take(3.5 * kP64); });
        EXPECT_EQ(c.expected, got);
        // The three removed frames are DROP, SKIP and DROP. For the slower output passing over
        // them is normal, so the log has to stay quiet.
        if (c.warns)
            EXPECT_THAT(log, HasSubstr("Warn 3 removed"));
        else
            EXPECT_THAT(log, Not(HasSubstr("removed")));
        TearDown();
    }
}

TEST_F(VideoOutTest, CadenceFollowsTheRatioOfOutputToStreamRate)
{
    struct Case {
        int streamRate, outRate;
        int showsPerFrame;  // how often each stream frame is shown
        int step;           // stream frames from one shown frame to the next
    };
    // Equal rates show each frame once, a doubled output rate shows it twice, and a halved one
    // moves on by two stream frames per slot.
    const Case cases[] = {{k32, k32, 1, 1}, {k32, k64, 2, 1}, {k64, k32, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streamRate << " -> " << c.outRate);
        Make();
        OpenAndStart(c.streamRate, c.outRate);
        // Rates are in thousandths of a frame per second: 1000 / 32000 is 0.03125 s. The periods
        // for 32 and 64 fps are exact in binary, which is why the frame counts below can be
        // compared without a tolerance.
        double period = 1000.0 / c.streamRate;
        Producer producer{20.0, period};
        for (int i = 0; i < 40; ++i) {
            // The queue is filled up before each slot. If it ran dry, the last frame would repeat
            // and look like a wrong cadence.
            producer.Fill(*drv);
            drv->Slot();
        }
        const auto& shown = drv->shown;
        ASSERT_EQ(20.0, shown[0].timeStamp);
        for (size_t i = 1; i < shown.size(); ++i) {
            double frames = (shown[i].timeStamp - shown[i - 1].timeStamp) / period;
            // When frames are shown twice, the odd slots repeat the one before, a step of 0, and
            // the even slots move on by one frame. In the other two cases each slot moves on by
            // the full step.
            double expected = (c.showsPerFrame == 2 && i % 2 == 1) ? 0 : c.step;
            EXPECT_EQ(expected, frames) << "slot " << i;
            EXPECT_EQ(VideoMedia::READY, shown[i].state);
        }
        TearDown();
    }
}

TEST_F(VideoOutTest, StreamShiftFollowsFramesOnlyWhenTheRatesAreRelated)
{
    struct Case {
        int streamRate, outRate;
        bool follows;
    };
    // The rates are related when one is a whole multiple of the other. 25 against 30 fps is not,
    // so there the distance between frame and slot changes all the time and must not pull the
    // shift along.
    const Case cases[] = {{25000, 25000, true}, {50000, 25000, true}, {25000, 50000, true}, {25000, 30000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streamRate << " -> " << c.outRate);
        Make();
        OpenAndStart(c.streamRate, c.outRate);
        double period = 1000.0 / c.streamRate;
        Queue(10.0);
        Queue(10.0 + period + 0.004);  // a little late against the shift
        ASSERT_EQ(10.0, Take(0));
        double before = drv->StreamShift();
        Take(period);
        // The shift is a slow average: 99 parts of the old value and one part of the new
        // difference between time stamp and driver time. At 25 fps the old shift is 10.0 and the
        // new difference is 10.044 - 0.04 = 10.004, so the result is 1000.004 / 100 = 10.00004.
        double expected = c.follows ? (99 * before + (10.0 + period + 0.004 - period)) / 100 : before;
        EXPECT_NEAR(expected, drv->StreamShift(), 1e-12);
        TearDown();
    }
}

TEST_F(VideoOutTest, FilePlaybackFollowsATimeStampSwitch)
{
    OpenAndStart(25000, 25000);
    // The mode decides the outcome: without it a far frame is not jumped to, as the live stream
    // test below shows.
    drv->SetFilePlayback(true);
    Queue(10.0);
    ASSERT_EQ(10.0, Take(0));
    // 80 s away from the current shift, far more than any jitter, so it is taken as a switch of
    // the timeline.
    Queue(90.0);
    Queue(90.04);
    std::string log = CaptureOut([&] { EXPECT_EQ(90.0, Take(0.001)); });
    EXPECT_THAT(log, HasSubstr("Timestamp switch detected"));
    EXPECT_THAT(log, HasSubstr("Stream New offset"));
    // 90.0 was shown at driver time 0.001, so the new shift is 89.999. The request at 0.041 then
    // asks for 90.04, which is the second queued frame.
    EXPECT_NEAR(90.0 - 0.001, drv->StreamShift(), 1e-3);
    EXPECT_NEAR(90.04, Take(0.041), 1e-9);
}

// File playback is not switched on here. At driver time 0.04 the stream is at 10.04, so 10.0 is
// 0.04 s away and 90.0 is almost 80 s away.
TEST_F(VideoOutTest, LiveStreamDoesNotJumpToAFarFrame)
{
    OpenAndStart(25000, 25000);
    Queue(10.0);
    ASSERT_EQ(10.0, Take(0));
    Queue(90.0);
    EXPECT_EQ(10.0, Take(0.04)) << "the nearer frame stays on screen";
}

// ---- queuing ----

TEST_F(VideoOutTest, TimeStampsThatDoNotRiseFlushTheReadyQueue)
{
    // What a second frame does to a queue that holds one frame at 10.0. The last field is the
    // length of the queue afterwards.
    struct Case {
        const char* name;
        double second;
        bool newStream;
        bool rebufferBetween;
        const char* warning;  // null: none
        int ready;
    };
    // A flush throws away the old frame and keeps the new one, so the count is 1. A new stream
    // flushes even though its time stamp rises, because its timeline has nothing to do with the
    // old one.
    const Case cases[] = {
        {"equal", 10.0, false, false, "TimeStamp of new frame 10.000 <= 10.000 of previous frame!", 1},
        {"falling", 9.0, false, false, "Seems Timeline changed or frozen, do Re-Sync", 1},
        {"rising", 10.04, false, false, nullptr, 2},
        {"new stream", 10.04, true, false, "First frame of new Stream, do Re-Sync", 1},
        {"falling after the queue emptied", 9.0, false, true, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        OpenAndStart(25000, 25000);
        // 0.08 s is 2 frames, so one queued frame leaves the output rebuffering and two end it.
        // This lets the test tell a flush from a normal append.
        ASSERT_TRUE(drv->SetPrebuffer(0.08));
        Queue(10.0);
        // Rebuffering empties the ready queue. With no previous frame left to compare with, the
        // falling time stamp is accepted without a warning.
        if (c.rebufferBetween)
            drv->DoRebuffer();
        std::string log = CaptureOut([&] { Queue(c.second, VideoMedia::READY, c.newStream); });
        if (c.warning)
            EXPECT_THAT(log, HasSubstr(c.warning));
        else
            EXPECT_THAT(log, Not(HasSubstr("Re-Sync")));
        EXPECT_EQ(c.ready, drv->ReadyCount());
        EXPECT_EQ(c.ready < 2, drv->IsRebuffering()) << "a flush restarts prebuffering";
        TearDown();
    }
}

TEST_F(VideoOutTest, FrameOutRefusesFramesThatAreNotTimed)
{
    OpenAndStart(25000, 25000);
    // Counted before anything is borrowed, so a frame that got lost on the refused path would show
    // as one less.
    int free = drv->FreeCount();
    for (int state : {int(VideoMedia::EMPTY), int(VideoMedia::BANNER), 7}) {
        VideoOutFrame* f = Borrow();
        f->state = state;
        // The time is valid, so the state alone is the reason for the refusal.
        f->time = 1;
        std::string log = CaptureOut([&] { EXPECT_EQ(-3, drv->FrameOut(f, false)); });
        EXPECT_THAT(log, HasSubstr("Only Timed frame can be passed into FrameOut"));
        // FrameOut takes the frame over even when it refuses it. A caller must not return it a
        // second time after a -3.
        EXPECT_EQ(free, drv->FreeCount()) << "the frame went back to the pool";
    }
    // A null frame gives -2 from all three calls, each with its own message, and leaves the queue
    // alone.
    std::string log = CaptureOut([&] {
        EXPECT_EQ(-2, drv->FrameOut(nullptr, false));
        EXPECT_EQ(-2, drv->FrameReturn(nullptr));
        EXPECT_EQ(-2, drv->SetBanner(nullptr));
    });
    EXPECT_THAT(log, HasSubstr("NULL frame in FrameOut!"));
    EXPECT_THAT(log, HasSubstr("NULL frame in FrameReturn!"));
    EXPECT_THAT(log, HasSubstr("NULL frame in SetBanner!"));
    EXPECT_EQ(0, drv->ReadyCount());

    // A driver that was not opened answers -1. The frame is not null and its state is valid, so it
    // is the closed output that decides.
    CVirtualClockVideo closed;
    VideoOutFrame frame;
    frame.state = VideoMedia::READY;
    EXPECT_EQ(-1, closed.FrameOut(&frame, false));
    EXPECT_EQ(-1, closed.FrameReturn(&frame));
    EXPECT_EQ(-1, closed.SetBanner(&frame));
    EXPECT_EQ(nullptr, closed.GetEmptyFrame(10));
}

TEST_F(VideoOutTest, FrameOfAnotherSizeIsReportedAndQueuedUnlessTheDriverScales)
{
    for (bool scales : {false, true}) {
        Make().canScale = scales;
        OpenAndStart(25000, 25000);
        VideoOutFrame* f = Borrow();
        // The frame comes from the pool at 32x18. Changing the width alone is enough for a
        // mismatch.
        f->view[0].width = 16;
        f->time = 1;
        f->state = VideoMedia::READY;
        std::string log = CaptureOut([&] { EXPECT_EQ(0, drv->FrameOut(f, false)); });
        // The message has to appear exactly when the driver cannot scale, and the return code is 0
        // either way. The mismatch is reported but does not stop the frame.
        EXPECT_EQ(!scales, log.find("ERR! FrameOut: Incorrect resolution of input frame! 16!=32 18!=18") !=
                               std::string::npos);
        EXPECT_EQ(1, drv->ReadyCount());
        TearDown();
    }
}

// ---- borrowing frames ----

TEST_F(VideoOutTest, EmptyFrameBeforeSyncRecyclesTheOldestReadyFrame)
{
    OpenAndStart(25000, 25000);
    std::vector<VideoOutFrame*> queued;
    // 19 frames plus the banner use up the pool of 20, so the next request for an empty frame
    // finds nothing free.
    for (int i = 0; i < 19; ++i)
        queued.push_back(Queue(10 + i * 0.04));
    ASSERT_EQ(0, drv->FreeCount());
    EXPECT_EQ(nullptr, drv->GetEmptyFrame(0)) << "no wait and no recycling with a zero time-out";
    EXPECT_EQ(19, drv->ReadyCount());

    // No frame has been requested for output yet, so the output is not synchronised. In that state
    // a full queue gives up its oldest frame instead of making the caller wait.
    VideoOutFrame* f = drv->GetEmptyFrame(1000);
    EXPECT_EQ(queued[0], f) << "the oldest ready frame is recycled, newest frames win";
    EXPECT_EQ(18, drv->ReadyCount());
    drv->FrameReturn(f);
}

TEST_F(VideoOutTest, EmptyFrameAfterSyncWaitsUntilAFrameIsReleasedOrTheOutputStops)
{
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "release");
        Make();
        OpenAndStart(25000, 25000);
        drv->SetFilePlayback(true);  // keeps the freeze report out of the test's output
        FillAndSync();
        ASSERT_TRUE(drv->IsSynchronised());
        // GetEmptyFrame blocks here, so it runs on a second thread while the test looks on and
        // then releases it.
        auto waiter = std::async(std::launch::async, [&] { return drv->GetEmptyFrame(5); });
        // The call is still waiting after 30 ms. Once synchronised, queued frames are due for
        // display and are not recycled for the caller.
        EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(30)));
        // There are two ways out of the wait. Stopping the output wakes the waiter with null, and
        // a rebuffer empties the ready queue so that the waiter gets a real frame.
        if (stop)
            drv->StopOutput();
        else
            drv->DoRebuffer();
        VideoOutFrame* f = waiter.get();
        EXPECT_EQ(stop, f == nullptr);
        if (f)
            drv->FrameReturn(f);
        TearDown();
    }
}

TEST_F(VideoOutTest, FrozenOutputIsReportedEveryWaitPeriod)
{
    OpenAndStart(25000, 25000);
    FillAndSync();
    // The report is written by the waiting thread, so the capture has to span the whole wait,
    // including the get() that joins it.
    std::string log = CaptureOut([&] {
        auto waiter = std::async(std::launch::async, [&] { return drv->GetEmptyFrame(1); });
        EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(20)));
        drv->DoRebuffer();
        drv->FrameReturn(waiter.get());
    });
    // Each of the 20 frames of the pool is in the queue, the former banner's too. Spaced 0.04 s
    // apart from 10.000, the last one is at 10.000 + 19 * 0.04 = 10.760, which the next line
    // checks.
    EXPECT_THAT(log, HasSubstr("VideoOutput frozen! No empty frames Ready:20 Pool:0 Total:1"));
    EXPECT_THAT(log, HasSubstr("First #READY TS 10.000 Last #READY TS 10.760"));
}

TEST_F(VideoOutTest, FrameReturnsToThePoolOnlyWhenEveryHolderLetGo)
{
    OpenAndStart(25000, 25000);
    // 19 at this point, as the banner holds one of the 20 frames.
    int free = drv->FreeCount();
    VideoOutFrame* a = Queue(10.0);
    Queue(10.04);
    // A frame from GetNextFrame carries a reference for the driver, which has to be given back
    // with FrameReturn.
    VideoOutFrame* held = drv->GetNextFrame(0, false, false);  // the driver keeps it
    ASSERT_EQ(a, held);
    EXPECT_EQ(3, a->refCount) << "ready queue, driver, last-frame slot";
    EXPECT_EQ(10.04, Take(0.04));
    EXPECT_EQ(1, a->refCount) << "only the driver holds it now";
    // The sum is 20 frames minus the one the driver holds and the one at 10.04 now on screen, so
    // 18 are free, one less than the 19 at the start.
    EXPECT_EQ(free - 1, drv->FreeCount()) << "the banner came back, the shown frame did not";
    drv->FrameReturn(held);
    EXPECT_EQ(0, a->refCount);
    EXPECT_EQ(free, drv->FreeCount());
}

// A user may point a borrowed frame at its own memory and change its layout. The pool has to undo
// that on return, or the next user would write through a pointer that is no longer valid.
TEST_F(VideoOutTest, FrameComesBackToThePoolAsItWasAllocated)
{
    OpenAndStart(25000, 25000);
    VideoOutFrame* f = Borrow();
    // A copy of the view as allocated, taken before the changes, to compare with after the return.
    VideoPacked original = f->view[0];
    uint8_t other[64];
    f->view[0].Y = other;
    f->view[0].width = 7;
    f->view[0].pitch = 8;
    f->view[0].viewsMinus1 = 1;
    f->line21.Insert(21);
    f->view[0].AddTimeCode(VideoTimeCode{});
    drv->FrameReturn(f);
    EXPECT_EQ(original.Y, f->view[0].Y);
    EXPECT_EQ(original.pitch, f->view[0].pitch);
    EXPECT_TRUE(original.Fmt().EqualsTo(f->view[0].Fmt()));

    // the pool hands it out again reset
    VideoOutFrame* again = nullptr;
    // Frames other than f go straight back, and the loop ends as soon as f comes round. The tests
    // on the side data need this second handing out, where the frame has to arrive empty.
    while (VideoOutFrame* g = drv->GetEmptyFrame(0)) {
        if (g == f)
            again = g;
        else
            drv->FrameReturn(g);
        if (again)
            break;
    }
    ASSERT_EQ(f, again);
    EXPECT_EQ(VideoMedia::EMPTY, again->state);
    EXPECT_EQ(0u, again->line21.used);
    EXPECT_TRUE(again->view[0].timeCodes.empty());
    drv->FrameReturn(again);
}

// ---- banner ----

TEST_F(VideoOutTest, BannerFlushesTheQueueAndCoversRebuffering)
{
    OpenAndStart(25000, 25000);
    Queue(10.0);
    Queue(10.04);
    // One frame is shown first, so that there is a last frame and a synchronised stream for the
    // banner to end.
    ASSERT_EQ(10.0, Take(0));
    VideoOutFrame* banner = Borrow();
    // Setting a banner marks the frame, empties the ready queue, forgets the last frame and starts
    // rebuffering again, so nothing of the old picture can come back.
    EXPECT_EQ(0, drv->SetBanner(banner));
    EXPECT_EQ(VideoMedia::BANNER, banner->state);
    EXPECT_EQ(0, drv->ReadyCount());
    EXPECT_EQ(nullptr, drv->LastFrame());
    EXPECT_TRUE(drv->IsRebuffering());
    EXPECT_EQ(VideoMedia::BANNER, drv->Slot().state);
    EXPECT_EQ(nullptr, drv->GetNextFrame(5, true, false)) << "optional requests get nothing while rebuffering";

    // the first real frame after the banner releases it
    Queue(20.0);
    // No prebuffer was asked for, so a single queued frame is enough to end the rebuffering.
    EXPECT_EQ(20.0, drv->Slot().timeStamp);
    EXPECT_EQ(nullptr, drv->BannerFrame());
    // The shown frame still counts as ready. Free and ready frames together make up the whole
    // pool, so neither the banner nor a flushed frame was lost.
    EXPECT_EQ(20, drv->FreeCount() + drv->ReadyCount());
}

// ---- prebuffer depth ----

TEST_F(VideoOutTest, PrebufferDepthIsBoundByThePoolAndTheFramesTheDriverHolds)
{
    // The depth is the time asked for in frames, kept between the number of frames the driver
    // holds and what the pool can spare.
    struct Case {
        int held, poolLimit;
        double seconds, schedulingDelay;
        int depth;
        bool ok;
    };
    const Case cases[] = {
        {1, 20, 0.12, 0, 3, true},   // 3 frames at 25 fps
        {1, 20, 0.06, 0, 2, true},   // 1.5 frames rounds away from zero
        {1, 20, 0, 0, 1, true},      // at least one
        {2, 20, 0, 0, 2, true},      // at least the driver's frames
        {1, 20, 0, 0.2, 5, true},    // a longer scheduling delay replaces the time asked
        {2, 20, 10, 0, 17, true},    // 19 - 2
        {1, 20, 10, 0, 18, true},    // 19 - 1
        {1, 5, 10, 0, 3, true},      // pool 5 - banner - driver
        {2, 2, 0.12, 0, 3, false},   // pool not above the driver's frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " held, pool " << c.poolLimit << ", " << c.seconds << " s");
        CVirtualClockVideo& d = Make(c.held);
        // The limit is set before Open because opening is what allocates the pool.
        d.poolLimit = c.poolLimit;
        d.schedulingDelay = c.schedulingDelay;
        Open(25000, 25000, {}, c.held);
        bool ok = true;
        std::string log = CaptureOut([&] { ok = drv->SetPrebuffer(c.seconds); });
        // When the pool is too small the call reports failure, but the depth asked for, 3 frames,
        // is still stored.
        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(c.depth, drv->PrebufferDepth());
        EXPECT_EQ(!c.ok, log.find("ERROR: Insufficient frames alloced") != std::string::npos);
        // A depth of n frames spans n - 1 periods, since the last frame only has to arrive: 3
        // frames at 25 fps are 0.08 s.
        EXPECT_NEAR((c.depth - 1) * 0.04, drv->BufferDelay(), 1e-12);
        TearDown();
    }
}

// ---- clock shifts ----

TEST_F(VideoOutTest, RewindTimeShiftsByWholePeriodsOfTheLargerMagnitude)
{
    struct Case {
        int streamRate, outRate;
        double seconds, applied;
    };
    // The time asked for is cut to whole stream periods and to whole output periods, and the
    // larger result wins. For 0.07 s at 50 to 25 fps that is 3 * 0.02 = 0.06 against 1 * 0.04. For
    // 0.05 s at 59.94 fps, 2.997 periods are cut to 2.
    const Case cases[] = {
        {50000, 25000, 0.07, 0.06},    // 3 stream periods against 1 output period
        {50000, 25000, 0.05, 0.04},    // both 0.04: the output's
        {50000, 25000, -0.07, -0.06},  // the sign is kept
        {25000, 25000, 0.039, 0},      // less than a period
        {59940, 59940, 0.05, 2 * 1001.0 / 60000},
        {30000, 29970, 0.1, 0.1},  // 3 periods of 30 fps against 2 of 29.97
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streamRate << "/" << c.outRate << " " << c.seconds);
        Make();
        OpenAndStart(c.streamRate, c.outRate);
        // Without synchronisation there is no shift to move, so the time applied is 0.
        EXPECT_EQ(0, drv->RewindTime(c.seconds)) << "nothing before synchronisation";
        Queue(10.0);
        ASSERT_EQ(10.0, Take(0));
        double before = drv->StreamShift();
        double applied = drv->RewindTime(c.seconds);
        EXPECT_NEAR(c.applied, applied, 1e-12);
        // The value returned is what was really applied, so a caller can keep other clocks in step
        // with it.
        EXPECT_NEAR(before + applied, drv->StreamShift(), 1e-12);
        TearDown();
    }
}

TEST_F(VideoOutTest, RewindNeedsSynchronisationAndShiftsByStreamFrames)
{
    CVirtualClockVideo closed;
    // Codes of Rewind: -1 when the output is closed, -2 when it is not synchronised yet, 0 when
    // done. Zero frames are accepted even before synchronisation.
    EXPECT_EQ(-1, closed.Rewind(1));
    OpenAndStart(50000, 25000);
    EXPECT_EQ(0, drv->Rewind(0));
    EXPECT_EQ(-2, drv->Rewind(2));
    EXPECT_EQ(0, drv->StreamShift());
    Queue(10.0);
    ASSERT_EQ(10.0, Take(0));
    double before = drv->StreamShift();
    EXPECT_EQ(0, drv->Rewind(2));
    // Rewind counts in stream frames of 0.02 s, not in output frames of 0.04 s: two frames move
    // the shift by 0.04.
    EXPECT_NEAR(before + 0.04, drv->StreamShift(), 1e-12);
    EXPECT_EQ(0, drv->Rewind(-3));
    // Both calls add up: 2 - 3 is -1 frame, so the shift ends 0.02 below where it began.
    EXPECT_NEAR(before - 0.02, drv->StreamShift(), 1e-12);
}

TEST_F(VideoOutTest, RatesBelowOneFramePerSecondFallBackWithoutDividingByZero)
{
    // 1000 is one frame per second. 999 is tested next to 0 because a whole number of frames per
    // second would also come out as zero for it.
    for (int rate : {0, 999}) {
        SCOPED_TRACE(rate);
        Make();
        std::string log = CaptureOut([&] { Open(rate, rate); });
        EXPECT_THAT(log, HasSubstr("Stream rate " + std::to_string(rate) + " is below 1 fps, timing uses 25000"));
        EXPECT_THAT(log, HasSubstr("Output rate " + std::to_string(rate) + " is below 1 fps"));
        Start();
        // The fallback of 25000 gives a period of 0.04 s, and the prebuffer depth and both kinds
        // of rewind below work with it.
        EXPECT_EQ(0.04, drv->StreamPeriod());
        EXPECT_TRUE(drv->SetPrebuffer(0.12));
        EXPECT_EQ(3, drv->PrebufferDepth());
        Queue(1.0);
        Queue(1.04);
        Queue(1.08);
        drv->Run(3);
        EXPECT_NEAR(1.08, drv->shown.back().timeStamp, 1e-9);
        EXPECT_NEAR(0.04, drv->RewindTime(0.05), 1e-12);
        EXPECT_EQ(0, drv->Rewind(1));
        // A division by a zero rate would leave an infinity or a NaN behind, and that is what
        // these two checks look for.
        EXPECT_TRUE(std::isfinite(drv->StreamShift()));
        EXPECT_TRUE(std::isfinite(drv->StatEffectiveFPS()));
        TearDown();
    }
}

// ---- counters and the frame on screen ----

TEST_F(VideoOutTest, CountersAndPlayTimesFollowTheQueue)
{
    OpenAndStart(25000, 25000);
    // Before synchronisation stream time is unknown, and the three play times answer 0.
    EXPECT_EQ(0, drv->PlayTime());
    EXPECT_EQ(0, drv->PlayFrameTime());
    EXPECT_EQ(0, drv->PlayFrameNextSched());
    Queue(10.0);
    Queue(10.04);
    Queue(10.08);
    EXPECT_EQ(3, drv->FramesInBuffer());
    EXPECT_EQ(4, drv->FramesInPlayMode());
    drv->SetClock(2.0);
    drv->Slot();  // 10.0 for driver time 2.04; the clock moves on to 2.04
    EXPECT_EQ(2, drv->FramesInBuffer()) << "the frame shown last does not count";
    EXPECT_NEAR(10.0, drv->PlayTime(), 1e-9);
    EXPECT_NEAR(10.0, drv->PlayFrameTime(), 1e-9);
    drv->SetClock(2.05);
    // The shift is 10.0 - 2.04 = 7.96, so the clock at 2.05 gives 10.01. PlayTime runs on with the
    // clock, while PlayFrameTime keeps the stamp of the frame on screen.
    EXPECT_NEAR(10.01, drv->PlayTime(), 1e-9);
    EXPECT_NEAR(10.0, drv->PlayFrameTime(), 1e-9);
    drv->schedulingDelay = 0.1;
    // The delay of 0.1 is added to the stamp of the frame on screen, 10.0, and not to the running
    // play time of 10.01.
    EXPECT_NEAR(10.1, drv->PlayFrameNextSched(), 1e-9);
    EXPECT_EQ(1, drv->TotalOutput());
}

TEST_F(VideoOutTest, FrameOnScreenCarriesItsTimeCodeAndStart)
{
    Open(25000, 25000, VideoCapability::Make(false, 1, false, 0));
    Start();
    // With no frame on screen the answer is false. The pointers may be null, for values the caller
    // does not want.
    EXPECT_FALSE(drv->GetPlayFrameInfo(nullptr, nullptr, nullptr));
    VideoOutFrame* f = Borrow();
    f->time = 10.0;
    f->state = VideoMedia::READY;
    VideoTimeCode tc;
    tc.SetTime(10, 20, 30, 12);
    f->view[0].AddTimeCode(tc);
    ASSERT_EQ(0, drv->FrameOut(f, false));
    drv->Slot();
    double ts = 0;
    unsigned code = 0;
    long long startMs = 0;
    ASSERT_TRUE(drv->GetPlayFrameInfo(&ts, &code, &startMs));
    EXPECT_EQ(10.0, ts);
    // The time code 10:20:30:12 is packed with one hex digit per decimal digit, hours on top and
    // frames at the bottom.
    EXPECT_EQ(0x10203012u, code);
    EXPECT_GT(startMs, 1600000000000LL) << "wall-clock milliseconds";

    // The start of playback is reported with the component lock held. The time is in seconds, so
    // 1234.5 comes back as 1234500 ms and replaces the wall-clock start from before.
    drv->CompLock();
    drv->FramePlaybackStarted(f, 1234.5);
    drv->CompUnlock();
    ASSERT_TRUE(drv->GetPlayFrameInfo(nullptr, nullptr, &startMs));
    EXPECT_EQ(1234500, startMs);
}

// ---- open, start, stop, close ----

TEST_F(VideoOutTest, OpenFailsCleanlyWhenTheDeviceOrThePoolFails)
{
    // The steps of opening, each made to fail in turn, with the message that names the step.
    struct Case {
        const char* name;
        bool failOpen, failSetup;
        int poolLimit;
        const char* message;
    };
    const Case cases[] = {
        {"open", true, false, 20, "ERROR: OpenDevice() failed"},
        {"setup", false, true, 20, "ERROR: SetupDevice() failed"},
        {"pool", false, false, 0, "Can't allocate Frame Pool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVirtualClockVideo d;
        d.failOpen = c.failOpen;
        d.failSetup = c.failSetup;
        d.poolLimit = c.poolLimit;
        int rc = 0;
        std::string log = CaptureOut([&] { rc = d.OpenOutput(Fmt(25000), Fmt(25000), {}); });
        EXPECT_EQ(-1, rc);
        EXPECT_THAT(log, HasSubstr(c.message));
        EXPECT_FALSE(d.IsOpened());
        // The count is 1 in all three cases, also when OpenDevice itself failed, so CloseDevice
        // has to cope with a device that did not open.
        EXPECT_EQ(1, d.closeDeviceCalls) << "an opened device is closed again";
        EXPECT_EQ(-1, d.StartOutput(nullptr));
    }
}

TEST_F(VideoOutTest, DeviceThatDoesNotStartLeavesTheOutputStopped)
{
    Make().failStart = true;
    Open(25000, 25000);
    EXPECT_EQ(-1, drv->StartOutput(nullptr));
    EXPECT_TRUE(drv->IsStopping());
    // An output that is not running answers with null at once. Waiting here would block the test
    // for good.
    EXPECT_EQ(nullptr, drv->GetEmptyFrame(-1));
}

TEST_F(VideoOutTest, FramesHeldByTheDriverAtCloseAreReported)
{
    OpenAndStart(25000, 25000);
    Queue(10.0);
    // The reference is kept on purpose, so one frame is missing when the pool is collected at
    // close.
    VideoOutFrame* held = drv->GetNextFrame(0, false, false);
    ASSERT_NE(nullptr, held);
    std::string log = CaptureOut([&] { drv->CloseOutput(); });
    EXPECT_THAT(log, HasSubstr("Not all frames collected, 19 of 20"));
    EXPECT_EQ(19, drv->freeAtRelease);
}

TEST_F(VideoOutTest, StoppedOutputDropsQueuedFramesAndBanners)
{
    OpenAndStart(25000, 25000);
    VideoOutFrame* a = Borrow();
    VideoOutFrame* b = Borrow();
    // Counted after both frames are borrowed, so free + 2 below means that both went back to the
    // pool.
    int free = drv->FreeCount();
    drv->StopOutput();
    EXPECT_TRUE(drv->IsRebuffering());
    a->time = 1;
    a->state = VideoMedia::READY;
    // The frame is dropped, yet the result is 0. A producer that is still running during a stop
    // does not see this as an error.
    EXPECT_EQ(0, drv->FrameOut(a, false));
    EXPECT_EQ(0, drv->SetBanner(b));
    EXPECT_EQ(0, drv->ReadyCount());
    EXPECT_EQ(free + 2, drv->FreeCount());
    EXPECT_EQ(nullptr, drv->GetEmptyFrame(-1));
}

TEST_F(VideoOutTest, OpeningAgainClosesFirstAndStartsFresh)
{
    OpenAndStart(25000, 25000);
    Queue(10.0);
    Take(0);
    // There is no CloseOutput before this call. OpenOutput closes the running output itself, and
    // the banner and the frame on screen have to be released on the way.
    ASSERT_EQ(0, drv->OpenOutput(Fmt(50000), Fmt(50000, 64, 36), {}));
    EXPECT_EQ(20, drv->freeAtRelease) << "the first open's frames were all collected";
    EXPECT_EQ(19, drv->FreeCount());
    EXPECT_EQ(0, drv->ReadyCount());
    EXPECT_FALSE(drv->IsSynchronised());
    // The values have to come from the second open: 1000 / 50000 is 0.02 s, and the banner has the
    // new width of 64.
    EXPECT_EQ(0.02, drv->StreamPeriod());
    EXPECT_EQ(64, drv->BannerFrame()->view[0].width);
}
