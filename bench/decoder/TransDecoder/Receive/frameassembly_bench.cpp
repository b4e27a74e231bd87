// Frames per second through the receive side without its threads: packets of 1080p60-sized
// frames (8 slices, about 520 KB a frame, 250 Mbit/s at 60 frames a second) go into the receive
// buffer, are extracted, collected and rebuilt into frames, and are taken and returned as the
// decoder thread does. Reports the CPU time per frame.
#include <benchmark/benchmark.h>
#include <time.h>

#include <vector>

#include "Common/LeBytes.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "Crypto/StreamCrypto.h"
#include "StreamSender.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/FrameAssembler.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "TransDecoder/Receive/RecvFramePool.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "Transport/PayloadTypes.h"
#include "Zolt3Writer.h"

namespace {

using streamsender::Bytes;

uint64_t CpuNs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

// One frame's stream packets; sequence numbers and time stamps are written anew for every frame.
struct FramePackets {
    std::vector<Bytes> packets;
    size_t bytes = 0;
};

FramePackets MakeFramePackets(int slices, size_t sectionBytes)
{
    FramePackets f;
    for (int s = 0; s < slices; s++) {
        zolt3w::SliceFrame frame;
        zolt3w::MakeRandomFrame(zolt3w::kFrameI, 1920, 144, uint32_t(s + 1), sectionBytes, frame);
        std::vector<zolt3w::CodecPacket> codec;
        zolt3w::Packetise(frame, zolt3w::PacketOptions(), codec);
        for (const auto& c : codec) {
            f.packets.push_back(streamsender::MakePacket(0, 1, uint8_t(88 + s), 0, c.bytes));  // 4:2:2, 8 slices
            f.bytes += f.packets.back().size();
        }
    }
    return f;
}

class ReceiveSide {
public:
    ReceiveSide()
    {
        ProfileInit(nullptr, nullptr, nullptr, false);
        DefSection->SetInt("NETWORK_JITTER", 0);
        DefSection->SetInt("NETWORK_JITTER2", 0);
        FEC_Transport_Init();
        CRYPTO_Init(nullptr);
        streamsender::SenderOptions o;
        StreamFmt = OriginFmt = o.format;
        ForceColorSpace = 0;
        ForceRangeInput = -1;
        ForceEotf = -1;
        TransportQuit = false;
        RecvFramesOpen(3);
        DropStream();
        streamsender::BufferSettings b;
        b.bufferKB = 1;
        b.bufferTime = 1;
        Bytes tags;
        streamsender::PutTag16(tags, 0x72, 3205);
        Bytes formats = streamsender::PackVideoFmt(o.format);
        Bytes input = formats;
        formats.insert(formats.end(), input.begin(), input.end());
        streamsender::PutTag(tags, 0xB4, formats);
        Feed(streamsender::MakePacket(seq_++, 1, PT_SETTINGS, stamp_, streamsender::SettingsPayload(b, tags)));
    }
    ~ReceiveSide()
    {
        assembler_.Forget();
        DropStream();
        RecvFramesClose();
        PosixLock lock(RecvCS);
        PacketQue.FreeSlots();
        ProfileClose();
    }
    void Feed(const Bytes& p) { NetstackCallback(const_cast<uint8_t*>(p.data()), p.size(), nullptr); }
    // One frame in, the frames that are ready out; the number taken.
    int Frame(FramePackets& f)
    {
        stamp_ += 16;
        for (Bytes& p : f.packets) {
            WrLe16(p.data(), seq_++);
            WrLe32(p.data() + 4, stamp_);
            Feed(p);
        }
        int taken = 0;
        for (;;) {
            while (assembler_.Turn()) {
            }
            FrameReceived* got = TakeReceived(0);
            if (!got)
                break;
            ReturnReceived(got);
            taken++;
        }
        return taken;
    }

private:
    CFrameAssembler assembler_;
    uint16_t seq_ = 0;
    uint32_t stamp_ = 1000;
};

void BM_ExtractAndAssemble1080p60(benchmark::State& state)
{
    FramePackets f = MakeFramePackets(8, size_t(state.range(0)));
    ReceiveSide side;
    // through the first rebuffer
    for (int i = 0; i < 200 && !side.Frame(f); i++)
        usleep(1000);
    uint64_t frames = 0;
    const uint64_t cpu0 = CpuNs();
    for (auto _ : state)
        frames += uint64_t(side.Frame(f));
    const uint64_t cpu = CpuNs() - cpu0;
    state.SetItemsProcessed(int64_t(frames));
    state.SetBytesProcessed(int64_t(frames * f.bytes));
    state.counters["frame_KB"] = double(f.bytes) / 1024.0;
    state.counters["packets"] = double(f.packets.size());
    state.counters["cpu_ms_per_frame"] = frames ? double(cpu) / 1e6 / double(frames) : 0;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
// section bytes for about 520 KB a frame
BENCHMARK(BM_ExtractAndAssemble1080p60)->Arg(27000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
