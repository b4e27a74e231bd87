// The virtual audio device under load of its own link: how long a fed record takes to reach the
// ring, how many silent frames the host reads while a feeder keeps ahead, and how late the host's
// cycles wake on the device clock.
//   build/bench/bench_voad
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "AudioLinkPaths.h"
#include "IOCycles.h"
#include "LinkClient.h"
#include "PlugInHost.h"
#include "VoadClock.h"
#include "VoadDriver.h"
#include "VoadRing.h"

namespace {

// The plug-in, initialised once with its link in a temporary folder.
AudioServerPlugInDriverRef Driver()
{
    static AudioServerPlugInDriverRef d = [] {
        static char dir[] = "/tmp/orvel-bench-voad-XXXXXX";
        setenv(kAudioLinkDirVariable, mkdtemp(dir), 1);
        static CHostInterface host(std::string(dir) + "/storage");
        auto driver = static_cast<AudioServerPlugInDriverRef>(VOAD_Create(nullptr, kAudioServerPlugInTypeUUID));
        (*driver)->Initialize(driver, host.Ref());
        Float32 one = 1;
        AudioObjectPropertyAddress a{kAudioLevelControlPropertyScalarValue, kAudioObjectPropertyScopeGlobal, 0};
        (*driver)->SetPropertyData(driver, 5, 0, &a, 0, nullptr, sizeof one, &one);
        return driver;
    }();
    return d;
}

// A connected feeder past its configuration record.
int Feeder()
{
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
        fd = linktest::Connect(AudioLinkPath(kAudioLinkFeedName));
        if (fd < 0)
            usleep(10000);
    }
    AudioLinkHeader h;
    std::vector<uint8_t> p;
    if (fd >= 0 && !linktest::ReadRecord(fd, &h, &p, 3000)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Time from sending a 10 ms record of 16 channels to its samples being in the ring.
void BM_FeedToRing(benchmark::State& state)
{
    AudioServerPlugInDriverRef d = Driver();
    (*d)->StartIO(d, 3, 1);
    uint64_t anchorNs;
    {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        anchorNs = gDevice_AnchorNanoseconds;
    }
    int fd = Feeder();
    if (fd < 0) {
        state.SkipWithError("no feeder");
        return;
    }
    int32_t mark = 1;
    uint32_t frame = 0;
    for (auto _ : state) {
        ++mark;
        frame = (frame + 480) % 16384;
        auto payload = linktest::Samples(16, 480, [&](int, int) { return mark; });
        auto start = std::chrono::steady_clock::now();
        linktest::SendRecord(fd, linktest::FeedHeader(anchorNs + SamplesToNs(frame) + 1, 16, 480), payload.data(), payload.size());
        while (RingSample((frame + 479) % 16384, 15) != mark) {
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    close(fd);
    (*d)->StopIO(d, 3, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * 480 * 64);
}
BENCHMARK(BM_FeedToRing)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The host's cycles of 512 frames for two seconds while a feeder keeps 60 ms ahead in 10 ms records,
// as the decoder's feed driver does: input frames that come up silent, and how late cycles wake.
void BM_HostCyclesWhileFed(benchmark::State& state)
{
    AudioServerPlugInDriverRef d = Driver();
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            int fd = Feeder();
            while (fd >= 0 && !stop) {
                uint64_t anchorNs;
                bool running;
                {
                    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
                    anchorNs = gDevice_AnchorNanoseconds;
                    running = gDevice_IOIsRunning > 0;
                }
                if (!running) {
                    linktest::SendRecord(fd, AudioLinkDeviceRecord(), nullptr, 0);
                    usleep(2000);
                    continue;
                }
                auto payload = linktest::Samples(16, 480, [](int f, int c) { return (f + 1) * (c + 1); });
                // Every 10 ms of device time from now on, 60 ms ahead of the clock.
                for (uint64_t n = NsToSamples(linktest::HostNowNs() - anchorNs) / 480 + 1; !stop; ++n) {
                    uint64_t at = anchorNs + SamplesToNs(n * 480);
                    while (!stop && linktest::HostNowNs() + 60000000 < at)
                        usleep(1000);
                    linktest::SendRecord(fd, linktest::FeedHeader(at, 16, 480), payload.data(), payload.size());
                }
            }
            if (fd >= 0)
                close(fd);
        });
        RunOptions o;
        o.seconds = 2;
        RunResult r = RunCycles(d, o);
        stop = true;
        feeder.join();
        state.counters["dropout_frames"] = double(r.dropoutFrames);
        state.counters["late_us_mean"] = r.meanLateUs;
        state.counters["late_us_max"] = r.maxLateUs;
        state.counters["cycles"] = double(r.cycles);
    }
}
BENCHMARK(BM_HostCyclesWhileFed)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
