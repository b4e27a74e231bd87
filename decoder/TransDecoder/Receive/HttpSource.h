// The HTTP source behind the file source: asks the web server for its time, sends the encrypted
// play command for the file (or a plain GET when no time came), checks that the reply is a
// download of plausible size and hands out its body. Nothing here waits without a bound: the
// connection, each request with its reply header and a download that stops sending all have a
// time-out, and a read also stops when the cancel flag turns true.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct HttpFileName;

class HTTSRC {
public:
    // 0 data may follow, 1 end of data or error, 2 reply complete, 3 server time received.
    enum EStatus { kData = 0, kEnd = 1, kReplyComplete = 2, kServerTime = 3 };

    HTTSRC() = default;
    ~HTTSRC() { Close(); }
    HTTSRC(const HTTSRC&) = delete;
    HTTSRC& operator=(const HTTSRC&) = delete;

    // Opens a download of name (the second text is not read); this object, or null on failure.
    HTTSRC* fopen(const char* name, const char* unused, const char* login, const char* password);
    // count items of size bytes; fewer at the end of the data, after an error or a stall (status
    // kEnd) and when the cancel flag turned true (status kData: the next read goes on).
    size_t freadRaw(void* buffer, size_t size, size_t count);
    void Close();
    int Status() const { return status_.load(); }
    void SetCancel(const std::atomic<bool>* flag) { cancel_ = flag; }

private:
    enum EFill { kFilled, kFailed, kCancelled };

    // The server's time (status kServerTime), or false when the request failed.
    bool ServerTime(const HttpFileName& n, uint32_t* time);
    // Connects to the host within the deadline; the socket or -1.
    int Connect(const std::string& host, uint64_t deadline);
    // Sends the request and reads the reply header; the body's first bytes stay in the buffer.
    bool Request(const HttpFileName& n, const std::string& request);
    // More body bytes into the buffer.
    EFill Fill();

    int sock_ = -1;
    std::atomic<int> status_{kEnd};
    long long left_ = 0;  // body bytes the server announced that are not in the buffer yet
    int port_ = 80;
    uint32_t timeoutMs_ = 10000;
    const std::atomic<bool>* cancel_ = nullptr;
    size_t pos_ = 0, len_ = 0;
    uint8_t buf_[16384];
};
