// Live-server and session records, their text forms, session codes and relay-server names. No
// test here looks up a public name: codes with the character 9 carry their address, and the only
// name looked up is "localhost" (from the hosts file, with the relay domain set empty).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Crypto/Md5.h"
#include "TransDecoder/Base/LiveServer.h"
#include "support/TestUtil.h"

namespace {

// MD5 of "secret", from the published digest (md5sum).
const char kSecretMd5[] = "5ebe2294ecd0e0f08eab7690d2a6ee69";

class LiveServer : public testing::Test {
protected:
    void SetUp() override { ProfileInit(nullptr, dir.file("decoder.xml").c_str(), REG_NAME, false); }
    void TearDown() override { ProfileClose(); }
    testutil::TempDir dir;
};

std::string Md5(const char* text)
{
    char d[33];
    md5(text, d);
    return d;
}

TEST_F(LiveServer, EscapedFieldsRoundTrip)
{
    // '%' and ':' are escaped on the way out and restored on the way in; a '%' that is not followed
    // by two hex digits stays as it is, and either case of hex digit is read
    struct Case {
        const char* field;
        const char* escaped;
    } const cases[] = {
        {"plain", "plain"},
        {"a:b", "a%3Ab"},
        {"::", "%3A%3A"},
        {"50%", "50%25"},
        {"%41", "%2541"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(insesc(out, sizeof out, 0, c.field), strlen(c.escaped)) << c.field;
        EXPECT_STREQ(out, c.escaped);
        char back[64];
        const char* rest = sepesc(out, back, sizeof back);
        EXPECT_STREQ(back, c.field) << c.escaped;
        EXPECT_EQ(*rest, 0);
    }
    char field[16];
    EXPECT_STREQ(sepesc("%zz%4a%4::next", field, sizeof field), "next");
    EXPECT_STREQ(field, "%zzJ%4");
    // the writer stops when fewer than 4 bytes of room are left, and always terminates
    char small[8];
    EXPECT_EQ(insesc(small, sizeof small, 0, "::::"), 6u);
    EXPECT_STREQ(small, "%3A%3A");
    EXPECT_EQ(insesc(small, sizeof small, 5, "ab"), 5u);
    EXPECT_STREQ(small, "%3A%3");
}

TEST_F(LiveServer, ConnectionTextForms)
{
    IpLiveSrv r;
    r.CleanUp();
    // two colons in the password field, written escaped, arrive as two colons
    ASSERT_EQ(r.SetConnection("203.0.113.12::0x6ea::me::%3A%3A::rep::n%251::n2::"), 0);
    EXPECT_STREQ(r.server, "203.0.113.12");
    EXPECT_EQ(r.port, 1770);
    EXPECT_STREQ(r.login, "me");
    EXPECT_EQ(r.password, Md5("::"));
    EXPECT_STREQ(r.net1, "n%1");
    EXPECT_STREQ(r.net3, "");
    EXPECT_STREQ(r.proto, "0");
    EXPECT_STREQ(r.resolved, "203.0.113.12");
    EXPECT_EQ(r.resolveResult, 2);  // the third entry of the built-in table has that address

    // the digest is the key of the server requests: it is never written back
    char text[512];
    int n = r.GetConnection(text, sizeof text);
    EXPECT_STREQ(text, "203.0.113.12::1770::me::::rep::n%251::n2::::");
    EXPECT_EQ(n, int(strlen(text)));

    char proto[128];
    r.GetProtocol(proto, sizeof proto);
    EXPECT_STREQ(proto, "0::::::::::::::");
    ASSERT_EQ(r.SetProtocol("2::100::200::%3A::1::9::1316"), 0);
    r.GetProtocol(proto, sizeof proto);
    EXPECT_STREQ(proto, "2::100::200:::::1::9::1316::");
    EXPECT_STREQ(r.cwnd, ":");
    EXPECT_EQ(r.SetProtocol(nullptr), -1);
}

TEST_F(LiveServer, IncompleteConnectionsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* server;
        const char* port;
        const char* login;
        const char* password;
        int result;
    } const cases[] = {
        {nullptr, "1770", "me", "pw", -1}, {"1.2.3.4", nullptr, "me", "pw", -1}, {"1.2.3.4", "1770", nullptr, "pw", -1},
        {"1.2.3.4", "1770", "me", nullptr, -1}, {"", "1770", "me", "pw", -2},    {"1.2.3.4", "", "me", "pw", -2},
        {"1.2.3.4", "1770", "", "pw", -2},      {"1.2.3.4", "1770", "me", "", -2}, {"1.2.3.4", "65536", "me", "pw", -3},
        {"1.2.3.4", "17x", "me", "pw", -3},     {"1.2.3.4", "-1", "me", "pw", -3},  {"1.2.3.4", "65535", "me", "pw", 0},
    };
    for (const Case& c : cases) {
        IpLiveSrv r;
        r.CleanUp();
        sstrcpy(r.server, "kept");
        EXPECT_EQ(r.SetConnStr(c.server, c.port, c.login, c.password, nullptr, nullptr, nullptr, nullptr), c.result)
            << (c.port ? c.port : "null");
        if (c.result < 0) {
            EXPECT_STREQ(r.server, "kept");
        }
    }
    IpLiveSrv r;
    r.CleanUp();
    EXPECT_EQ(r.SetConnection(nullptr), -1);
    EXPECT_EQ(r.SetConnection("only-a-server"), -2);
}

TEST_F(LiveServer, PasswordsAreKeptAsTheirDigest)
{
    IpLiveSrv r;
    r.CleanUp();
    r.SetPass("secret");
    EXPECT_STREQ(r.password, kSecretMd5);
    r.SetPass("5EBE2294ECD0E0F08EAB7690D2A6EE69");  // 32 hex digits are already a digest
    EXPECT_STREQ(r.password, "5EBE2294ECD0E0F08EAB7690D2A6EE69");
    r.SetPass("5ebe2294ecd0e0f08eab7690d2a6ee6");  // 31 digits are a password like any other
    EXPECT_EQ(r.password, Md5("5ebe2294ecd0e0f08eab7690d2a6ee6"));

    // a password typed into the profile is turned into its digest on load and saved so
    DefSection->SetStr("LiveIp", "relay");
    DefSection->SetStr("LivePass", "secret");
    DefSection->SetInt("LivePort", 2000);
    r.LoadSettings(nullptr);
    EXPECT_STREQ(r.password, kSecretMd5);
    EXPECT_EQ(r.port, 2000);
    EXPECT_EQ(r.resolveResult, -1);
    EXPECT_STREQ(r.resolved, "");
    r.SaveSettings(nullptr);
    char stored[64];
    EXPECT_STREQ(DefSection->GetStr("LivePass", stored, "", sizeof stored), kSecretMd5);

    // records compare by what was entered, not by what it resolved to
    IpLiveSrv a = r, b = r;
    sstrcpy(b.resolved, "10.0.0.1");
    b.resolveResult = 3;
    EXPECT_FALSE(a != b);
    sstrcpy(b.psize, "1316");
    EXPECT_TRUE(a != b);
}

TEST_F(LiveServer, SessionLoginIsASettingAndNeverShown)
{
    IpLiveSrv r;
    r.CleanUp();
    EXPECT_FALSE(r.SetSession("$ab"));
    EXPECT_FALSE(r.SetSession("$ab-cd/e"));  // four letters before the slash
    ASSERT_TRUE(r.SetSession("$ab-cde/x"));
    EXPECT_STREQ(r.net1, "$ABCDE");
    EXPECT_TRUE(r.IsSession());
    EXPECT_STREQ(r.login, "tidewatchlemon");
    EXPECT_EQ(r.password, Md5("tidewatchlemon"));
    EXPECT_STREQ(LoginForLog(r.login), "(session)");
    EXPECT_STREQ(LoginForLog("me"), "me");

    DefSection->SetStr("SessionLogin", "harbourgate");
    EXPECT_FALSE(r.IsSession());
    ASSERT_TRUE(r.SetSession("$ABCDE"));
    EXPECT_STREQ(r.login, "harbourgate");
    EXPECT_TRUE(r.IsSession());
    sstrcpy(r.net1, "ABCDE");
    EXPECT_FALSE(r.IsSession());
}

TEST_F(LiveServer, SessionCodesNormalise)
{
    struct Case {
        const char* text;
        size_t size;
        const char* out;  // null: refused
    } const cases[] = {
        {"$ab-c12/x", 64, "$ABC12"}, {"xx$ab c12", 64, "$ABC12"}, {"abcde", 64, "$ABCDE"},
        {"abcd", 64, nullptr},       {"$ab/cdef", 64, nullptr},   {"$a-b-c-d", 64, nullptr},
        {"$abcde", 7, "$ABCDE"},     {"$abcdef", 7, nullptr},     {"$abcde", 6, nullptr},
    };
    for (const Case& c : cases) {
        char out[64] = "unchanged";
        bool ok = NormalizeSessionID(c.text, out, c.size);
        EXPECT_EQ(ok, c.out != nullptr) << c.text;
        if (c.out) {
            EXPECT_STREQ(out, c.out) << c.text;
        }
    }
    char out[16];
    EXPECT_FALSE(NormalizeSessionID(nullptr, out, sizeof out));
    EXPECT_FALSE(NormalizeSessionID("abcde", nullptr, 16));
}

TEST_F(LiveServer, PrivateAddressCodes)
{
    struct Case {
        const char* code;
        int result;  // index of the '9' entry, or the error
        const char* address;
    } const cases[] = {
        {"$9LOCAL", 17, "127.0.0.1"},     {"$9local", 17, "127.0.0.1"},   {"$90000A", 17, "192.168.0.10"},
        {"$901EKG", 17, "172.16.0.0"},    {"$910000", 17, "10.8.161.0"},  {"$9ZZZZZ", 17, "2.73.163.255"},
        {"$901EKF", 17, "192.168.255.255"}, {"$9ABCD", -2, ""},           {"$9ABCDEF", -2, ""},
        {"$9AB-DE", -2, ""},              {"$QABCDE", -2, ""},             {"$9AB", -2, ""},
    };
    for (const Case& c : cases) {
        char address[64] = "";
        int port = 4321;
        EXPECT_EQ(ResolveSessId(c.code, address, sizeof address, &port), c.result) << c.code;
        EXPECT_STREQ(address, c.address) << c.code;
        EXPECT_EQ(port, 4321) << c.code;  // the port is left as given
    }
    char address[16];
    EXPECT_EQ(ResolveSessId(nullptr, address, sizeof address, nullptr), -1);
    EXPECT_EQ(ResolveSessId("$9LOCAL", nullptr, 0, nullptr), -1);

    IpSession s;
    EXPECT_EQ(s.SetSession("$9loc-al"), 17);
    EXPECT_STREQ(s.code, "$9LOCAL");
    EXPECT_STREQ(s.address, "127.0.0.1");
    EXPECT_EQ(s.port, 1770);
    s.SaveSettings(nullptr);
    IpSession loaded;
    loaded.LoadSettings(nullptr);
    EXPECT_STREQ(loaded.code, "$9LOCAL");
    EXPECT_EQ(loaded.result, -1);  // loading does not resolve
    EXPECT_TRUE(loaded.ResolveServer());
    EXPECT_STREQ(loaded.address, "127.0.0.1");

    EXPECT_EQ(s.SetSession("bad!"), -2);
    EXPECT_STREQ(s.code, "bad!");
    DefSection->SetStr("SessionId", "x/y");
    loaded.LoadSettings(nullptr);
    EXPECT_EQ(loaded.result, -2);
    EXPECT_STREQ(loaded.code, "x/y");
}

TEST_F(LiveServer, RelayTableAndDomainAreSettings)
{
    CRelayTable builtIn;
    EXPECT_EQ(builtIn.Count(), 19);
    EXPECT_GE(builtIn.FindCode('9'), 0);
    EXPECT_GE(builtIn.FindCode('R'), 0);
    int local = builtIn.FindName("LOCALHOST");
    ASSERT_GE(local, 0);
    EXPECT_EQ(builtIn.Entry(local).address, "127.0.0.1");
    EXPECT_EQ(builtIn.HostName("SJC"), "sjc.relay.quillmark.example");

    LogLimitRestart();
    testing::internal::CaptureStdout();
    DefSection->SetStr("RelayServers", " x , edge1, 198.51.100.7 , First edge; Q,bad name,1.2.3.4,x; 9,private,0.0.0.0,");
    DefSection->SetStr("RelayDomain", ".relays.example.net");
    CRelayTable table;
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Entry(0).code, 'X');
    EXPECT_EQ(table.Entry(0).name, "edge1");
    EXPECT_EQ(table.Entry(0).address, "198.51.100.7");
    EXPECT_EQ(table.Entry(0).description, "First edge");
    EXPECT_EQ(table.HostName("Edge1"), "edge1.relays.example.net");
    EXPECT_EQ(table.FindAddress("198.51.100.7"), 0);
    EXPECT_NE(log.find("RelayServers: entry \" Q,bad name,1.2.3.4,x\""), std::string::npos) << log;

    // with the domain set empty a name is its own host name
    DefSection->SetStr("RelayDomain", "");
    EXPECT_EQ(CRelayTable().HostName("LocalHost"), "localhost");
}

TEST_F(LiveServer, RelayNamesResolve)
{
    DefSection->SetStr("RelayServers", "L,localhost,127.0.0.1,this computer;A,alpha,198.51.100.1,first");
    DefSection->SetStr("RelayDomain", "");
    struct Case {
        const char* server;
        int result;
        const char* address;
    } const cases[] = {
        {"127.0.0.1", 0, "127.0.0.1"},
        {"198.51.100.1", 1, "198.51.100.1"},
        {"198.51.100.2", -1, "198.51.100.2"},
        {"loop", -1, "127.0.0.1"},
        {"self", -1, "127.0.0.1"},
        {"LocalHost", 0, "127.0.0.1"},  // looked up as a host name (the hosts file)
    };
    for (const Case& c : cases) {
        char address[16] = "";
        EXPECT_EQ(ResolveLiveSrv(c.server, address, sizeof address), c.result) << c.server;
        EXPECT_STREQ(address, c.address) << c.server;
    }
    char address[16] = "";
    EXPECT_EQ(ResolveLiveSrv(nullptr, address, sizeof address), -1);
    EXPECT_TRUE(GetLiveByName("LOCALHOST", address, sizeof address));
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_FALSE(GetLiveByName("", address, sizeof address));

    // a code of an ordinary server takes the entry's address, replaced by what its host name gives
    int port = 1770;
    EXPECT_EQ(ResolveSessId("$LABCDE", address, sizeof address, &port), 0);
    EXPECT_STREQ(address, "127.0.0.1");
}

}  // namespace
