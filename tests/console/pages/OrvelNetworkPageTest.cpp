// The decoder's network page against the decoder's profile of the test service: Apply sends only
// what the user changed, the automatic jitter is sent only as a real change, the pull connection
// travels escaped and its stored password digest is never shown nor sent back, and the port list
// lives in its file.
#include <sys/stat.h>
#include <wx/gbsizer.h>
#include <wx/spinctrl.h>

#include "DecPageSupport.h"
#include "LiveServers.h"
#include "Paths.h"
#include "pages/OrvelNetworkPanel.h"

namespace {

using namespace pagetest;

using P = OrvelNetworkPanel;

class NetworkPage : public DecPageTest<OrvelNetworkPanel> {
protected:
    void SetUp() override { lsMan.loadDefault(); }
    void OpenPage(const std::string& seed = std::string())
    {
        OpenDecoder(seed);
        ASSERT_TRUE(PumpUntil([&] { return Rows() > 0; }));  // the file task is done
    }
    // Port rows on the page (four windows each).
    int Rows() { return int(page->portGrid->GetItemCount() / 4); }
    wxButton* PortButton(int row, int column)
    {
        wxSizerItem* item = page->portGrid->FindItemAtPosition(wxGBPosition(row, column));
        return item ? dynamic_cast<wxButton*>(item->GetWindow()) : nullptr;
    }
    std::string PortFile() { return testutil::ReadFile(portlist_file); }

    Setting<std::string> portFile{portlist_file, pref.dir.file("portlist.xml")};
    Setting<std::string> pullFile{pulldec_file, pref.dir.file("PULL_DEC.xml")};
};

TEST_F(NetworkPage, ApplySendsOnlyTheRowsChangedSinceTheyWereRead)
{
    OpenPage("jitter=40\nMulticastIP=239.1.1.1\nautojittertimeout=10\nport=1770\nNETWORK::AUTOJITTER=OFF\n");
    const size_t mark = Mark();
    Show();
    EXPECT_EQ(PollsSince(mark), kNetworkPolls);
    EXPECT_EQ(Text(page->network.items[P::kMulticast].control), "239.1.1.1");
    EXPECT_EQ(Row<wxSpinCtrl>(page->network, P::kJitter)->GetValue(), 40);
    // The page's own Apply, not a port row's.
    wxButton* apply = ButtonLabelled(page, "Apply");
    ASSERT_NE(apply, nullptr);
    EXPECT_LT(apply->GetId(), P::kPortButtonBase);

    // Nothing changed: nothing sent (the time-out alone would restart the decoder).
    size_t from = Mark();
    Click(apply);
    EXPECT_EQ(SentAfter(from), Strings{});

    const struct {
        std::function<void()> change;
        Strings sent;
    } cases[] = {
        {[&] { Row<wxSpinCtrl>(page->network, P::kJitter)->SetValue(80); }, {"set::jitter::80"}},
        {[&] {
             page->network.setText(P::kMulticast, "239.2.2.2");
             Row<wxSpinCtrl>(page->network, P::kTimeout)->SetValue(20);
         },
         {"set::MulticastIP::239.2.2.2", "set::autojittertimeout::20"}},
        // The automatic jitter box is never part of Apply.
        {[&] { Row<wxCheckBox>(page->network, P::kAutoJitter)->SetValue(true); }, {}},
    };
    for (const auto& c : cases) {
        from = Mark();
        c.change();
        Click(apply);
        EXPECT_EQ(SentAfter(from), c.sent);
        ASSERT_TRUE(PumpUntil([&] { return PollsSince(from).size() >= 9 || c.sent.empty(); }));  // read back
        Pump(100);
    }
    EXPECT_EQ(service->svc.Value("autojittertimeout"), "20");
    EXPECT_EQ(service->svc.Value("NETWORK::AUTOJITTER"), "OFF");
}

TEST_F(NetworkPage, AutoJitterIsSentOnlyAsAChangeOfTheStateRead)
{
    OpenPage("NETWORK::AUTOJITTER=ON\n");
    auto* box = Row<wxCheckBox>(page->network, P::kAutoJitter);
    // Before the decoder said anything a click cannot know what it would toggle: nothing is sent.
    size_t from = Mark();
    Tick(box, false);
    EXPECT_EQ(SentAfter(from), Strings{});
    EXPECT_TRUE(box->GetValue());  // the box keeps what the page showed

    Show();
    EXPECT_TRUE(box->GetValue());
    EXPECT_FALSE(page->network.items[P::kJitter].control->IsEnabled());
    EXPECT_FALSE(page->network.items[P::kJitter2].control->IsEnabled());
    from = Mark();
    Tick(box, true);  // the same state again (a repeated event): no toggle
    Tick(box, false);
    EXPECT_EQ(SentAfter(from), Strings{"set::network::autojitter::OFF"});
    ASSERT_TRUE(PumpUntil([&] { return PollsSince(from).size() >= 9; }));
    Pump(100);
    EXPECT_EQ(service->svc.Value("NETWORK::AUTOJITTER"), "OFF");
    EXPECT_FALSE(box->GetValue());
    EXPECT_TRUE(page->network.items[P::kJitter].control->IsEnabled());
}

TEST_F(NetworkPage, PullSendsTheConnectionEscapedAndNeverTheStoredDigest)
{
    OpenPage();
    Show();
    page->pull.setText(P::kIpv4, "  10.0.0.7 ");
    Row<wxSpinCtrl>(page->pull, P::kPort)->SetValue(1880);
    page->pull.setText(P::kLogin, "cam:1");
    page->pull.setText(P::kPassword, " p%w:d ");
    page->pull.setText(P::kReporter, "Ann");
    page->pull.setText(P::kDrm, "grp");
    page->pull.setText(P::kProducer, "100%");
    DialogAnswer answer([](wxDialog*) { return wxID_OK; });
    size_t from = Mark();
    Click(page->startButton);
    EXPECT_EQ(SentAfter(from), (Strings{"set::IpLiveConn::10.0.0.7::1880::cam%3A1:: p%25w%3Ad ::Ann::grp::100%25",
                                        "set::IpMode::2"}));
    EXPECT_EQ(answer.titles, Strings{"- Confirm -"});
    ASSERT_TRUE(PumpUntil([&] { return PollsSince(from).size() >= 9; }));
    Pump(100);
    const std::string digest = service->svc.Value("LivePass");
    ASSERT_EQ(digest.size(), 32u);
    // Read back: the texts decoded, the password box empty.
    EXPECT_EQ(Text(page->pull.items[P::kLogin].control), "cam:1");
    EXPECT_EQ(Text(page->pull.items[P::kProducer].control), "100%");
    EXPECT_EQ(Text(page->pull.items[P::kPassword].control), "");
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(page->pull.items[P::kPassword].control)->GetHint(), "(kept by the decoder)");

    // Start again without a password: the decoder keeps its connection.
    from = Mark();
    Click(page->startButton);
    EXPECT_EQ(SentAfter(from), Strings{"set::IpMode::2"});
    // A changed connection without a password is not sent at all.
    page->pull.setText(P::kIpv4, "10.0.0.8");
    from = Mark();
    Click(page->startButton);
    EXPECT_EQ(SentAfter(from), Strings{});
    EXPECT_EQ(service->svc.Value("LivePass"), digest);
    from = Mark();
    Click(page->stopButton);
    EXPECT_EQ(SentAfter(from), Strings{"set::IpMode::1"});
    EXPECT_EQ(answer.titles.size(), 4u);
}

TEST_F(NetworkPage, LiveConnectionAnswersFillByTheirPartCount)
{
    const struct {
        const char* parts;
        const char* ip;
        const char* login;
        const char* producer;
    } cases[] = {
        {"1.2.3.4::1770::ann::0123456789abcdef0123456789abcdef::rep::drm::prod::::", "1.2.3.4", "ann", "prod"},
        {"1.2.3.4::1770::ann", "1.2.3.4", "ann", ""},
        {"1.2.3.4::1770::ann::d::rep::drm::prod", "", "", ""},  // seven parts: left alone
    };
    for (const auto& c : cases) {
        OpenPage();
        // The answer as the decoder stores it, straight into the page's filling.
        auto* results = new EncResultList;
        const char* net[] = {"0", "224.1.1.1", "OFF", "10", "40", "0", "1770"};
        for (const char* v : net)
            results->add("", v);
        results->add("", 1);
        results->add("", c.parts);
        PageDataEvent e(wxID_ANY, wxEVT_GETPAGEDATA, results);
        page->onPageDataEvent(e);
        EXPECT_EQ(Text(page->pull.items[P::kIpv4].control), c.ip) << c.parts;
        EXPECT_EQ(Text(page->pull.items[P::kLogin].control), c.login) << c.parts;
        EXPECT_EQ(Text(page->pull.items[P::kProducer].control), c.producer) << c.parts;
        EXPECT_EQ(Text(page->pull.items[P::kPassword].control), "") << c.parts;
        Close();
    }
}

TEST_F(NetworkPage, RelayChoiceFillsAndLocksTheAddress)
{
    ASSERT_GT(lsMan.size(), 1);
    const LiveServer* second = lsMan.get(1);
    testutil::WriteFile(pulldec_file, "<?xml version=\"1.0\" ?><conf><pulldec ip=\"" + second->ip + "\" port=\"" +
                                          std::to_string(second->port) + "\" /></conf>");
    OpenPage();
    auto* relay = Row<wxChoice>(page->pull, P::kServer);
    EXPECT_EQ(relay->GetCount(), unsigned(lsMan.size() + 1));
    EXPECT_EQ(relay->GetSelection(), 2);  // preselected from the pull settings file
    EXPECT_FALSE(page->pull.items[P::kIpv4].control->IsEnabled());
    Choose(relay, 0);
    EXPECT_TRUE(page->pull.items[P::kIpv4].control->IsEnabled());
    EXPECT_TRUE(page->pull.items[P::kPort].control->IsEnabled());
    Choose(relay, 1);
    EXPECT_EQ(Text(page->pull.items[P::kIpv4].control), lsMan.get(0)->ip);
    EXPECT_EQ(Row<wxSpinCtrl>(page->pull, P::kPort)->GetValue(), lsMan.get(0)->port);
    EXPECT_FALSE(page->pull.items[P::kPort].control->IsEnabled());
}

TEST_F(NetworkPage, PortListLivesInItsFileAndRowsSendTheirPorts)
{
    OpenPage();
    // No file: one "Default" row, not written until the list changes.
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(page->ports[0].name, "Default");
    EXPECT_EQ(page->ports[0].port, 1770);
    const std::string untouched = PortFile();
    EXPECT_EQ(untouched.find("<port"), std::string::npos);

    int added = 0;
    DialogAnswer answer([&](wxDialog* d) {
        if (d->GetTitle() != "Add")
            return wxID_YES;
        auto* name = Child<wxTextCtrl>(d);
        auto* port = Child<wxSpinCtrl>(d);
        name->ChangeValue(added == 0 ? "Studio <A> & B" : "Truck");
        port->SetValue(added == 0 ? 5004 : 6006);
        ++added;
        return wxID_OK;
    });
    wxButton* add = nullptr;
    for (wxWindow* w : page->GetChildren())
        for (wxWindow* c : w->GetChildren())
            if (auto* b = dynamic_cast<wxButton*>(c); b && b->GetLabel() == "Add")
                add = b;
    ASSERT_NE(add, nullptr);
    Click(add);
    Click(add);
    ASSERT_EQ(Rows(), 3);
    std::vector<PortListItem> saved = read_port_list(portlist_file);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1].name, "Studio <A> & B");
    EXPECT_EQ(saved[2].port, 6006);

    size_t from = Mark();
    Click(PortButton(2, 2));
    EXPECT_EQ(SentAfter(from), Strings{"set::port::6006"});
    // Removing renumbers: the row at position i sends item i's port.
    Click(PortButton(1, 3));
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));
    from = Mark();
    Click(PortButton(1, 2));
    EXPECT_EQ(SentAfter(from), Strings{"set::port::6006"});
    Click(PortButton(1, 3));
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 1; }));
    Click(PortButton(0, 3));
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 0; }));
    EXPECT_TRUE(read_port_list(portlist_file).empty());
    EXPECT_NE(PortFile().find("<settings"), std::string::npos);
    // The next start shows "Default" again.
    Close();
    OpenPage();
    EXPECT_EQ(page->ports.size(), 1u);
    EXPECT_EQ(page->ports[0].name, "Default");
}

TEST(PortListFile, ItemsNeedANameAndAValue)
{
    testutil::TempDir dir;
    const std::string path = dir.file("portlist.xml");
    testutil::WriteFile(path, "<?xml version=\"1.0\"?><conf><port name=\"a\" value=\"1234\"/><port name=\"b\"/>"
                              "<port value=\"9\"/><other name=\"c\" value=\"1\"/><port name=\"d\" value=\"x\"/></conf>");
    const std::vector<PortListItem> items = read_port_list(path);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "a");
    EXPECT_EQ(items[0].port, 1234);
    EXPECT_EQ(items[1].port, 0);  // not a number
    // The umask decides: the file is not made writable for everyone after the save.
    const mode_t old = umask(022);
    ASSERT_TRUE(_save_port_list(path, items));
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0002, 0u);
    const std::string text = testutil::ReadFile(path);
    EXPECT_NE(text.find("standalone=\"yes\""), std::string::npos);
    EXPECT_NE(text.find("<settings>"), std::string::npos);
    EXPECT_EQ(read_port_list(path).size(), 2u);
    testutil::WriteFile(path, "<settings><port name=");
    EXPECT_TRUE(read_port_list(path).empty());
}

}  // namespace

namespace {

TEST(LiveConnection, FieldsFollowThePartCount)
{
    auto parts = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "p" + std::to_string(i) + "::";
        return s;
    };
    const struct {
        std::string answer;
        Strings fields;
    } cases[] = {
        {"", {}},
        {"a%3Ab", {"a:b"}},
        {parts(6), {"p0", "p1", "p2", "p3", "p4", "p5"}},
        {parts(7), {}},  // the count nobody answers: nothing is filled
        {parts(8), {"p0", "p1", "p2", "p3", "p4", "p5", "p6"}},
        {parts(16), {"p0", "p1", "p2", "p3", "p4", "p5", "p6"}},
        {parts(17), {}},
        {"h::1770::l::d::r::g%25::p%3A::::", {"h", "1770", "l", "d", "r", "g%", "p:"}},
        {"h::::l", {"h", "", "l"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(live_conn_fields(c.answer), c.fields) << c.answer;
}

}  // namespace
