// Receive-only mode of the real decoder process: the result of the stream on the target port is
// the exit status. Every test gives the decoder a port of its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "LoopServer.h"
#include "LoopbackPort.h"
#include "PacketWriter.h"
#include "StreamSender.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"

namespace {

using testutil::DecoderProcess;

// Sends a small stream in real time (50 frames a second) to the port until stopped or ms pass.
class StreamFeed {
public:
    StreamFeed(int port, int ms, uint8_t streamId = 1, uint32_t startTime = 12345)
    {
        streamsender::SenderOptions o;
        o.port = uint16_t(port);
        o.streamId = streamId;
        o.startTime = startTime;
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

// Datagrams of every kind from a port of their own, as fast as a loop sends them, until stopped:
// settings packets with the stream's id but settings of their own, encoder restarts, every payload
// type, multi-path datagrams, stubs and oversize ones. Seeded: every run sends the same.
class Flood {
public:
    explicit Flood(int port)
    {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(uint16_t(port));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = socket_.Open(SOCK_DGRAM, "127.0.0.1", 0);
        socket_.Run([this] { Run(); });
    }
    void Stop() { socket_.Stop(); }
    bool Ok() const { return ok_; }
    uint64_t Sent() const { return sent_; }

private:
    using Bytes = streamsender::Bytes;
    Bytes Random(size_t n)
    {
        Bytes b(n);
        for (uint8_t& x : b)
            x = uint8_t(rng_());
        return b;
    }
    Bytes Next()
    {
        const uint16_t seq = uint16_t(rng_());
        const uint32_t stamp = uint32_t(rng_());
        switch (rng_() % 7) {
        case 0: {  // settings with the stream's id and a tag list of their own
            Bytes tags;
            streamsender::PutTag32(tags, 0x30, uint32_t(rng_()));
            streamsender::PutTag(tags, 0x91, Random(rng_() % 40));
            Bytes t = Random(rng_() % 60);
            tags.insert(tags.end(), t.begin(), t.end());
            return streamsender::MakePacket(seq, 1, 0xFD, stamp, streamsender::SettingsPayload({}, tags));
        }
        case 1:
            return streamsender::MakePacket(seq, 1, 0xFA, stamp, Random(rng_() % 16));
        case 2:
            return streamsender::MakePacket(seq, 1, uint8_t(rng_()), stamp, Random(rng_() % 1400));
        case 3:
            return streamsender::RlmxWrap(rng_() % 2 ? 0xF6 : 0xF7, seq, uint8_t(rng_() % 4), 0,
                                          streamsender::MakePacket(seq, 1, uint8_t(rng_()), stamp, Random(rng_() % 600)));
        case 4:
            return Random(rng_() % 21);  // stubs, some with an RLMX mark
        case 5:
            return Random(9000 + rng_() % 3000);  // more than a read takes
        default:
            return streamsender::MakePacket(seq, uint8_t(rng_()), uint8_t(rng_()), stamp, Random(rng_() % 200));
        }
    }
    void Run()
    {
        while (!socket_.Stopping()) {
            Bytes b = Next();
            if (b.size() > 4 && rng_() % 3 == 0)
                b[3] = uint8_t(0xF6 + rng_() % 2);
            sendto(socket_.Fd(), b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
            sent_++;
            if (sent_ % 64 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    loopserver::CLoopServer socket_;
    sockaddr_in to_{};
    bool ok_ = false;
    std::mt19937 rng_{20};
    std::atomic<uint64_t> sent_{0};
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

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

// Only the selected source reaches the stream: a flood of foreign datagrams from another port and
// a second encoder neither restart, re-configure nor interleave with the stream being received.
TEST(RecvOnlyProcess, FloodFromAnotherPortLeavesTheStreamAlone)
{
    std::string port = PortArg();
    DecoderProcess p({"-test", "10", "3", "-p", port});
    ASSERT_TRUE(p.WaitFor("Transport init time", 10000)) << p.Out();
    StreamFeed feed(std::stoi(port), 14000);
    ASSERT_TRUE(feed.Ok());
    ASSERT_TRUE(p.WaitFor("New Source selected", 10000)) << p.Out();
    // another encoder on another port, once a second has passed (its line is not held back)
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    StreamFeed second(std::stoi(port), 7000, 2, 999);
    ASSERT_TRUE(second.Ok());
    ASSERT_TRUE(p.WaitFor("Registering stream:[ 1]", 5000)) << p.Out();
    {
        Flood flood(std::stoi(port));
        ASSERT_TRUE(flood.Ok());
        std::this_thread::sleep_for(std::chrono::milliseconds(5000));
        flood.Stop();
        EXPECT_GT(flood.Sent(), 10000u);
    }
    ASSERT_EQ(p.Wait(20000), 1) << p.Out();
    std::string out = p.Out();
    EXPECT_NE(out.find("Receiving stream: 1 (SUCCESS)"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "START NEW STREAM"), 1u);
    EXPECT_EQ(Count(out, "New Source selected"), 1u);
    EXPECT_EQ(out.find("WRONG STREAM ID"), std::string::npos);
    EXPECT_EQ(out.find("Restart received from the encoder"), std::string::npos);
    EXPECT_EQ(out.find("Current stream deleted"), std::string::npos);
    // the flood's settings registered as sources of their own, and the lines that it caused were
    // held to about one a second
    EXPECT_GE(Count(out, "Registering stream:"), 3u);
    EXPECT_LT(Count(out, "Registering stream:"), 20u);
    EXPECT_LT(Count(out, "shorter than a header"), 20u);
}

}  // namespace
