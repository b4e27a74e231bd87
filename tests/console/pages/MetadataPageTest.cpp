// The metadata page: the metadata rows, the session history and its menu, the pull status on the
// P2P buttons, the start and stop of the pull, and a new session registered with a local HTTPS
// broker on the page's task thread while the window stays free.
#include <wx/statusbr.h>

#include "HttpsGet.h"
#include "PageFixture.h"
#include "PrefStore.h"
#include "Settings.h"
#include "framework/FieldTable.h"
#include "pages/MetadataPanel.h"
#include "pages/P2PSession.h"
#include "LocalHttps.h"

namespace {

using namespace pagetest;
using fakeweb::CFakeHttps;

// The values the page reads in these tests. The first session belongs to the metadata rows and $P1
// to the pull; machine_id turns up as uin in the broker request.
const char kSeed[] = "Meta_Network1=$S100\nMeta_Slug=Evening news\nMeta_Location=Studio 2\nMeta_Reporter=Ann\n"
                     "Meta_Producer=Bo\nPullStreamPort=1771\nPullStreamDRM=$P1\nPullStreamTimeout=20\nPullStream=1\n"
                     "machine_id=MAC-9\n";

class MetadataPage : public PageTest<MetadataPanel> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ppref.loadxml(dir.file("voltane_pref.xml").c_str(), true), 0);
        // Set before a test opens the page, which makes the P2P buttons or leaves them null by
        // this flag.
        ENABLE_P2P_PANE = true;
    }
    void TearDown() override
    {
        PageTest::TearDown();
        ENABLE_P2P_PANE = savedPane;
    }
    // Sends the event a menu pick would send, straight to the page, because a popup menu would
    // block waiting for the user.
    void Choose(int index)
    {
        wxCommandEvent chosen(wxEVT_MENU, ID_PM_ITEM_SESSID_CAND1 + index);
        chosen.SetEventObject(page);
        page->ProcessWindowEvent(chosen);
    }
    Strings Buttons()
    {
        return {page->newButton->IsEnabled() ? "New" : "-", page->startButton->IsEnabled() ? "Start" : "-",
                page->stopButton->IsEnabled() ? "Stop" : "-"};
    }
    wxTextCtrl* Drm() { return Row<wxTextCtrl>(page->meta, 0); }

    testutil::TempDir dir;
    bool savedPane = ENABLE_P2P_PANE;
};

TEST_F(MetadataPage, RowsWithAndWithoutThePane)
{
    ENABLE_P2P_PANE = false;
    Open(kSeed);
    EXPECT_EQ(page->newButton, nullptr);
    size_t mark = Mark();
    Show();
    EXPECT_EQ(PollsSince(mark), (Strings{"get::Meta_Network1", "get::Meta_Slug", "get::Meta_Location",
                                        "get::Meta_Reporter", "get::Meta_Producer"}));
    EXPECT_EQ(Text(Drm()), "$S100");
    Close();

    ENABLE_P2P_PANE = true;
    ppref.setIntParam("p2p_conf", "lifetime", 3);
    Open(kSeed);
    EXPECT_EQ(page->meta.items[0].width, MetadataPanel::kMetaWidth);
    EXPECT_EQ(page->p2p.items[0].note, "(may require port-forward)");
    EXPECT_EQ(page->p2p.items[3].note, "(sec)  Connection drop timeout");
    EXPECT_EQ(Buttons(), (Strings{"New", "Start", "Stop"}));  // until the first pass
    mark = Mark();
    Show();
    // The lifetime is never asked; the pull status comes last.
    EXPECT_EQ(PollsSince(mark), (Strings{"get::Meta_Network1", "get::Meta_Slug", "get::Meta_Location",
                                        "get::Meta_Reporter", "get::Meta_Producer", "get::PullStreamPort",
                                        "get::PullStreamDRM", "get::PullStreamTimeout", "get::PullStream"}));
    EXPECT_EQ(page->portCtrl->GetValue(), 1771);
    EXPECT_EQ(Text(page->sessionCtrl), "$P1");
    EXPECT_EQ(page->timeoutCtrl->GetValue(), 20);
    EXPECT_EQ(page->lifetimeCtrl->GetValue(), 3);
    // Status 0 frees New and Start; 1 and 2 both leave Stop as the one enabled button. The status
    // is set past the page, so the next Show has to read it.
    const struct {
        const char* status;
        Strings buttons;
    } statuses[] = {{"1", {"-", "-", "Stop"}}, {"0", {"New", "Start", "-"}}, {"2", {"-", "-", "Stop"}}};
    for (const auto& s : statuses) {
        getEncParam3(std::string("set::PullStream::") + s.status, nullptr, 64, ENCCMD_QUIET);
        Show();
        EXPECT_EQ(Buttons(), s.buttons) << s.status;
    }
}

TEST_F(MetadataPage, ApplyRecordsTheTrimmedSession)
{
    Open(kSeed);
    Show();
    // The rounds share one page and one settings file, so each expected history builds on the
    // round before: the blank entry in round two adds nothing, and $S300 lands behind $S200.
    const struct {
        const char* typed;
        Strings history;
    } cases[] = {
        {"  $S200 \t", {"$S200"}},
        {"", {"$S200"}},  // sent, not recorded
        {"$S300", {"$S200", "$S300"}},
    };
    for (const auto& c : cases) {
        Drm()->ChangeValue(c.typed);
        const size_t mark = Mark();
        // Read before the click, so the wait below is for the task this click starts.
        const int done = tasksDone;
        Click(page->applyButton);
        ASSERT_TRUE(WaitTasks(done + 1));
        const Strings sent = SentSince(mark);
        ASSERT_EQ(sent.size(), 5u) << c.typed;  // no restart
        EXPECT_EQ(sent[0], pf_meta_drm.setCmd(std::string(c.typed)));
        EXPECT_EQ(sent[1], "set::Meta_Slug::Evening news");
        EXPECT_EQ(ppref.getDRMs(), c.history) << c.typed;
    }
}

TEST_F(MetadataPage, HistoryMenuNewestFirst)
{
    Open(kSeed);
    // The menu counts from the newest entry and stops at five: of e1 to e7 it shows e7 down to e3,
    // so index 4 picks the seventh minus four, e3.
    const struct {
        Strings stored;  // oldest first
        Strings menu;
        int choose;
        const char* filled;
    } cases[] = {
        {{"a", "b", "c"}, {"c", "b", "a"}, 1, "b"},
        {{"e1", "e2", "e3", "e4", "e5", "e6", "e7"}, {"e7", "e6", "e5", "e4", "e3"}, 4, "e3"},
    };
    for (const auto& c : cases) {
        // A history edited by hand may be longer than the five the page keeps.
        TiXmlElement* top = ppref.getTopE("DRMEntryHist", true);
        // Without this the second round would add its entries to those of the first.
        top->Clear();
        for (const std::string& e : c.stored)
            top->LinkEndChild(BaseXmlConf::createElement("entry", e.c_str()));
        ASSERT_EQ(ppref.getDRMs(), c.stored);
        MDSessCandPopMenu menu(ppref.getDRMs());
        Strings shown;
        for (size_t i = 0; i < menu.GetMenuItemCount(); ++i) {
            EXPECT_NE(menu.FindItem(ID_PM_ITEM_SESSID_CAND1 + int(i)), nullptr);
            shown.push_back(menu.FindItemByPosition(i)->GetItemLabelText().utf8_string());
        }
        EXPECT_EQ(shown, c.menu);
        const size_t mark = Mark();
        Choose(c.choose);
        EXPECT_EQ(Text(Drm()), c.filled);
        // An index past the five entries must leave the control as it was.
        Choose(6 + 1);  // not an entry id
        EXPECT_EQ(Text(Drm()), c.filled);
        Pump(100);
        EXPECT_TRUE(SentSince(mark).empty());  // nothing until Apply
    }
}

TEST_F(MetadataPage, StartAndStopThePull)
{
    Open(kSeed);
    Show();
    // Differs from the seeded 20, so the command below proves that Start sends what the control
    // holds.
    page->timeoutCtrl->SetValue(25);
    size_t mark = Mark();
    int done = tasksDone;
    Click(page->startButton);
    ASSERT_TRUE(WaitTasks(done + 1));
    // PullStream::1 goes last, after port, session and timeout, so the pull starts with the new
    // settings in place.
    EXPECT_EQ(SentSince(mark), (Strings{"set::PullStreamPort::1771", "set::PullStreamDRM::$P1",
                                       "set::PullStreamTimeout::25", "set::PullStream::1"}));
    mark = Mark();
    done = tasksDone;
    Click(page->stopButton);
    ASSERT_TRUE(WaitTasks(done + 1));
    EXPECT_EQ(SentSince(mark), Strings{"set::PullStream::0"});
}

class MetadataBroker : public MetadataPage {
protected:
    void SetUp() override
    {
        // The broker takes its certificate files from the CA, so without one these tests are
        // skipped rather than failed.
        if (!local.ok())
            GTEST_SKIP() << "no test CA: " << local.error();
        MetadataPage::SetUp();
    }
    // The server lives as long as the pointer returned here, so the caller must hold it until the
    // request is over.
    std::unique_ptr<CFakeHttps> Broker(bool rogue)
    {
        auto web = local.Web([](const std::string&) {
            fakeweb::Reply r;
            r.body = "OK\n$Q1234\n";
            // Slows the answer so that the checks right after the click still find the
            // registration running.
            r.delayMs = 300;
            return r;
        }, rogue);
        EXPECT_NE(web, nullptr) << local.error();
        if (web)
            p2p_broker_url = LocalHttps::Base(*web);
        return web;
    }

    // A member, so the outside addresses come back when the fixture is destroyed, after TearDown
    // has run.
    LocalHttps local;
};

TEST_F(MetadataBroker, NewRegistersOffTheWindowThreadThenStartsThePull)
{
    // With the rogue certificate the connection ends before any request reaches the handler, so
    // the count is 0 and the control keeps $P1; the pull is started all the same, with that old
    // session.
    const struct {
        bool rogue;
        const char* session;  // in the control afterwards
        size_t requests;
    } cases[] = {{false, "$Q1234", 1}, {true, "$P1", 0}};
    for (const auto& c : cases) {
        Open(kSeed);
        // The seed says the pull is on, which disables New; it is set to 0 and read by Show so
        // that New can be pressed.
        getEncParam3("set::PullStream::0", nullptr, 64, ENCCMD_QUIET);
        Show();
        auto broker = Broker(c.rogue);
        page->lifetimeCtrl->SetValue(2);
        const size_t mark = Mark();
        Click(page->newButton);
        // The click returned while the registration runs: the window thread is free.
        EXPECT_TRUE(page->registering());
        EXPECT_FALSE(page->newButton->IsEnabled());
        Click(page->newButton);  // a second press while one runs does nothing
        std::string progress;
        // The status text is watched on each turn because a later message may replace it. The
        // registration may end before the start commands are through, so the pending tasks are
        // waited for too.
        ASSERT_TRUE(PumpUntil([&] {
            const std::string text = frame->GetStatusBar()->GetStatusText().utf8_string();
            if (text.rfind("P2P:", 0) == 0)
                progress = text;
            return !page->registering() && page->tasksPending() == 0;
        }, 30000));
        EXPECT_FALSE(progress.empty());
        EXPECT_EQ(Text(page->sessionCtrl), c.session) << c.rogue;
        EXPECT_EQ(ppref.getIntParam("p2p_conf", "lifetime", 10), 2);
        EXPECT_EQ(SentSince(mark), (Strings{"set::PullStreamPort::1771", std::string("set::PullStreamDRM::") + c.session,
                                           "set::PullStreamTimeout::20", "set::PullStream::1"}));
        const auto targets = broker->Targets();
        ASSERT_EQ(targets.size(), c.requests) << c.rogue;
        if (c.requests) {
            // The lifetime goes out in seconds, 2 hours times 3600 being 7200, while the
            // preference keeps the 2.
            EXPECT_EQ(targets[0], "/light/qbroker.php?req=register&direct=1&port=1771&par=1&lifetime=7200&uin=MAC-9");
        }
        ASSERT_TRUE(PumpUntil([&] { return page->stopButton->IsEnabled(); }));  // read back: pulling
        Close();
    }
}

}  // namespace
