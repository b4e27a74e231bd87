// A relay server stand-in for tests: it takes the decoder's START and STOP requests on a UDP port,
// opens their encrypted login envelope with the password it knows (RC6 by its published
// definition, written here apart from the decoder's), checks the request and answers a START with
// a short stream sent from the same port.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LoopServer.h"

namespace fakerelay {

// One XML element of a request body: name and attributes in their order.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    const std::string* Attr(const std::string& key) const;
};

struct Request {
    bool opened = false;       // the envelope decrypted with the known key
    std::string why;           // what was wrong when not opened
    std::string login;         // the envelope's login attribute
    uint32_t stamp = 0;        // the time stamp the key was made with
    std::vector<Element> body; // the elements inside <body>
    const Element* Find(const std::string& name) const;
    bool IsStart() const { return Find("metadata") != nullptr; }
    bool IsStop() const;
};

// RC6-32/20 decryption of 16-byte blocks in place (ECB) under four key words.
void Rc6Decrypt(const uint32_t key[4], uint8_t* blocks, size_t count);
// Opens "QUILLMARK_TRANSPORT_CLIENT_REQUEST" + envelope with the key text (the password's MD5
// text), trying the time stamps within window seconds of now.
Request OpenRequest(const std::string& datagram, const std::string& keyText, int window = 600);

struct RelayOptions {
    std::string keyText;        // MD5 hex text of the password the decoder must use
    std::string address = "127.0.0.1";
    uint16_t port = 0;          // 0: any
    uint8_t streamId = 1;
    int packets = 40;           // stream packets sent after a START (the first one a settings packet)
};

class CFakeRelay {
public:
    explicit CFakeRelay(RelayOptions options);
    ~CFakeRelay();
    CFakeRelay(const CFakeRelay&) = delete;
    CFakeRelay& operator=(const CFakeRelay&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();
    uint16_t Port() const { return server_.Port(); }
    std::vector<Request> Requests();
    // The stream packets sent in answer to the first START.
    std::vector<std::vector<uint8_t>> Sent();

private:
    void Run();
    void SendStream(const void* to, size_t toLength);

    RelayOptions opt_;
    loopserver::CLoopServer server_;
    std::mutex m_;
    std::vector<Request> requests_;
    std::vector<std::vector<uint8_t>> sent_;
};

}  // namespace fakerelay
