// The HTTP file source against a small local web server (tests/tools/httpfile, Python standard
// library): the requests a name leads to, the encrypted play command, the replies it refuses,
// reads at the end of the data, a lying length and a stalled download, and a recorded stream
// played from the server through the whole receive side.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Crypto/RequestEnvelope.h"
#include "TransDecoder/Receive/FileSource.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestRig.h"
#include "support/ChildProcess.h"

using namespace recvtest;

namespace {

// The server is started with this time and hands it out, so the play command test can encrypt with
// the same stamp and predict the exact text.
constexpr uint32_t kServerTime = 1700000000;
constexpr const char* kPython = "/usr/bin/python3";

// One request as the test server logged it; HttpServer::Requests fills it line by line.
struct Request {
    std::string method, path;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;

    bool Has(const std::string& header) const
    {
        return std::find(headers.begin(), headers.end(), header) != headers.end();
    }
};

// Takes two digits for each byte and drops an odd last one. std::stoi throws on a pair that does
// not start with a hex digit.
std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Runs the Python server as a child process over a temporary directory that holds both the files
// it serves and its request log. The port is read from the child's output, and destroying the
// object ends the child.
class HttpServer {
public:
    explicit HttpServer(int stallFor)
    {
        testutil::ChildSpec spec;
        spec.program = kPython;
        spec.args = {ORVEL_HTTP_FILE_SERVER, "--root", root_.path(), "--log", root_.file("requests.log"),
                     "--time", std::to_string(kServerTime), "--stall-after", "4096",
                     "--stall-for", std::to_string(stallFor)};
        child_ = std::make_unique<testutil::ChildProcess>(spec);
        // The server prints its port once it is up. If that does not happen within 20 seconds,
        // port_ stays 0, which callers take as "no server".
        if (child_->WaitFor("PORT ", 20000)) {
            const std::string out = child_->Out();
            port_ = atoi(out.c_str() + out.find("PORT ") + 5);
        }
    }
    int Port() const { return port_; }
    void Put(const std::string& name, const std::string& data) { testutil::WriteFile(root_.file(name), data); }
    // Ends the process but keeps the directory, so files and log outlast the server.
    void Stop() { child_.reset(); }
    // The requests since the last call.
    std::vector<Request> Requests()
    {
        const std::string log = testutil::ReadFile(root_.file("requests.log"));
        std::vector<Request> out;
        Request r;
        size_t at = taken_;
        // Only lines closed by a newline are taken, and at ends up behind the last of them, where
        // the next call goes on.
        for (size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = log.substr(at, end - at);
            // A lone dot closes a request. Lines with "H " are headers, "B " is the body in hex,
            // and what remains is the first line, such as "GET /dir/qlstime.php", split at its
            // blank.
            if (line == ".") {
                out.push_back(r);
                r = Request();
            } else if (line.rfind("H ", 0) == 0) {
                r.headers.push_back(line.substr(2));
            } else if (line.rfind("B ", 0) == 0) {
                r.body = Unhex(line.substr(2));
            } else {
                r.method = line.substr(0, line.find(' '));
                r.path = line.substr(line.find(' ') + 1);
            }
        }
        taken_ = at;
        return out;
    }

private:
    // Declared before child_ and so destroyed after it: the server is gone before its directory is
    // removed.
    testutil::TempDir root_;
    std::unique_ptr<testutil::ChildProcess> child_;
    int port_ = 0;
    // Offset in the log up to which requests have been handed out.
    size_t taken_ = 0;
};

// A recorded stream of frames slices, with the frames that were sent.
std::string RecordedStream(int frames, std::vector<TestFrame>* sent = nullptr)
{
    PacketMaker m(QuickStream());
    for (int i = 0; i < frames; i++) {
        TestFrame f = MakeFrame(1, uint32_t(900 + i), 2500, 1200);
        // Settings go out ahead of every fifth frame, beginning with the first, so that a reader
        // has them before any picture data: 12 frames get them at 0, 5 and 10.
        if (i % 5 == 0)
            m.S().SendSettings(m.S().FrameStamp(m.S().stats().frames));
        m.S().SendVideoFrame(f.packets);
        if (sent)
            sent->push_back(f);
    }
    // The file starts with 12 bytes: the four letters, one 32-bit and two 16-bit numbers, all
    // little-endian.
    std::string file("ZOLT", 4);
    Bytes h;
    streamsender::PutLe32(h, 562177);
    streamsender::PutLe16(h, 1920);
    streamsender::PutLe16(h, 1080);
    file.append(h.begin(), h.end());
    for (const Bytes& p : m.Take()) {
        // Each packet follows a 5-byte record head, the byte 0xB6 and the packet's length in 32
        // bits.
        Bytes r = {0xB6};
        streamsender::PutLe32(r, uint32_t(p.size()));
        file.append(r.begin(), r.end());
        file.append(p.begin(), p.end());
    }
    return file;
}

// Everything a handle gives, a byte at a time.
std::string ReadAll(FILE* f)
{
    std::string out;
    char c;
    // Items of one byte lose nothing at the end, whereas a larger item cut short by the end is not
    // delivered.
    while (FS_fread(&c, 1, 1, f) == 1)
        out += c;
    return out;
}

// One server serves the whole suite, while each test points the profile at its port and empties
// its log first. Without Python server_ stays null and the tests are skipped.
class HttpSource : public TransportSide {
protected:
    static void SetUpTestSuite()
    {
        if (access(kPython, X_OK) != 0)
            return;
        server_ = new HttpServer(3);
        file_ = RecordedStream(12);
        server_->Put("clip.zolt3", file_);
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        // gtest still calls TearDown after a skip, so TearDown also runs when the SetUp of
        // TransportSide was not reached.
        if (!server_ || !server_->Port())
            GTEST_SKIP() << "no Python 3 at " << kPython << " for the test web server";
        TransportSide::SetUp();
        Use(*server_, 2000);
        // Throws away what earlier tests requested, so that each test sees its own requests only.
        server_->Requests();
    }
    void TearDown() override
    {
        TransportSide::TearDown();
        DefSection->SetStr(kHttpFilePortKey, nullptr);
        DefSection->SetStr(kHttpFileTimeoutKey, nullptr);
        HttpFileLogin[0] = HttpFilePass[0] = HttpFileOffset[0] = 0;
    }
    // The names built by Url carry no port; the file source takes it from this key, which lets a
    // test switch to another server.
    static void Use(const HttpServer& s, int timeoutMs)
    {
        DefSection->SetInt(kHttpFilePortKey, s.Port());
        DefSection->SetInt(kHttpFileTimeoutKey, timeoutMs);
    }
    static std::string Url(const std::string& path) { return "http://127.0.0.1" + path; }

    static HttpServer* server_;
    static std::string file_;
};

HttpServer* HttpSource::server_ = nullptr;
std::string HttpSource::file_;

struct OpenCase {
    const char* path;  // after "http://127.0.0.1", or a whole name
    std::vector<std::string> requests;  // "METHOD path"
    const char* log;                    // null: the file opens and reads whole
};

TEST_F(HttpSource, RequestsFollowTheNameAndRepliesAreChecked)
{
    // The directory decides how the test server behaves. With a time reply the file is asked for
    // by POST with the play command; without one, as under /notime, a plain GET follows. "/" has
    // no directory, so the time is not asked for at all.
    const OpenCase cases[] = {
        {"/dir/clip.zolt3", {"GET /dir/qlstime.php", "POST /dir/clip.zolt3"}, nullptr},
        {"HTTP://127.0.0.1/dir/clip.zolt3", {"GET /dir/qlstime.php", "POST /dir/clip.zolt3"}, nullptr},
        {"/clip.zolt3", {"GET /clip.zolt3/qlstime.php", "POST /clip.zolt3"}, nullptr},
        {"/notime/clip.zolt3", {"GET /notime/qlstime.php", "GET /notime/clip.zolt3"}, nullptr},
        {"/", {"GET /"}, "FAIL: HTTP status 404"},
        {"/tiny/clip.zolt3", {"GET /tiny/qlstime.php", "POST /tiny/clip.zolt3"}, "FAIL: len = 11 \r\n"},
        {"/html/clip.zolt3", {"GET /html/qlstime.php", "POST /html/clip.zolt3"}, "NOT octet-stream"},
        {"/redirect/clip.zolt3", {"GET /redirect/qlstime.php", "POST /redirect/clip.zolt3"}, "FAIL: HTTP status 302"},
        {"/error/clip.zolt3", {"GET /error/qlstime.php", "POST /error/clip.zolt3"}, "FAIL: HTTP status 404"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.path);
        nettest::LogMark mark;
        // Paths are completed by Url; a whole name goes in untouched, so that the scheme in
        // capitals reaches the source.
        FILE* f = FS_fopen(c.path[0] == '/' ? Url(c.path).c_str() : c.path, "rb");
        // Fetched before any read: opening the file already sends all the requests.
        std::vector<Request> got = server_->Requests();
        std::vector<std::string> lines;
        for (const Request& r : got) {
            lines.push_back(r.method + " " + r.path);
            EXPECT_TRUE(r.Has("Connection: close"));
        }
        EXPECT_EQ(lines, c.requests);
        if (c.log) {
            EXPECT_EQ(f, nullptr);
            EXPECT_TRUE(mark.Has(c.log)) << mark.Since();
            continue;
        }
        ASSERT_NE(f, nullptr) << mark.Since();
        EXPECT_TRUE(mark.Has("File download accepted, size = " + std::to_string(file_.size())));
        EXPECT_EQ(ReadAll(f), file_);
        // Set because ReadAll stops only after a read that found nothing more.
        EXPECT_NE(FS_feof(f), 0);
        EXPECT_EQ(FS_fclose(f), 0);
        if (got.size() == 2 && got[1].method == "POST") {
            EXPECT_TRUE(got[0].Has("HOST: 127.0.0.1")) << "time request";
            EXPECT_TRUE(got[1].Has("Content-Type: multipart/form-data; boundary=0xKhTmLbOuNdArY"));
        } else if (got.size() == 2) {
            EXPECT_TRUE(got[1].Has("Content-Type: application/octet-stream"));
        }
    }
}

TEST_F(HttpSource, PlayCommandCarriesTheEncryptedNameLoginAndOffset)
{
    // The quote and the angle brackets would break the XML attribute, so they must arrive as
    // &quot;, &lt; and &gt;.
    sstrcpy(HttpFileLogin, "op\"er<1>");
    sstrcpy(HttpFilePass, "secret-pass");
    sstrcpy(HttpFileOffset, "-30");
    FILE* f = FS_fopen(Url("/dir/clip.zolt3").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    FS_fclose(f);
    std::vector<Request> got = server_->Requests();
    ASSERT_EQ(got.size(), 2u);
    const std::string& body = got[1].body;
    const std::string head = "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"filename\"\r\n\r\n";
    const std::string tail = "\r\n--0xKhTmLbOuNdArY--\r\n";
    ASSERT_EQ(body.substr(0, head.size()), head);
    ASSERT_EQ(body.substr(body.size() - tail.size()), tail);
    const std::string letters = body.substr(head.size(), body.size() - head.size() - tail.size());
    std::string envelope;
    // Each byte travels as two letters from A to P, the low half first: "<" is 0x3C and becomes
    // "MD", which is 12 | 3 << 4 here.
    for (size_t i = 0; i + 1 < letters.size(); i += 2)
        envelope += char((letters[i] - 'A') | (letters[i + 1] - 'A') << 4);
    const uint32_t stamp = kServerTime;
    const std::string command =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><body><command data=\"FilePlayback\" fname=\"clip.zolt3\" /></body>";
    // Name, login and offset stand in the envelope as readable text, while the encrypted part
    // holds the command. The password is not sent; it serves as the key, together with the
    // server's time.
    EXPECT_EQ(envelope, "<?xml version=\"1.0\" encoding=\"utf-8\"?><body><encrypted enc_data=\"" +
                            encryptS(command.c_str(), "secret-pass", &stamp) +
                            "\" _fname=\"http://127.0.0.1/dir/clip.zolt3\" login=\"op&quot;er&lt;1&gt;\" "
                            "timeshift=\"-30\" /></body>");
}

TEST_F(HttpSource, ReadsEndWithTheDataAtTheAnnouncedLengthOrAfterAStall)
{
    struct ReadCase {
        const char* path;
        // Stops 12 bytes short of where the data ends, so the next read finds two whole 5-byte
        // items and 2 bytes over.
        size_t before;     // bytes read first
        size_t items;      // then 5-byte items asked for, 4 of them
        const char* log;
    };
    const ReadCase cases[] = {
        // 12 bytes left when the server closes: two whole items, the rest is lost
        {"/lie/clip.zolt3", file_.size() - 12, 2, "Server closed the download 1000 bytes before its announced size"},
        // no more than announced is handed out
        {"/over/clip.zolt3", file_.size() - 100 - 12, 2, nullptr},
        {"/stall/clip.zolt3", 4096 - 12, 2, "Download stalled for 500 ms"},
    };
    // The limit must be shorter than the server's stall, or the data would go on before the read
    // gives up. The same number appears in the expected log text.
    Use(*server_, 500);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.path);
        nettest::LogMark mark;
        FILE* f = FS_fopen(Url(c.path).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string first(c.before, 0);
        ASSERT_EQ(FS_fread(first.data(), 1, c.before, f), c.before);
        EXPECT_EQ(first, file_.substr(0, c.before));
        EXPECT_EQ(FS_feof(f), 0);
        char items[20];
        EXPECT_EQ(FS_fread(items, 5, 4, f), c.items);
        // Only the two whole items are compared; the bytes behind them are not defined by the
        // count returned.
        EXPECT_EQ(std::string(items, 10), file_.substr(c.before, 10));
        EXPECT_NE(FS_feof(f), 0);
        if (c.log) {
            EXPECT_TRUE(mark.Has(c.log)) << mark.Since();
        }
        FS_fclose(f);
    }
    // a read of no items reports the end
    FILE* f = FS_fopen(Url("/dir/clip.zolt3").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char c;
    // The download has only begun, yet asking for nothing marks the end, so FS_feof is no proof
    // that all data was read.
    EXPECT_EQ(FS_fread(&c, 1, 0, f), 0u);
    EXPECT_NE(FS_feof(f), 0);
    FS_fclose(f);
}

TEST_F(HttpSource, SecureAndUnreachableServersAreRefused)
{
    nettest::LogMark mark;
    EXPECT_EQ(FS_fopen(Url("/dir/clip.zolt3").replace(0, 4, "https").c_str(), "rb"), nullptr);
    EXPECT_TRUE(mark.Has("HTTPS download is not available, https://127.0.0.1/dir/clip.zolt3 refused"));
    // The refusal comes before any connection, so the server has seen nothing.
    EXPECT_TRUE(server_->Requests().empty());
    // A port that was free a moment ago has no listener, so the connection is refused at once
    // instead of timing out.
    const int closed = nettest::FreePort(SOCK_STREAM);
    DefSection->SetInt(kHttpFilePortKey, closed);
    EXPECT_EQ(FS_fopen(Url("/clip.zolt3").c_str(), "rb"), nullptr);
    EXPECT_TRUE(mark.Has("Cannot connect to 127.0.0.1:" + std::to_string(closed) + " - Connection refused"));
}

TEST_F(HttpSource, RecordedStreamPlaysFromTheServer)
{
    std::vector<TestFrame> sent;
    server_->Put("played.zolt3", RecordedStream(10, &sent));
    sstrcpy(TransportFile, Url("/dir/played.zolt3").c_str());
    NetworkTransport = 1;
    ASSERT_EQ(Transport_Init(), 1);
    EXPECT_EQ(TransportType.load(), kTransportFile);
    DecoderThread decoder;
    // Reaching the end of the file asks for a restart, which serves here as the sign that playback
    // is over.
    EXPECT_TRUE(nettest::WaitFor([] { return EmergencyExit.load() == kAppRestart; }, 20000));
    std::vector<Got> got = decoder.Frames();
    // Must stop the test on a mismatch, since the loop below indexes got by the number of frames
    // sent.
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); i++)
        EXPECT_EQ(got[i].slices, std::vector<Bytes>{sent[i].slices[0].bytes}) << "frame " << i;
}

TEST_F(HttpSource, TransportClosesAtOnceWhileTheDownloadStalls)
{
    // A server of its own, because this test stops it and the shared one is still needed. Its long
    // stall keeps the download from going on by itself.
    HttpServer stalling(60);
    ASSERT_NE(stalling.Port(), 0);
    stalling.Put("clip.zolt3", file_);
    // With 30 seconds allowed for a read, the time limit cannot be what lets Transport_Close
    // return within one second.
    Use(stalling, 30000);
    sstrcpy(TransportFile, Url("/stall/clip.zolt3").c_str());
    NetworkTransport = 1;
    ASSERT_EQ(Transport_Init(), 1);
    // the first 4096 bytes are in, then nothing more comes
    ASSERT_TRUE(nettest::WaitFor([] { return Stream.streamId >= 0; }));
    const auto start = std::chrono::steady_clock::now();
    Transport_Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(EndOfVideoFile.load()) << "a stalled download is not the end of the file";

    // a restart goes on with the same download; the server's end then ends the file
    nettest::LogMark mark;
    ASSERT_EQ(Transport_Init(), 1);
    // The download handle outlives Transport_Close, so the second Transport_Init must not send a
    // new request.
    EXPECT_FALSE(mark.Has("HTTP open resquest"));
    stalling.Stop();
    EXPECT_TRUE(nettest::WaitFor([] { return EndOfVideoFile.load(); }));
    // The end has to come from the connection closing before the announced size, not from the
    // stall limit.
    EXPECT_TRUE(mark.Has("before its announced size")) << mark.Since();
}

}  // namespace
