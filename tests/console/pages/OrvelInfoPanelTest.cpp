// The decoder status page on the X display against the test service's decoder profile: the three
// status columns, the bitrate suffix, the session buttons by IP mode in both button styles, the
// session commands and history, the late first pass, and a silent decoder.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>

#include <memory>
#include <string>
#include <vector>

#include "PageSupport.h"
#include "app/MarkColours.h"
#include "app/PrefStore.h"
#include "app/Settings.h"
#include "console/framework/WatchSupport.h"
#include "pages/OrvelInfoPanel.h"
#include "pages/PreviewPane.h"
#include "pages/SoundLevel.h"
#include "support/WxEnv.h"
#include "tools/testservice/TestPicture.h"

namespace {

using testutil::Pump;
using testutil::PumpUntil;
using Strings = std::vector<std::string>;

// Registered during static initialisation because GoogleTest needs its environments before
// RUN_ALL_TESTS; it also takes ownership of the object.
auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

// A missing control reads as "?", so a comparison fails instead of the test crashing.
std::string Text(const wxWindow* w)
{
    return w ? w->GetLabel().utf8_string() : "?";
}

// A test calls Open() for a fresh service and page, Pass() for one status round, and then compares
// Field() or the commands the service received. Open() does not start the watches, so the passes
// come by hand unless a test calls startAllWatch().
class DecoderInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The console registers every image format at start.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxInitAllImageHandlers();
        // These settings are global to the process and must be in place before Open() builds the
        // page. The label list is filled only when empty, so one left by an encoder page would
        // otherwise be kept; TearDown resets them for later tests.
        app_mode = 2;
        PREVIEW_FPS_LABELS.clear();
        PREVIEW_FPS = -1;
        ORVEL_INFO_1SESS_BTN = 0;
        _USE_EXT_IP_MODE = false;
        ASSERT_EQ(ppref.loadxml((dir.path() + "/orvel_pref.xml").c_str(), true), 0);
    }
    // The assertions in here leave only this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The service must be up before the page is built.
    void Open(const std::string& seed = "INFO::BITRATE=2500\nINFO::VIDEO=1080p50\n")
    {
        testsvc::Options o;
        o.profile = testsvc::Profile::Decoder;
        o.seed = seed;
        // With the assignment alone, the new service would be built while the old one still lived,
        // and the old one's destructor would then put its saved port back over the new one.
        service.reset();  // gives the port setting back first
        service = std::make_unique<testutil::ServiceAsConsole>(o);
        ASSERT_TRUE(service->ok);
        frame = new wxFrame(nullptr, wxID_ANY, "decoder info", wxDefaultPosition, wxSize(760, 700));
        page = new OrvelInfoPanel(frame);
        frame->Show();
        Pump(50);
    }
    // TearDown calls this again after tests that closed their page themselves, so a second call
    // has to do no harm.
    void Close() { testutil::ClosePage(page, frame); }
    void TearDown() override
    {
        Close();
        PREVIEW_FPS_LABELS.clear();
        PREVIEW_FPS = -1;
        ORVEL_INFO_1SESS_BTN = 0;
        _USE_EXT_IP_MODE = false;
        app_mode = 1;
    }
    // One status pass now, its results shown.
    void Pass()
    {
        // Read before the signal, so that a pass finishing at once is not missed.
        const int passes = page->statusWatch()->passes();
        // signal() can refuse; it is then repeated until the watch accepts it.
        ASSERT_TRUE(page->statusWatch()->signal() || PumpUntil([&] { return page->statusWatch()->signal(); }));
        ASSERT_TRUE(PumpUntil([&] { return page->statusWatch()->passes() > passes; }));
        Pump(50);
    }
    std::string Field(int i)
    {
        // Fields are numbered through the three columns of eight: 20 is column 20 / 8 = 2, item 20
        // % 8 = 4, the bitrate.
        const ConfGadget& g = page->column(i / 8).items[size_t(i % 8)];
        return Text(g.control);
    }
    // The commands after the n-th one.
    Strings After(size_t n)
    {
        // Polls and picture requests are left out because their number depends on timing; what
        // remains can be compared exactly and in order.
        const Strings all = service->Commands();
        Strings out;
        for (size_t i = n; i < all.size(); ++i)
            if (all[i].rfind("get::", 0) != 0 && all[i] != "getjpg" && all[i] != "getbmp")
                out.push_back(all[i]);
        return out;
    }
    void Click(wxButton* b)
    {
        // The event goes straight to the handler, which has run when ProcessEvent returns. This
        // works on a disabled button too, so a test can check that the page itself turns down a
        // click.
        wxCommandEvent click(wxEVT_BUTTON, b->GetId());
        click.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(click);
    }
    void Enter(const std::string& text)
    {
        page->sessionBox()->SetValue(wxString::FromUTF8(text));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, page->sessionBox()->GetId());
        enter.SetEventObject(page->sessionBox());
        page->sessionBox()->GetEventHandler()->ProcessEvent(enter);
    }
    // Waits for the page's task to have sent what it sends.
    bool Idle()
    {
        // False means that the time ran out with a task still pending.
        return PumpUntil([&] { return page->tasksPending() == 0; });
    }

    testutil::TempDir dir;
    std::unique_ptr<testutil::ServiceAsConsole> service;
    wxFrame* frame = nullptr;
    OrvelInfoPanel* page = nullptr;
};

TEST_F(DecoderInfo, ColumnsShowTheDecodersStatus)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(page->fpsBox()->GetCount(), 6u);  // 30, 10, 5, 1, 0.1, Off
    EXPECT_EQ(page->fpsBox()->GetString(3), "1");
    EXPECT_EQ(page->column(0).items.size(), 8u);
    EXPECT_EQ(page->column(2).items[4].label, "Bitrate");
    ASSERT_NO_FATAL_FAILURE(Pass());
    // The picture format and the bitrate come from Open()'s default seed; the other values are the
    // service's own for the decoder profile.
    EXPECT_EQ(Field(0), "1080p50");
    EXPECT_EQ(Field(1), "127.0.0.1");
    EXPECT_EQ(Field(10), "1770");
    EXPECT_EQ(Field(11), "PROGRESSIVE");
    EXPECT_EQ(Field(12), "ZOLT3");
    EXPECT_EQ(Field(20), "2500bps");
    EXPECT_EQ(page->ipMode(), 1);
}

TEST_F(DecoderInfo, BitrateGetsItsUnitOnlyWhenItIsANumber)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        const char* answer;
        // A figure at the start is enough for the suffix, so "7Mbit" becomes "7Mbitbps". Text
        // without one stays as it is, and an empty value shows as "NONE".
        const char* shown;
    } cases[] = {{"2500", "2500bps"}, {"7Mbit", "7Mbitbps"}, {"N/A", "N/A"}, {"", "NONE"}};
    for (const auto& c : cases) {
        // Only the service is replaced; the same page goes on and reaches the new one through the
        // port setting.
        service.reset();  // gives the port setting back first
        testsvc::Options o;
        o.profile = testsvc::Profile::Decoder;
        o.seed = std::string("INFO::BITRATE=") + c.answer + "\n";
        service = std::make_unique<testutil::ServiceAsConsole>(o);
        ASSERT_TRUE(service->ok);
        ASSERT_NO_FATAL_FAILURE(Pass());
        EXPECT_EQ(Field(20), c.shown) << c.answer;
    }
}

TEST_F(DecoderInfo, ButtonsFollowTheIpModeInBothStyles)
{
    // Style 0 has two buttons: start works in mode 1, stop in modes 2 and 4, neither in mode 3.
    // Style 1 has a single button whose label changes with the mode, so stopOn is not looked at
    // there.
    const struct {
        int style, mode;
        bool startOn;
        const char* startLabel;
        bool stopOn;
    } cases[] = {
        {0, 1, true, "Start", false},
        {0, 2, false, "Start", true},
        {0, 4, false, "Start", true},
        {0, 3, false, "Start", false},
        {1, 1, true, "Start Session", false},
        {1, 2, true, "Stop Session", false},
        {1, 4, true, "Stop Session", false},
        {1, 0, false, "-", false},
    };
    for (const auto& c : cases) {
        // Set before Open() because the style decides which buttons the page creates.
        ORVEL_INFO_1SESS_BTN = c.style;
        ASSERT_NO_FATAL_FAILURE(Open("IpMode=" + std::to_string(c.mode) + "\n"));
        // Before the first pass no session can be started.
        EXPECT_FALSE(page->startButton()->IsEnabled());
        ASSERT_NO_FATAL_FAILURE(Pass());
        EXPECT_EQ(page->ipMode(), c.mode);
        EXPECT_EQ(page->startButton()->IsEnabled(), c.startOn) << c.style << " " << c.mode;
        EXPECT_EQ(Text(page->startButton()), c.startLabel) << c.style << " " << c.mode;
        if (c.style == 0) {
            ASSERT_NE(page->stopButton(), nullptr);
            EXPECT_EQ(page->stopButton()->IsEnabled(), c.stopOn) << c.mode;
            EXPECT_EQ(page->startButton()->GetForegroundColour(), c.mode == 1 ? GrnMrkClr : DftMrkClr);
        } else {
            EXPECT_EQ(page->stopButton(), nullptr);
            if (c.mode == 1) {
                EXPECT_EQ(page->startButton()->GetBackgroundColour(), DrkGrnClr);
            } else if (c.mode == 2 || c.mode == 4) {
                EXPECT_EQ(page->startButton()->GetBackgroundColour(), DrkRedClr);
            }
        }
        // The next Open() overwrites the page and frame pointers, so the old window has to go
        // first.
        Close();
    }
}

TEST_F(DecoderInfo, ShortPassesLeaveTheModeAndEmptyOnesClearIt)
{
    ASSERT_NO_FATAL_FAILURE(Open("IpMode=4\n"));
    ASSERT_NO_FATAL_FAILURE(Pass());
    ASSERT_EQ(page->ipMode(), 4);
    auto* list = new EncResultList;
    // Fifteen results are fewer than the 24 of a full pass. Each says "1", so a page that took the
    // mode from them would leave mode 4.
    for (int i = 0; i < 15; ++i)
        list->add("", "1");
    PageDataEvent event(page->statusWatchId(), wxEVT_GETPAGEDATA, list);
    page->onPageDataEvent(event);
    EXPECT_EQ(page->ipMode(), 4);
    EXPECT_TRUE(page->stopButton()->IsEnabled());
    // A silent decoder: 24 empty answers, mode 0, no session can be started or stopped.
    service->svc.Stop();
    // The pass still completes without a decoder, because unanswered questions count as empty
    // results.
    ASSERT_NO_FATAL_FAILURE(Pass());
    EXPECT_EQ(page->ipMode(), 0);
    EXPECT_EQ(Field(0), "");
    EXPECT_FALSE(page->startButton()->IsEnabled());
    EXPECT_FALSE(page->stopButton()->IsEnabled());
}

TEST_F(DecoderInfo, SessionStartAndStopSendTheirCommands)
{
    const struct {
        const char* what;
        int style;
        int mode;
        bool extended;
        std::string typed;
        bool byEnter;
        // The session goes ahead of the mode and the restart follows both. Starting sets mode 2,
        // or 4 when extended; stopping sets mode 1 and leaves the session alone. Enter in mode 2
        // must not stop a running session, and the row after it clicks a start button that is
        // disabled.
        Strings sent;  // the decoder answers the restart wait's one question "unsupported"
    } cases[] = {
        {"Enter in mode 1", 0, 1, false, "S-42", true, {"set::IpSession::S-42", "set::IpMode::2", "restart", "isrestarting"}},
        {"extended mode", 0, 1, true, "S-43", false, {"set::IpSession::S-43", "set::IpMode::4", "restart", "isrestarting"}},
        {"empty text", 0, 1, false, "", false, {"set::IpSession::", "set::IpMode::2", "restart", "isrestarting"}},
        {"Enter in mode 2", 0, 2, false, "S-44", true, {}},
        {"start in mode 2, two buttons", 0, 2, false, "S-44", false, {}},
        {"one button in mode 4", 1, 4, false, "S-45", false, {"set::IpMode::1", "restart", "isrestarting"}},
    };
    for (const auto& c : cases) {
        ORVEL_INFO_1SESS_BTN = c.style;
        _USE_EXT_IP_MODE = c.extended;
        ASSERT_NO_FATAL_FAILURE(Open("IpMode=" + std::to_string(c.mode) + "\n"));
        ASSERT_NO_FATAL_FAILURE(Pass());
        // Counted after the pass, so that only what the action causes is compared.
        const size_t before = service->Commands().size();
        if (c.byEnter) {
            Enter(c.typed);
        } else {
            page->sessionBox()->SetValue(wxString::FromUTF8(c.typed));
            Click(page->startButton());
        }
        ASSERT_TRUE(Idle());
        // Matters for the rows that expect nothing: with no task pending Idle() returns at once,
        // and a stray command would be missed.
        Pump(100);
        EXPECT_EQ(After(before), c.sent) << c.what;
        Close();
    }
    // The stop button.
    ORVEL_INFO_1SESS_BTN = 0;
    ASSERT_NO_FATAL_FAILURE(Open("IpMode=2\n"));
    ASSERT_NE(page->stopButton(), nullptr);
    ASSERT_NO_FATAL_FAILURE(Pass());
    const size_t before = service->Commands().size();
    Click(page->stopButton());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(After(before), (Strings{"set::IpMode::1", "restart", "isrestarting"}));
    // Checks that the service took the new mode over, not only that the command reached it.
    EXPECT_EQ(service->svc.Value("IpMode"), "1");
}

TEST_F(DecoderInfo, SessionHistoryKeepsFiveNewestLastAndSelectsTheOneUsed)
{
    ASSERT_NO_FATAL_FAILURE(Open("IpMode=1\n"));
    ASSERT_NO_FATAL_FAILURE(Pass());
    for (const char* s : {"A1", "B2", "C3", "D4", "E5", "F6"}) {
        Enter(s);
        ASSERT_TRUE(Idle());
    }
    // Six names went in, so the oldest, A1, has dropped out.
    EXPECT_EQ(ppref.getDRMs(), (Strings{"B2", "C3", "D4", "E5", "F6"}));
    // A name already in the list moves to the end instead of being added twice, so the count stays
    // at five.
    Enter("C3");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ppref.getDRMs(), (Strings{"B2", "D4", "E5", "F6", "C3"}));
    ASSERT_EQ(page->sessionBox()->GetCount(), 5u);
    EXPECT_EQ(page->sessionBox()->GetSelection(), 4);
    EXPECT_EQ(page->sessionBox()->GetString(4), "C3");
    // Empty: not recorded.
    Enter("");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ppref.getDRMs().size(), 5u);
    // A new page shows the history in file order.
    Close();
    // Open() does not load the preferences again: the new page gets the history from the shared
    // ppref, oldest first.
    ASSERT_NO_FATAL_FAILURE(Open("IpMode=1\n"));
    ASSERT_EQ(page->sessionBox()->GetCount(), 5u);
    EXPECT_EQ(page->sessionBox()->GetString(0), "B2");
}

TEST_F(DecoderInfo, FirstStatusPassComesOneIntervalAfterTheShow)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Taken before the watches start, so the measured time cannot come out shorter than the real
    // wait.
    const auto shown = std::chrono::steady_clock::now();
    page->startAllWatch();
    ASSERT_TRUE(PumpUntil([&] { return page->statusWatch()->passes() > 0; }));
    // Load only makes it later.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(1300));
    // The preview and the meter ran before it.
    const Strings cmds = service->Commands();
    // Guards the cmds[0] below. Either of the two requests may come first, as the order of the
    // preview and the meter is not fixed.
    ASSERT_FALSE(cmds.empty());
    EXPECT_TRUE(cmds[0] == "getjpg" || cmds[0] == "get::audiolevels") << cmds[0];
}

TEST_F(DecoderInfo, PreviewAndMeterRunOnTheDecodersAnswers)
{
    // Has to precede Open(), where the page picks its initial rate: 10 is entry 1 of the decoder's
    // list 30, 10, 5, 1, 0.1, and 1000 / 10 gives the 100 ms interval.
    PREVIEW_FPS = 10;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(page->fpsBox()->GetSelection(), 1);
    EXPECT_EQ(page->previewWatch()->interval(), 100);
    page->startAllWatch();
    // The meter has four channels before its first answer, so two of them prove that one arrived.
    ASSERT_TRUE(PumpUntil([&] { return page->previewsShown() > 2 && page->meter()->channels() == 2; }));
    // The display is shared with other test programs: a few grabs may be needed.
    uint32_t frame = 0;
    // Reads the number drawn in the test picture back from the screen itself, so the whole way
    // from the service to the display is covered. The width check keeps a failed or narrow grab
    // from being read, and the row length is three bytes per pixel.
    EXPECT_TRUE(PumpUntil([&] {
        const testutil::Grab g = testutil::GrabScreen(page->previewPane());
        return g.width >= testsvc::kPictureWidth && testsvc::ReadFrameNumber(g.rgb.data(), g.width * 3, frame);
    }));
    // The local frame, which hides the fixture's window pointer here, starts at 0; a larger value
    // shows that a picture after number 0 was read.
    EXPECT_GT(frame, 0u);
}

}  // namespace
