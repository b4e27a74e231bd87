// The system page: its rows in decoder mode, the console's version text, and the update check
// against local HTTPS servers - the answer compared in natural order, a certificate nobody trusts
// refused with a message, and the window thread free while the request runs.
#include <wx/msgdlg.h>
#include <wx/radiobox.h>

#include "DecPageSupport.h"
#include "LocalHttps.h"
#include "Settings.h"
#include "pages/SystemPanel.h"

namespace {

using namespace pagetest;

// What a dialog says: a message box's message, else its texts.
std::string DialogText(wxDialog* d)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(d))
        return box->GetMessage().utf8_string();
    std::string text;
    std::vector<wxWindow*> all(d->GetChildren().begin(), d->GetChildren().end());
    for (size_t i = 0; i < all.size(); ++i) {
        for (wxWindow* w : all[i]->GetChildren())
            all.push_back(w);
        if (auto* label = dynamic_cast<wxStaticText*>(all[i]))
            text += label->GetLabel().utf8_string();
    }
    return text;
}

TEST(UpdateCheck, QuestionsAndVersionLines)
{
    const struct {
        const char* remote;
        const char* local;
        bool offers;
    } cases[] = {
        {"0.2.10", "0.2.9", true}, {"0.2.9", "0.2.10", false}, {"0.2.10", "0.2.10", false},
        {"1.0", "", true},  // no local version: always offered
    };
    for (const auto& c : cases) {
        const std::string q = update_question(c.remote, c.local);
        if (c.offers)
            EXPECT_EQ(q, std::string("The latest version is ") + c.remote + ".\n Do you want to update?");
        else
            EXPECT_EQ(q, "Already latest version.\n Do you want to download again?");
    }
    const struct {
        const char* body;
        const char* line;
    } lines[] = {{"0.2.10\n", "0.2.10"}, {"\n  \r\n0.3.1 \t\r\nrest", "0.3.1"}, {"", ""}, {"\n\n", ""},
                 {"1.2", "1.2"}};
    for (const auto& l : lines)
        EXPECT_EQ(first_version_line(l.body), l.line) << l.body;
}

class SystemPage : public DecPageTest<SystemPanel> {
protected:
    void Version(const std::string& text) { testutil::WriteFile(versionFile_, text); }
    // Runs the check; the question or message the user saw, "" for none.
    std::string Check()
    {
        DialogAnswer answer([&](wxDialog* d) {
            seen = DialogText(d);
            return wxID_NO;
        });
        seen.clear();
        Click(page->updateButton);
        EXPECT_TRUE(PumpUntil([&] { return !seen.empty(); }, 30000));
        return seen;
    }
    std::string seen;
    std::string versionFile_ = pref.dir.file("version.txt");
    Setting<std::string> localFile{voltane_local_ver_file, versionFile_};
    Setting<int> mode{app_mode, 2};
    Setting<std::string> verUrl{voltane_ver_url, std::string()};
    LocalHttps https;
};

TEST_F(SystemPage, DecoderRowsAndTheConsoleVersion)
{
    Version("1.2.3\n\n");
    OpenDecoder();
    const size_t mark = Mark();
    Show();
    EXPECT_EQ(PollsSince(mark), kSystemPolls);
    EXPECT_EQ(page->info.items[1].label, "Decoder Version");
    EXPECT_EQ(Text(page->info.items[1].control), "3.0.0");
    EXPECT_EQ(Text(page->info.items[2].control), "Orvel:1.2.3 VCP:" + versionStr + " (Quillmark)");
    EXPECT_EQ(Text(page->info.items[4].control), "127.0.0.1");
    EXPECT_EQ(SystemPanel::consoleVersion().rfind("Orvel:1.2.3 VCP:", 0), 0u);
}

TEST_F(SystemPage, UpdateCheckAgainstTrustedAndUntrustedServers)
{
    ASSERT_TRUE(https.ok()) << https.error();
    auto good = https.Web([](const std::string&) { return fakeweb::Reply{200, "\n0.2.10\n", 0}; });
    auto rogue = https.Web([](const std::string&) { return fakeweb::Reply{200, "9.9.9\n", 0}; }, true);
    auto missing = https.Web([](const std::string&) { return fakeweb::Reply{404, "0.0.1\n", 0}; });
    ASSERT_TRUE(good && rogue && missing);
    const struct {
        std::string url, local, seen;
    } cases[] = {
        {LocalHttps::Base(*good) + "/version.txt", "0.2.9\n", "The latest version is 0.2.10.\n Do you want to update?"},
        {LocalHttps::Base(*good) + "/version.txt", "0.2.10", "Already latest version.\n Do you want to download again?"},
        {LocalHttps::Base(*good) + "/version.txt", "", "The latest version is 0.2.10.\n Do you want to update?"},
        // A certificate no authority of the console signed is refused: no version, a message.
        {LocalHttps::Base(*rogue) + "/version.txt", "0.2.9", "Can't get the latest build version"},
        {LocalHttps::Base(*missing) + "/version.txt", "0.2.9", "Can't get the latest build version"},
    };
    for (const auto& c : cases) {
        voltane_ver_url = c.url;
        Version(c.local);
        OpenDecoder();
        EXPECT_EQ(Check(), c.seen) << c.url;
        Close();
    }
    EXPECT_TRUE(rogue->Targets().empty());  // the handshake failed before any request
}

TEST_F(SystemPage, TheWindowStaysLiveWhileTheServerIsSlow)
{
    ASSERT_TRUE(https.ok()) << https.error();
    auto slow = https.Web([](const std::string&) { return fakeweb::Reply{200, "0.3\n", 5000}; });
    ASSERT_TRUE(slow);
    voltane_ver_url = LocalHttps::Base(*slow) + "/v";
    OpenDecoder();
    bool ran = false;
    DialogAnswer answer([&](wxDialog* d) {
        seen = DialogText(d);
        return wxID_NO;
    });
    Click(page->updateButton);
    // Work posted to the window after the click runs before the answer is in.
    page->CallAfter([&] { ran = true; });
    ASSERT_TRUE(PumpUntil([&] { return ran || !seen.empty(); }, 30000));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(page->updateButton->IsEnabled());  // one check at a time
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }, 30000));
    EXPECT_EQ(seen, "The latest version is 0.3.\n Do you want to update?");
    EXPECT_TRUE(PumpUntil([&] { return page->updateButton->IsEnabled(); }));
}

TEST_F(SystemPage, ChoosingNoneOrTheRunningGenerationOnlyStoresIt)
{
    Setting<bool> chooser{_SHOW_ENCODER_CHOOSER, true};
    Setting<int8_t> running{MAC_ENC_VER, int8_t(3)};
    ppref.setBGEncVer(5);
    OpenDecoder();
    ASSERT_NE(page->chooser, nullptr);
    EXPECT_EQ(page->chooser->GetSelection(), 1);  // ZOLT5 stored
    const struct {
        int index, stored;
    } cases[] = {{2, 0}, {0, 3}};
    for (const auto& c : cases) {
        page->chooser->SetSelection(c.index);
        wxCommandEvent e(wxEVT_RADIOBOX, page->chooser->GetId());
        e.SetInt(c.index);
        page->chooser->GetEventHandler()->ProcessEvent(e);
        EXPECT_EQ(ppref.getBGEncVer(), c.stored);
        EXPECT_EQ(page->tasksPending(), 0) << c.index;  // the service program is left alone
        EXPECT_EQ(MAC_ENC_VER, 3);
    }
}

}  // namespace
