// The encoder encryption page: the cipher choice with or without GOST-15, the key typed hidden and
// never printed, and an apply that stops a running stream, restarts the service and starts it again.
#include <fcntl.h>
#include <unistd.h>

#include "PageFixture.h"
#include "Settings.h"
#include "framework/FieldTable.h"
#include "pages/EncryptPanel.h"
#include "support/TestUtil.h"

namespace {

using namespace pagetest;

// Standard output of the whole process (every thread) into a file while the object lives.
class CaptureStdout {
public:
    explicit CaptureStdout(const std::string& path)
    {
        fflush(stdout);
        saved_ = dup(1);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    ~CaptureStdout()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

class EncryptPage : public PageTest<EncryptPanel> {
protected:
    void TearDown() override
    {
        PageTest::TearDown();
        ENABLE_GOST15_CONF = savedGost;
        pf_crypt_mode.labels = savedLabels;
        pf_crypt_mode.values = savedValues;
    }
    Strings Choices()
    {
        Strings out;
        auto* choice = Row<wxChoice>(page->gadgets, 0);
        for (unsigned i = 0; choice && i < choice->GetCount(); ++i)
            out.push_back(choice->GetString(i).utf8_string());
        return out;
    }
    bool savedGost = ENABLE_GOST15_CONF;
    Strings savedLabels = pf_crypt_mode.labels;
    std::vector<int> savedValues = pf_crypt_mode.values;
};

TEST_F(EncryptPage, GostOnlyWhenEnabled)
{
    const Strings four = {"No", "AES-128", "AES-192", "AES-256"};
    const struct {
        bool gost;
        const char* mode;
        Strings labels;
        const char* shown;
        Strings applied;
    } cases[] = {
        {true, "4", {"No", "AES-128", "AES-192", "AES-256", "GOST-15"}, "GOST-15", {"set::EncryptionMode::4"}},
        {false, "2", four, "AES-192", {"set::EncryptionMode::2"}},
        // A stored GOST-15 has no label: nothing is chosen, and Apply keeps the mode.
        {false, "4", four, "", {}},
        {false, "unknown", four, "No", {"set::EncryptionMode::0"}},  // the field's default
    };
    for (const auto& c : cases) {
        ENABLE_GOST15_CONF = c.gost;
        Open(std::string("EncryptionMode=") + c.mode + "\nEncryptionKey=k\n");
        EXPECT_EQ(Choices(), c.labels) << c.gost;
        Show();
        Show();  // every refresh rebuilds the list the same way
        EXPECT_EQ(Choices(), c.labels) << c.gost;
        EXPECT_EQ(Row<wxChoice>(page->gadgets, 0)->GetStringSelection(), c.shown) << c.mode;
        EXPECT_EQ(page->confCmds(page->gadgets.items[0]), c.applied) << c.mode;
        Close();
    }
}

TEST_F(EncryptPage, ApplyRestartsAndTheKeyIsNeverShown)
{
    testutil::TempDir dir;
    const std::string out = dir.file("stdout.txt");
    ENABLE_GOST15_CONF = false;
    Open("EncryptionMode=1\nEncryptionKey=OldSecret42\n");
    auto* key = Row<wxTextCtrl>(page->gadgets, 1);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(key->GetMinSize().GetWidth(), EncryptPanel::kKeyWidth);
    StartStream();
    const size_t mark = Mark();
    {
        CaptureStdout capture(out);
        Show();
        EXPECT_EQ(key->GetValue(), "OldSecret42");
        Row<wxChoice>(page->gadgets, 0)->SetSelection(3);
        key->ChangeValue("NewSecret77");
        const int done = tasksDone;
        Click(page->applyButton);
        ASSERT_TRUE(WaitTasks(done + 1));
        ASSERT_TRUE(PumpUntil([&] { return PollsSince(mark).size() >= 4; }));  // read back
        Pump(100);
    }
    EXPECT_EQ(SentSince(mark),
              (Strings{"stop", "set::EncryptionMode::3", "set::EncryptionKey::NewSecret77", "restart", "start"}));
    const std::string printed = testutil::ReadFile(out);
    EXPECT_NE(printed.find("get::EncryptionKey"), std::string::npos);  // the capture worked
    EXPECT_NE(printed.find("set::EncryptionKey::****"), std::string::npos);
    EXPECT_EQ(printed.find("OldSecret42"), std::string::npos);
    EXPECT_EQ(printed.find("NewSecret77"), std::string::npos);
}

}  // namespace
