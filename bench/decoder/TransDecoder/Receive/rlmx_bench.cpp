// The multi-path reception step per datagram on the receive thread: a stream packet from the
// selected source, and one from a background source at the end of a table of 1 or 256 sources
// (the scan the step makes at worst), as plain UDP and as an RLMX datagram that asks for an
// acknowledgement (sent on a loopback socket nobody reads).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "PacketWriter.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/Rlmx.h"

namespace {

class NullConsumer : public CRecvPacketCall {
public:
    void RecvPacket(void*, unsigned long, NetIpInfo*) override { delivered++; }
    void StreamDrop() override {}
    int RecvTzwReq(const void*, unsigned long, NetIpInfo*, void*, unsigned long) override { return 0; }
    int ReportLatency() override { return 0; }
    int StreamActivity() override { return 0; }
    uint64_t delivered = 0;
};

sockaddr_in Sender(int n)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000001u);
    a.sin_port = htons(uint16_t(10000 + n));
    return a;
}

// state.range(0): sources in the table; range(1): 0 the selected source sends, 1 the last one;
// range(2): 1 RLMX with an acknowledgement.
void BM_RlmxStep(benchmark::State& state)
{
    const int sources = int(state.range(0));
    const bool last = state.range(1) != 0;
    const bool rlmx = state.range(2) != 0;
    NullConsumer consumer;
    IP_RegisterCallback(&consumer, false);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int64_t now = 1000000;
    for (int i = 0; i < sources; i++) {
        streamsender::Bytes tags;
        streamsender::PutTag32(tags, 0x30, uint32_t(i + 1));
        streamsender::Bytes meta = streamsender::MakePacket(0, 1, 0xFD, 0, streamsender::SettingsPayload({}, tags));
        if (rlmx)
            meta = streamsender::RlmxWrap(0xF7, 0, 0, 0, meta);
        sockaddr_in from = Sender(i);
        RLMX_Process(fd, true, meta.data(), meta.size(), from, now++);
    }
    const sockaddr_in from = Sender(last ? sources - 1 : 0);
    streamsender::Bytes packet = streamsender::MakePacket(1, 1, 80, 0, streamsender::Bytes(1392, 7));
    if (rlmx)
        packet = streamsender::RlmxWrap(0xF7, 1, 1, 0, packet);
    streamsender::Bytes work = packet;
    for (auto _ : state) {
        RLMX_Process(fd, true, work.data(), work.size(), from, now);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["delivered"] = double(consumer.delivered) / double(state.iterations());
    while (IP_Src_Accepted > 0)
        eraseSrcNo(0);
    IP_RegisterCallback(nullptr, false);
    close(fd);
}

BENCHMARK(BM_RlmxStep)
    ->ArgNames({"sources", "last", "rlmx"})
    ->Args({1, 0, 0})
    ->Args({256, 0, 0})
    ->Args({256, 1, 0})
    ->Args({1, 0, 1})
    ->Args({256, 1, 1});

}  // namespace

BENCHMARK_MAIN();
