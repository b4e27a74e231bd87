// The main window in the process on the X display: the tab list of each mode, the first page
// chosen by -P, the status check's rhythm and icon against the test service (and a service that
// hangs: the window goes on), the legal dialog, the about box and the guide's address, and the
// quit that ends every page.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "MainFrame.h"
#include "Settings.h"
#include "console/framework/WatchSupport.h"
#include "framework/PageMan.h"
#include "support/WxEnv.h"

namespace {

using testutil::Pump;
using testutil::PumpUntil;
using Strings = std::vector<std::string>;

auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        APP_ENDS = 0;
        INITIAL_PAGE = 0;
        SHOW_SERVICE_PANE = ADD_SOURCE_PANE = ADD_CDIMON_PANE = false;
        APP_ICON_IS_ENC_STATUS = true;
        PREVIEW_FPS_LABELS.clear();
        PREVIEW_FPS = -1;
    }
    void Open(int mode, const std::string& seed = "")
    {
        app_mode = mode;
        testsvc::Options o;
        o.profile = mode == 2 ? testsvc::Profile::Decoder : testsvc::Profile::Encoder;
        o.seed = seed;
        service.reset();
        service = std::make_unique<testutil::ServiceAsConsole>(o);
        ASSERT_TRUE(service->ok);
        frame = new MainFrame("QCP");
        Pump(50);
    }
    void Quit()
    {
        if (!frame)
            return;
        frame->Close(true);
        Pump(100);
        frame = nullptr;
        APP_ENDS = 0;
    }
    void TearDown() override
    {
        Quit();
        app_mode = 1;
        INITIAL_PAGE = 0;
        SHOW_SERVICE_PANE = ADD_SOURCE_PANE = ADD_CDIMON_PANE = false;
        PREVIEW_FPS_LABELS.clear();
        PREVIEW_FPS = -1;
    }
    Strings Tabs() const
    {
        Strings tabs;
        for (size_t i = 0; i < frame->notebook()->GetPageCount(); ++i)
            tabs.push_back(frame->notebook()->GetPageText(i).utf8_string());
        return tabs;
    }
    int Count(const std::string& command) const
    {
        const Strings c = service->Commands();
        return int(std::count(c.begin(), c.end(), command));
    }

    std::unique_ptr<testutil::ServiceAsConsole> service;
    MainFrame* frame = nullptr;
};

TEST_F(Window, TabsOfEachMode)
{
    const struct {
        int mode;
        bool service, source, cdimon;
        Strings tabs;
    } cases[] = {
        {2, true, true, true, {"Info", "Output", "Network", "Encryption", "System", "Log"}},
        {1, false, false, false, {"Info", "Network", "Transport", "Audio/Video", "Metadata", "Encryption", "Presets", "System"}},
        {0, true, true, true,
         {"Info", "Network", "Transport", "Audio/Video", "Metadata", "Encryption", "Presets", "Service", "Source",
          "CDI-Mon", "System"}},
        {1, false, true, false,
         {"Info", "Network", "Transport", "Audio/Video", "Metadata", "Encryption", "Presets", "Source", "System"}},
    };
    for (const auto& c : cases) {
        SHOW_SERVICE_PANE = c.service;
        ADD_SOURCE_PANE = c.source;
        ADD_CDIMON_PANE = c.cdimon;
        ASSERT_NO_FATAL_FAILURE(Open(c.mode));
        EXPECT_EQ(Tabs(), c.tabs) << c.mode;
        EXPECT_EQ(frame->notebook()->GetSelection(), 0);
        EXPECT_EQ(frame->GetSize(), wxSize(760, 700));
        Quit();
    }
}

TEST_F(Window, InitialPageRunsOnlyItsWatches)
{
    const struct {
        long initial;
        int selected;
    } cases[] = {{2, 2}, {0, 0}, {6, 0}, {-3, 0}};
    for (const auto& c : cases) {
        INITIAL_PAGE = c.initial;
        ASSERT_NO_FATAL_FAILURE(Open(2));
        EXPECT_EQ(frame->notebook()->GetSelection(), c.selected) << c.initial;
        Pump(600);
        // The Info page's preview and meter ask at once when it is shown, and only then.
        EXPECT_EQ(Count("getjpg") > 0, c.selected == 0) << c.initial;
        Quit();
    }
    // Changing the page moves the polling with it.
    ASSERT_NO_FATAL_FAILURE(Open(2));
    ASSERT_TRUE(PumpUntil([&] { return Count("getjpg") > 0; }));
    frame->notebook()->SetSelection(1);
    Pump(300);
    const int asked = Count("getjpg");
    Pump(600);
    EXPECT_EQ(Count("getjpg"), asked);
    frame->notebook()->SetSelection(0);
    EXPECT_TRUE(PumpUntil([&] { return Count("getjpg") > asked; }));
}

TEST_F(Window, StatusCheckEveryTenthTickFirstIncluded)
{
    INITIAL_PAGE = 1;  // the Info page asks "get::isStreaming" too: it stays hidden
    ASSERT_NO_FATAL_FAILURE(Open(1));
    // The first tick checks.
    ASSERT_TRUE(PumpUntil([&] { return Count("get::isStreaming") >= 1; }));
    EXPECT_EQ(frame->statusChecks(), 1);
    ASSERT_TRUE(PumpUntil([&] { return frame->statusTicks() >= 11; }, 20000));
    EXPECT_EQ(frame->statusChecks(), 2);
    EXPECT_FALSE(frame->showsStreaming());
    // The service streams: the next check turns the icon red.
    char reply[8];
    _send_cmd_to_enc2("start", ENC_HOST, ENC_PORT, false, true, reply, sizeof reply);
    EXPECT_TRUE(PumpUntil([&] { return frame->showsStreaming(); }, 20000));
    Quit();

    // Decoder mode: the check never asks.
    ASSERT_NO_FATAL_FAILURE(Open(2));
    ASSERT_TRUE(PumpUntil([&] { return frame->statusTicks() >= 12; }, 20000));
    EXPECT_EQ(Count("get::isStreaming"), 0);
}

TEST_F(Window, AServiceThatHangsDoesNotHoldTheWindow)
{
    INITIAL_PAGE = 1;
    ASSERT_NO_FATAL_FAILURE(Open(1));
    ASSERT_TRUE(service->Fault("hang:0:-1:get::isStreaming"));
    ASSERT_TRUE(PumpUntil([&] { return frame->statusChecks() >= 1; }));
    // While the question hangs the window thread keeps serving its events.
    const auto start = std::chrono::steady_clock::now();
    const int ticks = frame->statusTicks();
    ASSERT_TRUE(PumpUntil([&] { return frame->statusTicks() >= ticks + 5; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(frame->showsStreaming());
}

// Answers every modal dialog at once and keeps its title and long text.
class DialogAnswer : public wxModalDialogHook {
public:
    DialogAnswer() { Register(); }
    ~DialogAnswer() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        title = dialog->GetTitle().utf8_string();
        for (wxWindow* child : dialog->GetChildren())
            if (auto* t = dynamic_cast<wxTextCtrl*>(child))
                text = t->GetValue().utf8_string();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
    std::string title, text;
};

TEST_F(Window, LegalTextAboutBoxAndGuide)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    DialogAnswer answer;
    wxCommandEvent legal(wxEVT_MENU, wxID_HELP_LEGAL);
    frame->GetEventHandler()->ProcessEvent(legal);
    EXPECT_EQ(answer.title, "Terms of Use");
    EXPECT_NE(answer.text.find("Other Credits:"), std::string::npos);
    EXPECT_NE(answer.text.find("wxWindows Library Licence 3.1"), std::string::npos);
    const std::string year = wxDateTime::Now().Format("%Y").utf8_string();
    EXPECT_NE(answer.text.find("(c) " + year), std::string::npos);
    EXPECT_EQ(answer.text.find("2018"), std::string::npos);

    const wxAboutDialogInfo about = MainFrame::aboutInfo();
    EXPECT_EQ(about.GetName(), "QCP");
    EXPECT_EQ(about.GetVersion(), "0.2.46");
    EXPECT_TRUE(about.GetCopyright().Contains(year));

    const std::string saved = quickstartguide_url;
    quickstartguide_url.clear();
    EXPECT_EQ(MainFrame::guideUrl().rfind("https://", 0), 0u);
    quickstartguide_url = "https://example.org/guide.pdf";
    EXPECT_EQ(MainFrame::guideUrl(), "https://example.org/guide.pdf");
    quickstartguide_url = saved;
}

TEST_F(Window, QuitEndsEveryPageOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    ASSERT_TRUE(PumpUntil([&] { return Count("getjpg") > 0; }));
    ASSERT_GT(BaseWatch::live(), 0);
    frame->Close(false);  // the close box
    EXPECT_EQ(_main_frame, nullptr);
    EXPECT_EQ(APP_ENDS.load(), 1);
    // Every watch of every page is gone, and nothing asks the service any more.
    ASSERT_TRUE(PumpUntil([&] { return BaseWatch::live() == 0; }));
    const size_t asked = service->Commands().size();
    Pump(500);
    EXPECT_EQ(service->Commands().size(), asked);
    frame = nullptr;
    APP_ENDS = 0;
}

}  // namespace
