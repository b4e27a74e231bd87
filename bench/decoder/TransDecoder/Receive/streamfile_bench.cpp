// Recorded stream files:
// - the cost of recording one packet (1400 payload bytes, the usual size), in ns per packet;
// - playback pacing: a recorded 1080p50 stream (2 slices a frame) is played through the whole
//   receive side with its threads while a decoder thread asks for a frame every 20 ms, as the
//   output clock would; the frame time error is how late each frame comes after its tick
//   (p50/p99 in ms), and frames missed counts ticks without a frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "StreamSender.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "TransDecoder/Receive/Transport.h"
#include "Transport/PayloadTypes.h"
#include "Zolt3Writer.h"

namespace {

using streamsender::Bytes;
using Clock = std::chrono::steady_clock;

std::string TempFolder()
{
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/orvel-bench-XXXXXX";
    return mkdtemp(t.data()) ? t : std::string("/tmp");
}

struct Profile {
    Profile()
    {
        ProfileInit(nullptr, nullptr, nullptr, false);
        LogToFile("/dev/null", 0);
        StreamFmt = OriginFmt = streamsender::SenderOptions().format;
        ForceColorSpace = 0;
        ForceRangeInput = -1;
        ForceEotf = -1;
    }
    ~Profile() { ProfileClose(); }
};

void BM_RecordPacket(benchmark::State& state)
{
    Profile profile;
    const std::string dir = TempFolder();
    EnableSave2File = 1;
    sstrcpy(Save2FilePath, dir.c_str());
    RecvOnlyMode = 1;  // every packet of the stream is recorded as it arrives
    TransportQuit = false;
    DropStream();
    streamsender::BufferSettings b;
    Bytes settings = streamsender::MakePacket(0, 1, PT_SETTINGS, 1000, streamsender::SettingsPayload(b, {}));
    NetstackCallback(settings.data(), settings.size(), nullptr);
    Bytes packet = streamsender::MakePacket(1, 1, 51, 1000, Bytes(1400, 0x5A));
    uint64_t packets = 0;
    for (auto _ : state) {
        FileStorePacket(packet.data(), packet.size());
        packets++;
    }
    FileStoreClose();
    EnableSave2File = 0;
    RecvOnlyMode = 0;
    state.SetItemsProcessed(int64_t(packets));
    state.SetBytesProcessed(int64_t(packets * packet.size()));
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_RecordPacket)->Unit(benchmark::kNanosecond);

// A recorded stream of the given frames (2 slices of a 1920x144 random picture each, about 14 KB
// a frame), the frames ticking at 20 ms.
std::string WriteRecording(const std::string& dir, int frames)
{
    streamsender::SenderOptions o;
    o.transport = streamsender::Transport::File;
    o.file = dir + "/paced.zolt3";
    o.settingsEvery = 0;
    o.buffer.bufferKB = 64;
    o.buffer.bufferTime = 10;
    o.fecType = 1;
    o.fecDistance = 20;
    streamsender::CStreamSender s(o);
    s.Open();
    std::vector<std::vector<Bytes>> slices(2);
    for (int i = 0; i < 2; i++) {
        zolt3w::SliceFrame frame;
        zolt3w::MakeRandomFrame(zolt3w::kFrameI, 1920, 144, uint32_t(i + 1), 6000, frame);
        std::vector<zolt3w::CodecPacket> codec;
        zolt3w::Packetise(frame, zolt3w::PacketOptions(), codec);
        for (const auto& c : codec)
            slices[size_t(i)].push_back(c.bytes);
    }
    for (int f = 0; f < frames; f++) {
        if (f % 25 == 0)
            s.SendSettings(s.FrameStamp(s.stats().frames));
        s.SendVideoFrame(slices);
    }
    s.Close();
    return o.file;
}

void BM_PlaybackPacing(benchmark::State& state)
{
    Profile profile;
    const int frames = int(state.range(0));
    const auto period = std::chrono::milliseconds(20);
    const std::string dir = TempFolder();
    const std::string file = WriteRecording(dir, frames);
    std::vector<double> errorsMs;
    int missed = 0;
    for (auto _ : state) {
        EmergencyExit = 0;
        FilePlayAndExit = 0;
        NetworkTransport = 1;
        sstrcpy(TransportFile, file.c_str());
        if (Transport_Init() != 1) {
            state.SkipWithError("the file does not play");
            break;
        }
        auto tick = Clock::now();
        while (EmergencyExit.load() == 0) {
            tick += period;
            std::this_thread::sleep_until(tick);
            FrameReceived* f = TakeReceived(20);
            if (!f) {
                missed++;
                continue;
            }
            errorsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tick).count());
            ReturnReceived(f);
        }
        Transport_Close();
    }
    // the ticks before the first frame wait for the stream's start, not for pacing
    std::sort(errorsMs.begin(), errorsMs.end());
    auto at = [&](double q) { return errorsMs.empty() ? 0 : errorsMs[size_t(q * double(errorsMs.size() - 1))]; };
    state.counters["frames"] = double(errorsMs.size());
    state.counters["error_p50_ms"] = at(0.50);
    state.counters["error_p99_ms"] = at(0.99);
    state.counters["error_max_ms"] = at(1.0);
    state.counters["ticks_without_frame"] = missed;
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_PlaybackPacing)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
