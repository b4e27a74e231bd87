// Secrets in commands and answers are masked before anything prints them.
#include <gtest/gtest.h>

#include "framework/EncCmdMask.h"

namespace {

// Passes whole commands and replies through the masking functions and compares the text left for
// printing. The command name decides what is hidden: a key or password command loses its whole
// value, the live connection only its fourth part. A reply does not say what it holds, so its
// command is passed along with it.
TEST(EncCmdMask, CommandsTable)
{
    // Names match in either case, and a command without a value has nothing to hide.
    const struct {
        const char* cmd;
        const char* shown;
    } cases[] = {
        {"set::EncryptionKey::my secret", "set::EncryptionKey::****"},
        {"set::encryptionkey::x", "set::encryptionkey::****"},
        {"set::pulldec_pwd::pw", "set::pulldec_pwd::****"},
        {"set::IpLiveConn::1.2.3.4::80::op::pw::rep::g::p", "set::IpLiveConn::1.2.3.4::80::op::****::rep::g::p"},
        {"set::IpLiveConn::1.2.3.4::80::op::pw", "set::IpLiveConn::1.2.3.4::80::op::****"},
        {"set::IpLiveConn::1.2.3.4::80", "set::IpLiveConn::1.2.3.4::80"},  // no password part
        {"set::port::1770", "set::port::1770"},
        {"get::EncryptionKey", "get::EncryptionKey"},
        {"set::EncryptionKey", "set::EncryptionKey"},
        {"restart", "restart"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_maskEncCmd(c.cmd), c.shown) << c.cmd;
}

TEST(EncCmdMask, AnswersTable)
{
    // The fourth part is masked and a leading "result=" stays. For EncryptionKey a bare 0 or 1
    // remains readable, while a text such as "the key" does not.
    const struct {
        const char* cmd;
        const char* reply;
        const char* shown;
    } cases[] = {
        {"get::IpLiveConn", "a::80::op::d1g35t::r::::::::", "a::80::op::****::r::::::::"},
        {"get::IpLiveConn", "result=a::80::op::d1g35t::", "result=a::80::op::****::"},
        {"get::EncryptionKey", "result=1", "result=1"},
        {"get::EncryptionKey", "0", "0"},
        {"get::EncryptionKey", "result=the key", "result=****"},
        {"get::pulldec_pwd", "pw", "****"},
        {"get::port", "result=1770", "result=1770"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_maskEncReply(c.cmd, c.reply), c.shown) << c.cmd << " " << c.reply;
}

}  // namespace
