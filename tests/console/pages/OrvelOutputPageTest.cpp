// The decoder's output page against the decoder's profile of the test service: the rows read once
// per showing without writing anything back, each change one command in the order made, the LUT
// rows in every style sending escaped paths and showing what the decoder has loaded.
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/tglbtn.h>

#include "DecPageSupport.h"
#include "Settings.h"
#include "framework/EncOptEscape.h"
#include "pages/OrvelOutputPanel.h"

namespace {

using namespace pagetest;

class OutputPage : public DecPageTest<OrvelOutputPanel> {
protected:
    // The LUT rows' slots as a page built now reads them.
    void Slots(int row, const std::vector<std::string>& paths)
    {
        LUT_man t;
        for (size_t s = 0; s < paths.size(); ++s)
            t.set_fname(row, int(s), paths[s]);
    }
    // The user selects entry k of LUT row r in the page's style.
    void SelectLut(int r, int k)
    {
        if (page->lutStyle == 1) {
            page->radioBoxes[r]->SetSelection(k);
            wxCommandEvent e(wxEVT_RADIOBOX, page->radioBoxes[r]->GetId());
            e.SetInt(k);
            page->radioBoxes[r]->GetEventHandler()->ProcessEvent(e);
        } else if (page->lutStyle == 2 || page->lutStyle == 3) {
            ClickToggle(page->groups[r]->buttons[size_t(k)]);
        } else {
            wxRadioButton* b = page->radioButtons[r][k];
            b->SetValue(true);
            wxCommandEvent e(wxEVT_RADIOBUTTON, b->GetId());
            e.SetInt(1);
            b->GetEventHandler()->ProcessEvent(e);
        }
    }
    // The entry LUT row r shows, -1 for none.
    int Shown(int r)
    {
        if (page->lutStyle == 1)
            return page->radioBoxes[r]->GetSelection();
        if (page->lutStyle == 2 || page->lutStyle == 3)
            return page->groups[r]->getIdx();
        for (int k = 0; k <= LUT_man::kSlots; ++k)
            if (page->radioButtons[r][k]->GetValue())
                return k;
        return -1;
    }
    Setting<bool> lutConfig{ENABLE_3D_LUT_CONFIG, true};
    Setting<int> lutStyle{USE_RADIO_3D_LUT_CONF, 1};
    Setting<bool> hideDolby{HIDE_DOLBY_VISION_OUTPUT, false};
    Setting<bool> audioTimer{ENABLE_SHOW_AUDIOTIMER_SWICH, false};
};

TEST_F(OutputPage, ShowingReadsEveryRowOnceAndWritesNothingBack)
{
    OpenDecoder("action::4036=10\nforcergb=-1\nForceMasterMin=0.01\nForceResolution=38402160\n");
    const size_t mark = Mark();
    Show();
    Strings want = kOutputFieldPolls;
    want.insert(want.end(), kOutputLutPolls.begin(), kOutputLutPolls.end());
    EXPECT_EQ(PollsSince(mark), want);
    EXPECT_EQ(SentAfter(mark), Strings{});
    EXPECT_EQ(Row<wxChoice>(page->general, 1)->GetStringSelection(), "10 seconds");
    EXPECT_EQ(Row<wxChoice>(page->video, 2)->GetStringSelection(), "4:2:2");
    EXPECT_EQ(Text(page->noMeta.items[3].control), "0.01");
    EXPECT_EQ(Row<wxChoice>(page->override_, 0)->GetStringSelection(), "UHD");
    // Showing the page again reads again, and still sends nothing.
    const size_t again = Mark();
    Show();
    EXPECT_EQ(PollsSince(again).size(), want.size());
    EXPECT_EQ(SentAfter(again), Strings{});
}

TEST_F(OutputPage, EachChangeSendsItsOneCommandInOrder)
{
    OpenDecoder();
    Show();
    const size_t mark = Mark();
    Choose(Row<wxChoice>(page->general, 1), 3);      // 10 seconds
    Choose(Row<wxChoice>(page->video, 2), 2);        // 4:2:2
    Choose(Row<wxChoice>(page->override_, 0), 4);    // UHD
    Tick(Row<wxCheckBox>(page->general, 0), false);  // standby video off
    Choose(Row<wxChoice>(page->hdmi, 0), 2);         // Dolby Vision CMU
    // A typed text goes once, when it is entered.
    auto* masterMin = Row<wxTextCtrl>(page->noMeta, 3);
    masterMin->ChangeValue("0.0001");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, masterMin->GetId());
    enter.SetEventObject(masterMin);
    masterMin->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(SentAfter(mark), (Strings{"set::action::5306", "set::forcergb::-1", "set::ForceResolution::38402160",
                                        "set::standby_video::0", "set::DolbyTunneling::2",
                                        "set::ForceMasterMin::0.0001"}));
    EXPECT_EQ(service->svc.Value("ForceMasterMin"), "0.0001");
}

TEST_F(OutputPage, HiddenRowsAreNeitherShownNorAsked)
{
    const struct {
        bool hideDolby, audioTimer, lut;
        size_t general, hdmi;
        bool asksDolby, asksTimer, asksLut;
    } cases[] = {
        {true, false, true, 3, 1, false, false, true},
        {false, true, false, 5, 3, true, true, false},
    };
    for (const auto& c : cases) {
        HIDE_DOLBY_VISION_OUTPUT = c.hideDolby;
        ENABLE_SHOW_AUDIOTIMER_SWICH = c.audioTimer;
        ENABLE_3D_LUT_CONFIG = c.lut;
        OpenDecoder();
        EXPECT_EQ(page->general.items.size(), c.general);
        EXPECT_EQ(page->hdmi.items.size(), c.hdmi);
        const size_t mark = Mark();
        Show();
        const Strings polls = PollsSince(mark);
        auto asks = [&](const char* cmd) { return std::find(polls.begin(), polls.end(), cmd) != polls.end(); };
        EXPECT_EQ(asks("get::DolbyTunneling"), c.asksDolby);
        EXPECT_EQ(asks("get::ForceNoMeta"), c.asksDolby);
        EXPECT_EQ(asks("get::show_timer"), c.asksTimer);
        EXPECT_EQ(asks("get::LUT_fc_file"), c.asksLut);
        EXPECT_EQ(page->radioBoxes[0] != nullptr, c.lut);
        Close();
    }
}

TEST_F(OutputPage, LutRowsSendEscapedPathsAndShowTheLoadedOneInEveryStyle)
{
    const std::string odd = "/Volumes/Grade:A/100%/cal.cube";
    for (int style : {0, 1, 2, 3}) {
        USE_RADIO_3D_LUT_CONF = style;
        Slots(0, {"/luts/a.cube", "/luts/b.cube", odd});
        Slots(2, {"/luts/1d-a.cube", odd, ""});
        // The decoder has row 0's third slot loaded, and nothing in row 1.
        OpenDecoder("LUT_3d1_file=" + odd + "\nLUT_3d2_file=/not/in/any/slot.cube\n");
        Show();
        EXPECT_EQ(Shown(0), 3) << style;
        EXPECT_EQ(Shown(1), style <= 1 ? 0 : -1) << style;  // radio controls always have one on
        const size_t mark = Mark();
        SelectLut(2, 2);
        SelectLut(2, 0);
        EXPECT_EQ(SentAfter(mark), (Strings{"set::LUT_1d1_file::" + _escapeEncOpt(odd), "set::LUT_1d1_file::"}))
            << style;
        if (style == 3) {
            EXPECT_EQ(page->groups[0]->buttons[3]->GetLabel(), "cal");
        } else if (style == 2) {
            EXPECT_EQ(page->groups[2]->buttons[3]->GetLabel(), "LUT #3");
        }
        Close();
    }
}

TEST_F(OutputPage, RestartIsSentWithoutHoldingTheWindow)
{
    OpenDecoder();
    Show();
    const size_t mark = Mark();
    wxButton* restart = ButtonLabelled(page, "restart");
    ASSERT_NE(restart, nullptr);
    // The decoder answers after five seconds; the click returns before the answer is in (the
    // service logs a command only when it answers).
    ASSERT_TRUE(service->Fault("delay:5000:1:restart"));
    Click(restart);
    EXPECT_EQ(SentSince(mark), Strings{});
    EXPECT_EQ(SentAfter(mark), Strings{"restart"});
}

}  // namespace
