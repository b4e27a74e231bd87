// A socket on a loopback address and the thread that serves it, for the test tools that stand in
// for outside peers: bound before the thread starts, the thread told to stop and joined, the socket
// closed last.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace loopserver {

class CLoopServer {
public:
    CLoopServer() = default;
    ~CLoopServer() { Stop(); }
    CLoopServer(const CLoopServer&) = delete;
    CLoopServer& operator=(const CLoopServer&) = delete;

    // A socket of the type (SOCK_DGRAM, or SOCK_STREAM listening) bound to address:port (port 0:
    // one the system chooses); false with a reason.
    bool Open(int type, const std::string& address, uint16_t port, std::string* error = nullptr);
    // Runs body on the thread; body returns once Stopping() is true.
    void Run(std::function<void()> body);
    void Stop();
    bool Stopping() const { return stop_.load(); }
    int Fd() const { return fd_; }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace loopserver
