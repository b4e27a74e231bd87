// The command channel client against the test service: replies, buffer rules, pauses, and every
// injected fault ending within the client's limits with the result the caller is promised.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/EncCmd.h"
#include "tools/testservice/TestService.h"

namespace {

using testsvc::Profile;
using Clock = std::chrono::steady_clock;

// Sends commands through the client to a TestService started for the test and checks the result,
// the stored bytes and the time taken. Call wraps one request, and Case rows combine a service
// profile, an injected fault and the outcome expected. After the service stops, its log shows what
// really arrived. Waiting times are checked from below as well as above, since giving up early is
// as wrong as hanging. Where no service could play the part, a bare listening socket stands in.
struct CallResult {
    int ret;
    std::string out;  // what the call stored (up to the closing zero it wrote)
    long ms;
};

// One call with a buffer of `capacity` bytes (filled with a marker first, so stray writes show).
CallResult Call(const std::string& cmd, int port, int flags, int capacity, const char* host = "127.0.0.1")
{
    // Sixteen marker bytes follow the capacity, and a capacity of 0 still gives a valid pointer to
    // pass.
    std::vector<char> buf(size_t(std::max(capacity, 1)) + 16, '#');
    const auto start = Clock::now();
    CallResult r;
    r.ret = _send_cmd_to_enc3(cmd.c_str(), host, port, buf.data(), capacity, flags);
    r.ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    // With capacity 0 the buffer is not looked at and out stays empty.
    if (capacity > 0) {
        // Nothing is written beyond the capacity.
        EXPECT_EQ(buf[size_t(capacity)], '#') << cmd;
        r.out.assign(buf.data(), strnlen(buf.data(), size_t(capacity)));
        // A positive result is the number of bytes stored. It replaces strnlen here because an
        // image contains zero bytes, where strnlen would stop.
        if (r.ret > 0)
            r.out.assign(buf.data(), size_t(r.ret));
    }
    return r;
}

struct Case {
    const char* name;
    Profile profile;
    const char* fault;  // "" for none
    const char* cmd;
    int flags;
    int capacity;
    // The number of bytes stored; 0 when a connection was made but no answer came, -1 when none
    // could be made.
    int ret;
    // Left empty (nullptr), it means that the stored bytes are not checked.
    std::function<bool(const std::string&)> out;
};

std::function<bool(const std::string&)> Is(const std::string& want)
{
    // Captures a copy: the reference may belong to a temporary that is gone by the time the check
    // runs.
    return [want](const std::string& got) { return got == want; };
}

TEST(EncCmdClient, RepliesAndBufferRulesTable)
{
    // "result=" and twelve x make 19 characters, which is what a capacity of 20 can hold beside
    // the closing zero.
    const std::string xs(12, 'x');
    const Case cases[] = {
        {"stripped value", Profile::Encoder, "", "get::bitrate", ENCCMD_STRIP_RESULT, 100, 5, Is("12000")},
        {"whole reply", Profile::Encoder, "", "get::bitrate", 0, 100, 12, Is("result=12000")},
        {"last result= counts", Profile::Encoder, "", "get::twice", ENCCMD_STRIP_RESULT, 100, 2, Is("42")},
        {"raw keeps result=", Profile::Encoder, "", "get::bitrate", ENCCMD_RAW | ENCCMD_STRIP_RESULT, 100, 12,
         Is("result=12000")},
        {"capacity 20 keeps 19", Profile::Encoder, "oversize:100", "get::bitrate", 0, 20, 19, Is("result=" + xs)},
        {"unknown key", Profile::Encoder, "", "get::nokey", ENCCMD_STRIP_RESULT, 100, 7, Is("unknown")},
        {"msleep:0 is sent", Profile::Encoder, "", "msleep:0", ENCCMD_STRIP_RESULT, 100, 11, Is("unsupported")},
        {"msleep:-5 is sent", Profile::Encoder, "", "msleep:-5", ENCCMD_STRIP_RESULT, 100, 11, Is("unsupported")},
        {"closed without answer", Profile::Encoder, "close", "get::bitrate", ENCCMD_STRIP_RESULT, 100, 0, Is("")},
        {"empty answer", Profile::Encoder, "empty", "get::bitrate", ENCCMD_STRIP_RESULT, 100, 0, Is("")},
        {"empty answer whole", Profile::Encoder, "empty", "get::bitrate", 0, 100, 7, Is("result=")},
        {"refused", Profile::Encoder, "refuse:3000", "get::bitrate", ENCCMD_STRIP_RESULT, 100, -1, Is("")},
        {"short delay", Profile::Encoder, "delay:300", "get::bitrate", ENCCMD_STRIP_RESULT, 100, 5, Is("12000")},
        {"fault only for its match", Profile::Encoder, "close:0:-1:get::iframe", "get::bitrate", ENCCMD_STRIP_RESULT,
         100, 5, Is("12000")},
        {"capacity 0 stores nothing", Profile::Encoder, "", "get::bitrate", ENCCMD_QUIET, 0, 0, nullptr},
        {"decoder: isrestarting", Profile::Decoder, "", "isrestarting", ENCCMD_STRIP_RESULT, 1024, 11,
         Is("unsupported")},
        {"image without result= is whole", Profile::Encoder, "", "getbmp", ENCCMD_STRIP_RESULT, 1 << 20, 442422,
         [](const std::string& s) { return s.compare(0, 2, "BM") == 0; }},
        {"oversize raw cut at the work buffer", Profile::Encoder, "oversize:2000000", "getjpg", ENCCMD_RAW, 1 << 20,
         kEncWorkBufferMin - 1, [](const std::string& s) { return s.compare(0, 8, "result=x") == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsvc::Options o;
        o.profile = c.profile;
        // The value itself contains "result=", so the reply reads "result=1 result=42". Stripping
        // up to the last one leaves "42", two characters.
        o.seed = "twice=1 result=42\n";
        testsvc::TestService svc(o);
        ASSERT_TRUE(svc.Start());
        if (*c.fault) {
            testsvc::Fault f;
            ASSERT_TRUE(testsvc::ParseFault(c.fault, f));
            svc.AddFault(f);
        }
        const CallResult r = Call(c.cmd, svc.Port(), c.flags, c.capacity);
        EXPECT_EQ(r.ret, c.ret);
        if (c.out) {
            EXPECT_TRUE(c.out(r.out)) << "stored: " << r.out.substr(0, 80);
        }
        // None of these cases should wait for a silent service, so a call that takes this long was
        // waiting for something that would not come.
        EXPECT_LT(r.ms, 2500);
        svc.Stop();
        // The service saw the command as sent, without terminator (none for a refused one).
        const auto log = svc.Log();
        // A refused command leaves nothing to compare. For the others, exactly one entry also
        // shows that the client does not send a command twice.
        if (c.ret >= 0) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].command, c.cmd);
        }
    }
}

TEST(EncCmdClient, PauseOpensNoConnection)
{
    testsvc::TestService svc{testsvc::Options()};
    ASSERT_TRUE(svc.Start());
    // A positive pause is spent inside the client. The table above shows that msleep:0 and
    // msleep:-5 go to the service instead.
    const CallResult r = Call("msleep:50", svc.Port(), ENCCMD_STRIP_RESULT, 100);
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_GE(r.ms, 50);
    svc.Stop();
    EXPECT_TRUE(svc.Log().empty());
}

TEST(EncCmdClient, AddressesThatCannotBeReached)
{
    // Host names are not resolved; nothing listening fails at once.
    int free_port;
    {
        testsvc::TestService svc{testsvc::Options()};
        ASSERT_TRUE(svc.Start());
        // The service ends with this block, which leaves a port number where nothing listens any
        // more.
        free_port = svc.Port();
    }
    for (const char* host : {"localhost", "", "127.0.0.1.5", "::1"})
        EXPECT_EQ(Call("get::x", free_port, 0, 100, host).ret, -1) << host;
    const CallResult r = Call("get::x", free_port, 0, 100);
    EXPECT_EQ(r.ret, -1);
    // A refused connection is reported at once and must not use up the connect limit.
    EXPECT_LT(r.ms, 1000);
    // A missing host or command gives -1, here without a reply buffer as well.
    EXPECT_EQ(_send_cmd_to_enc3("get::x", nullptr, free_port, nullptr, 0, 0), -1);
    EXPECT_EQ(_send_cmd_to_enc3(nullptr, "127.0.0.1", free_port, nullptr, 0, 0), -1);
}

// A service that accepts and neither answers nor closes, answers too late, or never takes the
// connection: the caller is back within the limits with what came.
TEST(EncCmdClient, SilentServicesEndWithinTheLimits)
{
    const struct {
        const char* fault;
        int ret;
    } cases[] = {{"hang", 0}, {"delay:8000", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        testsvc::TestService svc{testsvc::Options()};
        ASSERT_TRUE(svc.Start());
        testsvc::Fault f;
        ASSERT_TRUE(testsvc::ParseFault(c.fault, f));
        svc.AddFault(f);
        const CallResult r = Call("get::bitrate", svc.Port(), ENCCMD_STRIP_RESULT, 100);
        // 0 and not -1, because the connection was made and only the answer is missing.
        EXPECT_EQ(r.ret, c.ret);
        EXPECT_EQ(r.out, "");
        // The client must use its whole waiting time, less 100 ms of tolerance. The upper bound
        // leaves four seconds for a slow machine.
        EXPECT_GE(r.ms, kEncReplyDeadlineMs - 100);
        EXPECT_LT(r.ms, kEncReplyDeadlineMs + 4000);
    }
}

TEST(EncCmdClient, ConnectionNobodyTakesEndsAfterTheConnectLimit)
{
    // A listener whose backlog is full drops further connection requests unanswered.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    // Binding with port 0 lets the system choose. This writes the chosen port back into addr,
    // which the fillers and the measured call both need.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> fillers;
    // Even a backlog of 0 lets a connection queue on Linux, so several are started to be sure that
    // the queue is full.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because the attempts that the full queue leaves unanswered would otherwise
        // hold up the test itself.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    // Gives the kernel time to queue the fillers before the measured call starts.
    usleep(100000);
    const CallResult r = Call("get::x", ntohs(addr.sin_port), 0, 100);
    EXPECT_EQ(r.ret, -1);
    // The lower bound tells this case from a refused port, which also gives -1 but at once.
    EXPECT_GE(r.ms, kEncConnectTimeoutMs - 100);
    EXPECT_LT(r.ms, kEncConnectTimeoutMs + 3000);
    for (int fd : fillers)
        close(fd);
    close(listener);
}

TEST(EncCmdClient, CommandToAClosedConnectionDoesNotEndTheCaller)
{
    // The decoder profile takes at most 2048 bytes and closes: the rest of a long command meets a
    // closed connection (a broken pipe that must not end the process).
    testsvc::Options o;
    o.profile = Profile::Decoder;
    testsvc::TestService svc(o);
    ASSERT_TRUE(svc.Start());
    // 4 << 20 is 4194304 digits against the 2048 bytes taken, so plenty is still unsent when the
    // service closes.
    const std::string cmd = "set::port::" + std::string(4 << 20, '1');
    const CallResult r = Call(cmd, svc.Port(), ENCCMD_STRIP_RESULT, 100);
    // Getting here is the main check: writing to a closed connection raises SIGPIPE, whose default
    // action ends the process. The result is 0, as for other connections that bring no answer.
    EXPECT_EQ(r.ret, 0);
    EXPECT_LT(r.ms, kEncReplyDeadlineMs + 4000);
}

TEST(EncCmdClient, PrintsTheReplyWithoutABufferUnlessQuiet)
{
    testsvc::Options o;
    o.profile = Profile::Decoder;
    o.seed = "LiveIp=10.1.1.1\nLivePort=80\nLiveLogin=op\nLivePass=0123456789abcdef0123456789abcdef\n";
    testsvc::TestService svc(o);
    ASSERT_TRUE(svc.Start());
    const struct {
        const char* cmd;
        int flags;
        const char* printed;
    } cases[] = {
        {"get::port", ENCCMD_STRIP_RESULT, "1770"},
        {"get::port", 0, "result=1770"},
        {"get::port", ENCCMD_STRIP_RESULT | ENCCMD_QUIET, ""},
        // The live connection's password part never reaches the output.
        {"get::IpLiveConn", ENCCMD_STRIP_RESULT, "10.1.1.1::80::op::****::::::::::"},
    };
    for (const auto& c : cases) {
        // Started anew for each row, so the text compared comes from one call only.
        testing::internal::CaptureStdout();
        const int ret = _send_cmd_to_enc3(c.cmd, "127.0.0.1", svc.Port(), nullptr, 0, c.flags);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.cmd;
        // Nothing is stored without a buffer, so the result is 0 even when a reply was printed.
        EXPECT_EQ(ret, 0) << c.cmd;
    }
}

TEST(EncCmdClient, WrappersUseTheirFlagsCapacityAndTheServiceSetting)
{
    testsvc::TestService svc{testsvc::Options()};
    ASSERT_TRUE(svc.Start());
    char out[kEncDefaultCapacity];
    // The capacity cuts the reply as read, before "result=" is looked for.
    EXPECT_EQ(_send_cmd_to_enc2("get::bitrate", "127.0.0.1", svc.Port(), false, true, out, 4), 3);
    // Four bytes hold three characters and the closing zero. "res" no longer contains "result=",
    // so there is nothing left to strip.
    EXPECT_STREQ(out, "res");
    EXPECT_EQ(_send_cmd_to_enc("get::bitrate", "127.0.0.1", svc.Port(), true, true, out), 12);
    EXPECT_STREQ(out, "result=12000");
    // The getEncParam functions take no port and use this global instead. It is put back at the
    // end for later tests. Use only EXPECT checks in between: a failing ASSERT would return before
    // the port is restored.
    const int saved = ENC_PORT;
    ENC_PORT = svc.Port();
    EXPECT_EQ(getEncParam("get::iframe", out, false, true), 3);
    EXPECT_STREQ(out, "200");
    // A capacity of 3 stores two characters of the reply, again counted from its "result=".
    EXPECT_EQ(getEncParam2("get::iframe", out, 3, false, false), 2);
    EXPECT_STREQ(out, "re");
    EXPECT_EQ(getEncParam3("get::iframe", out, 100, ENCCMD_STRIP_RESULT), 3);
    ENC_PORT = saved;
}

}  // namespace
