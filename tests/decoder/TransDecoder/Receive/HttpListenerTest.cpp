// The HTTP hand-off listener on a port of its own: what curl and raw requests get back, what a
// hand-off stores and switches, which requests it refuses, and that a silent client holds up
// neither the next request nor the stop.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Crypto/Md5.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FileSource.h"
#include "TransDecoder/Receive/HandOffRequest.h"
#include "TransDecoder/Receive/HttpListener.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "support/CmdArgs.h"

using namespace nettest;

namespace {

using Clock = std::chrono::steady_clock;
// Uses the steady clock, so a change of the system time cannot stretch or cut the limits measured
// with it.
long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Base64 of the values the tests send (from the base64 tool).
const char kTester[] = "dGVzdGVy";       // tester
const char kSecret[] = "c2VjcmV0";       // secret
const char kLoopback[] = "MTI3LjAuMC4x";  // 127.0.0.1
const char kPort2000[] = "MjAwMA==";     // 2000

// The shell gets the text inside single quotes, so it must not contain one itself; CR LF and
// control bytes pass unchanged. printf adds no newline, and -w0 keeps a long result on one line,
// where a break would cut the request.
std::string B64(const std::string& text)
{
    return testutil::RunTool("printf '%s' '" + text + "' | base64 -w0");
}

// Returns a connected descriptor that the caller has to close, or -1. The address must be a dotted
// IPv4 number, since no name is looked up.
int ConnectTo(const char* address, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // Start calls this over and over until the listener answers, so a failed try must not
        // leave its descriptor open.
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the request and reads the answer until the listener closes (at most 6 s).
std::string Exchange(int port, const std::string& request)
{
    int fd = ConnectTo("127.0.0.1", port);
    if (fd < 0)
        return "(no connection)";
    // MSG_NOSIGNAL turns a write to a connection already closed by the listener into an error;
    // otherwise SIGPIPE would end the whole test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    auto start = Clock::now();
    while (MsSince(start) < 6000) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in steps of 100 ms brings the loop back to its 6-second limit even when nothing
        // arrives.
        if (poll(&p, 1, 100) != 1)
            continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // 0 means the listener closed and a negative value an error; both end the loop, and the
        // caller gets whatever came before.
        if (n <= 0)
            break;
        answer.append(buf, size_t(n));
    }
    close(fd);
    return answer;
}

// The query goes in as it stands. Callers end it with "&", because a last value without one reads
// as empty.
std::string Get(const std::string& query) { return "GET /qls?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// Runs the global HttpListener on a free port for each test. Requests act on state shared by the
// whole process (DefSection, TransportFile, EmergencyExit), so TearDown has to reset it, or a
// stored IpMode or a pending restart would decide the next test's result.
class HttpHandOff : public testing::Test {
protected:
    void SetUp() override
    {
        port = FreePort(SOCK_STREAM);
        Start({"-httpport", std::to_string(port)});
    }
    void TearDown() override
    {
        // The listener stops first, so that no request still in work can store values after they
        // have been cleared.
        Stop();
        ClearRestartRequest();
        for (const char* key : {"IpMode", "LiveIp", "LivePort", "LiveLogin", "LivePass", "LiveRep", "LiveNet1",
                                "LiveProto", "HandOffAllow"})
            DefSection->SetStr(key, nullptr);
        TransportFile[0] = 0;
    }
    void Start(std::vector<std::string> options)
    {
        std::vector<const char*> argv = {"orvel-decoder"};
        // The texts move into the fixture, so the pointers that argv takes from them stay valid
        // after Start returns, until the next Start replaces args.
        args = std::move(options);
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        cmd.SetLine(int(argv.size()), argv.data());
        ASSERT_EQ(HttpListener.ModuleCreate(DefSection, &cmd), 0);
        ASSERT_EQ(HttpListener.ModuleStart(), 0);
        // listening once a connection is taken
        WaitFor([&] {
            int fd = ConnectTo("127.0.0.1", port);
            if (fd >= 0)
                close(fd);
            // With -nohttp no connection will ever succeed, so the wait also ends as soon as the
            // listener reports that it is not created.
            return fd >= 0 || !HttpListener.IsCreated();
        });
    }
    // Asks the listener to stop and then waits for it. Several tests call this themselves and
    // TearDown calls it again, so both steps must accept a listener that is already stopped.
    void Stop()
    {
        HttpListener.ModuleStopEvent();
        HttpListener.ModuleStopWait();
    }
    // The default "(none)" tells a key that was never stored from one stored as an empty text; the
    // tests rely on that difference.
    std::string Key(const char* key)
    {
        char v[256];
        return DefSection->GetStr(key, v, "(none)", sizeof v);
    }
    // The request stays set until ClearRestartRequest, so a test that sends several requests
    // clears it in between.
    bool RestartAsked() const { return EmergencyExit.load() == kAppRestart; }

    int port = 0;
    std::vector<std::string> args;
    CCmdLine cmd;
};

TEST_F(HttpHandOff, OtherMethodsGetTheFixedAnswerAndChangeNothing)
{
    // The comparisons below use this same constant and would still pass if its text changed; the
    // length pins it down separately.
    ASSERT_EQ(strlen(kHandOffSkipAnswer), 206u);
    int status = 0;
    std::string out = testutil::RunTool("curl -s -i -X OPTIONS http://127.0.0.1:" + std::to_string(port) + "/", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, kHandOffSkipAnswer);
    // Carries an address that a GET would store, so the missing IpMode shows that the method alone
    // turned the request away.
    EXPECT_EQ(Exchange(port, "PUT /?sip=" + std::string(kLoopback) + "& HTTP/1.1\r\n\r\n"), kHandOffSkipAnswer);
    EXPECT_EQ(Key("IpMode"), "(none)");
    EXPECT_FALSE(RestartAsked());
}

TEST_F(HttpHandOff, Base64QuerySwitchesToTheLiveServerAndRedirects)
{
    LogMark mark;
    const std::string query = std::string("l=") + kTester + "&p=" + kSecret + "&sip=" + kLoopback + "&sp=" + kPort2000 +
                              "&rep=" + B64("reporter") + "&net1=" + B64("cam1") + "&proto=" + B64("2") + "&";
    int status = 0;
    // The single quotes keep the shell from splitting the command at each "&" of the query.
    std::string out = testutil::RunTool(
        "curl -s -i 'http://127.0.0.1:" + std::to_string(port) + "/qls?" + query + "'", &status);
    EXPECT_EQ(status, 0);
    // The Date line is fixed text rather than the current time, which is what allows a comparison
    // byte by byte. Content-Length 5 counts the body sdsds.
    EXPECT_EQ(out,
              "HTTP/1.1 302 Found\r\nDate: Thu, 13 May 2010 03:07:43 GMT\r\n"
              "Server: Apache/2.2.15 (Win32) mod_ssl/2.2.15 OpenSSL/0.9.8m PHP/5.2.13\r\n"
              "X-Powered-By: PHP/5.2.13\r\nLocation: http://127.0.0.1/ls/qls_kick.php\r\n"
              "Content-Length: 5\r\nContent-Type: text/html\r\n\r\nsdsds");
    EXPECT_EQ(Key("IpMode"), "2");
    EXPECT_EQ(Key("LiveIp"), "127.0.0.1");
    EXPECT_EQ(Key("LivePort"), "2000");
    EXPECT_EQ(Key("LiveLogin"), "tester");
    // For a live server the password is stored as its MD5 in hex, while a file hand-off keeps it
    // in plain text in HttpFilePass.
    EXPECT_EQ(Key("LivePass"), "5eb65d433a752f20d1da4eb86c784c8a");  // md5("secret")
    EXPECT_EQ(Key("LiveRep"), "reporter");
    EXPECT_EQ(Key("LiveNet1"), "cam1");
    EXPECT_EQ(Key("LiveProto"), "2");
    EXPECT_TRUE(RestartAsked());
    EXPECT_TRUE(mark.Has("HTTP request - connect to server"));
    EXPECT_TRUE(mark.Has("HttpRequest: login=tester; srv=127.0.0.1; web=127.0.0.1; ")) << mark.Since();
    // the password is in the log neither as given nor decoded
    EXPECT_EQ(mark.Since().find(kSecret), std::string::npos);
    EXPECT_EQ(mark.Since().find("secret"), std::string::npos);

    // a full return address is used as it is
    ClearRestartRequest();
    // The same query with sip_web2 added: the given address takes the place of the default
    // Location.
    std::string back = Exchange(port, Get(query + "sip_web2=" + B64("https://portal.example/back?x=1") + "&"));
    EXPECT_NE(back.find("\r\nLocation: https://portal.example/back?x=1\r\n"), std::string::npos) << back;
}

TEST_F(HttpHandOff, FileOnAServerIsHandedToTheFileSource)
{
    // The file source is chosen when url is a number other than 0 and fname is not empty. 0x10
    // must be read as hexadecimal: a decimal reading would stop at the x, give 0 and lead to the
    // live server.
    struct Case {
        const char* url;
        const char* fname;
        bool file;
    } const cases[] = {{"1", "clip", true}, {"0x10", "clip", true}, {"1", "", false}, {"0", "clip", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("url=") + c.url + " fname=" + c.fname);
        // Without this reset the name left by the previous case could satisfy or spoil the checks
        // of this one.
        TransportFile[0] = 0;
        DefSection->SetStr("IpMode", nullptr);
        LogMark mark;
        // Every row sends the values for both the file and the live server, so that url and fname
        // alone decide between them.
        std::string query = "url=" + B64(c.url) + "&fname=" + B64(c.fname) + "&fpath=" +
                            B64("http://files.example/dir/clip") + "&l=" + kTester + "&p=" + kSecret +
                            "&timeshift=" + B64("30") + "&sip=" + kLoopback + "&sp=" + kPort2000 + "&";
        std::string answer = Exchange(port, Get(query));
        // rfind with position 0 looks at the start only, so this asks whether the answer begins
        // with the status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << answer;
        EXPECT_TRUE(RestartAsked());
        ClearRestartRequest();
        if (c.file) {
            EXPECT_STREQ(TransportFile, "http://files.example/dir/clip");
            EXPECT_STREQ(HttpFileLogin, "tester");
            EXPECT_STREQ(HttpFilePass, "secret");
            EXPECT_STREQ(HttpFileOffset, "30");
            // A file hand-off leaves the live server settings alone, so the key removed above is
            // still missing.
            EXPECT_EQ(Key("IpMode"), "(none)");
            EXPECT_TRUE(mark.Has("HTTP request - playback file from server"));
        } else {
            EXPECT_STREQ(TransportFile, "");
            EXPECT_EQ(Key("IpMode"), "2");
        }
    }
}

TEST_F(HttpHandOff, RequestsThatWouldMisleadAreRefused)
{
    const std::string live = std::string("l=") + kTester + "&p=" + kSecret + "&sp=" + kPort2000 + "&";
    struct Case {
        const char* what;
        std::string query;
        // Hosts parted by a comma, a blank or both. The relay server and the portal must both be
        // listed: each of the two 403 rows has just one of them on the list. Portal.Example:8080
        // matches portal.example, so neither letter case nor port counts.
        const char* allow;
        const char* status;  // null: accepted
    } const cases[] = {
        {"CR LF in a value", live + "sip=" + kLoopback + "&rep=" + B64("a\r\nSet-Cookie: x=1") + "&", "", "400"},
        {"a blank in a value", live + "sip=" + B64("127.0.0.1 2") + "&", "", "400"},
        {"a control character", live + "sip=" + kLoopback + "&net1=" + B64("cam\x7f") + "&", "", "400"},
        {"a return address that is not http", live + "sip=" + kLoopback + "&sip_web2=" + B64("javascript:alert(1)") + "&",
         "", "400"},
        {"a portal host with a path", live + "sip=" + kLoopback + "&sip_web=" + B64("evil.example/x?") + "&", "", "400"},
        {"a local file to play",
         "url=" + B64("1") + "&fname=" + B64("passwd") + "&fpath=" + B64("/etc/passwd") + "&sip=" + kLoopback + "&", "",
         "400"},
        {"a relay server off the list", live + "sip=" + B64("10.1.1.1") + "&sip_web=" + B64("portal.example") + "&",
         "portal.example, 127.0.0.1", "403"},
        {"a portal off the list", live + "sip=" + kLoopback + "&sip_web2=" + B64("https://other.example/") + "&",
         "portal.example 127.0.0.1", "403"},
        {"both on the list", live + "sip=" + kLoopback + "&sip_web=" + B64("Portal.Example:8080") + "&",
         "portal.example,127.0.0.1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DefSection->SetStr("HandOffAllow", c.allow);
        DefSection->SetStr("IpMode", nullptr);
        LogLimitRestart();
        LogMark mark;
        std::string answer = Exchange(port, Get(c.query));
        if (c.status) {
            EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << answer;
            // A refusal must come before anything is stored: neither a setting nor a restart may
            // remain from the request.
            EXPECT_EQ(Key("IpMode"), "(none)");
            EXPECT_FALSE(RestartAsked());
            EXPECT_TRUE(mark.Has("Hand-off refused: ")) << mark.Since();
        } else {
            EXPECT_EQ(answer.rfind("HTTP/1.1 302 Found", 0), 0u) << answer;
            EXPECT_EQ(Key("IpMode"), "2");
        }
        ClearRestartRequest();
    }
}

TEST_F(HttpHandOff, ValuesAreReadAsTheQueryRulesSay)
{
    // the last value with no "&" after it reads as empty: here the port, so the connection is
    // incomplete and the record is stored cleared (the network input then reports state 7)
    std::string answer = Exchange(port, Get(std::string("l=") + kTester + "&p=" + kSecret + "&sip=" + kLoopback +
                                            "&sp=" + kPort2000));
    EXPECT_EQ(answer.rfind("HTTP/1.1 302 Found", 0), 0u);
    EXPECT_EQ(Key("IpMode"), "2");
    EXPECT_EQ(Key("LiveIp"), "");
    // The cleared record reads 1770 as its port, not the 2000 that was sent.
    EXPECT_EQ(Key("LivePort"), "1770");

    // only the first 4095 bytes of a request are read: a key beyond them is not seen
    ClearRestartRequest();
    // "GET /?x=" and the 5000 letters take 5008 bytes, so "&l=" starts well past the 4095 that are
    // read.
    std::string longRequest = "GET /?x=" + std::string(5000, 'a') + "&l=" + kTester + "& HTTP/1.1\r\n\r\n";
    answer = Exchange(port, longRequest);
    EXPECT_EQ(answer.rfind("HTTP/1.1 302 Found", 0), 0u);
    EXPECT_EQ(Key("LiveLogin"), "");

    // The key has to match as a whole: sip_web comes first and holds "a", which a search for the
    // mere beginning of a key could return.
    EXPECT_EQ(HandOffValue("GET /?sip_web=YQ==&sip=Yg==&x", "sip"), "b");
    EXPECT_EQ(HandOffValue("GET /?l=dGVzdGVy&p=x& HTTP", "l"), "tester");
    EXPECT_EQ(HandOffValue("GET /?l=dGVzdGVy", "l"), "");
    // The log text keeps the key p but drops its value, and the CR becomes a dot while the LF
    // stays.
    EXPECT_EQ(HandOffLogText("GET /?l=YQ==&p=c2VjcmV0&sip=Yg==&\r\n"), "GET /?l=YQ==&p=&sip=Yg==&.\n");
}

TEST_F(HttpHandOff, SilentClientsHoldUpNeitherTheNextRequestNorTheStop)
{
    // Connects first and sends nothing, so the listener meets this client before the request that
    // follows.
    int silent = ConnectTo("127.0.0.1", port);
    ASSERT_GE(silent, 0);
    auto start = Clock::now();
    EXPECT_EQ(Exchange(port, "OPTIONS / HTTP/1.1\r\n\r\n"), kHandOffSkipAnswer);
    EXPECT_LT(MsSince(start), 5000);  // after the silent one's 3-second limit at most
    close(silent);

    silent = ConnectTo("127.0.0.1", port);
    ASSERT_GE(silent, 0);
    // Gives the listener time to take the connection, so that Stop finds it waiting on the silent
    // client.
    usleep(100000);
    start = Clock::now();
    Stop();
    // Half of the 3-second limit for a silent client, so the stop must break off that wait instead
    // of sitting it out.
    EXPECT_LT(MsSince(start), 1500);
    EXPECT_FALSE(HttpListener.IsCreated());
    close(silent);
}

// A port setting that is not a port number falls back to the listener's own port (nothing binds here).
TEST_F(HttpHandOff, PortSettingOutsideThePortRangeFallsBack)
{
    // ModuleCreate runs again on the same global object below, so the listener started by SetUp
    // has to be gone.
    Stop();
    struct Case {
        std::vector<std::string> options;
        const char* key;  // "httpport" in the profile
        int port;
    } const cases[] = {
        {{"-httpport", "70000"}, nullptr, 3696},
        {{"-httpport", "0"}, nullptr, 3696},
        {{"-httpport", "-5"}, nullptr, 3696},
        {{"-httpport", "4100"}, "70000", 4100},
        {{}, "65536", 3696},
        {{}, "4200", 4200},
        {{}, nullptr, 3696},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : (c.options.empty() ? "(none)" : c.options[1].c_str()));
        // A null key removes the setting, so a row without one is not affected by the row before.
        // In the row with both, the valid option 4100 wins over the profile's 70000.
        DefSection->SetStr("httpport", c.key);
        std::vector<const char*> argv = {"orvel-decoder"};
        for (const std::string& a : c.options)
            argv.push_back(a.c_str());
        CCmdLine line;
        line.SetLine(int(argv.size()), argv.data());
        // ModuleStart is left out on purpose of the check: the port is settled by ModuleCreate and
        // can be read without a socket.
        ASSERT_EQ(HttpListener.ModuleCreate(DefSection, &line), 0);
        EXPECT_EQ(HttpListener.Port(), c.port);
    }
    // TearDown does not clear this key, so the test has to remove it itself.
    DefSection->SetStr("httpport", nullptr);
}

TEST_F(HttpHandOff, InterfacesAndSwitches)
{
    // 127.0.0.2 is this machine too, but not the address the listener binds by default
    int other = ConnectTo("127.0.0.2", port);
    EXPECT_LT(other, 0);
    Stop();
    Start({"-httpport", std::to_string(port), "-exthttp"});
    other = ConnectTo("127.0.0.2", port);
    EXPECT_GE(other, 0);
    if (other >= 0)
        close(other);
    Stop();
    Start({"-httpport", std::to_string(port), "-nohttp"});
    // Start has already checked that ModuleCreate and ModuleStart return 0, so a listener switched
    // off counts as success and shows only here.
    EXPECT_FALSE(HttpListener.IsCreated());
    EXPECT_LT(ConnectTo("127.0.0.1", port), 0);
}

}  // namespace
