/*
 * Answers one TCP connection at a time on a thread of its own: Run accepts, Serve reads the
 * request, and Handle lets an injected fault decide the answer or passes the request to the
 * profile's function. Serve then delays or holds if told to, logs the command, sends the answer
 * and leaves the closing to Run. The calling thread shares the faults, the log and the store with
 * the serving thread under mutex_, while atomics carry the port, the stop and quit flags and the
 * refusal window. The listening socket belongs to the serving thread from Start until Stop has
 * joined it.
 */
#include "TestService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TestPicture.h"

namespace testsvc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequestWaitMs = 3000;    // a client that sends nothing is dropped after this
constexpr int kHangLimitMs = 60000;     // a hanging answer ends at the latest here
constexpr size_t kRequestMax = 1 << 20;

// The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Also true when the peer has closed, so a recv that returns 0 must be expected afterwards. A
// timeout and a failed poll both give false.
bool WaitReadable(int fd, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// Gives up silently on an error or when the send timeout set in Serve runs out; the rest of the
// answer is then dropped. MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE, which
// would end the whole test process.
void SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        done += size_t(n);
    }
}

// What is left in the receive queue is read away, so that closing sends an orderly end (a
// close with unread bytes would reset the connection and could lose the answer at the client).
void Drain(int fd)
{
    char buf[4096];
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

// Keeps a log entry on one line of the file: a newline becomes the two characters \n and other
// control bytes a dot. Bytes above 127 pass unchanged, so UTF-8 text survives.
std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c < 32 || c == 127)
            out += '.';
        else
            out += char(c);
    }
    return out;
}

}  // namespace

bool ParseFault(const std::string& spec, Fault& fault)
{
    static const std::pair<const char*, FaultKind> kinds[] = {
        {"delay", FaultKind::Delay},   {"hang", FaultKind::Hang},         {"close", FaultKind::Close},
        {"refuse", FaultKind::Refuse}, {"oversize", FaultKind::Oversize}, {"empty", FaultKind::Empty},
    };
    // At most three colons split the text: "delay:200:3:get::bitrate" gives "delay", "200", "3"
    // and "get::bitrate".
    std::vector<std::string> parts;
    size_t start = 0;
    // The match (last) may hold colons of its own.
    for (int i = 0; i < 3; ++i) {
        const size_t colon = spec.find(':', start);
        if (colon == std::string::npos)
            break;
        parts.push_back(spec.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(spec.substr(start));
    // Starts from the defaults, so omitted fields do not keep what the caller's object held
    // before. After a false return the object may be half filled.
    fault = Fault();
    bool known = false;
    for (const auto& [name, kind] : kinds)
        if (parts[0] == name) {
            fault.kind = kind;
            known = true;
        }
    if (!known)
        return false;
    char* end = nullptr;
    // An empty field keeps its default: "hang:::get::" means value 0, count -1 and match "get::".
    if (parts.size() > 1 && !parts[1].empty()) {
        fault.value = int(strtol(parts[1].c_str(), &end, 10));
        // Anything left after the digits, as in "12x", makes the number bad.
        if (*end)
            return false;
    }
    if (parts.size() > 2 && !parts[2].empty()) {
        fault.count = int(strtol(parts[2].c_str(), &end, 10));
        if (*end)
            return false;
    }
    if (parts.size() > 3)
        fault.match = parts[3];
    return true;
}

TestService::TestService(Options options) : options_(std::move(options)), start_(Clock::now())
{
    // The defaults go in first, so that a line of the caller's seed replaces the default of the
    // same key.
    Seed(options_.profile == Profile::Decoder ? DecoderDefaults() : EncoderDefaults());
    Seed(options_.seed);
}

TestService::~TestService()
{
    // A std::thread destroyed while still joinable would terminate the program.
    Stop();
}

// Binds on the caller's thread, so Port() holds the real port once this returns true, even when
// port 0 was asked for. An object serves for one start only: Stop leaves stop_ set and nothing
// resets it.
bool TestService::Start()
{
    port_ = options_.port;
    if (!Listen())
        return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TestService::Stop()
{
    // The join has to come before the close, because the serving thread uses listenFd_ without a
    // lock. The wait lasts until the current client is done with. A second call finds nothing to
    // do.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0)
        close(listenFd_);
    listenFd_ = -1;
    listening_ = false;
}

bool TestService::Listen()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    // Lets the port be bound again after a refusal window although old connections may still
    // linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port_));
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        fprintf(stderr, "test service: cannot listen on port %d: %s\n", int(port_), strerror(errno));
        close(fd);
        return false;
    }
    // Replaces a requested 0 by the port the system chose, so that a later Listen from Run reopens
    // the same port and clients need not ask again.
    port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    listening_ = true;
    return true;
}

void TestService::Run()
{
    while (!stop_) {
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
        // The same steady clock in milliseconds as in AddFault; the two must stay alike for the
        // comparison to hold.
        if (now < refuseUntil_) {
            if (listenFd_ >= 0) {
                // Only a closed listener gets connections refused; an open one that is not
                // accepted from would queue them in the backlog.
                close(listenFd_);
                listenFd_ = -1;
                listening_ = false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // The refusal window is over, so the listener is reopened, with another try every 50 ms if
        // the bind fails.
        if (listenFd_ < 0 && !Listen()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // The short wait bounds how long a stop or a new refusal goes unnoticed while no client
        // comes.
        if (!WaitReadable(listenFd_, 20))
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Serve(fd);
            close(fd);
        }
    }
}

bool TestService::ReadRequest(int fd, std::string& request) const
{
    if (!WaitReadable(fd, kRequestWaitMs))
        return false;
    char buf[65536];
    if (options_.profile == Profile::Decoder) {
        // The decoder takes one receive of at most 2048 bytes; 2047 or more is refused.
        const ssize_t n = recv(fd, buf, 2048, 0);
        if (n <= 0 || n >= 2047)
            return false;
        request.assign(buf, size_t(n));
        // One closing NUL is dropped so that the text compares equal to the plain command.
        if (!request.empty() && request.back() == '\0')
            request.pop_back();
        return true;
    }
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The size is tested after the append, so a request can pass kRequestMax by a little less
        // than one buffer.
        request.append(buf, size_t(n));
        // The command has no terminator: it is what has come once the line stays quiet.
        if (request.size() >= kRequestMax || !WaitReadable(fd, 20))
            break;
    }
    // Text that came before a close or an error still counts as a request.
    return !request.empty();
}

void TestService::Serve(int fd)
{
    // Taken before the read, so the log shows when the connection was accepted and not when the
    // command was complete.
    const int64_t at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    std::string request;
    Answer answer;
    if (ReadRequest(fd, request))
        answer = Handle(request);
    else
        answer.none = true;

    // Slept in 5 ms steps so that Stop does not have to wait out a long delay. The command has
    // already taken effect by now; only its answer is late.
    for (int waited = 0; waited < answer.delayMs && !stop_; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (answer.hang) {
        // Held until the client gives up (its end of the connection closes) or the service stops.
        char buf[4096];
        for (int waited = 0; !stop_ && waited < kHangLimitMs; waited += 20)
            if (WaitReadable(fd, 20) && recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0)
                break;
        answer.none = true;
    }
    // Logged before the answer goes out: a client that has its answer finds its command here.
    {
        // Holds the size about to be sent, 0 for a hang or a close. The command is kept raw in
        // memory; only the file gets the Printable form.
        const LogEntry entry{at, request, answer.none ? 0 : answer.text.size()};
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(entry);
        if (!options_.logFile.empty()) {
            if (FILE* f = fopen(options_.logFile.c_str(), "a")) {
                fprintf(f, "%lld.%03lld %s => %zu\n", static_cast<long long>(at / 1000), static_cast<long long>(at % 1000),
                        Printable(request).c_str(), entry.answered);
                fclose(f);
            }
        }
    }
    if (!answer.none) {
        // A client that stops reading would otherwise block the only serving thread, and Stop with
        // it.
        timeval timeout = {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        SendAll(fd, answer.text);
    }
    shutdown(fd, SHUT_WR);
    Drain(fd);
}

// The first fault in the order added whose match begins the request wins; an empty match fits
// every request. A count above 0 goes down with each use and the fault is erased at 0, while 0 or
// less stays until cleared.
bool TestService::TakeFault(const std::string& request, Fault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind == FaultKind::Refuse || request.compare(0, it->match.size(), it->match) != 0)
            continue;
        // Copied first, since the erase below invalidates the iterator.
        fault = *it;
        if (it->count > 0 && --it->count == 0)
            faults_.erase(it);
        return true;
    }
    return false;
}

TestService::Answer TestService::Handle(const std::string& request)
{
    Answer answer;
    static const std::string kControl = "svc-fault::";
    // Tested before the faults, so that "svc-fault::clear" still works while a hang without a
    // match is active.
    if (request.compare(0, kControl.size(), kControl) == 0) {
        const std::string spec = request.substr(kControl.size());
        Fault fault;
        if (spec == "clear")
            ClearFaults();
        else if (ParseFault(spec, fault))
            AddFault(fault);
        else
            return Answer{Result("ERR"), false, false, 0};
        answer.text = Result("OK");
        return answer;
    }
    Fault fault;
    const bool faulty = TakeFault(request, fault);
    if (faulty) {
        // Apart from a delay, a fault answers without running the command: a "set::" that meets a
        // hang or a close stores nothing.
        switch (fault.kind) {
        case FaultKind::Hang:
            answer.hang = true;
            return answer;
        case FaultKind::Close:
            answer.none = true;
            return answer;
        case FaultKind::Oversize:
            // The "result=" prefix comes on top: value 5000 gives 5007 bytes. A negative value
            // counts as 0, as the cast would turn it into a huge size.
            answer.text = Result(std::string(size_t(std::max(fault.value, 0)), 'x'));
            return answer;
        case FaultKind::Empty:
            answer.text = Result("");
            return answer;
        case FaultKind::Delay:
        case FaultKind::Refuse:
            break;
        }
    }
    answer = options_.profile == Profile::Decoder ? Decoder(request) : Encoder(request);
    // Set only now, because the profile's answer has replaced the whole object.
    if (faulty && fault.kind == FaultKind::Delay)
        answer.delayMs = fault.value;
    return answer;
}

void TestService::AddFault(const Fault& fault)
{
    if (fault.kind == FaultKind::Refuse) {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
        // A value of 0 or less refuses for a full minute. Count and match play no part in a
        // refusal.
        refuseUntil_ = now + (fault.value > 0 ? fault.value : kHangLimitMs);
        // The listener is closed by the serving thread; the caller's next connection must meet it closed.
        const bool self = thread_.get_id() == std::this_thread::get_id();
        // Waits at most about a second. When the fault came over the channel, this is the serving
        // thread itself and waiting would block the very loop that closes the listener; it closes
        // once the current answer is out.
        for (int i = 0; !self && i < 200 && listening_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(fault);
}

void TestService::ClearFaults()
{
    // Run reopens the listener on its next pass and this does not wait for it, so a connection
    // made at once may still be refused.
    refuseUntil_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::vector<LogEntry> TestService::Log() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

// A missing key and an empty value look the same here; Known tells them apart. Takes mutex_, so it
// must not be called with the lock held.
std::string TestService::Value(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = store_.find(Lower(key));
    return it == store_.end() ? std::string() : it->second;
}

bool TestService::WaitQuit(int ms) const
{
    for (int waited = 0; !quit_ && waited < ms; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return quit_;
}

void TestService::Seed(const std::string& lines)
{
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Split at the first '=', so a value may hold more of them: "a=b=c" stores "b=c" under
        // "a". A later line for the same key wins.
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos || eq == 0)
            continue;
        Store(line.substr(0, eq), line.substr(eq + 1));
    }
}

bool TestService::Known(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return store_.count(Lower(key)) != 0;
}

void TestService::Store(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    store_[Lower(key)] = value;
}

bool TestService::Restarting() const
{
    // Before the first restart the end is the clock's epoch, which has passed, so the answer is
    // false.
    return Clock::now() < restartEnd_;
}

}  // namespace testsvc

namespace testsvc {

// Gives the bare image without "result=", numbered from 1; a failed JPEG encoding leaves it empty.
std::string TestService::Picture(bool bmp)
{
    const std::string rgb = DrawPicture(++frames_);
    return bmp ? EncodeBmp(rgb, kPictureWidth, kPictureHeight) : EncodeJpeg(rgb, kPictureWidth, kPictureHeight, 70);
}

std::string TestService::AudioLevels(int maxChannels)
{
    // A slow triangle per channel, each a quarter period behind the one before.
    const int channels = std::min(std::max(options_.channels, 0), maxChannels);
    // Each call moves the levels by 16 of a period of 512, so they repeat after 32 calls. With
    // three channels the first call has phases 16, 144 and 272 and gives "3:16:144:239", since 511
    // - 272 is 239. Levels stay within 0 to 255.
    ++levelStep_;
    std::string text = std::to_string(channels);
    for (int c = 0; c < channels; ++c) {
        const uint32_t phase = (levelStep_ * 16 + uint32_t(c) * 128) % 512;
        text += ":" + std::to_string(phase < 256 ? phase : 511 - phase);
    }
    return text;
}

}  // namespace testsvc
