// A user-space UDP relay for tests: forwards datagrams from a loopback port to another, losing and
// reordering them by a seeded generator. Every decision depends only on the seed and the order in
// which datagrams arrive, so a sender that sends in one order gets the same losses every run.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lossrelay {

struct RelayOptions {
    uint16_t targetPort = 0;     // on 127.0.0.1
    uint64_t seed = 1;
    double lossRate = 0;         // chance that a datagram is lost
    double burstRate = 0;        // chance that a burst of losses starts at a datagram
    int burstLength = 0;         // datagrams lost by a burst
    double reorderRate = 0;      // chance that a datagram is held back
    int reorderDepth = 0;        // ... until this many later datagrams have gone out
    int protectFirst = 0;        // the first datagrams are never lost or held
    // Losses are capped per group of groupSize sequence numbers (counted from firstSeq), so that a
    // test can keep them inside what the FEC can repair. 0: no cap.
    int groupSize = 0;
    int maxLossPerGroup = 0;
    uint16_t firstSeq = 0;
    uint16_t listenPort = 0;     // the relay's own port; 0: a free one
    // Datagrams from the target go back, unharmed, to whoever sent last (a two-way protocol such as
    // SRT, with its acknowledgements and retransmission requests, over a lossy forward path).
    bool returnPath = false;
};

struct RelayStats {
    uint64_t received = 0;
    uint64_t forwarded = 0;
    uint64_t lost = 0;
    uint64_t delayed = 0;
};

class CLossRelay {
public:
    explicit CLossRelay(const RelayOptions& options);
    ~CLossRelay();
    CLossRelay(const CLossRelay&) = delete;
    CLossRelay& operator=(const CLossRelay&) = delete;

    // Binds a free loopback port and starts the relay thread; false with a reason.
    bool Start(std::string* error = nullptr);
    // Sends what is held back and stops.
    void Stop();
    uint16_t Port() const { return port_; }
    RelayStats Stats();
    // Sequence numbers (bytes 0-1 of the datagram) of everything lost, in order.
    std::vector<uint16_t> LostSeqs();
    // Waits until no datagram has come for quietMs (at most limitMs); false on the limit.
    bool WaitQuiet(int quietMs, int limitMs);

private:
    struct Held {
        std::vector<uint8_t> data;
        int after;  // later datagrams still to go out first
    };
    void Run();
    void Handle(const uint8_t* data, size_t length);
    void Forward(const uint8_t* data, size_t length);
    void ReleaseDue(bool all);
    double Next();
    bool Lose(uint16_t seq);

    RelayOptions opt_;
    int fd_ = -1;
    int out_ = -1;
    uint16_t port_ = 0;
    sockaddr_in peer_{};  // the last sender
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> lastDatagramUs_{0};
    uint64_t state_;
    int burstLeft_ = 0;
    uint64_t count_ = 0;
    std::vector<int> groupLosses_;
    std::vector<Held> held_;
    std::mutex m_;
    RelayStats stats_;
    std::vector<uint16_t> lost_;
};

}  // namespace lossrelay
