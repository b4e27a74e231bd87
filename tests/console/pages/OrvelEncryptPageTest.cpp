// The decoder's encryption page: the decoder's answer about its key is a state shown as a label,
// never a key put into the box; only a pass phrase the user typed is sent, without a restart.
#include <wx/stattext.h>

#include "DecPageSupport.h"
#include "pages/OrvelEncryptPanel.h"

namespace {

using namespace pagetest;

class EncryptPage : public DecPageTest<OrvelEncryptPanel> {};

TEST_F(EncryptPage, TheKeyStateIsALabelAndOnlyATypedKeyIsSent)
{
    OpenDecoder();
    ASSERT_NE(page->keyBox, nullptr);
    EXPECT_TRUE(page->keyBox->HasFlag(wxTE_PASSWORD));
    size_t from = Mark();
    Show();
    EXPECT_EQ(PollsSince(from), Strings{"get::EncryptionKey"});
    // The decoder answers "1": that is no key, and the box stays empty.
    EXPECT_EQ(page->keyBox->GetValue(), "");
    EXPECT_EQ(page->stateText->GetLabel(), "A key is set");

    const struct {
        const char* typed;
        Strings sent;
    } cases[] = {
        {"", {}},  // Apply with an empty box keeps the decoder's key
        {"n3w pass", {"set::EncryptionKey::n3w pass"}},
    };
    for (const auto& c : cases) {
        page->keyBox->ChangeValue(c.typed);
        from = Mark();
        Click(page->applyButton);
        EXPECT_EQ(SentAfter(from), c.sent) << c.typed;
        EXPECT_EQ(page->keyBox->GetValue(), "");
    }
    // No restart of its own, and no wait for one.
    for (const std::string& cmd : service->Commands()) {
        EXPECT_NE(cmd, "restart");
        EXPECT_NE(cmd, "isrestarting");
    }
}

TEST(EncryptKeyState, Labels)
{
    EXPECT_STREQ(OrvelEncryptPanel::keyState("1"), "A key is set");
    EXPECT_STREQ(OrvelEncryptPanel::keyState("0"), "The built-in key is in use");
    for (const char* other : {"unknown", "unsupported", "", "secret"})
        EXPECT_STREQ(OrvelEncryptPanel::keyState(other), "Key state unknown") << other;
}

}  // namespace
