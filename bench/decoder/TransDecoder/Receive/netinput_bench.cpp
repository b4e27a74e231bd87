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

// The network input on a free loopback port with a counting consumer, a sending socket, 256
// packets to send in turn and the stream's settings already delivered.
struct Link {
    explicit Link(size_t packetSize)
    {
        IP_RegisterCallback(&consumer, false);
        params.mode = IpModeUnicast;
        params.port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
        started = IP_Start(params);
        for (int i = 0; i < 256; i++)
            packets.push_back(
                streamsender::MakePacket(uint16_t(i), 1, 80, 0, streamsender::Bytes(packetSize - 8, uint8_t(i))));
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        int sndbuf = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(params.port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // the stream's settings first: only a source that sent them is delivered
        streamsender::Bytes tags;
        streamsender::PutTag32(tags, 0x30, 1);
        Send(streamsender::MakePacket(0, 1, 0xFD, 0, streamsender::SettingsPayload({}, tags)));
        for (uint64_t deadline = GetTicks() + 2000; consumer.count.load() == 0 && GetTicks() < deadline;)
            std::this_thread::yield();
    }
    ~Link()
    {
        close(fd);
        IP_Stop();
        while (IP_Src_Accepted > 0)
            eraseSrcNo(0);
        IP_RegisterCallback(nullptr, false);
    }
    void Send(const streamsender::Bytes& b) const
    {
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    CountingConsumer consumer;
    IpModuleParams params;
    bool started = false;
    std::vector<streamsender::Bytes> packets;
    int fd = -1;
    sockaddr_in to{};
};

void BM_UdpPathIntoConsumer(benchmark::State& state)
{
    const size_t kPacket = 1400;
    const uint64_t kWindow = uint64_t(state.range(0));  // packets in flight at most: no socket overflow
    const uint64_t kBatch = 20000;

    Link link(kPacket);
    if (!link.started) {
        state.SkipWithError("IP_Start failed");
        return;
    }
    CountingConsumer& consumer = link.consumer;

    uint64_t total = 0, lost = 0, rxCpu = 0, procCpu = 0;
    for (auto _ : state) {
        consumer.count = 0;
        uint64_t proc0 = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        std::thread sender([&] {
            for (uint64_t i = 0; i < kBatch; i++) {
                uint64_t spins = 0;
                while (i >= consumer.count.load(std::memory_order_acquire) + kWindow && ++spins < 2000000)
                    std::this_thread::yield();
                link.Send(link.packets[i & 255]);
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

    Link link(kPacket);
    if (!link.started) {
        state.SkipWithError("IP_Start failed");
        return;
    }
    CountingConsumer& consumer = link.consumer;
    uint64_t sent = 0, got = 0, drops = 0, rxCpu = 0;
    for (auto _ : state) {
        consumer.count = 0;
        const uint64_t drops0 = KernelDrops(link.params.port);
        const uint64_t start = UTicks();
        uint64_t n = 0;
        for (uint64_t ms = 1; ms <= 2000; ms++) {
            const uint64_t due = uint64_t(double(ms) * perMs);
            for (; n < due; n++) {
                link.Send(link.packets[n & 255]);
            }
            while (UTicks() < start + ms * 1000)
                ;
        }
        for (uint64_t deadline = GetTicks() + 500; consumer.count.load() < n && GetTicks() < deadline;)
            std::this_thread::yield();
        sent += n;
        got += consumer.count.load();
        drops += KernelDrops(link.params.port) - drops0;
        rxCpu += consumer.lastCpu - consumer.firstCpu;
    }
    state.counters["sent"] = double(sent);
    state.counters["received"] = double(got);
    state.counters["kernel_drops"] = double(drops);
    state.counters["rx_cpu_ns/pkt"] = got ? double(rxCpu) / double(got) : 0;
}

BENCHMARK(BM_PacedLineRate)->Arg(500)->Arg(1000)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UdpPathIntoConsumer)->Arg(32)->Arg(128)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
