// The encoder network page: the three boxes filled from one poll (the description row never asked),
// the address described against the relay list and the session, the relay chooser, and an apply
// that writes out the rate and sends the boxes in order with the restart last.
#include "LiveServers.h"
#include "MarkColours.h"
#include "PageFixture.h"
#include "pages/NetworkPanel.h"

#include <wx/settings.h>

namespace {

using namespace pagetest;

// One name=value line for each of the ten settings the page polls. The address is that of Relay
// One in SetUp, the session Meta_Network1 starts empty, and the rate carries a "k" so that the
// apply test can see it written out.
const char kSeed[] = "bitrate=4000k\nvbr=0.5\nenablestuffing=1\ndecoderip=10.1.1.1\nport=1770\nttl=16\n"
                     "packetsize=1392\nfec=2\nshuffle=5\nMeta_Network1=\n";

class NetworkPage : public PageTest<NetworkPanel> {
protected:
    void SetUp() override
    {
        // lsMan outlives the test, so it is cut down to two known relays. Their order gives the
        // chooser's indexes 0 and 1, and the third argument is what the digits after '$' in a
        // session are held against.
        lsMan.clear();
        lsMan.add("relay1.example", "Relay One", "77", "10.1.1.1");
        lsMan.add("relay2.example", "Relay Two", "88", "10.2.2.2");
    }
    void TearDown() override
    {
        PageTest::TearDown();
        lsMan.loadDefault();
    }
    void Set(const std::string& tag, const std::string& value)
    {
        // Changes the setting behind the page's back: the boxes follow only at the next Show().
        getEncParam3("set::" + tag + "::" + value, nullptr, 64, ENCCMD_QUIET);
    }
    wxStaticText* Desc() { return Row<wxStaticText>(page->decoder, 1); }
};

TEST_F(NetworkPage, AddressDescription)
{
    Open(kSeed);
    const wxColour plain = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    // A session counts only with a leading '$'. It is green when the relay's code follows, as 77
    // does in "$77abc" for Relay One, and red when another code follows or the address is not in
    // the list.
    const struct {
        const char* ip;
        const char* session;
        const char* text;
        wxColour colour;
    } cases[] = {
        {"10.1.1.1", "", "LS: Relay One", plain},
        {"10.1.1.1", "$77abc", "LS: Relay One", GrnMrkClr},
        {"10.1.1.1", "$88abc", "LS: Relay One", RedMrkClr},
        {"10.2.2.2", "$88", "LS: Relay Two", GrnMrkClr},
        {"10.9.9.9", "$77", "(private decoder)", RedMrkClr},
        {"10.9.9.9", "77", "(private decoder)", plain},  // no '$': not a session
    };
    // The page stays open through all cases, so each one must also replace the colour left by the
    // one before: the last goes from red back to plain.
    for (const auto& c : cases) {
        Set("decoderip", c.ip);
        Set("Meta_Network1", c.session);
        const size_t mark = Mark();
        Show();
        EXPECT_EQ(Text(Row<wxTextCtrl>(page->decoder, 0)), c.ip);
        EXPECT_EQ(Desc()->GetLabel(), c.text) << c.ip << " " << c.session;
        EXPECT_EQ(Desc()->GetForegroundColour(), c.colour) << c.ip << " " << c.session;
        const Strings polls = PollsSince(mark);
        EXPECT_EQ(polls.size(), 10u);
        EXPECT_EQ(std::count(polls.begin(), polls.end(), "get::dummy"), 0);
        EXPECT_EQ(polls.back(), "get::Meta_Network1");
    }
    EXPECT_EQ(Text(Row<wxTextCtrl>(page->rate, 0)), "4000k");
    EXPECT_EQ(Row<wxChoice>(page->fec, 1)->GetStringSelection(), "5");
}

TEST_F(NetworkPage, ApplyWritesTheRateOutAndSendsInOrder)
{
    Open(kSeed);
    Show();
    StartStream();
    const size_t mark = Mark();
    // Taken before the click, so a task that ends quickly is still counted by the wait.
    const int done = tasksDone;
    Click(page->applyButton);
    ASSERT_TRUE(WaitTasks(done + 1));
    // 4000k is 4000 * 1024 = 4096000; the box is rewritten with the same figure that is sent.
    EXPECT_EQ(Text(Row<wxTextCtrl>(page->rate, 0)), "4096000");
    EXPECT_EQ(SentSince(mark), (Strings{"stop", "set::bitrate::4096000", "set::vbr::0.5", "set::enablestuffing::1",
                                       "set::decoderip::10.1.1.1", "set::port::1770", "set::ttl::16",
                                       "set::packetsize::1392", "set::fec::2", "set::shuffle::5", "restart", "start"}));
}

TEST_F(NetworkPage, RelayChooser)
{
    Open(kSeed);
    Show();
    // -2 means no dialog came up and -3 that it held no choice; both differ from wxNOT_FOUND (-1),
    // which is a valid result further down.
    int startedOn = -2;
    int pick = 1;
    int answer = wxID_OK;
    // The captures are by reference, so changing pick and answer below steers the next dialog.
    DialogAnswer dialogs([&](wxDialog* d) {
        auto* choice = Child<wxChoice>(d);
        startedOn = choice ? choice->GetSelection() : -3;
        if (choice)
            choice->SetSelection(pick);
        return answer;
    });
    const size_t mark = Mark();
    Click(page->liveButton);
    EXPECT_EQ(dialogs.titles.back(), "Choose Live Server");
    EXPECT_EQ(startedOn, 0);  // the server of the current address
    EXPECT_EQ(Text(Row<wxTextCtrl>(page->decoder, 0)), "10.2.2.2");
    EXPECT_EQ(Desc()->GetLabel(), "LS: Relay Two");

    answer = wxID_CANCEL;
    pick = 0;
    Click(page->liveButton);
    EXPECT_EQ(startedOn, 1);
    EXPECT_EQ(Text(Row<wxTextCtrl>(page->decoder, 0)), "10.2.2.2");

    // A private address starts with nothing chosen; OK without a choice changes nothing.
    Row<wxTextCtrl>(page->decoder, 0)->ChangeValue("10.9.9.9");
    answer = wxID_OK;
    pick = wxNOT_FOUND;
    Click(page->liveButton);
    EXPECT_EQ(startedOn, wxNOT_FOUND);
    EXPECT_EQ(Text(Row<wxTextCtrl>(page->decoder, 0)), "10.9.9.9");
    lsMan.clear();
    Click(page->liveButton);
    EXPECT_EQ(Text(Row<wxTextCtrl>(page->decoder, 0)), "10.9.9.9");
    // Leaves time for a late command to arrive before concluding that there was none.
    Pump(100);
    EXPECT_TRUE(SentSince(mark).empty());  // choosing sends nothing
}

}  // namespace
