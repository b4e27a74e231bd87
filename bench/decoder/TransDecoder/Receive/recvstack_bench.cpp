// Receive stack: packets per second through packet entry, the sequence-ordered buffer and
// extraction, with release windows of 10, 1000 and 20000 packets, in order and reordered (a tenth
// of the packets arrive up to half a window late), and with automatic jitter measuring; erasure FEC
// decode time per group for 20 to 200 data packets and 2 to 10 FEC packets, the worst case where
// as many data packets are lost as there are FEC packets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Common/PosixSync.h"
#include "FecEncoder.h"
#include "PacketWriter.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Receive/AutoJitter.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "Transport/FecErasure.h"
#include "Transport/PayloadTypes.h"

namespace {

using streamsender::Bytes;

constexpr size_t kPacket = 1400;
constexpr size_t kStreamPackets = 200000;

uint32_t Lcg(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// The arrival order of a stream: in order, or with a tenth of the packets up to maxDelay late.
std::vector<Bytes> MakeStream(size_t maxDelay)
{
    std::vector<Bytes> in;
    Bytes body(kPacket);
    for (size_t i = 0; i < kStreamPackets; i++) {
        for (size_t b = 0; b < 16; b++)
            body[b] = uint8_t(i >> b);
        in.push_back(streamsender::MakePacket(uint16_t(i + 1), 1, 51, uint32_t(1000 + i / 10 * 20), body));
    }
    if (!maxDelay)
        return in;
    std::vector<Bytes> out;
    std::vector<std::pair<size_t, Bytes>> late;  // due position, packet
    uint32_t seed = 12345;
    for (size_t i = 0; i < in.size(); i++) {
        if (Lcg(seed) % 10 == 0)
            late.push_back({i + 1 + Lcg(seed) % maxDelay, in[i]});
        else
            out.push_back(in[i]);
        for (size_t k = 0; k < late.size();) {
            if (late[k].first <= i) {
                out.push_back(late[k].second);
                late.erase(late.begin() + long(k));
            } else {
                k++;
            }
        }
    }
    for (auto& l : late)
        out.push_back(l.second);
    return out;
}

void StartStream(int window, bool autoJitter)
{
    EmergencyExit = 0;
    ApplySettingsFEC(0, 49, 1, 1);
    DropStream();
    {
        PosixLock lock(RecvCS);
        NETWORK_JITTER = window - 1;  // FEC off holds back one more
        NETWORK_JITTER2 = 0;
        AUTOJITTER = autoJitter ? 1 : 0;
        AUTOJITTERTIMEOUT = 3600;
        AUTOJITTER_START_TIME = 0;
    }
    streamsender::BufferSettings s;
    Bytes settings = streamsender::MakePacket(0, 1, PT_SETTINGS, 1000, streamsender::SettingsPayload(s, {}));
    NetIpInfo source{0x0100007F, 5000, 0};
    NetstackCallback(settings.data(), settings.size(), &source);
}

void BM_ReceiveStack(benchmark::State& state)
{
    const int window = int(state.range(0));
    const bool reorder = state.range(1) != 0;
    const bool autoJitter = state.range(2) != 0;
    static std::vector<Bytes> inOrder = MakeStream(0);
    std::vector<Bytes> reordered = reorder ? MakeStream(size_t(window / 2)) : std::vector<Bytes>();
    const std::vector<Bytes>& stream = reorder ? reordered : inOrder;
    NetIpInfo source{0x0100007F, 5000, 0};
    QPacket out;
    uint64_t extracted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartStream(window, autoJitter);
        state.ResumeTiming();
        for (const Bytes& p : stream) {
            NetstackCallback(const_cast<uint8_t*>(p.data()), p.size(), &source);
            while (PacketExtract(out))
                extracted++;
        }
    }
    benchmark::DoNotOptimize(extracted);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["extracted"] = benchmark::Counter(double(extracted) / double(state.iterations()));
}
BENCHMARK(BM_ReceiveStack)
    ->ArgNames({"window", "reorder", "autojitter"})
    ->Args({10, 0, 0})
    ->Args({10, 1, 0})
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({20000, 0, 0})
    ->Args({20000, 1, 0})
    ->Args({1000, 1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ErasureDecode(benchmark::State& state)
{
    const int k = int(state.range(0));
    const int f = int(state.range(1));
    std::vector<Bytes> group;
    for (int i = 0; i < k; i++) {
        Bytes p(kPacket);
        for (size_t b = 0; b < kPacket; b++)
            p[b] = uint8_t(i * 31 + b * 7);
        group.push_back(p);
    }
    std::vector<Bytes> fec;
    for (int r = 0; r < f; r++)
        fec.push_back(streamsender::ErasureFecPayload(0, group, unsigned(r)));
    std::vector<bool> lost(size_t(k), false);
    for (int i = 0; i < f; i++)
        lost[size_t(i * k / f)] = true;
    FEC_Transport_Init();
    int rebuilt = 0;
    for (auto _ : state) {
        FEC_ERS_Clear();
        for (int i = 0; i < k; i++)
            if (!lost[size_t(i)])
                FEC_ERS_PushData(group[size_t(i)].data(), int(kPacket), i);
        for (int r = 0; r < f; r++)
            FEC_ERS_PushFEC(fec[size_t(r)].data(), int(fec[size_t(r)].size()));
        rebuilt = FEC_ERS_DoRestore(k);
        benchmark::DoNotOptimize(rebuilt);
    }
    if (rebuilt != f)
        state.SkipWithError("not rebuilt");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ErasureDecode)
    ->ArgNames({"k", "fec"})
    ->ArgsProduct({{20, 50, 100, 200}, {2, 4, 10}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
