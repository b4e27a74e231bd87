// The control port over loopback, one connection per command as the console makes them: gets a
// second, sets a second (each set writes the profile file), and the answer latency of a request
// while a console-like client polls 24 keys every 1400 ms.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/CmdLine.h"
#include "Common/Profile.h"
#include "Modules/PhpSender.h"
#include "TransDecoder/App/LcdActions.h"

namespace {

// One command, one connection: connect, write, read until the decoder closes.
std::string Send(int port, const std::string& command)
{
    // Failures at any step give an empty or partial string and no error; Port's constructor relies
    // on the empty one to tell that the server is not answering yet.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process. A short write counts as failure.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, command.data(), command.size(), MSG_NOSIGNAL) == ssize_t(command.size())) {
        char buf[4096];
        // recv returns 0 when the peer closes and a negative value on error; both end the loop and
        // keep what has arrived.
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
            answer.append(buf, size_t(n));
    }
    if (fd >= 0)
        close(fd);
    return answer;
}

// The decoder's control port module alone, on a port of its own, with a profile in /tmp.
class Port {
public:
    Port()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char folder[] = "/tmp/orvel-bench-php-XXXXXX";
        if (!mkdtemp(folder))
            abort();
        folder_ = folder;
        ProfileInit(nullptr, (folder_ + "/decoder.xml").c_str(), REG_NAME, false);
        // Process ids spread concurrent runs over ports 20000 to 29999; id 123456 gives 23456.
        port_ = 20000 + int(getpid() % 10000);
        // Stored before ModuleCreate, which is handed this section.
        DefSection->SetInt("PHPDECODER", port_);
        DecInitLCD();
        php_server.ModuleCreate(DefSection, &CmdLine);
        php_server.ModuleStart();
        // Startup is probed with real requests, up to 200 times with 10 ms between them, so the
        // sleeps add up to two seconds at most.
        for (int i = 0; i < 200 && Send(port_, "get::port").empty(); ++i)
            usleep(10000);
    }
    // The server is stopped and waited for before the profile closes, because set commands write
    // to it. The folder goes last.
    ~Port()
    {
        php_server.ModuleStopEvent();
        php_server.ModuleStopWait();
        ProfileClose();
        (void)!system(("rm -rf '" + folder_ + "'").c_str());
    }
    int port() const { return port_; }

private:
    std::string folder_;
    int port_;
};

Port& Shared()
{
    // Built on first use and kept until exit, so repeated calls and the three benchmarks share one
    // running server.
    static Port port;
    return port;
}

void BM_Get(benchmark::State& state)
{
    // Fetched before the loop, so server startup is not timed.
    const int port = Shared().port();
    for (auto _ : state)
        benchmark::DoNotOptimize(Send(port, "get::jitter"));
    state.counters["gets/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Get)->UseRealTime();

void BM_Set(benchmark::State& state)
{
    const int port = Shared().port();
    int n = 0;
    // The counter makes successive values differ, "rack 0" then "rack 1", so a set does not repeat
    // the value before it.
    for (auto _ : state)
        benchmark::DoNotOptimize(Send(port, "set::systemlocation::rack " + std::to_string(n++)));
    state.counters["sets/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Set)->UseRealTime();

// The status keys a console page polls.
const char* const kPolled[24] = {
    "get::audiolevels",     "get::codec_version",  "get::EncryptionState", "get::EncryptionWarn",
    "get::IpMode",          "get::port",           "get::jitter",          "get::jitter2",
    "get::INFO::VIDEO",     "get::INFO::STANDARD", "get::INFO::BITRATE",   "get::INFO::LOST",
    "get::INFO::RECOV",     "get::INFO::LATENCY",  "get::INFO::BUFFER",    "get::INFO::AUDIO",
    "get::stats_num_int",   "get::stats_int_status::0", "get::stats_int_delay::0", "get::stats_int_loss::0",
    "get::OutputStatus",    "get::LatencyInfo",    "get::timecodetext",    "get::DolbyInfo_Present"};

void BM_AnswerLatencyWhilePolling(benchmark::State& state)
{
    const int port = Shared().port();
    std::atomic<bool> stop{false};
    std::mutex mx;
    std::condition_variable wake;
    std::thread poller([&] {
        std::unique_lock<std::mutex> lock(mx);
        while (!stop) {
            // The lock is dropped for the 24 requests, so the main thread can set stop without
            // waiting for a pass to finish.
            lock.unlock();
            for (const char* key : kPolled)
                Send(port, key);
            lock.lock();
            wake.wait_for(lock, std::chrono::milliseconds(1400), [&] { return stop.load(); });
        }
    });
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Send(port, "get::INFO::VIDEO"));
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // This sleep is inside the timed loop, so the latency is to be read from the counters and
        // not from the time per iteration.
        usleep(2000);  // a request every few milliseconds, so some meet a polling pass
    }
    {
        // Setting the flag under the mutex means it cannot change between the poller's check and
        // its sleep. Otherwise the wakeup could be missed and join would wait out the 1400 ms.
        std::lock_guard<std::mutex> lock(mx);
        stop = true;
    }
    wake.notify_all();
    poller.join();
    std::sort(us.begin(), us.end());
    // Percentiles are picked by index from the sorted samples: of 1000, entries 500 and 990.
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
}
// A poll pass comes after a 1.4 s pause, so a short run might meet just the first one.
BENCHMARK(BM_AnswerLatencyWhilePolling)->UseRealTime()->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
