// The control port's parts in-process: the answer buffer, the handler table, the masking of
// secrets for the log, the access rule and the order in which a request looks for its answer.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>

#include "Common/Profile.h"
#include "Modules/PhpKeys.h"
#include "Modules/PhpSender.h"
#include "Modules/WebCommand.h"
#include "TransDecoder/App/LcdActions.h"
#include "TransDecoder/Receive/PathStats.h"
#include "support/TestUtil.h"

namespace {

// Gives the address in network byte order, the form in which in_addr holds it, so the same helper
// serves for the peers asked about and for the source address in NetIpInfo.
uint32_t Ip(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

TEST(WebAnswer, FormAndBound)
{
    // Values are appended and joined with '&', and a repeated name is kept twice rather than
    // replaced; Clear starts the text afresh.
    CWebAnswer a;
    a.AddValue("result", "x");
    a.AddValue("more", "y");
    EXPECT_STREQ(a.Text(), "result=x&more=y");
    a.Clear();
    a.IntResult(-5);
    // 4294967295 is 2^32 - 1: it would come out as -1 if IntResult narrowed its argument to a
    // 32-bit int.
    a.IntResult(4294967295ll);
    EXPECT_STREQ(a.Text(), "result=-5&result=4294967295");
    a.Clear();
    const std::string big(5000, 'v');
    a.AddValue("result", big.c_str());
    // 5000 characters are cut, not refused: "result=" takes 7 of the 4095, which leaves 4088 for
    // the value.
    EXPECT_EQ(a.Length(), 4095);
    EXPECT_EQ(std::string(a.Text()), "result=" + big.substr(0, 4088));
    a.AddValue("result", "more");  // a full buffer takes nothing more
    EXPECT_EQ(a.Length(), 4095);
}

// A handler whose answer shows which object was called, how, and with what: tag "A" registered
// with id 1 and asked to get "v" answers "result=Aget1v". It claims every request by returning
// true.
class Echo : public CWebCommand {
public:
    explicit Echo(const char* tag) : tag_(tag) {}
    bool WebCmdGet(int id, const char* value, CWebAnswer& answer) override { return Say("get", id, value, answer); }
    bool WebCmdSet(int id, const char* value, CWebAnswer& answer) override { return Say("set", id, value, answer); }

private:
    bool Say(const char* kind, int id, const char* value, CWebAnswer& answer)
    {
        const std::string text = std::string(tag_) + kind + std::to_string(id) + value;
        answer.AddValue("result", text.c_str());
        return true;
    }
    // Only the pointer is kept, so the tag must outlive the object; the tests pass string
    // literals.
    const char* tag_;
};

TEST(WebCmdHolder, LookUpAndRemoval)
{
    CWebCmdHolder table;
    Echo a("A"), b("B");
    EXPECT_TRUE(table.Register("zeta", &a, 1));
    EXPECT_TRUE(table.Register("zeta", &b, 2));  // shadowed by the first
    EXPECT_TRUE(table.Register("zoo", &b, 3));
    // Refused keys: one starting with a digit, one starting with a capital, one of 64 characters.
    // A null handler is refused too.
    EXPECT_FALSE(table.Register("9lives", &a, 4));
    EXPECT_FALSE(table.Register("Upper", &a, 4));
    EXPECT_FALSE(table.Register(std::string(64, 'k').c_str(), &a, 4));
    EXPECT_FALSE(table.Register("key", nullptr, 4));

    // Type 1 reaches WebCmdGet, type 2 WebCmdSet, and type 3 nobody. The table matches whole keys
    // and their case: "ZETA" and "zet" both miss "zeta", and a miss leaves the answer empty.
    struct {
        int type;
        const char* key;
        bool answered;
        const char* answer;
    } rows[] = {{1, "zeta", true, "result=Aget1v"}, {2, "zeta", true, "result=Aset1v"}, {3, "zeta", false, ""},
                {1, "zoo", true, "result=Bget3v"},  {1, "ZETA", false, ""},             {1, "zet", false, ""},
                {1, "1zeta", false, ""}};
    for (const auto& r : rows) {
        CWebAnswer answer;
        EXPECT_EQ(table.ProcessCommand(r.type, r.key, "v", answer), r.answered) << r.key;
        EXPECT_STREQ(answer.Text(), r.answer) << r.key;
    }
    // Removal goes by handler, not by key: the entry of b under "zeta", hidden until now, answers
    // with its own id 2.
    table.UnRegister(&a);
    CWebAnswer answer;
    EXPECT_TRUE(table.ProcessCommand(1, "zeta", "", answer));
    EXPECT_STREQ(answer.Text(), "result=Bget2");
    table.UnRegister(nullptr);
}

TEST(PhpMask, SecretsBecomeStars)
{
    // For the encryption key and the session everything after the name is hidden, further "::"
    // fields included; for IpLiveConn only the fourth value is, and the fields around it stay
    // readable. Names match in any case, and without the leading "set::" nothing is masked.
    struct {
        const char* request;
        const char* logged;
    } rows[] = {
        {"set::EncryptionKey::my phrase", "set::EncryptionKey::****"},
        {"set::encryptionkey::x::y", "set::encryptionkey::****"},
        {"set::IpLiveConn::1.2.3.4::80::op::pw::rep::g", "set::IpLiveConn::1.2.3.4::80::op::****::rep::g"},
        {"set::IpLiveConn::1.2.3.4::80::op::pw", "set::IpLiveConn::1.2.3.4::80::op::****"},
        {"set::IpLiveConn::1.2.3.4::80", "set::IpLiveConn::1.2.3.4::80"},
        {"set::session::$L12345", "set::session::****"},
        {"get::IpSession", "get::IpSession"},
        {"set::systemname::visible", "set::systemname::visible"},
        {"EncryptionKey::plain word", "EncryptionKey::plain word"},
    };
    for (const auto& r : rows) {
        char out[256];
        PhpMaskRequest(r.request, out, sizeof out);
        EXPECT_STREQ(out, r.logged) << r.request;
    }
}

TEST(PhpAccessRule, ModesAndPeers)
{
    // Mode 1 depends on the stream sources seen so far, so sources left by another test could turn
    // its refusal into full access.
    ResetStatData();
    struct {
        int mode;
        const char* peer;
        PhpAccess access;
    } rows[] = {
        {0, "127.0.0.1", kAccessFull},     {0, "127.0.0.2", kAccessRefused}, {9, "127.0.0.1", kAccessFull},
        {9, "10.1.1.1", kAccessRefused},   {1, "127.0.0.2", kAccessRefused}, {2, "127.0.0.2", kAccessReadOnly},
        {2, "192.0.2.5", kAccessReadOnly}, {3, "192.0.2.5", kAccessFull},    {-1, "127.0.0.1", kAccessFull},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PhpPeerAccess(r.mode, Ip(r.peer)), r.access) << r.mode << " " << r.peer;
}

TEST(PhpAccessRule, AStreamSourceNeedsMoreThanADatagram)
{
    ResetStatData();
    NetIpInfo source{Ip("127.0.0.3"), 5000, 0};
    QM_RTP header{};
    uint8_t payload[16] = {};
    processInterfaces(&source, header, payload, sizeof payload, 1000);
    EXPECT_EQ(PhpPeerAccess(1, source.addr), kAccessRefused);
    // Starts at 1 because one packet has already been counted: together they make exactly
    // kSourceMinPackets.
    for (uint32_t i = 1; i < kSourceMinPackets; ++i)
        processInterfaces(&source, header, payload, sizeof payload, 1000 + i);
    EXPECT_EQ(PhpPeerAccess(1, source.addr), kAccessFull);
    EXPECT_EQ(PhpPeerAccess(0, source.addr), kAccessRefused);  // mode 0: 127.0.0.1 only
    ResetStatData();
    EXPECT_EQ(PhpPeerAccess(1, source.addr), kAccessRefused);
}

class PhpDispatch : public testing::Test {
protected:
    void SetUp() override
    {
        ProfileInit(nullptr, dir.file("decoder.xml").c_str(), REG_NAME, false);
        DecInitLCD();
    }
    void TearDown() override
    {
        // The handler table outlives the fixture while echo dies with it, so its entries must be
        // gone before then.
        WebUnRegisterHandler(&echo);
        ProfileClose();
    }
    // Takes the request by value because MessageReceived gets a writable buffer. "(none)" stands
    // for a request that sends nothing back, which an empty answer could not be told from.
    std::string Ask(std::string request, bool readOnly = false)
    {
        // The server keeps one answer object between requests, and values are appended to it, so
        // old text would otherwise precede the new.
        php_server.Answer().Clear();
        const bool send = php_server.MessageReceived(request.data(), int(request.size()), -1, readOnly);
        return send ? php_server.Answer().Text() : "(none)";
    }
    testutil::TempDir dir;
    Echo echo{"E"};
};

// The key table first, then the handler table, then the menu.
TEST_F(PhpDispatch, LookUpOrder)
{
    // One key that the key table also knows, one that the menu also knows, and one known to the
    // handler table alone.
    WebCmdHolder.Register("port", &echo, 1);
    WebCmdHolder.Register("info", &echo, 2);
    WebCmdHolder.Register("xyz", &echo, 3);
    struct {
        const char* request;
        const char* answer;
    } rows[] = {
        {"get::port", "result=1770"},         // the key table answers before the handler
        {"get::INFO", "result=Eget2"},        // the handler before the menu
        {"get::info::VIDEO", "result=Eget2VIDEO"},
        {"set::xyz::1", "result=Eset31"},
        {"get::nothing", "result=unknown"},
        {"xyz", "result=unsupported"},       // plain words never reach the handlers
        {"set::port::5", "result=unsupported"},
        {"getbmp", "(none)"},
    };
    // Only the "set::port" row is asked with read-only access, and it is turned down although echo
    // is registered for "port"; rfind from position 0 tests for the prefix.
    for (const auto& r : rows)
        EXPECT_EQ(Ask(r.request, std::string(r.request).rfind("set::port", 0) == 0), r.answer) << r.request;
}

}  // namespace
