// The transport page: the settings box follows the protocol at once, the window fields follow the
// manual switch but are always sent, and the calculator fills the window fields without sending.
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "PageFixture.h"
#include "pages/RLMXPanel.h"
#include "pages/RlmxGuessDialog.h"

namespace {

using namespace pagetest;

// UseMPUDP=0 makes the UDP box the one shown first, and ManualRLMX=0 starts with the switch off.
// The bitrate of 4000 differs from the calculator's own 4001, so a test can tell which of the two
// it was given.
const char kSeed[] = "UseMPUDP=0\nManualRLMX=0\nMPUDP_CWND=200\nMPUDP_CWND_MIN=20\nMPUDP_CWND_MAX=300\n"
                     "MPUDP_ACK_TO=720\nMPUDP_SND_TO=2000\nJITTER_RTT_X=2\nJITTER2_PERCENT=10\nMPUDP_MAX_BRT=120\n"
                     "networkmultiplex=1\npacketsize=1392\nbitrate=4000\n";

class TransportPage : public PageTest<RLMXPanel> {
protected:
    // Asks the static box for its own shown flag, which is what hiding the settings box changes.
    bool RlmxShown() { return page->rlmxBox->GetStaticBox()->IsShown(); }
    bool UdpShown() { return page->udpBox->GetStaticBox()->IsShown(); }
    Strings EnabledWindowRows()
    {
        Strings out;
        // Row 0 is the manual switch itself, so it stays "on" while the rows after it follow its
        // state.
        for (size_t i = 0; i < page->rlmx.items.size(); ++i)
            out.push_back(page->rlmx.items[i].control->IsEnabled() ? "on" : "off");
        return out;
    }
};

TEST_F(TransportPage, BoxesFollowTheProtocolAndWindowsTheSwitch)
{
    Open(kSeed);
    ASSERT_EQ(page->rlmx.items.size(), 9u);
    EXPECT_EQ(page->rlmx.items[0].label, "");
    EXPECT_EQ(page->rlmx.items[0].control->GetLabel(), "Manual RLMX Settings");
    EXPECT_EQ(page->rlmx.items[5].note, "ms; How long interface is to wait before switching to ping/echo mode");
    EXPECT_EQ(page->udp.items[0].note, "Multiplex: one stream split (50/50) into two connections\n"
                                       "Broadcast: two duplicated streams to two decoders");
    Show();
    EXPECT_FALSE(RlmxShown());
    EXPECT_TRUE(UdpShown());
    EXPECT_EQ(EnabledWindowRows(), (Strings{"on", "off", "off", "off", "off", "off", "off", "off", "off"}));

    // Taken before the first choice, so the one mark covers both the silent edits and the later
    // apply.
    const size_t mark = Mark();
    Choose(Row<wxChoice>(page->proto, 0), 1);
    EXPECT_TRUE(RlmxShown());
    EXPECT_FALSE(UdpShown());
    Tick(Row<wxCheckBox>(page->rlmx, 0), true);
    EXPECT_EQ(EnabledWindowRows(), Strings(9, "on"));
    Tick(Row<wxCheckBox>(page->rlmx, 0), false);
    page->showRLMXPane(7);  // neither protocol: both boxes stay
    EXPECT_TRUE(RlmxShown());
    EXPECT_FALSE(UdpShown());
    // Gives a stray command time to go out before the check that none did.
    Pump(100);
    EXPECT_TRUE(SentSince(mark).empty());

    // Disabled window fields are sent all the same.
    const int done = tasksDone;
    Click(page->applyButton);
    ASSERT_TRUE(WaitTasks(done + 1));
    // Nothing was sent before the click, so this is exactly what apply sends, in order. UseMPUDP
    // is 1 from the choice above, ManualRLMX is 0 because the switch was ticked and cleared again,
    // and the restart comes after every setting.
    EXPECT_EQ(SentSince(mark), (Strings{"set::UseMPUDP::1", "set::ManualRLMX::0", "set::MPUDP_CWND::200",
                                       "set::MPUDP_CWND_MIN::20", "set::MPUDP_CWND_MAX::300", "set::MPUDP_ACK_TO::720",
                                       "set::MPUDP_SND_TO::2000", "set::JITTER_RTT_X::2", "set::JITTER2_PERCENT::10",
                                       "set::MPUDP_MAX_BRT::120", "set::networkmultiplex::1", "restart"}));
}

TEST_F(TransportPage, CalculatorFillsTheWindowFields)
{
    Open(kSeed);
    std::vector<int> seeded;
    int interfaces = 2;
    // The handler captures this and the interface count by reference, so assigning them later
    // changes how the next dialog is answered.
    int answer = RlmxGuessDialog::kPutResults;
    DialogAnswer dialogs([&](wxDialog* d) {
        auto* calc = dynamic_cast<RlmxGuessDialog*>(d);
        if (!calc)
            return int(wxID_CANCEL);
        // Read before the count is changed below, so these are the values the dialog opened with.
        seeded.clear();
        for (const _RlmxGuessDlgItem& row : calc->rows)
            seeded.push_back(row.control->GetValue());
        calc->rows[RlmxGuessDialog::kInterfaces].control->SetValue(interfaces);
        wxCommandEvent click;
        // The calculation is called directly, and the returned code then closes the dialog and
        // decides whether its results are used.
        calc->onCalc(click);
        return answer;
    });
    // Before the first poll the calculator starts from 1392 bytes and 4001 kbps.
    Click(page->guessButton);
    EXPECT_EQ(seeded, (std::vector<int>{1, 1392, 4001, 150}));
    EXPECT_EQ(dialogs.titles.back(), "Calculate RLMX params");
    Show();
    const size_t mark = Mark();
    Click(page->guessButton);
    // The first field is 1 again although the previous dialog was set to 2: each opening starts
    // afresh. The bitrate is now the polled 4000.
    EXPECT_EQ(seeded, (std::vector<int>{1, 1392, 4000, 150}));
    EXPECT_EQ(Row<wxSpinCtrl>(page->rlmx, 1)->GetValue(), 112);
    EXPECT_EQ(Row<wxSpinCtrl>(page->rlmx, 2)->GetValue(), 56);
    EXPECT_EQ(Row<wxSpinCtrl>(page->rlmx, 3)->GetValue(), 56);

    // The dialog's OK button ends it without results.
    interfaces = 3;
    // With 3 interfaces a result taken over by mistake could differ from the 112 already in the
    // field.
    answer = wxID_OK;
    Click(page->guessButton);
    EXPECT_EQ(Row<wxSpinCtrl>(page->rlmx, 1)->GetValue(), 112);
    Pump(100);
    EXPECT_TRUE(SentSince(mark).empty());
}

}  // namespace
