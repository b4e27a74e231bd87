// A page of the framework on a real X display against the test service: fields bound to controls
// show the service's values, a user's change sends one command, Apply sends one ordered list with
// "restart" last, watches run while the page is shown, texts and messages reach the window, and
// a killed page leaves nothing behind.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/modalhook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "WatchSupport.h"
#include "framework/BasePanel.h"
#include "framework/FieldTable.h"
#include "support/WxEnv.h"

namespace {

using testutil::Pump;
using testutil::PumpUntil;
using testutil::ServiceAsConsole;
using Strings = std::vector<std::string>;

auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

// Row order of the test page; the fields answer from this service seed.
const char kSeed[] = "resolution=0\n"
                     "deinterlace=1\n"
                     "iframe=25\n"
                     "Meta_Slug=Evening news\n"
                     "LUT_3d_file=/Vol%3AA/50%25.cube\n"
                     "IpMode=3\n"
                     "Meta_Reporter=Ann\n"
                     "jitter=0\n";

enum Row { kReso, kDeint, kKey, kTitle, kLut, kIpMode, kSpace, kFec, kVbr, kStuff, kStream, kRep, kJitter, kRows };

class TestPage : public BasePanel {
public:
    explicit TestPage(wxWindow* parent, int flags = PF_BIND_CHANGES) : BasePanel(parent)
    {
        PFMan registry;
        fields = {&pf_reso,   &pf_deinterr, &pf_keyframe, &pf_meta_tit,  &pf_lut_3d, &pf_ipmode_ro, &pf_space,
                  &pf_fec,    &pf_vbr,      &pf_stuffing, &inf_isstream, &pf_meta_rep, &pf_dec_net_jitter};
        gadgets = ConfGadgetList(&fields);
        gadgets.items[kDeint].label.clear();  // the check box shows the field's own label
        for (int i = 0; i < 30; ++i)
            gadgets.items[kKey].note += "word ";
        auto* box = new wxBoxSizer(wxVERTICAL);
        grid = makeSubPane("test", &fields, gadgets, flags);
        box->Add(grid);
        SetSizer(box);
        watch = new EncWatch;
        _addGetCmdsFromPFList(watch->commands(), &fields);
        answerId = wxNewId();
        setupLoopBGProc(watch, answerId, wxEVT_GETPAGEDATA, 0, false, &TestPage::onAnswers);
    }

    void onAnswers(PageDataEvent& event)
    {
        ++answers;
        setEncResult2Conf(gadgets, dynamic_cast<EncResultList*>(event.getWXO()), 0);
    }
    void onValueChanged(wxCommandEvent& event) override
    {
        ++changes;
        if (ConfGadget* g = gadgets.getConfByID(event.GetId()))
            sendEncCmds(confCmds(*g), false);
    }
    void onTaskDone(PageDataEvent&) override { ++done; }

    template <class C>
    C* Control(Row row)
    {
        return dynamic_cast<C*>(gadgets.items[row].control);
    }

    PFList fields;
    ConfGadgetList gadgets;
    wxGridBagSizer* grid = nullptr;
    EncWatch* watch = nullptr;
    int answerId = 0;
    int answers = 0;
    int changes = 0;
    int done = 0;
};

// Answers every modal dialog at once and keeps its title and texts.
class DialogAnswer : public wxModalDialogHook {
public:
    DialogAnswer() { Register(); }
    int Enter(wxDialog* dialog) override
    {
        titles.push_back(dialog->GetTitle().utf8_string());
        for (wxWindow* child : dialog->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                texts.push_back(text->GetLabel().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
    Strings titles, texts;
};

class ConsolePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsvc::Options o;
        o.seed = kSeed;
        o.restartMs = 500;
        service = std::make_unique<ServiceAsConsole>(o);
        ASSERT_TRUE(service->ok);
        frame = new wxFrame(nullptr, wxID_ANY, "page test");
        frame->CreateStatusBar();
        page = new TestPage(frame);
        frame->Show();
        baseline = PageData::live();
    }
    void TearDown() override
    {
        page->kill();
        frame->Destroy();
        Pump(50);
    }
    // The page shows the service's values: one pass of its watch.
    void Fill()
    {
        const int before = page->answers;
        page->startAllWatch();
        ASSERT_TRUE(PumpUntil([&] { return page->answers > before; }));
    }
    // What the service got from a moment on, the polls of the page's watch left out.
    Strings SentSince(size_t from)
    {
        const Strings all = service->Commands();
        Strings out;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].rfind("get::", 0) != 0)
                out.push_back(all[i]);
        return out;
    }
    size_t Mark() { return service->Commands().size(); }

    std::unique_ptr<ServiceAsConsole> service;
    wxFrame* frame = nullptr;
    TestPage* page = nullptr;
    int baseline = 0;
};

TEST_F(ConsolePage, RowsAreLaidOutByField)
{
    wxGridBagSizer* grid = page->grid;
    for (int row : {kReso, kDeint, kKey, kTitle, kIpMode})
        EXPECT_NE(grid->FindItemAtPosition(wxGBPosition(row, 1)), nullptr) << row;
    // The hidden row stays empty and its gadget has no control.
    EXPECT_EQ(grid->FindItemAtPosition(wxGBPosition(kSpace, 0)), nullptr);
    EXPECT_EQ(grid->FindItemAtPosition(wxGBPosition(kSpace, 1)), nullptr);
    EXPECT_EQ(page->gadgets.items[kSpace].control, nullptr);
    // A check box without a gadget label spans the note column and shows the field's label.
    auto* deint = page->Control<wxCheckBox>(kDeint);
    ASSERT_NE(deint, nullptr);
    EXPECT_EQ(deint->GetLabel(), "De-interlace");
    EXPECT_EQ(grid->FindItem(deint)->GetSpan(), wxGBSpan(1, 2));
    EXPECT_EQ(page->Control<wxCheckBox>(kStuff)->GetLabel(), "");
    // The note is wrapped at 250 pixels.
    wxGBSizerItem* note = grid->FindItemAtPosition(wxGBPosition(kKey, 2));
    ASSERT_NE(note, nullptr);
    auto* noteText = dynamic_cast<wxStaticText*>(note->GetWindow());
    ASSERT_NE(noteText, nullptr);
    EXPECT_NE(noteText->GetLabel().Find('\n'), wxNOT_FOUND);
    EXPECT_LE(noteText->GetBestSize().GetWidth(), 250);
    // Read-only rows get static texts; an integer row takes 0.
    EXPECT_NE(page->Control<wxStaticText>(kIpMode), nullptr);
    EXPECT_NE(page->Control<wxStaticText>(kStream), nullptr);
    EXPECT_EQ(page->Control<wxSpinCtrl>(kJitter)->GetMin(), 0);
    EXPECT_EQ(page->Control<wxSpinCtrl>(kKey)->GetValue(), 200);  // the default until answered
    auto* choice = page->Control<wxChoice>(kReso);
    EXPECT_EQ(choice->GetCount(), 7u);
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
}

TEST_F(ConsolePage, FieldsShowTheServicesValuesWithoutWritingBack)
{
    const size_t mark = Mark();
    Fill();
    EXPECT_EQ(page->Control<wxChoice>(kReso)->GetSelection(), 3);  // the service's 0 is "1/2"
    EXPECT_TRUE(page->Control<wxCheckBox>(kDeint)->GetValue());
    EXPECT_EQ(page->Control<wxSpinCtrl>(kKey)->GetValue(), 25);
    EXPECT_EQ(page->Control<wxTextCtrl>(kTitle)->GetValue(), "Evening news");
    EXPECT_EQ(page->Control<wxTextCtrl>(kLut)->GetValue(), "/Vol:A/50%.cube");
    EXPECT_EQ(page->Control<wxStaticText>(kIpMode)->GetLabel(), "Multicast");
    EXPECT_EQ(page->Control<wxStaticText>(kStream)->GetLabel(), "off");
    // Unknown keys: defaults in the integer, choice and check-box rows, the word in a text row.
    EXPECT_EQ(page->Control<wxChoice>(kFec)->GetSelection(), 0);
    EXPECT_EQ(page->Control<wxTextCtrl>(kVbr)->GetValue(), "unknown");
    EXPECT_TRUE(page->Control<wxCheckBox>(kStuff)->GetValue());
    EXPECT_EQ(page->Control<wxSpinCtrl>(kJitter)->GetValue(), 0);
    Pump(100);
    EXPECT_EQ(page->changes, 0);
    EXPECT_EQ(SentSince(mark), Strings{});
    EXPECT_EQ(PageData::live(), baseline);  // the answers went with their event
}

TEST_F(ConsolePage, AChangeSendsOneCommand)
{
    Fill();
    const size_t mark = Mark();
    const auto sent = [&](size_t n) { return PumpUntil([&] { return SentSince(mark).size() >= n; }); };

    auto* spin = page->Control<wxSpinCtrl>(kKey);
    spin->SetValue(30);
    wxSpinEvent spun(wxEVT_SPINCTRL, spin->GetId());
    spun.SetEventObject(spin);
    spun.SetPosition(30);
    spin->GetEventHandler()->ProcessEvent(spun);
    ASSERT_TRUE(sent(1));

    // A typed text goes on Enter; the focus leaving afterwards sends nothing more.
    auto* title = page->Control<wxTextCtrl>(kTitle);
    title->ChangeValue("Late: news");
    title->MarkDirty();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, title->GetId());
    enter.SetEventObject(title);
    title->GetEventHandler()->ProcessEvent(enter);
    wxFocusEvent left(wxEVT_KILL_FOCUS, title->GetId());
    left.SetEventObject(title);
    title->GetEventHandler()->ProcessEvent(left);
    ASSERT_TRUE(sent(2));

    // An edit handed on by the focus leaving; a focus change without an edit sends nothing.
    auto* rep = page->Control<wxTextCtrl>(kRep);
    rep->ChangeValue("Bob");
    rep->MarkDirty();
    rep->GetEventHandler()->ProcessEvent(left);
    wxFocusEvent leftRep(wxEVT_KILL_FOCUS, rep->GetId());
    leftRep.SetEventObject(rep);
    rep->GetEventHandler()->ProcessEvent(leftRep);
    rep->GetEventHandler()->ProcessEvent(leftRep);
    ASSERT_TRUE(sent(3));

    // A choice goes through its field's converter.
    auto* reso = page->Control<wxChoice>(kReso);
    reso->SetSelection(0);
    wxCommandEvent chosen(wxEVT_CHOICE, reso->GetId());
    chosen.SetEventObject(reso);
    chosen.SetInt(0);
    reso->GetEventHandler()->ProcessEvent(chosen);
    ASSERT_TRUE(sent(5));  // "msleep:50" is the client's own pause

    // A page's own text fill is handed on like an entry.
    page->gadgets.setText(kLut, "/Vol/b:c.cube");
    ASSERT_TRUE(sent(6));
    page->gadgets.setCheckbox(kStuff, false);
    Fill();  // the service's values again: nothing goes back
    Pump(200);
    EXPECT_EQ(SentSince(mark), (Strings{"set::iframe::30", "set::Meta_Slug::Late_ news", "set::Meta_Reporter::Bob",
                                        "set::resolution::3", "set::downconvert::0",
                                        "set::LUT_3d_file::/Vol/b%3Ac.cube"}));
    EXPECT_EQ(page->changes, 5);
    EXPECT_EQ(service->svc.Value("LUT_3d_file"), "/Vol/b:c.cube");
}

TEST_F(ConsolePage, ApplySendsOneOrderedListWithRestartLast)
{
    Fill();
    page->sendEncCmds({"start"}, false);  // the service streams
    ASSERT_TRUE(PumpUntil([&] { return page->tasksPending() == 0; }));
    pf_meta_rep.apply_alone = true;
    page->_stopStreamIfOn();
    EXPECT_TRUE(page->streamWasOn());
    const size_t mark = Mark();
    page->Control<wxSpinCtrl>(kKey)->SetValue(40);
    page->send_confdata(&page->gadgets, SEND_RESTART | SEND_NOTIFY);
    ASSERT_TRUE(PumpUntil([&] { return page->done == 1; }, 20000));
    pf_meta_rep.apply_alone = false;
    Strings sent = SentSince(mark);
    // The polls after the restart come before "start"; how many depends on the clock.
    const auto polls = std::count(sent.begin(), sent.end(), "isrestarting");
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, BasePanel::kRestartPolls);
    sent.erase(std::remove(sent.begin(), sent.end(), "isrestarting"), sent.end());
    EXPECT_EQ(sent, (Strings{"set::resolution::0", "set::downconvert::0", "set::deinterlace::1", "set::iframe::40",
                             "set::Meta_Slug::Evening news", "set::LUT_3d_file::/Vol%3AA/50%25.cube", "set::fec::0",
                             "set::vbr::unknown", "set::enablestuffing::1", "set::jitter::0", "restart", "start"}));
    const Strings all = SentSince(mark);
    EXPECT_EQ(all.back(), "start");
    EXPECT_EQ(all[all.size() - 2], "isrestarting");
    EXPECT_FALSE(page->streamWasOn());
    EXPECT_EQ(page->done, 1);
    EXPECT_EQ(PageData::live(), baseline);
}

TEST_F(ConsolePage, ApplyWithoutRestartNorNotice)
{
    // A choice nobody answered or chose is left out; no restart, no wait, no start, no notice.
    page->sendEncCmds({"start"}, false);
    ASSERT_TRUE(PumpUntil([&] { return page->tasksPending() == 0; }));
    page->_stopStreamIfOn();
    ASSERT_TRUE(page->streamWasOn());
    const size_t mark = Mark();
    ConfGadgetList* first = page->gadgets.sub1(kReso, kKey);
    page->send_confdata(first, 0);
    delete first;
    ASSERT_TRUE(PumpUntil([&] { return page->tasksPending() == 0; }));
    Pump(300);
    EXPECT_EQ(SentSince(mark), Strings{"set::deinterlace::0"});
    EXPECT_EQ(page->done, 0);
    EXPECT_TRUE(page->streamWasOn());
    page->_startStreamIfWasOn();
    EXPECT_EQ(SentSince(mark), (Strings{"set::deinterlace::0", "start"}));

    // The decoder answers "unsupported" to "isrestarting": the wait ends after one question.
    ServiceAsConsole decoder([] {
        testsvc::Options o;
        o.profile = testsvc::Profile::Decoder;
        return o;
    }());
    ASSERT_TRUE(decoder.ok);
    page->_stopStreamIfOn();
    EXPECT_FALSE(page->streamWasOn());  // no "isStreaming" on the decoder: nothing stopped
    page->send_confdata(nullptr, SEND_RESTART | SEND_NOTIFY);
    ASSERT_TRUE(PumpUntil([&] { return page->done == 1; }));
    EXPECT_EQ(decoder.Commands(), (Strings{"get::isStreaming", "restart", "isrestarting"}));
}

TEST_F(ConsolePage, TheRestartWaitAsksUntilTheServiceIsBack)
{
    // A service back at once is asked once; one that stays "1" is asked the full 16 times and the
    // list still ends. Nothing had been streaming, so no "start" follows.
    const struct {
        int restartMs;
        long polls;
    } cases[] = {{0, 1}, {60000, BasePanel::kRestartPolls}};
    for (const auto& c : cases) {
        testsvc::Options o;
        o.restartMs = c.restartMs;
        ServiceAsConsole svc(o);
        ASSERT_TRUE(svc.ok);
        const int before = page->done;
        page->sendEncCmds({"set::iframe::7", "restart"}, true);
        ASSERT_TRUE(PumpUntil([&] { return page->done == before + 1; }, 20000)) << c.restartMs;
        const Strings sent = svc.Commands();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(Strings(sent.begin(), sent.begin() + 2), (Strings{"set::iframe::7", "restart"}));
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "isrestarting"), c.polls) << c.restartMs;
        EXPECT_EQ(long(sent.size()), 2 + c.polls) << c.restartMs;
    }
}

TEST_F(ConsolePage, WatchesRunWhileThePageIsShown)
{
    // Interval 0 with start: one pass 100 ms later; then one more each time the page is shown.
    auto* once = new EncWatch;
    once->commands().add("get::iframe", 0);
    int onceSeen = 0;
    const int onceId = wxNewId();
    page->setupLoopBGProc(once, onceId, wxEVT_GETPAGEDATA, 0, true);
    page->Bind(wxEVT_GETPAGEDATA, [&](PageDataEvent& e) { ++onceSeen; e.Skip(); }, onceId);
    ASSERT_TRUE(PumpUntil([&] { return onceSeen == 1; }));
    page->startAllWatch();
    ASSERT_TRUE(PumpUntil([&] { return onceSeen == 2 && page->answers == 1; }));
    Pump(300);
    EXPECT_EQ(onceSeen, 2);

    // A periodic watch runs until the page is left.
    auto* periodic = new EncWatch;
    periodic->commands().add("get::bitrate", "");
    int ticks = 0;
    const int tickId = wxNewId();
    page->Bind(wxEVT_GETPAGEDATA, [&](PageDataEvent&) { ++ticks; }, tickId);
    page->setupLoopBGProc(periodic, tickId, wxEVT_GETPAGEDATA, 50, true);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    page->stopAllWatch();
    Pump(200);  // a pass under way still ends
    const int stopped = ticks;
    Pump(400);
    EXPECT_EQ(ticks, stopped);
    EXPECT_EQ(page->watches().size(), 3u);

    page->kill();
    EXPECT_TRUE(page->watches().empty());
    page->startAllWatch();
    Pump(300);
    EXPECT_EQ(ticks, stopped);
    EXPECT_EQ(PageData::live(), baseline);
}

TEST_F(ConsolePage, StatusTextsAndMessages)
{
    wxStatusBar* bar = frame->GetStatusBar();
    bar->SetStatusText("ready");
    EXPECT_EQ(page->_getStatusBar(), bar);
    page->postStatusText("first");
    ASSERT_TRUE(PumpUntil([&] { return bar->GetStatusText() == "first"; }));
    page->postStatusText("second");
    ASSERT_TRUE(PumpUntil([&] { return bar->GetStatusText() == "second"; }));
    // One pop after the last text's second: the first text again, which then stays.
    ASSERT_TRUE(PumpUntil([&] { return bar->GetStatusText() == "first"; }, 5000));
    Pump(1500);
    EXPECT_EQ(bar->GetStatusText(), "first");

    DialogAnswer dialogs;
    page->postMsg("Preset saved");
    page->postMsg(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.titles.empty(); }));
    Pump(100);
    EXPECT_EQ(dialogs.titles, Strings{"Message"});
    EXPECT_EQ(dialogs.texts, Strings{"Preset saved"});
    EXPECT_EQ(PageData::live(), baseline);
}

TEST_F(ConsolePage, TasksLockTheirWindowsAndEndWithThePage)
{
    auto* button = new wxButton(page, wxID_ANY, "Capture");
    page->lockWhileBusy(button);
    EXPECT_TRUE(button->IsEnabled());
    ASSERT_TRUE(service->Fault("delay:600:1:get::iframe"));
    int done = 0;
    const auto note = [&] { ++done; };
    page->runTask(customID_1, wxEVT_MY_CUSTOM_COMMAND, [] { getEncParam3("get::iframe", nullptr, 100, ENCCMD_QUIET); },
                  true);
    page->Bind(wxEVT_MY_CUSTOM_COMMAND, [&](PageDataEvent&) { note(); }, customID_1);
    EXPECT_FALSE(button->IsEnabled());
    // The page is unlocked by the time its completion is seen.
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_TRUE(button->IsEnabled());

    // A page killed while it waits for a restart stops at once and posts nothing.
    testsvc::Options o;
    o.restartMs = 60000;
    ServiceAsConsole restarting(o);
    ASSERT_TRUE(restarting.ok);
    page->sendEncCmds({"restart"}, true);
    ASSERT_TRUE(PumpUntil([&] { return restarting.Commands().size() >= 2; }));  // waiting
    const auto start = std::chrono::steady_clock::now();
    page->kill();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    Pump(300);
    EXPECT_EQ(page->done, 0);
    EXPECT_EQ(page->runTask(customID_1, wxEVT_MY_CUSTOM_COMMAND, [] {}, true), nullptr);
    EXPECT_EQ(page->isDarkMode(), page->isDarkMode());
}

TEST_F(ConsolePage, AnswersFillTheRowsFromAnOffset)
{
    EncResultList answers;
    for (int i = 0; i < 10; ++i)
        answers.add("", std::to_string(100 + i));
    ConfGadgetList* rows = page->gadgets.sub1(kKey, kKey + 4);  // spin, two texts, read-only
    ASSERT_EQ(rows->items.size(), 4u);
    page->Control<wxTextCtrl>(kLut)->ChangeValue("kept");
    testing::internal::CaptureStdout();
    setEncResult2Conf(*rows, &answers, 8);
    const std::string out = testing::internal::GetCapturedStdout();
    delete rows;
    EXPECT_NE(out.find("## Not enough result data for [2+8]"), std::string::npos) << out;
    EXPECT_EQ(page->Control<wxSpinCtrl>(kKey)->GetValue(), 108);
    EXPECT_EQ(page->Control<wxTextCtrl>(kTitle)->GetValue(), "109");
    EXPECT_EQ(page->Control<wxTextCtrl>(kLut)->GetValue(), "kept");

    ConfGadgetList gadgets(&page->fields);
    EXPECT_EQ(std::unique_ptr<ConfGadgetList>(page->gadgets.sub1(kRows - 2, kRows + 5))->items.size(), 2u);
    testing::internal::CaptureStdout();
    setEncResult2Conf(gadgets, &answers, 0);  // rows without controls are reported and skipped
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no wxc? "), std::string::npos);
    EXPECT_EQ(page->gadgets.getConfByID(page->Control<wxSpinCtrl>(kKey)->GetId()), &page->gadgets.items[kKey]);
    EXPECT_EQ(page->gadgets.getConfByID(wxID_ANY), nullptr);
}

}  // namespace
