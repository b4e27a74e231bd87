// The regulator in its loop for five minutes, compressed on a virtual clock: a sender whose clock
// runs 0.1 % fast or slow against the decoder's, a network that loses frames and spreads them over
// the encoder's VBR time, a jitter window, the decoder taking frames as they leave it, and the real
// video output engine (virtual-clock driver) pacing them out. The receive stack is modelled (its
// clock is the system's); the engine and the regulator are the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <string>

#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/Latency.h"
#include "VirtualClockVideo.h"
#include "decoder/Common/MediaTestUtil.h"

namespace {

constexpr int kRate = 25000;
constexpr double kPeriodMs = 40;
constexpr uint32_t kFirstStamp = 1000;
constexpr uint64_t kTickBase = 7000000;

// Frames on their way and in the receive buffer, in stamp order.
class NetworkModel final : public LatencyReceive {
public:
    struct Frame {
        uint32_t stamp;
        double emit, arrival;  // ms on the decoder's clock
    };

    NetworkModel(uint32_t vbrMs, double drift, uint64_t seed) : vbr_(vbrMs), drift_(drift), rng_(seed) {}

    // Sends what the sender's clock has produced by now (decoder ms).
    void Produce(double now)
    {
        for (;;) {
            // frame n leaves the encoder at n periods of the sender's clock
            const double emit = next_ * kPeriodMs / (1 + drift_);
            if (emit > now)
                return;
            const uint32_t stamp = kFirstStamp + uint32_t(next_ * kPeriodMs);
            ++next_;
            if (loss_(rng_) < 0.01)
                continue;  // lost on the way (the relay's 1 %)
            // the encoder's VBR buffer holds a frame back by up to 0.8 VBR as the picture's cost
            // swings (slowly), the network adds 5..15 ms; order kept
            const double swing = 0.4 * vbr_ * (1 + std::sin(emit / 7300 * 2 * M_PI));
            const double arrival = std::max(lastArrival_, emit + 5 + swing + 10 * spread_(rng_));
            lastArrival_ = arrival;
            transit_.push_back({stamp, emit, arrival});
        }
    }
    // Moves arrived frames into the buffer; ends the first rebuffer once VBR ms are held.
    void Arrive(double now)
    {
        while (!transit_.empty() && transit_.front().arrival <= now) {
            buffer_.push_back(transit_.front());
            newestStamp_ = transit_.front().stamp;
            lastPacket_ = transit_.front().arrival;
            transit_.pop_front();
        }
        // a frame's packets trickle in from its sending on: the stack sees packets all along
        if (!transit_.empty() && transit_.front().emit + 5 <= now)
            lastPacket_ = now;
        if (rebuffering_ && !buffer_.empty() && newestStamp_ - buffer_.front().stamp >= vbr_)
            rebuffering_ = false;
        for (const Frame& f : buffer_)
            if (f.arrival + kJitterMs <= now)
                windowStamp_ = f.stamp;
    }
    // The oldest frame past the jitter window, for the decoder; false when none.
    bool Take(double now, uint32_t* stamp)
    {
        if (rebuffering_ || buffer_.empty() || buffer_.front().arrival + kJitterMs > now)
            return false;
        *stamp = buffer_.front().stamp;
        buffer_.pop_front();
        return true;
    }
    void SetNow(double now) { now_ = now; }

    void Read(LatencyNetState& s) override
    {
        s.selected = true;
        s.stampAll = newestStamp_;
        s.stampBeyond = windowStamp_;
        const uint32_t oldest = buffer_.empty() ? windowStamp_ : buffer_.front().stamp;
        s.latencyAll = buffer_.empty() ? 0 : newestStamp_ - oldest;
        s.latencyBeyond = buffer_.empty() || windowStamp_ < oldest ? 0 : windowStamp_ - oldest;
        s.lastPacket = uint32_t(kTickBase + uint64_t(lastPacket_));
    }
    bool InRebuffer() override { return rebuffering_; }
    LatencyStreamValues StreamValues() override
    {
        LatencyStreamValues v;
        v.rate = kRate;
        v.vbrMs = vbr_;
        return v;
    }
    uint64_t Ticks() override { return kTickBase + uint64_t(now_); }
    uint64_t EpochMs() override { return 1700000000000ull + uint64_t(now_); }

private:
    static constexpr double kJitterMs = 2 * kPeriodMs;

    uint32_t vbr_;
    double drift_;
    std::mt19937_64 rng_;
    std::uniform_real_distribution<double> loss_{0, 1}, spread_{0, 1};
    uint64_t next_ = 0;
    double lastArrival_ = 0;
    std::deque<Frame> transit_, buffer_;
    uint32_t newestStamp_ = 0, windowStamp_ = 0;
    double lastPacket_ = 0;
    bool rebuffering_ = true;
    double now_ = 0;
};

struct LoopResult {
    int32_t minLat = INT32_MAX, maxLat = INT32_MIN;  // after settling
    int corrections = 0;       // "Rewind at" lines the regulator logged
    int criticals = 0;         // of them by the critical check
    int shown = 0, repeated = 0;
    SLatency::Windows windows{};
    std::string log;
};

LoopResult RunLoop(uint32_t vbrMs, double drift, double seconds)
{
    CVirtualClockVideo drv;
    VideoFmt fmt = mediatest::MakeFmt(32, 18);
    fmt.rate = kRate;
    EXPECT_EQ(0, drv.OpenOutput(fmt, fmt, VideoCapability{}));
    drv.SetPrebuffer(0);
    EXPECT_EQ(0, drv.StartOutput(nullptr));

    NetworkModel net(vbrMs, drift, 17);
    Latency.SetOutputs(&drv, nullptr);
    Latency.SetPorts(&net, nullptr, nullptr);
    Latency.Reset();
    const uint8_t savedControl = EnableLatencyControl;
    EnableLatencyControl = 1;

    LoopResult r;
    testing::internal::CaptureStdout();
    double nextSlot = 0, lastTurn = 0;
    double lastShown = -1;
    for (int ms = 0; ms < int(seconds * 1000); ++ms) {
        const double now = ms;
        net.SetNow(now);
        drv.SetClock(now / 1000);
        net.Produce(now);
        net.Arrive(now);
        // decoder turns: every frame past the window while the pool has room, else one empty turn
        // a period (the hand-over's time-out)
        for (;;) {
            uint32_t stamp = 0;
            VideoOutFrame* out = drv.GetEmptyFrame(0);
            const bool got = out && net.Take(now, &stamp);
            if (!got && now - lastTurn < kPeriodMs) {
                if (out)
                    drv.FrameReturn(out);
                break;
            }
            lastTurn = now;
            const unsigned frameStamp = got ? stamp : unsigned(-1);
            Latency.UpdateNetwork(frameStamp, true);
            Latency.UpdateVideo(3, got ? stamp : unsigned(-1));
            Latency.Control();
            if (Latency.WindowsSet() && now >= 10000) {
                r.windows = Latency.CurrentWindows();
                r.minLat = std::min(r.minLat, int32_t(Latency.dataLatency));
                r.maxLat = std::max(r.maxLat, int32_t(Latency.dataLatency));
            }
            if (!got) {
                if (out)
                    drv.FrameReturn(out);
                break;
            }
            out->time = stamp / 1000.0;
            out->state = VideoMedia::READY;
            drv.FrameOut(out, false);
        }
        if (now >= nextSlot) {
            const auto& s = drv.Slot();
            drv.SetClock(now / 1000);
            nextSlot += kPeriodMs;
            ++r.shown;
            if (s.timeStamp == lastShown)
                ++r.repeated;
            lastShown = s.timeStamp;
        }
    }
    r.log = testing::internal::GetCapturedStdout();
    for (size_t p = r.log.find("Rewind at"); p != std::string::npos; p = r.log.find("Rewind at", p + 1))
        ++r.corrections;
    for (size_t p = r.log.find("CRIT Latency control"); p != std::string::npos;
         p = r.log.find("CRIT Latency control", p + 1))
        ++r.criticals;
    Latency.Reset();
    Latency.SetOutputs(nullptr, nullptr);
    Latency.SetPorts(nullptr, nullptr, nullptr);
    EnableLatencyControl = savedControl;
    drv.StopOutput();
    drv.CloseOutput();
    return r;
}

TEST(LatencyLoop, FiveMinutesOfDriftStayInsideTheWindow)
{
    struct Row {
        const char* name;
        uint32_t vbr;
        double drift;  // the sender's clock against the decoder's
        bool needsCorrection;
    } rows[] = {
        {"VBR 100, sender 0.1 % fast", 100, 0.001, true},
        {"VBR 100, sender 0.1 % slow", 100, -0.001, true},
        {"VBR 1000, sender 0.1 % fast", 1000, 0.001, true},
        {"VBR 1000, sender 0.1 % slow", 1000, -0.001, false},
        {"VBR 100, clocks equal", 100, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopResult r = RunLoop(row.vbr, row.drift, 300);
        printf("%s: latency %d..%d ms, window %d..%d big %d..%d, %d corrections, %d of %d slots repeated\n",
               row.name, r.minLat, r.maxLat, r.windows.lowStart, r.windows.lowEnd, r.windows.bigStart,
               r.windows.bigEnd, r.corrections, r.repeated, r.shown);
        EXPECT_GE(r.minLat, r.windows.lowStart - int32_t(kPeriodMs)) << r.log;
        EXPECT_LE(r.maxLat, r.windows.bigEnd + int32_t(kPeriodMs));
        EXPECT_EQ(r.criticals, 0);
        if (row.needsCorrection) {
            EXPECT_GT(r.corrections, 0);
        }
    }
}

}  // namespace
