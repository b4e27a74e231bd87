// The CDI monitoring page: the switch goes out at once, Apply sends the six settings without the
// status, and the status is polled on its own every two seconds and wrapped to the window.
#include "PageFixture.h"
#include "Settings.h"
#include "pages/CDIMonPanel.h"

namespace {

using namespace pagetest;

const char kSeed[] = "VideoMonitor=0\nCdiDstAddr=10.0.0.9\nCdiDstPort=5001\nCdiAddr=10.0.0.2\nCdiChanLimit=8\n"
                     "VideoMonitorSpace=-1\nVideoMonitorStatus=idle\n";

using CDIMonPage = PageTest<CDIMonPanel>;

TEST_F(CDIMonPage, SwitchAtOnceApplyWithoutStatus)
{
    Open(kSeed);
    Show();
    EXPECT_EQ(Text(page->gadgets.items[1].control), "10.0.0.9");
    EXPECT_EQ(Row<wxChoice>(page->gadgets, 5)->GetStringSelection(), "Force YCrCb 4:2:2");
    ASSERT_NE(page->onOff, nullptr);

    size_t mark = Mark();
    Tick(page->onOff, true);
    ASSERT_TRUE(WaitIdle());
    Tick(page->onOff, false);
    ASSERT_TRUE(WaitIdle());
    // Edits wait for Apply.
    Row<wxTextCtrl>(page->gadgets, 1)->ChangeValue("10.0.0.10");
    Row<wxSpinCtrl>(page->gadgets, 2)->SetValue(6000);
    Pump(200);
    EXPECT_EQ(SentSince(mark), (Strings{"set::VideoMonitor::1", "set::VideoMonitor::0"}));

    // The colour sampling sends its own values; Apply has no restart, no stop, no notice.
    const struct {
        int index;
        const char* sent;
    } samplings[] = {{0, "0"}, {1, "1"}, {2, "-1"}, {3, "-2"}};
    StartStream();
    for (const auto& s : samplings) {
        Row<wxChoice>(page->gadgets, 5)->SetSelection(s.index);
        mark = Mark();
        const int done = tasksDone;
        Click(page->applyButton);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(SentSince(mark), (Strings{"set::VideoMonitor::0", "set::CdiDstAddr::10.0.0.10", "set::CdiDstPort::6000",
                                           "set::CdiAddr::10.0.0.2", "set::CdiChanLimit::8",
                                           std::string("set::VideoMonitorSpace::") + s.sent}));
        EXPECT_EQ(tasksDone, done);
    }
}

TEST_F(CDIMonPage, StatusIsPolledAndWrapped)
{
    const int savedWidth = win_width;
    win_width = 500;
    Open(kSeed);
    ASSERT_NE(page->status, nullptr);
    // Polled from the start, without the page being shown.
    ASSERT_TRUE(PumpUntil([&] { return page->status->GetLabel() == "idle"; }, 6000));
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "stream running ";
    getEncParam3("set::VideoMonitorStatus::" + words, nullptr, 64, ENCCMD_QUIET);
    ASSERT_TRUE(PumpUntil([&] { return page->status->GetLabel().Contains("stream running"); }, 6000));
    EXPECT_NE(page->status->GetLabel().Find('\n'), wxNOT_FOUND);
    EXPECT_LE(page->status->GetBestSize().GetWidth(), win_width - 200);
    // Leaving the page stops the poll.
    page->stopAllWatch();
    Pump(200);
    const size_t mark = Mark();
    Pump(2500);
    EXPECT_TRUE(PollsSince(mark).empty());
    win_width = savedWidth;
}

}  // namespace
