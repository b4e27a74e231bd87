// Packets per second through the network input's UDP path into a consumer, 1400-byte packets,
// the sender on its own thread over loopback; with the CPU time per packet of the receive thread
// and of the whole process.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "Common/SysClock.h"
#include "LoopbackPort.h"
#include "PacketWriter.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/Rlmx.h"

namespace {

uint64_t CpuNs(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

class CountingConsumer : public CRecvPacketCall {
public:
    void RecvPacket(void* packet, unsigned long length, NetIpInfo*) override
    {
        if (!packet)
            return;
        bytes.fetch_add(length, std::memory_order_relaxed);
        if (count.fetch_add(1, std::memory_order_release) == 0)
            firstCpu = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        lastCpu = CpuNs(CLOCK_THREAD_CPUTIME_ID);
    }
    void StreamDrop() override {}
    int RecvTzwReq(const void*, unsigned long, NetIpInfo*, void*, unsigned long) override { return 0; }
    int ReportLatency() override { return 0; }
    int StreamActivity() override { return 0; }

    std::atomic<uint64_t> count{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> firstCpu{0};
    std::atomic<uint64_t> lastCpu{0};
};

void BM_UdpPathIntoConsumer(benchmark::State& state)
{
    const size_t kPacket = 1400;
    const uint64_t kWindow = uint64_t(state.range(0));  // packets in flight at most: no socket overflow
    const uint64_t kBatch = 20000;

    CountingConsumer consumer;
    IP_RegisterCallback(&consumer, false);
    IpModuleParams p;
    p.mode = IpModeUnicast;
    p.port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    if (!IP_Start(p)) {
        state.SkipWithError("IP_Start failed");
        return;
    }
    std::vector<streamsender::Bytes> packets;
    for (int i = 0; i < 256; i++)
        packets.push_back(streamsender::MakePacket(uint16_t(i), 1, 80, 0, streamsender::Bytes(kPacket - 8, uint8_t(i))));
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(p.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // the stream's settings first: only a source that sent them is delivered
    streamsender::Bytes tags;
    streamsender::PutTag32(tags, 0x30, 1);
    streamsender::Bytes settings = streamsender::MakePacket(0, 1, 0xFD, 0, streamsender::SettingsPayload({}, tags));
    sendto(fd, settings.data(), settings.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    for (uint64_t deadline = GetTicks() + 2000; consumer.count.load() == 0 && GetTicks() < deadline;)
        std::this_thread::yield();

    uint64_t total = 0, lost = 0, rxCpu = 0, procCpu = 0;
    for (auto _ : state) {
        consumer.count = 0;
        uint64_t proc0 = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        std::thread sender([&] {
            for (uint64_t i = 0; i < kBatch; i++) {
                uint64_t spins = 0;
                while (i >= consumer.count.load(std::memory_order_acquire) + kWindow && ++spins < 2000000)
                    std::this_thread::yield();
                const streamsender::Bytes& b = packets[i & 255];
                sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
        });
        sender.join();
        uint64_t deadline = GetTicks() + 2000;
        while (consumer.count.load() < kBatch && GetTicks() < deadline)
            std::this_thread::yield();
        uint64_t got = consumer.count.load();
        procCpu += CpuNs(CLOCK_PROCESS_CPUTIME_ID) - proc0;
        rxCpu += consumer.lastCpu - consumer.firstCpu;
        total += got;
        lost += kBatch - got;
    }
    close(fd);
    IP_Stop();
    while (IP_Src_Accepted > 0)
        eraseSrcNo(0);
    IP_RegisterCallback(nullptr, false);
    state.SetItemsProcessed(int64_t(total));
    state.SetBytesProcessed(int64_t(total * kPacket));
    state.counters["pkts/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    state.counters["rx_cpu_ns/pkt"] = total ? double(rxCpu) / double(total) : 0;
    state.counters["proc_cpu_ns/pkt"] = total ? double(procCpu) / double(total) : 0;
    state.counters["lost"] = double(lost);
}

// Drops the kernel counted for the UDP socket bound to a local port (/proc/net/udp).
uint64_t KernelDrops(int port)
{
    FILE* f = fopen("/proc/net/udp", "r");
    if (!f)
        return 0;
    char line[512];
    uint64_t drops = 0;
    while (fgets(line, sizeof line, f)) {
        unsigned localPort = 0;
        unsigned long long d = 0;
        // sl local rem st tx:rx tr:when retr uid timeout inode ref pointer drops
        if (sscanf(line, " %*d: %*x:%x %*x:%*x %*x %*x:%*x %*x:%*x %*x %*u %*u %*u %*u %*x %llu", &localPort, &d) ==
                2 &&
            int(localPort) == port)
            drops += d;
    }
    fclose(f);
    return drops;
}

// A sender paced at a fixed bit rate (1400-byte datagrams, sent in 1 ms rounds) for two seconds:
// what one receive thread takes without the socket overflowing, with the kernel's drop count.
void BM_PacedLineRate(benchmark::State& state)
{
    const size_t kPacket = 1400;
    const double mbps = double(state.range(0));
    const double perMs = mbps * 1e6 / 8 / double(kPacket) / 1000;

    CountingConsumer consumer;
    IP_RegisterCallback(&consumer, false);
    IpModuleParams p;
    p.mode = IpModeUnicast;
    p.port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    if (!IP_Start(p)) {
        state.SkipWithError("IP_Start failed");
        return;
    }
    std::vector<streamsender::Bytes> packets;
    for (int i = 0; i < 256; i++)
        packets.push_back(streamsender::MakePacket(uint16_t(i), 1, 80, 0, streamsender::Bytes(kPacket - 8, uint8_t(i))));
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int sndbuf = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(p.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    streamsender::Bytes tags;
    streamsender::PutTag32(tags, 0x30, 1);
    streamsender::Bytes settings = streamsender::MakePacket(0, 1, 0xFD, 0, streamsender::SettingsPayload({}, tags));
    sendto(fd, settings.data(), settings.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    for (uint64_t deadline = GetTicks() + 2000; consumer.count.load() == 0 && GetTicks() < deadline;)
        std::this_thread::yield();

    uint64_t sent = 0, got = 0, drops = 0, rxCpu = 0;
    for (auto _ : state) {
        consumer.count = 0;
        const uint64_t drops0 = KernelDrops(p.port);
        const uint64_t start = UTicks();
        uint64_t n = 0;
        for (uint64_t ms = 1; ms <= 2000; ms++) {
            const uint64_t due = uint64_t(double(ms) * perMs);
            for (; n < due; n++) {
                const streamsender::Bytes& b = packets[n & 255];
                sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            while (UTicks() < start + ms * 1000)
                ;
        }
        for (uint64_t deadline = GetTicks() + 500; consumer.count.load() < n && GetTicks() < deadline;)
            std::this_thread::yield();
        sent += n;
        got += consumer.count.load();
        drops += KernelDrops(p.port) - drops0;
        rxCpu += consumer.lastCpu - consumer.firstCpu;
    }
    close(fd);
    IP_Stop();
    while (IP_Src_Accepted > 0)
        eraseSrcNo(0);
    IP_RegisterCallback(nullptr, false);
    state.counters["sent"] = double(sent);
    state.counters["received"] = double(got);
    state.counters["kernel_drops"] = double(drops);
    state.counters["rx_cpu_ns/pkt"] = got ? double(rxCpu) / double(got) : 0;
}

BENCHMARK(BM_PacedLineRate)->Arg(500)->Arg(1000)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UdpPathIntoConsumer)->Arg(32)->Arg(128)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
