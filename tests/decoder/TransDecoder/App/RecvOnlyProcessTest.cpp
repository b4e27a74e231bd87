// Receive-only mode of the real decoder process: the result of the stream on the target port is
// the exit status. Every test gives the decoder a port of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "LoopbackPort.h"
#include "StreamSender.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"

namespace {

using testutil::DecoderProcess;

// Sends a small stream in real time (50 frames a second) to the port until stopped or ms pass.
class StreamFeed {
public:
    StreamFeed(int port, int ms)
    {
        streamsender::SenderOptions o;
        o.port = uint16_t(port);
        o.frameBytes = 3000;
        o.audioBytes = 200;
        sender_ = std::make_unique<streamsender::CStreamSender>(o);
        ok_ = sender_->Open();
        thread_ = std::thread([this, ms] {
            auto start = std::chrono::steady_clock::now();
            for (int f = 0; !stop_; f++) {
                auto due = start + std::chrono::milliseconds(20 * f);
                if (due - start > std::chrono::milliseconds(ms))
                    break;
                std::this_thread::sleep_until(due);
                sender_->SendFrame();
            }
        });
    }
    ~StreamFeed()
    {
        stop_ = true;
        Finish();
    }
    // Waits until the stream has been sent.
    void Finish()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool Ok() const { return ok_; }

private:
    std::unique_ptr<streamsender::CStreamSender> sender_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool ok_ = false;
};

std::string PortArg() { return std::to_string(streamsender::FreeLoopbackPort(SOCK_DGRAM)); }

TEST(RecvOnlyProcess, StreamOnTheTargetPortSucceeds)
{
    std::string port = PortArg();
    DecoderProcess p({"-test", "5", "2", "-p", port});
    ASSERT_TRUE(p.WaitFor("Transport init time", 10000)) << p.Out();
    StreamFeed feed(std::stoi(port), 9000);
    ASSERT_TRUE(feed.Ok());
    ASSERT_EQ(p.Wait(20000), 1) << p.Out();
    std::string out = p.Out();
    EXPECT_NE(out.find("RecvOnly mode finished after 5sec"), std::string::npos) << out;
    EXPECT_NE(out.find("Receiving stream: 1 (SUCCESS)"), std::string::npos) << out;
}

TEST(RecvOnlyProcess, NoStreamFails)
{
    std::string port = PortArg();
    DecoderProcess p({"-test", "5", "2", "-pulltest", "1", "-p", port});
    ASSERT_EQ(p.Wait(10000), 255) << p.Out();
    EXPECT_NE(p.Out().find("Bound to 0.0.0.0:" + port), std::string::npos) << p.Out();
    EXPECT_NE(p.Out().find("Receiving stream: -1 (FAILURE)"), std::string::npos) << p.Out();
}

// Without its own limit a timed check ends one receive time plus one stream time-out after start,
// whether no stream came or the stream stopped early.
TEST(RecvOnlyProcess, TimedCheckEndsWithoutPulltest)
{
    std::string port = PortArg();
    DecoderProcess none({"-test", "2", "1", "-p", port});
    ASSERT_EQ(none.Wait(15000), 255) << none.Out();
    EXPECT_NE(none.Out().find("Receiving stream: -1 (FAILURE)"), std::string::npos) << none.Out();
    EXPECT_GE(none.Lifetime(), 2900);

    std::string port2 = PortArg();
    DecoderProcess stopped({"-test", "4", "1", "-p", port2});
    ASSERT_TRUE(stopped.WaitFor("Transport init time", 10000)) << stopped.Out();
    StreamFeed feed(std::stoi(port2), 1000);
    ASSERT_TRUE(feed.Ok());
    feed.Finish();
    ASSERT_EQ(stopped.Wait(15000), 0) << stopped.Out();
    EXPECT_NE(stopped.Out().find("Receiving stream: 0 (INTERRUPTED)"), std::string::npos) << stopped.Out();
}

// A stream that stops is dropped after its time-out (2 s here); the run then ends interrupted.
TEST(RecvOnlyProcess, StreamThatStopsIsDroppedAndInterrupted)
{
    std::string port = PortArg();
    DecoderProcess p({"-test", "30", "2", "-pulltest", "1", "-p", port});
    ASSERT_TRUE(p.WaitFor("Transport init time", 10000)) << p.Out();
    StreamFeed feed(std::stoi(port), 1500);
    ASSERT_TRUE(feed.Ok());
    feed.Finish();
    ASSERT_EQ(p.Wait(15000), 0) << p.Out();
    std::string out = p.Out();
    EXPECT_NE(out.find("RecvOnlyMode Drops stream due StreamTimeout exceed 2s"), std::string::npos) << out;
    EXPECT_NE(out.find("Receiving stream: 0 (INTERRUPTED)"), std::string::npos) << out;
    EXPECT_GE(p.Lifetime(), 3500);
}

}  // namespace
