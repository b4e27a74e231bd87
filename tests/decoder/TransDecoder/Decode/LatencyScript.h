// Timelines for the latency regulator: a script of what the network and the output do, turn by
// turn on the virtual clock of LatencyShim, run through the regulator exactly as the decoder
// thread calls it; what the regulator did comes back as RewindTime calls, window changes, stall
// changes and log lines.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Common/PosixSync.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/Latency.h"
#include "TransDecoder/Receive/TzwSync.h"
#include "decoder/TransDecoder/Decode/LatencyShim.h"

struct LatencyScript {
    int rate = 25000;
    int outputRate = 0;  // 0: the stream rate
    uint32_t vbrMs = 100;
    bool jitterFlag = false;
    bool fec = false;
    double bufferDelay = 0.04;
    double seconds = 20;
    uint32_t firstStamp = 100000;  // stream ms at driver time 0
    bool control = true;
    bool tzw = false;
    // ms the newest received video runs ahead of the output's schedule, before any correction
    std::function<double(double t)> latency = [](double) { return 150.0; };
    // ms the decoded frame lies ahead of the play position (negative: it came late)
    std::function<double(double t)> frameLead = [](double) { return 40.0; };
    int networkLatencyMs = 100;
    struct Gap {
        double from, to;  // seconds without packets
    };
    std::vector<Gap> gaps;
    struct Event {
        double at;
        std::function<void(LatencyShim&)> act;
    };
    std::vector<Event> events;
};

struct LatencyRun {
    struct WindowChange {
        int64_t atMs;
        SLatency::Windows windows;
    };
    struct StallChange {
        int64_t atMs;
        bool stalled;
    };
    std::vector<LatencyShim::Call> rewinds;
    std::vector<WindowChange> windows;  // every set-up, clearing and move of the windows
    std::vector<StallChange> stalls;
    std::string log;
    int playSyncs = 0;
};

inline bool operator==(const SLatency::Windows& a, const SLatency::Windows& b)
{
    return a.lowStart == b.lowStart && a.lowEnd == b.lowEnd && a.bigStart == b.bigStart && a.bigEnd == b.bigEnd &&
           a.criticalHigh == b.criticalHigh;
}

// Runs the script through the global regulator; leaves it reset and on the real ports.
inline LatencyRun RunLatencyScript(const LatencyScript& s, LatencyShim* keep = nullptr)
{
    LatencyShim local;
    LatencyShim& shim = keep ? *keep : local;
    shim.stream.rate = s.rate;
    shim.stream.vbrMs = s.vbrMs;
    shim.stream.jitterFlag = s.jitterFlag;
    shim.stream.fec = s.fec;
    shim.outputRate = s.outputRate ? s.outputRate : s.rate;
    shim.bufferDelay = s.bufferDelay;
    const uint8_t savedControl = EnableLatencyControl;
    EnableLatencyControl = s.control;
    shim.shift = s.firstStamp / 1000.0;
    Latency.SetPorts(&shim, &shim, &shim.audio);
    Latency.Reset();
    if (s.tzw) {
        PosixLock lock(TzwSync.mx);
        TzwSync.tzwMode = 1;
    }

    LatencyRun run;
    testing::internal::CaptureStdout();
    const double period = 1e6 / s.rate;  // ms; one decoder turn per stream frame
    const int turns = int(s.seconds * 1000 / period);
    size_t nextEvent = 0;
    SLatency::Windows last{};
    bool lastStalled = false;
    for (int k = 0; k < turns; ++k) {
        shim.driver = k * period / 1000;
        const double t = shim.driver;
        while (nextEvent < s.events.size() && s.events[nextEvent].at <= t + 1e-9)
            s.events[nextEvent++].act(shim);
        double arrival = t;  // newest packet's arrival, seconds
        for (const auto& g : s.gaps)
            if (t >= g.from && t < g.to)
                arrival = g.from;
        // the sender's time stamps run with the output clock from stamp s.firstStamp on; a shift
        // of the output moves Lat
        const double newest = s.firstStamp + arrival * 1000 + s.latency(arrival);
        shim.net.selected = true;
        shim.net.stampBeyond = uint32_t(std::lround(newest));
        shim.net.stampAll = shim.net.stampBeyond + 20;
        shim.net.latencyBeyond = uint32_t(s.networkLatencyMs);
        shim.net.latencyAll = uint32_t(s.networkLatencyMs + 20);
        shim.net.lastPacket = uint32_t(LatencyShim::kStartMs + uint64_t(std::llround(arrival * 1000)));
        const unsigned frameStamp = unsigned(std::lround(shim.PlayMs() + s.frameLead(t)));

        Latency.UpdateNetwork(frameStamp, true);
        Latency.UpdateVideo(5, frameStamp);
        Latency.Control();

        const SLatency::Windows w = Latency.CurrentWindows();
        if (!(w == last))
            run.windows.push_back({shim.ElapsedMs(), w});
        last = w;
        if (Latency.stalled != lastStalled)
            run.stalls.push_back({shim.ElapsedMs(), Latency.stalled});
        lastStalled = Latency.stalled;
    }
    run.log = testing::internal::GetCapturedStdout();
    run.rewinds = shim.rewinds;
    run.playSyncs = shim.audio.playSyncs;
    if (!keep) {
        Latency.Reset();
        Latency.SetPorts(nullptr, nullptr, nullptr);
    }
    EnableLatencyControl = savedControl;
    return run;
}
