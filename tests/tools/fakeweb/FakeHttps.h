// A small HTTPS server for tests (OpenSSL): it stands in for the session broker and the session
// portal. Each GET is answered by a handler with a status, a body and an optional delay; a delay
// longer than the client's time-out makes a server that accepts and never answers.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "LoopServer.h"

namespace fakeweb {

struct Reply {
    int status = 200;
    std::string body;
    int delayMs = 0;
};

class CFakeHttps {
public:
    // target: the request target ("/ls/GetSessionXML.php?SESSION_ID=...").
    using Handler = std::function<Reply(const std::string& target)>;

    CFakeHttps(std::string certFile, std::string keyFile, Handler handler);
    ~CFakeHttps();
    CFakeHttps(const CFakeHttps&) = delete;
    CFakeHttps& operator=(const CFakeHttps&) = delete;

    // Listens on address:port (port 0: any free one); false with a reason.
    bool Start(const std::string& address, uint16_t port, std::string* error = nullptr);
    void Stop();
    uint16_t Port() const { return server_.Port(); }
    // The targets of the requests served so far, in order.
    std::vector<std::string> Targets();

private:
    void Run();
    void Serve(int fd);
    // Sleeps ms unless stopped first.
    void Pause(int ms);

    std::string cert_, key_;
    Handler handler_;
    void* ctx_ = nullptr;  // SSL_CTX
    loopserver::CLoopServer server_;
    std::mutex m_;
    std::vector<std::string> targets_;
};

}  // namespace fakeweb
