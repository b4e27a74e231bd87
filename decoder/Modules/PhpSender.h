// The control port: a TCP text port on which the console (and any client the access mode admits)
// sends one request per connection and reads one answer until the decoder closes. One thread,
// "PHP Sender", accepts and serves connections one at a time.
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/Modules.h"
#include "Common/System.h"
#include "Modules/WebCommand.h"

// Access modes (RemoteModePHP): who may connect, and who may only read.
enum PhpAccess { kAccessRefused = 0, kAccessFull = 1, kAccessReadOnly = 2 };

// What the access mode makes of a peer (IPv4, network order). Only 127.0.0.1 counts as local; a
// stream source is a peer from which an active path of the selected stream comes.
PhpAccess PhpPeerAccess(int mode, uint32_t address);

// Packets a path must have carried before its sender counts as a stream source.
constexpr uint32_t kSourceMinPackets = 8;

class CPHPSender : public Modules::CModule {
public:
    static constexpr int kRecvMax = 2048;   // one receive of at most this many bytes
    static constexpr int kRequestMax = 2046;
    static constexpr uint32_t kReadWaitMs = 3000;

    CPHPSender();
    ~CPHPSender() override;

    const char* ModuleName() override { return "PhpLcd"; }
    // Disabled by "nophp", "recv" or "test"; else reads PHPDECODER, RemoteModePHP, EnableDebugPHP
    // (or the option "phplog") and PHPBindAddress.
    int ModuleCreate(CProfSect* section, CCmdLine* line) override;
    int ModuleStart() override;
    void ModuleStopEvent() override;
    void ModuleStopWait() override;

    // One request (NUL-terminated text of length bytes) of the connection on socket: fills the
    // answer; true when the answer is to be sent, false when the socket was written directly or
    // nothing is to be sent.
    bool MessageReceived(char* text, int length, int socket, bool readOnly);

    int Port() const { return port_; }
    int AccessMode() const { return access_.load(); }
    void SetAccessMode(int mode) { access_.store(mode); }
    bool Debug() const { return debug_; }
    void SetDebug(bool on) { debug_ = on; }
    const CWebAnswer& Answer() const { return answer_; }
    CWebAnswer& Answer() { return answer_; }

private:
    static uint32_t ThreadFunc(void* self);
    void Serve();
    // The listening socket, or -1 when a stop came first; retried every second.
    int BuildListener();
    // An admitted connection, or -1; sets readOnly.
    int WaitConnection(int& listener, bool& readOnly);
    // The request's length (text terminated), or -1 for none.
    int ReadRequest(int fd, char* text);

    bool debug_ = false;
    HANDLE thread_ = nullptr;
    std::atomic<bool> running_{false};  // from the start until the thread function returns
    std::atomic<uint32_t> threadId_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> access_{2};
    int port_ = 0;
    uint32_t bindAddress_ = 0;  // network order; 0 every local address
    std::atomic<int> listenFd_{-1};
    CWebAnswer answer_;
};

extern CPHPSender php_server;
