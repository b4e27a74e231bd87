// A service program for the console's tests: it speaks the command channel (one TCP connection
// per command, one answer, then close) with state of its own, and can inject faults. It runs
// inside a test (TestService) or as the program orvel-test-service.
//
// Encoder profile: a key store seeded from "key=value" lines ("get::" answers the value or
// "unknown", "set::" of a known key stores the unescaped value and answers "DONE"), restart and
// isrestarting, start, stop and isStreaming, quit, getbmp and getjpg (512x288 with a frame
// counter), audio levels that move, RLMX statistics lists, 40 preset slots, capture lists from
// the store. Decoder profile: the decoder's control port grammar and keys with their defaults;
// "isrestarting", "start" and "stop" are answered "unsupported".
//
// Faults: "svc-fault::<spec>" on the channel or AddFault: kind[:value[:count[:match]]] with kind
// delay (value ms, then the answer), hang (no answer until the client goes), close (no answer),
// refuse (listener closed for value ms), oversize (an answer of value bytes), empty (an empty
// answer text); count requests (-1 until cleared), those whose text starts with match.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsvc {

enum class Profile { Encoder, Decoder };
enum class FaultKind { Delay, Hang, Close, Refuse, Oversize, Empty };

struct Fault {
    FaultKind kind = FaultKind::Delay;
    int value = 0;
    int count = -1;
    std::string match;
};
// Parses kind[:value[:count[:match]]]; false for an unknown kind or a bad number.
bool ParseFault(const std::string& spec, Fault& fault);

// The built-in store of each profile, before the seed.
const char* EncoderDefaults();
const char* DecoderDefaults();

struct Options {
    Profile profile = Profile::Encoder;
    int port = 0;              // 0: a free port
    std::string seed;          // "key=value" lines; '#' starts a comment line
    int restartMs = 600;       // "isrestarting" answers 1 this long after "restart"
    int channels = 2;          // audio channels of the level answer
    int interfaces = 2;        // RLMX interfaces of the statistics
    bool ignoreQuit = false;   // "quit" is answered but does not end the service
    std::string logFile;       // the command log, also kept in memory
};

struct LogEntry {
    int64_t ms;           // since the service started
    std::string command;  // as received
    size_t answered;      // answer bytes sent
};

class TestService {
public:
    explicit TestService(Options options);
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    // Listens on 127.0.0.1 and serves one connection at a time on its own thread.
    bool Start();
    void Stop();
    int Port() const { return port_; }

    void AddFault(const Fault& fault);
    void ClearFaults();
    std::vector<LogEntry> Log() const;
    // The stored text of a key ("" when none).
    std::string Value(const std::string& key) const;
    // True once "quit" was served (and not ignored); waits at most ms.
    bool WaitQuit(int ms) const;

private:
    struct Answer {
        std::string text;    // the whole answer, "result=" included
        bool none = false;   // close without a byte
        bool hang = false;   // hold the connection until the client closes
        int delayMs = 0;
    };

    void Run();
    bool Listen();
    void Serve(int fd);
    bool ReadRequest(int fd, std::string& request) const;
    Answer Handle(const std::string& request);
    bool TakeFault(const std::string& request, Fault& fault);
    std::string Result(const std::string& text) const { return "result=" + text; }

    // Profiles (TestServiceEncoder.cpp, TestServiceDecoder.cpp).
    Answer Encoder(const std::string& request);
    Answer Decoder(const std::string& request);
    std::string Picture(bool bmp);
    std::string AudioLevels(int maxChannels);
    void Seed(const std::string& lines);
    bool Known(const std::string& key) const;
    void Store(const std::string& key, const std::string& value);
    bool Restarting() const;

    Options options_;
    std::atomic<int> port_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int64_t> refuseUntil_{0};
    int listenFd_ = -1;
    std::atomic<bool> listening_{false};
    std::thread thread_;
    std::chrono::steady_clock::time_point start_;

    mutable std::mutex mutex_;  // guards what the test reads: faults, log, store
    std::vector<Fault> faults_;
    std::vector<LogEntry> log_;
    std::map<std::string, std::string> store_;  // keys in lower case

    // State of the serving thread.
    bool streaming_ = false;
    std::chrono::steady_clock::time_point restartEnd_;
    uint32_t frames_ = 0;
    uint32_t levelStep_ = 0;
    std::string presetName_;
    int presetFlags_ = 0;
};

}  // namespace testsvc
