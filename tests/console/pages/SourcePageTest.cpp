// The capture source page against the test service: the capture choices from the catalogue and
// the source Apply sends, the restart policy, the source audio monitoring, and the capture LUT
// with its range and matrix.
#include <wx/bmpbuttn.h>
#include <wx/slider.h>

#include "DecPageSupport.h"
#include "Settings.h"
#include "framework/EncOptEscape.h"
#include "pages/CaptureCatalogue.h"
#include "pages/SourcePanel.h"

namespace {

using namespace pagetest;

// Each driver is given as key[label]: the commands carry the key, the choice shows the label. The
// empty input list for drv1::1 makes its second device one without inputs. Device and input names
// such as "Card" or "Pattern" are not seeded here, so the service supplies them itself.
const char kCaptureSeed[] = "CaptureDriverList=drv1[Driver 1]:drv2[Driver 2]:drv3[No Devices]\n"
                            "CaptureInputList::drv1::1=\n";

// Runs the source panel against the service with settings fixed before the page is built, since
// the page reads them then. Members are constructed in this order and destroyed in reverse, so the
// preference file exists before the settings and outlasts them.
class SourcePage : public PageTest<SourcePanel> {
protected:
    // The base closes the page first, so its watches have ended before the LUT title and the
    // capture catalogue change under them. Both are shared state that outlives the fixture, so
    // leaving them would affect later tests.
    void TearDown() override
    {
        PageTest::TearDown();
        LUT_man::titles[0] = savedTitle;
        pvman.publish(std::make_shared<PVCatalogue>());
    }
    // The page is shown: every watch makes its pass.
    void ShowAll()
    {
        // Counts passes, not which watch made them: with 4 watches and 4 passes already counted it
        // waits for 8. The count runs on for the whole test, hence the start value. The base's
        // Show() waits for a single pass only.
        const int before = passes;
        page->startAllWatch();
        ASSERT_TRUE(PumpUntil([&] { return passes >= before + int(page->watches().size()); }));
    }
    // Set commands are sent by tasks, so the list is complete only when none is pending; the extra
    // pumping lets events that are still queued be handled.
    Strings SentAfter(size_t mark)
    {
        EXPECT_TRUE(WaitIdle());
        Pump(50);
        return SentSince(mark);
    }
    static Strings Items(wxChoice* choice)
    {
        Strings items;
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            items.push_back(choice->GetString(i).utf8_string());
        return items;
    }
    // SetValue moves the slider without an event, so the page's handler hears of it only through
    // the event sent here.
    void Slide(int position)
    {
        page->levelSlider->SetValue(position);
        wxScrollEvent e(wxEVT_SCROLL_CHANGED, page->levelSlider->GetId(), position, wxHORIZONTAL);
        e.SetEventObject(page->levelSlider);
        page->levelSlider->GetEventHandler()->ProcessEvent(e);
    }

    OwnPrefFile pref;
    Setting<int> audio{_ENABLE_SOURCE_AUDIO_MONITOR_CONF, 1};
    Setting<bool> restart{_ENABLE_RESTART_WHEN_STREAM_UI, true};
    Setting<bool> lutConfig{ENABLE_3D_LUT_CONFIG, true};
    Setting<int> lutStyle{USE_RADIO_3D_LUT_CONF, 2};
    Setting<int> extend{EXTEND_3D_LUT_RANGE, 0};
    std::string savedTitle = LUT_man::titles[0];
};

TEST_F(SourcePage, ChoicesFollowTheCatalogueAndApplySendsTheChosenSource)
{
    Open(kCaptureSeed);
    ShowAll();
    EXPECT_EQ(Items(page->driverChoice), (Strings{"Driver 1", "Driver 2", "No Devices"}));
    EXPECT_EQ(Items(page->deviceChoice), (Strings{"Card [0]", "Card 2 [1]"}));
    EXPECT_EQ(Items(page->inputChoice), (Strings{"In1", "In2"}));
    EXPECT_EQ((std::vector<int>{page->driverChoice->GetSelection(), page->deviceChoice->GetSelection(),
                                page->inputChoice->GetSelection()}),
              (std::vector<int>{0, 0, 0}));

    // The cases run in order on one page, each starting from the selection the one before applied.
    const struct {
        int driver, device;  // -1: left as the driver change set it
        Strings devices, inputs, sent;
    } cases[] = {
        {1, -1, {"Virtual [0]"}, {"Pattern"},
         {"set::CaptureDriver::drv2", "set::CaptureDevice::drv2::0", "set::CaptureInputName::drv2::0::Pattern"}},
        {2, -1, {}, {}, {"set::CaptureDriver::drv3"}},
        {0, 1, {"Card [0]", "Card 2 [1]"}, {}, {"set::CaptureDriver::drv1", "set::CaptureDevice::drv1::1"}},
        {0, 0, {"Card [0]", "Card 2 [1]"}, {"In1", "In2"},
         {"set::CaptureDriver::drv1", "set::CaptureDevice::drv1::0", "set::CaptureInputName::drv1::0::In1"}},
    };
    for (const auto& c : cases) {
        // Choosing a driver refills the device and input choices, so the device has to be chosen
        // after it.
        Choose(page->driverChoice, c.driver);
        if (c.device >= 0)
            Choose(page->deviceChoice, c.device);
        EXPECT_EQ(Items(page->deviceChoice), c.devices) << c.driver;
        EXPECT_EQ(Items(page->inputChoice), c.inputs) << c.driver;
        // Mark and counters are taken before the click, so nothing the click causes can be missed.
        const size_t mark = Mark();
        const int before = passes;
        const int done = tasksDone;
        Click(page->applyButton);
        ASSERT_TRUE(WaitTasks(done + 1));
        // The commands go from driver to device to input and stop at the first level with nothing
        // selected: drv3 has no devices and sends one, drv1 with device 1 has no inputs and sends
        // two.
        EXPECT_EQ(SentAfter(mark), c.sent) << c.driver;
        // The completion reads the page again: it shows what the service uses now.
        ASSERT_TRUE(PumpUntil([&] { return passes >= before + int(page->watches().size()); }));
        EXPECT_EQ(page->driverChoice->GetSelection(), c.driver);
        // An empty choice reports -1. A case with device -1 that has devices expects the first
        // one, as max(-1, 0) is 0.
        EXPECT_EQ(page->deviceChoice->GetSelection(), c.devices.empty() ? -1 : std::max(c.device, 0));
    }

    // A fetch that replaced the catalogue since the choices were filled: their positions are no
    // longer in it, so Apply sends nothing (and still reads the page again).
    pvman.publish(std::make_shared<PVCatalogue>());
    const size_t mark = Mark();
    const int done = tasksDone;
    Click(page->applyButton);
    // The task still completes with nothing to send, so the count rises by one here too.
    ASSERT_TRUE(WaitTasks(done + 1));
    EXPECT_TRUE(SentAfter(mark).empty());
}

TEST_F(SourcePage, RestartPolicyIsOneExclusiveChoice)
{
    Open("encoder_restart_sync_loss=2\n");
    ShowAll();
    ASSERT_TRUE(page->rsttGroup);
    EXPECT_EQ(page->rsttGroup->getIdx(), 2);
    EXPECT_EQ(page->rsttGroup->buttons[1]->GetToolTipText(),
              "restart streaming if new incompatible signal arrived, freeze frame on signal loss");
    const size_t mark = Mark();
    // The button's index is the value sent: pressing 1 sends 1, and pressing it again releases it
    // and sends 0.
    ClickToggle(page->rsttGroup->buttons[1]);  // Smart
    EXPECT_EQ(page->rsttGroup->getIdx(), 1);
    ClickToggle(page->rsttGroup->buttons[1]);  // Smart again: Never
    EXPECT_EQ(page->rsttGroup->getIdx(), 0);
    EXPECT_EQ(SentAfter(mark), (Strings{"set::encoder_restart_sync_loss::1", "set::encoder_restart_sync_loss::0"}));
    // The service's "unknown" counts as 0.
    ClickToggle(page->rsttGroup->buttons[2]);
    EXPECT_TRUE(WaitIdle());
    // The click's command has to be finished before the service stops. Watches still report their
    // passes without an answer, so ShowAll returns.
    service->svc.Stop();
    ShowAll();
    EXPECT_EQ(page->rsttGroup->getIdx(), 2);  // no answer: nothing changes
}

TEST_F(SourcePage, AudioMonitoringShowsAndSetsTheSourceAudio)
{
    Open("AudioPassThrough=1\nDisableDownmix=0\nDownmixForce=1\nDownmixType=2\nAudioPassLevel=0.5\n");
    ShowAll();
    ASSERT_EQ(page->audioList.items.size(), 3u);
    EXPECT_TRUE(Row<wxCheckBox>(page->audioList, 0)->GetValue());
    EXPECT_FALSE(Row<wxCheckBox>(page->audioList, 1)->GetValue());
    EXPECT_TRUE(Row<wxCheckBox>(page->audioList, 2)->GetValue());
    EXPECT_EQ(page->downmixChoice->GetSelection(), 2);
    EXPECT_EQ(page->levelSlider->GetValue(), 50);

    // Level replies: clamped into the slider, a reply that is no number leaves it.
    const struct {
        // The reply is scaled by 100 and cut, not rounded: 0.379 gives 37, while 1.7 would be 170
        // and stops at 100. The order matters, as "unknown" has to find the 37 left by the case
        // before it.
        const char* reply;
        int slider;
    } levels[] = {{"1.7", 100}, {"-0.2", 0}, {"0.379", 37}, {"unknown", 37}, {"1", 100}};
    for (const auto& l : levels) {
        // Sets the level in the service directly, not through the page, so the slider can change
        // only by the watch reading it.
        getEncParam3(std::string("set::AudioPassLevel::") + l.reply, nullptr, 64, ENCCMD_QUIET);
        ShowAll();
        EXPECT_EQ(page->levelSlider->GetValue(), l.slider) << l.reply;
    }

    const size_t mark = Mark();
    Tick(Row<wxCheckBox>(page->audioList, 1), true);
    Tick(Row<wxCheckBox>(page->audioList, 0), false);
    Choose(page->downmixChoice, 1);
    Click(page->muteButton);
    EXPECT_EQ(page->levelSlider->GetValue(), 0);
    Click(page->unmuteButton);
    EXPECT_EQ(page->levelSlider->GetValue(), 100);
    Slide(37);
    // The slider's 0 to 100 goes out as a fraction with four decimals: 37 becomes 0.3700. Mute and
    // unmute send the two ends of the range.
    EXPECT_EQ(SentAfter(mark), (Strings{"set::DisableDownmix::1", "set::AudioPassThrough::0", "set::DownmixType::1",
                                        "set::AudioPassLevel::0.0000", "set::AudioPassLevel::1.0000",
                                        "set::AudioPassLevel::0.3700"}));
}

TEST_F(SourcePage, LutRowSendsTheChosenSlotEscapedAndShowsTheServicesSlot)
{
    {
        // This object is gone before the page is built, so the page can show the two files only if
        // they were stored outside it.
        LUT_man stored;
        stored.set_fname(0, 0, "/luts/look a.cube");
        stored.set_fname(0, 1, "/luts/grade:A 100%.cube");
    }
    // The escape turns ":" into %3A and "%" into %25, since a colon separates the parts of a
    // command; spaces and slashes stay. The seed uses the form the page sends.
    Open("LUT_3d_file=" + _escapeEncOpt("/luts/grade:A 100%.cube") + "\nCaptureRange=1\nCaptureMatrix=3\n");
    EXPECT_EQ(LUT_man::titles[0], "");
    RadioButtonGroup* row = page->lutGroups[0].get();
    ASSERT_NE(row, nullptr);
    Strings labels;
    for (wxToggleButton* b : row->buttons)
        labels.push_back(b->GetLabel().utf8_string());
    // Button 0 is OFF, so slot n sits at button n + 1. A label is the file name without folder and
    // extension, and an empty slot shows "-".
    EXPECT_EQ(labels, (Strings{"OFF", "look a", "grade:A 100%", "-"}));
    EXPECT_NE(ButtonLabelled(page, "config"), nullptr);
    auto* range = Row<wxChoice>(page->lutList, 1);
    auto* matrix = Row<wxChoice>(page->lutList, 2);
    ASSERT_TRUE(range && matrix);
    EXPECT_EQ(Items(range), (Strings{"Auto", "Full Range (0-4095)", "Legal Range (256-3760)"}));

    ShowAll();
    EXPECT_EQ(row->getIdx(), 2);
    // The range is shifted by one, as Auto stands for -1: the service's 1 selects entry 2, and
    // entry 0 sends -1 below. The matrix has no shift, so 3 selects 3.
    EXPECT_EQ(range->GetSelection(), 2);
    EXPECT_EQ(matrix->GetSelection(), 3);

    const size_t mark = Mark();
    ClickToggle(row->buttons[1]);
    ClickToggle(row->buttons[2]);
    ClickToggle(row->buttons[2]);  // the pressed one again: OFF
    Choose(range, 0);
    Choose(matrix, 2);
    EXPECT_EQ(SentAfter(mark), (Strings{"set::LUT_3d_file::/luts/look a.cube",
                                        "set::LUT_3d_file::/luts/grade%3AA 100%25.cube", "set::LUT_3d_file::",
                                        "set::CaptureRange::-1", "set::CaptureMatrix::2"}));
    EXPECT_EQ(row->getIdx(), 0);
    // The service's empty path shows OFF; a path in no slot leaves the row as it is.
    ClickToggle(row->buttons[1]);
    // The click's own command has to reach the service first, or it could overwrite the path set
    // directly below.
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(service->svc.Value("LUT_3d_file"), "/luts/look a.cube");
    getEncParam3("set::LUT_3d_file::", nullptr, 64, ENCCMD_QUIET);
    ShowAll();
    EXPECT_EQ(row->getIdx(), 0);
    ClickToggle(row->buttons[1]);
    EXPECT_TRUE(WaitIdle());
    getEncParam3("set::LUT_3d_file::/elsewhere.cube", nullptr, 64, ENCCMD_QUIET);
    ShowAll();
    // Button 1 was pressed before the unknown path arrived, so 1 shows that the row was kept,
    // where OFF would be 0.
    EXPECT_EQ(row->getIdx(), 1);
}

TEST_F(SourcePage, ControlsAndWatchesFollowTheSettings)
{
    const struct {
        int audio;
        bool restart, lut;
        int style, extend;
        // Two watches are there in every case; audio monitoring and the restart policy add one
        // each. Turning the LUT settings off does not remove a watch.
        size_t watches;
        const char* fileButton;  // null: none
        unsigned ranges;
    } cases[] = {
        {1, true, true, 2, 0, 4, "config", 3},
        {1, true, true, 1, 1, 4, "Load LUT file", 5},
        {0, false, true, 0, 0, 2, nullptr, 3},
        {0, false, false, 3, 0, 2, nullptr, 0},
    };
    for (const auto& c : cases) {
        // These hide the fixture's settings of the same keys for one round and have to be set
        // before Open, which builds the page.
        Setting<int> a(_ENABLE_SOURCE_AUDIO_MONITOR_CONF, c.audio);
        Setting<bool> r(_ENABLE_RESTART_WHEN_STREAM_UI, c.restart);
        Setting<bool> l(ENABLE_3D_LUT_CONFIG, c.lut);
        Setting<int> s(USE_RADIO_3D_LUT_CONF, c.style);
        Setting<int> e(EXTEND_3D_LUT_RANGE, c.extend);
        Open(kCaptureSeed);
        EXPECT_EQ(page->watches().size(), c.watches) << c.style;
        EXPECT_EQ(page->audioList.items.size(), c.audio ? 3u : 0u);
        EXPECT_EQ(page->rsttGroup != nullptr, c.restart);
        EXPECT_EQ(page->lutFileButton ? page->lutFileButton->GetLabel().utf8_string() : std::string(),
                  c.fileButton ? c.fileButton : "");
        auto* range = Row<wxChoice>(page->lutList, 1);
        // Row gives null when the LUT rows were not built, which counts as 0 entries.
        EXPECT_EQ(range ? range->GetCount() : 0u, c.ranges);
        const size_t mark = Mark();
        ShowAll();
        // Without the LUT settings the LUT watch asks nothing; the catalogue is always read.
        Strings polls = PollsSince(mark);
        // ShowAll waits for one pass of each watch, so a key that is read appears exactly once
        // after the mark.
        EXPECT_EQ(std::count(polls.begin(), polls.end(), "get::LUT_3d_file"), c.lut ? 1 : 0);
        EXPECT_EQ(std::count(polls.begin(), polls.end(), "get::CaptureDriverList"), 1);
        EXPECT_EQ(std::count(polls.begin(), polls.end(), "get::AudioPassLevel"), c.audio ? 1 : 0);
        // Open does not close an earlier page, so each round closes its own, while its settings
        // still hold.
        Close();
    }
}

}  // namespace
