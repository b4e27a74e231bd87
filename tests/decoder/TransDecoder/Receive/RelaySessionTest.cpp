// Relay servers, the session broker and the session portal, each played by a test tool: the fake
// relay opens the START and STOP requests with its own RC6, the fake broker and portal answer over
// HTTPS with a certificate of a CA made for the run. Tests that need the fixed ports of the
// protocol (443 for the broker and portal, 1770 for a session's relay) run in a network namespace
// of their own; no test looks up a public name.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Crypto/Md5.h"
#include "FakeHttps.h"
#include "FakeRelay.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Base/LiveServer.h"
#include "TransDecoder/Base/UrlText.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/NetInputState.h"
#include "TransDecoder/Receive/ServerRequests.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "support/OwnNetns.h"
#include "support/TestCa.h"

using namespace nettest;
using fakerelay::CFakeRelay;
using fakerelay::Request;
using fakeweb::CFakeHttps;
using fakeweb::Reply;

namespace {

// Gives the hash as text. The buffer holds 32 hex digits and the terminating zero, which the
// conversion to std::string on return relies on.
std::string Md5(const char* text)
{
    char d[33];
    md5(text, d);
    return d;
}

using Clock = std::chrono::steady_clock;
// Whole milliseconds since t, rounded down. The steady clock keeps the time limits below
// unaffected when the system time is changed.
long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The directory and the CA in it are made once and shared by all tests of the suite, while the
// consumer is a member and so starts empty for each test.
class RelaySession : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new testutil::TempDir;
        ca = new testutil::TestCa;
        // The result is kept rather than asserted here, so that SetUp can turn a machine that
        // can't make the CA into skipped tests with the reason shown.
        caMade = ca->Make(dir->path(), &caError);
    }
    static void TearDownTestSuite()
    {
        // The CA goes before the directory that holds its files.
        delete ca;
        delete dir;
    }
    void SetUp() override
    {
        // A skip here leaves SetUp before anything is registered or set, but TearDown still runs,
        // so the calls there must also work when nothing was started.
        if (!caMade)
            GTEST_SKIP() << "no test CA: " << caError;
        IP_RegisterCallback(&consumer, false);
        DefSection->SetStr("HttpsCAFile", ca->CaFile().c_str());
        // the broker is "localhost" (the hosts file), and so is the session portal's name
        DefSection->SetStr("RelayServers", "L,localhost,127.0.0.1,this computer;R,localhost,127.0.0.2,broker;"
                                           "9,private,0.0.0.0,address in the code");
        DefSection->SetStr("RelayDomain", "");
        LogLimitRestart();
    }
    void TearDown() override
    {
        // Sources are stopped before the consumer is unregistered, so that nothing still delivers
        // packets to this fixture's member while it is being destroyed.
        StopAndForgetSources();
        IP_RegisterCallback(nullptr, false);
        // HttpTimeoutMs is set by one test only, but is cleared here with the rest so that its
        // short limit can't reach a later test, even when that test fails half way.
        for (const char* key : {"HttpsCAFile", "RelayServers", "RelayDomain", "HttpTimeoutMs"})
            DefSection->SetStr(key, nullptr);
    }
    // Runs fn in a network namespace of its own, or skips the test.
    void InOwnNetns(const std::function<void()>& fn)
    {
        // GTEST_SKIP returns from this helper alone, not from the test that called it. Tests
        // therefore keep all their work inside fn and have nothing after the call. In the same way
        // an ASSERT inside fn leaves only fn.
        std::string why;
        if (!testutil::RunInOwnNetns(fn, &why))
            GTEST_SKIP() << "needs a network namespace of its own (root): " << why;
    }
    // The server comes back not yet started: the caller picks address and port, with port 0 for a
    // free one. rogue swaps in a self-signed certificate that the test CA did not issue.
    std::unique_ptr<CFakeHttps> Web(const CFakeHttps::Handler& handler, bool rogue = false)
    {
        auto web = std::make_unique<CFakeHttps>(ca->File(rogue ? "rogue.pem" : "server.pem"),
                                                ca->File(rogue ? "rogue.key" : "server.key"), handler);
        return web;
    }

    static testutil::TempDir* dir;
    static testutil::TestCa* ca;
    static bool caMade;
    static std::string caError;
    RecordingConsumer consumer;
};

testutil::TempDir* RelaySession::dir = nullptr;
testutil::TestCa* RelaySession::ca = nullptr;
bool RelaySession::caMade = false;
std::string RelaySession::caError;

// The value of the query key in a request target.
std::string Query(const std::string& target, const std::string& key)
{
    size_t at = target.find(key + "=");
    if (at == std::string::npos)
        return {};
    at += key.size() + 1;
    // When no "&" follows, find returns npos, and npos - at is still longer than the rest, so
    // substr runs to the end of the target. In "req=startvid&sid=$RGOOD1&direct=0" the key sid
    // gives "$RGOOD1". The value is not unescaped.
    return target.substr(at, target.find('&', at) - at);
}

// The fake relay's cipher is checked by itself first: the request tests open everything with it,
// and a mistake in it would look like one in the decoder's requests.
TEST(FakeRelayTool, Rc6DecryptsThePublishedVectors)
{
    struct Vector {
        uint32_t key[4];
        uint8_t plain[16];
        uint8_t cipher[16];
    } const vectors[] = {
        {{0, 0, 0, 0},
         {},
         {0x8f, 0xc3, 0xa5, 0x36, 0x56, 0xb1, 0xf7, 0x78, 0xc1, 0x29, 0xdf, 0x4e, 0x98, 0x48, 0xa4, 0x1e}},
        {{0x67452301, 0xefcdab89, 0x34231201, 0x78675645},
         {0x02, 0x13, 0x24, 0x35, 0x46, 0x57, 0x68, 0x79, 0x8a, 0x9b, 0xac, 0xbd, 0xce, 0xdf, 0xe0, 0xf1},
         {0x52, 0x4e, 0x19, 0x2f, 0x47, 0x15, 0xc6, 0x23, 0x1f, 0x51, 0xf6, 0x36, 0x7e, 0xa4, 0x3f, 0x18}},
    };
    for (const Vector& v : vectors) {
        uint8_t block[16];
        memcpy(block, v.cipher, 16);
        // Decrypts in place, which is why the cipher text is copied out of the const table first.
        fakerelay::Rc6Decrypt(v.key, block, 1);
        EXPECT_EQ(memcmp(block, v.plain, 16), 0);
    }
}

// Every field at its longest, and every character one that the XML text escapes to five: the
// request still fits its buffer and opens whole at the relay.
TEST(ServerRequests, TheLongestRecordMakesARequestTheRelayOpens)
{
    IpLiveSrv live;
    live.CleanUp();
    // Each "&" becomes "&amp;", so a full field of 255 characters takes 1275 bytes in the XML.
    const std::string longest(255, '&');
    for (char* field : {live.server, live.login, live.rep, live.net1, live.net2, live.net3, live.file})
        sstrcpy(field, longest.c_str(), 256);
    // sstrcpy cuts the text to the given size less one for the terminating zero: 31 characters
    // stay in these fields and 63 in the next three. The sizes must match the fields' arrays.
    for (char* field : {live.proto, live.ack_to, live.snd_to, live.psize})
        sstrcpy(field, longest.c_str(), 32);
    for (char* field : {live.cwnd, live.cwnd_min, live.cwnd_max})
        sstrcpy(field, longest.c_str(), 64);
    live.SetPass("secret");
    IpSession session;
    session.CleanUp();
    static char request[kIpServerMsgMax];
    for (bool start : {true, false}) {
        size_t n = start ? BuildServerStart(IpModeLiveSrv, live, session, request, sizeof request)
                         : BuildServerStop(IpModeLiveSrv, live, request, sizeof request);
        ASSERT_GT(n, 0u);
        // The length is passed explicitly because an encrypted request may contain zero bytes. The
        // key is the hash text of the pass phrase, not the phrase itself.
        Request r = fakerelay::OpenRequest(std::string(request, n), Md5("secret"));
        ASSERT_TRUE(r.opened) << r.why;
        // The login is found in two places of an opened request, once as the request's own login
        // and once in the body's login element. Neither may be shortened.
        EXPECT_EQ(r.login, longest);
        EXPECT_EQ(*r.Find("login")->Attr("data"), longest);
        if (start) {
            EXPECT_EQ(*r.Find("metadata")->Attr("fid"), longest);
            EXPECT_EQ(*r.Find("metadata")->Attr("cwnd_max"), std::string(63, '&'));
        } else {
            EXPECT_TRUE(r.IsStop());
        }
    }
}

// Follows one live server session from START through the stream to STOP. The quotes, ampersand and
// angle brackets in the fields show that escaping survives the round trip.
TEST_F(RelaySession, LiveServerStartIsEncryptedAndTheServerStreams)
{
    fakerelay::RelayOptions ro;
    ro.keyText = Md5("secret");
    CFakeRelay relay(ro);
    ASSERT_TRUE(relay.Start());

    IpModuleParams p;
    p.mode = IpModeLiveSrv;
    p.port = FreePort(SOCK_DGRAM);
    p.live.CleanUp();
    ASSERT_EQ(p.live.SetConnStr("127.0.0.1", std::to_string(relay.Port()).c_str(), "tester", "secret", "rep \"1\"",
                                "cam&1", "n2", "n3"),
              0);
    p.live.SetProtoStr("1", "100", "200", "300", "10", "900", "1316");
    sstrcpy(p.live.file, "clip<7>");
    LogMark mark;
    ASSERT_TRUE(IP_Start(p));
    ASSERT_EQ(IP_ErrorState(), 0u);

    ASSERT_TRUE(WaitFor([&] { return !relay.Requests().empty(); }));
    Request start = relay.Requests()[0];
    ASSERT_TRUE(start.opened) << start.why;
    EXPECT_EQ(start.login, "tester");
    // The stamp is in Unix seconds. Both sides are made signed before subtracting, so that a stamp
    // slightly ahead of or behind the clock gives a small difference and not a wrapped one.
    EXPECT_LE(std::abs(int64_t(start.stamp) - int64_t(time(nullptr))), 5);
    ASSERT_EQ(start.body.size(), 3u);
    EXPECT_EQ(start.body[0].name, "login");
    EXPECT_EQ(*start.body[0].Attr("data"), "tester");
    EXPECT_EQ(start.body[1].name, "pass");
    EXPECT_EQ(*start.body[1].Attr("data"), Md5("secret"));
    // Compared as a vector of pairs, so the order of the attributes counts as well as their
    // values.
    const std::vector<std::pair<std::string, std::string>> metadata = {
        {"rep", "rep \"1\""}, {"net1", "cam&1"}, {"net2", "n2"},       {"net3", "n3"},
        {"fid", "clip<7>"},   {"proto", "1"},    {"ack_to", "100"},    {"snd_to", "200"},
        {"cwnd", "300"},      {"cwnd_min", "10"}, {"cwnd_max", "900"}, {"psize", "1316"},
    };
    EXPECT_EQ(start.body[2].name, "metadata");
    EXPECT_EQ(start.body[2].attributes, metadata);

    // the server's stream comes from the server's address: selected and delivered whole
    ASSERT_TRUE(WaitFor([&] { return relay.Sent().size() == size_t(ro.packets); }));
    // The relay must have sent its full number before the lists are compared; otherwise the sent
    // list could still be growing.
    ASSERT_TRUE(consumer.WaitPackets(size_t(ro.packets)));
    ExpectSame(relay.Sent(), consumer.Packets());
    EXPECT_EQ(IP_ConnectionState(), 2u);

    IP_Stop();
    // IP_Stop repeats the STOP request, and the wait is for exactly 64 of them. A change of the
    // repeat count has to be made here too.
    ASSERT_TRUE(WaitFor([&] {
        int stops = 0;
        for (const Request& r : relay.Requests())
            stops += r.opened && r.IsStop();
        return stops == 64;
    }));
    for (const Request& r : relay.Requests()) {
        ASSERT_TRUE(r.opened) << r.why;
        EXPECT_EQ(*r.Find("login")->Attr("data"), "tester");
    }
    std::string log = mark.Since();
    // The hash keys the request cipher, so it is kept out of the log like the pass phrase.
    EXPECT_EQ(log.find(Md5("secret")), std::string::npos);
}

// A code of the "9" entry carries the relay's address itself, so no broker is asked and no web
// server is started here. The relay has to sit on the fixed port 1770, hence the namespace.
TEST_F(RelaySession, SessionStartOverAnAddressInTheCode)
{
    InOwnNetns([&] {
        fakerelay::RelayOptions ro;
        // A session has no login of its own: one built-in text serves as login and, hashed, as
        // pass and cipher key.
        ro.keyText = Md5("tidewatchlemon");
        ro.port = 1770;  // the port of every session's relay
        CFakeRelay relay(ro);
        std::string error;
        ASSERT_TRUE(relay.Start(&error)) << error;
        IpModuleParams p;
        p.mode = IpModeSession;
        p.port = FreePort(SOCK_DGRAM);
        sstrcpy(p.session.code, "$9LOCAL");
        LogMark mark;
        ASSERT_TRUE(IP_Start(p));
        EXPECT_EQ(IP_ErrorState(), 0u);
        EXPECT_TRUE(mark.Has("Session mode: 127.0.0.1:1770 SessID \"$9LOCAL\"")) << mark.Since();
        ASSERT_TRUE(WaitFor([&] { return !relay.Requests().empty(); }));
        Request start = relay.Requests()[0];
        ASSERT_TRUE(start.opened) << start.why;
        EXPECT_EQ(start.login, "tidewatchlemon");
        ASSERT_EQ(start.body.size(), 3u);
        EXPECT_EQ(*start.body[1].Attr("data"), Md5("tidewatchlemon"));
        // A session's START carries only the code, in net1, in place of the twelve attributes of a
        // live server.
        const std::vector<std::pair<std::string, std::string>> metadata = {{"net1", "$9LOCAL"}};
        EXPECT_EQ(start.body[2].attributes, metadata);
        ASSERT_TRUE(consumer.WaitPackets(size_t(ro.packets)));
        ExpectSame(relay.Sent(), consumer.Packets());
        char text[64];
        IP_PrintSessionID(text, sizeof text);
        EXPECT_STREQ(text, "$9LOCAL");
        // Stopping before the log is read puts the STOP requests under the check below as well.
        IP_Stop();
        // the built-in session login is a setting's default and never written to the log
        EXPECT_EQ(mark.Since().find("tidewatchlemon"), std::string::npos);
    });
}

TEST_F(RelaySession, BrokerAnswers)
{
    // An answer is a host with an optional port. Without a port, or with one that isn't a plain
    // number such as "20x0", the port becomes 1770. "0" means the broker doesn't know the code
    // (-4) and an empty answer counts as silence (-3). Success gives the index of the table entry
    // used, counted from 0, so the broker is 1.
    struct Case {
        const char* code;
        const char* reply;
        int result;  // 1: the broker's entry
        const char* address;
        int port;
        const char* log;
    } const cases[] = {
        {"$RGOOD1", "localhost:2000", 1, "127.0.0.1", 2000, nullptr},
        {"$RBARE1", "127.0.0.9", 1, "127.0.0.9", 1770, nullptr},
        {"$RPORT1", "127.0.0.1:20x0", 1, "127.0.0.1", 1770, nullptr},
        {"$RUNKN1", "0", -4, "", 0, "Broker don't know ID $RUNKN1"},
        {"$RSILNT", "", -3, "", 0, "Broker not answers!"},
    };
    InOwnNetns([&] {
        std::map<std::string, std::string> replies;
        for (const Case& c : cases)
            replies[c.code] = c.reply;
        // A code missing from the map would get an empty text, which the decoder takes for a
        // silent broker.
        auto web = Web([&](const std::string& target) { return Reply{200, replies[Query(target, "sid")]}; });
        std::string error;
        ASSERT_TRUE(web->Start("127.0.0.1", 443, &error)) << error;
        for (const Case& c : cases) {
            LogMark mark;
            // The starting values are ones no case expects, so the failing cases prove that
            // address and port are cleared and not just left alone.
            char address[64] = "before";
            int port = 5;
            EXPECT_EQ(ResolveSessId(c.code, address, sizeof address, &port), c.result) << c.code;
            EXPECT_STREQ(address, c.address) << c.code;
            EXPECT_EQ(port, c.port) << c.code;
            if (c.log) {
                EXPECT_TRUE(mark.Has(c.log)) << mark.Since();
            }
        }
        std::vector<std::string> targets = web->Targets();
        // One request per code: neither a silent broker nor an unknown code is asked again.
        ASSERT_EQ(targets.size(), sizeof cases / sizeof cases[0]);
        EXPECT_EQ(targets[0], "/light/qbroker.php?req=startvid&sid=$RGOOD1&direct=0");
    });
}

TEST_F(RelaySession, BrokerWithAnUntrustedCertificateIsRefused)
{
    InOwnNetns([&] {
        // The rogue round has to come first. The second round removes the CA setting, which is not
        // put back before the next test, and without it the self-signed case would no longer be
        // tested against a configured CA.
        for (bool rogue : {true, false}) {
            SCOPED_TRACE(rogue ? "self-signed certificate" : "test CA not configured");
            // The answer is a good one, so the lookup could only fail because of the certificate.
            // The server lives for one round, which frees port 443 for the next.
            auto web = Web([](const std::string&) { return Reply{200, "localhost:2000"}; }, rogue);
            std::string error;
            ASSERT_TRUE(web->Start("127.0.0.1", 443, &error)) << error;
            if (!rogue)
                DefSection->SetStr("HttpsCAFile", nullptr);  // the system's authorities only
            LogMark mark;
            char address[64];
            int port = 0;
            EXPECT_EQ(ResolveSessId("$RGOOD1", address, sizeof address, &port), -3);
            // 60 is curl's code for a peer certificate that could not be verified.
            EXPECT_TRUE(mark.Has("curl call error = 60")) << mark.Since();
            EXPECT_TRUE(mark.Has("Request to localhost failed: SSL certificate problem")) << mark.Since();
            EXPECT_TRUE(web->Targets().empty());  // nothing was asked of it
        }
    });
}

// The rows without a portal answer get their state from IP_Start, which still returns true. The
// others start with state 0 and get theirs from the poll. State 3 can come either way: from a code
// that gives no usable address or from the portal saying the session doesn't exist.
TEST_F(RelaySession, ErrorStates)
{
    struct Case {
        int mode;
        const char* code;       // session code, or the live server in mode 2
        const char* portal;     // the portal's answer (null: no poll)
        unsigned state;
    } const cases[] = {
        {IpModeSession, "$RUNKN1", nullptr, 5},
        {IpModeSession, "$RSILNT", nullptr, 6},
        {IpModeSession, "$9ABCDEF", nullptr, 3},
        {IpModeLiveSrv, "", nullptr, 7},
        {IpModeSession, "$9LOCAL", "<session islive=\"0\" />", 2},
        {IpModeSession, "$9LOCAL", "<session islive=\"1\" session_doesnt_exist=\"1\" />", 3},
        {IpModeSession, "$9LOCAL", "<session islive=\"1\" is_expired=\"1\" />", 4},
        {IpModeSession, "$9LOCAL", "<session islive=\"1\" />", 0},
        {IpModeLiveSrv, "$9LOCAL", "<session islive=\"0\" />", 2},  // a session login on a live server
    };
    InOwnNetns([&] {
        std::string portal;
        auto web = Web([&](const std::string& target) {
            // One server plays both parts, told apart by path: the broker's path gets a broker
            // answer, anything else the portal's current one.
            if (target.rfind("/light/qbroker.php", 0) == 0)
                return Reply{200, Query(target, "sid") == "$RUNKN1" ? "0" : ""};
            return Reply{200, "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + portal};
        });
        std::string error;
        ASSERT_TRUE(web->Start("127.0.0.1", 443, &error)) << error;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.code) + (c.portal ? c.portal : ""));
            IpModuleParams p;
            p.mode = c.mode;
            p.port = FreePort(SOCK_DGRAM);
            if (c.mode == IpModeSession) {
                sstrcpy(p.session.code, c.code);
            } else if (c.code[0]) {
                sstrcpy(p.live.server, "127.0.0.1");
                // With a session code as its login, the live server record is polled at the portal
                // like a session. An empty code leaves the server name empty, which is the state 7
                // row.
                p.live.SetSession(c.code);
            }
            ASSERT_TRUE(IP_Start(p));
            if (c.portal) {
                // Also shows that a start clears the state left by the row before: the first
                // polled row follows one that ended in 7.
                ASSERT_EQ(IP_ErrorState(), 0u);
                // Set before the poll, because the handler reads this variable when the request
                // comes in.
                portal = c.portal;
                // With the last request time at zero the next poll is due at once.
                SessionRequestLast.store(0);
                IP_UpdateConnectionState();
                EXPECT_EQ(web->Targets().back(), "/ls/GetSessionXML.php?SESSION_ID=$9LOCAL");
            }
            EXPECT_EQ(IP_ErrorState(), c.state);
            IP_Stop();
        }
    });
}

// The portal takes 3 s to answer. A poll that kept the lock during its request would hold up the
// readers for that long.
TEST_F(RelaySession, StatusPollDoesNotHoldTheNetworkLock)
{
    InOwnNetns([&] {
        auto web = Web([](const std::string&) { return Reply{200, "<?xml version=\"1.0\"?><s islive=\"0\" />", 3000}; });
        std::string error;
        ASSERT_TRUE(web->Start("127.0.0.1", 443, &error)) << error;
        IpModuleParams p;
        p.mode = IpModeSession;
        p.port = FreePort(SOCK_DGRAM);
        sstrcpy(p.session.code, "$9LOCAL");
        ASSERT_TRUE(IP_Start(p));
        SessionRequestLast.store(0);
        auto start = Clock::now();
        std::atomic<bool> polled{false};
        std::thread poll([&] {
            IP_UpdateConnectionState();
            polled = true;
        });
        // Once the portal has the request, the poll is known to be inside its HTTP call, so the
        // readers below really overlap with it.
        ASSERT_TRUE(WaitFor([&] { return !web->Targets().empty(); }));
        // the portal is still thinking: the state readers that take the lock answer at once
        auto t = Clock::now();
        IP_ConnectionState();
        char text[64];
        IP_PrintSessionID(text, sizeof text);
        EXPECT_LT(MsSince(t), 1000);
        // Without this a quick answer would prove little: the poll might already have ended and
        // released the lock.
        EXPECT_FALSE(polled.load());
        poll.join();
        // Confirms that the delay took place, with 100 ms of slack for timing.
        EXPECT_GE(MsSince(start), 2900);
        EXPECT_EQ(IP_ErrorState(), 2u);
        IP_Stop();
    });
}

// Uses any free port, so it needs no namespace of its own.
TEST_F(RelaySession, UrlTextIsBoundedInTimeAndSize)
{
    auto web = Web([](const std::string& target) {
        if (target == "/slow")
            return Reply{200, "late", 3000};
        if (target == "/big")
            return Reply{200, std::string(100 * 1024, 'x')};
        if (target == "/missing")
            return Reply{404, "not here"};
        return Reply{200, "hello"};
    });
    std::string error;
    ASSERT_TRUE(web->Start("127.0.0.1", 0, &error)) << error;
    const std::string base = "https://localhost:" + std::to_string(web->Port());
    DefSection->SetInt("HttpTimeoutMs", 800);
    // Failures give an empty body and a log line. curl's 22 is an HTTP error status, 1 a protocol
    // that is not allowed, here file, and 28 a timeout. The big reply is 102400 bytes against a
    // limit of 65536.
    struct Case {
        std::string url;
        const char* body;
        const char* log;
    } const cases[] = {
        {base + "/ok", "hello", nullptr},
        {base + "/missing", "", "curl call error = 22"},
        {base + "/big", "", "reply larger than 65536 bytes"},
        {"file:///etc/hostname", "", "curl call error = 1"},
        {base + "/slow", "", "curl call error = 28"},  // last: the server stays busy with it
    };
    for (const Case& c : cases) {
        LogMark mark;
        auto t = Clock::now();
        EXPECT_EQ(GetUrlText(c.url.c_str()), c.body) << c.url;
        // The bound lies between the 800 ms limit and the slow reply's 3000 ms, so it holds only
        // if the request was cut off.
        EXPECT_LT(MsSince(t), 2500) << c.url;
        if (c.log) {
            EXPECT_TRUE(mark.Has(c.log)) << c.url << "\n" << mark.Since();
        }
    }
    // Escapes byte by byte: "é" is two bytes in UTF-8 and gives %C3%A9, and a space becomes %20,
    // not "+". The "$" stays as it is, as in the broker's request for "$RGOOD1".
    EXPECT_EQ(UrlQueryValue("$AB c&d=é"), "$AB%20c%26d%3D%C3%A9");
}

}  // namespace
