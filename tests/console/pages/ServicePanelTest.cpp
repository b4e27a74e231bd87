// The service page: the two encoder services' states from its watch, and the buttons that start
// or stop a service only in a stopped or running state.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "PageSupport.h"
#include "app/ServiceStates.h"
#include "pages/ServicePanel.h"
#include "support/WxEnv.h"

namespace {

using testutil::Pump;
using testutil::PumpUntil;

auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

std::string Text(const wxWindow* w)
{
    return w->GetLabel().utf8_string();
}

void Press(wxButton* b)
{
    wxCommandEvent click(wxEVT_BUTTON, b->GetId());
    click.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(click);
}

TEST(ServicePage, StatesAndButtons)
{
    S3 = 1;
    S5 = 1;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "service");
    auto* page = new ServicePanel(frame);
    frame->Show();
    // Before the first poll: empty texts, "start", and a press does nothing (state 0).
    EXPECT_EQ(Text(page->stateText(0)), "");
    EXPECT_EQ(Text(page->button(0)), "start");
    Press(page->button(0));
    EXPECT_EQ(Text(page->button(0)), "start");
    EXPECT_EQ(S3.load(), 1);

    page->startAllWatch();
    ASSERT_TRUE(PumpUntil([&] { return Text(page->stateText(0)) == "STOPPED"; }));
    EXPECT_EQ(Text(page->stateText(1)), "STOPPED");
    Press(page->button(0));
    EXPECT_EQ(Text(page->button(0)), "-");
    ASSERT_TRUE(PumpUntil([&] { return Text(page->button(0)) == "stop"; }));
    EXPECT_EQ(Text(page->stateText(0)), "RUNNING");
    EXPECT_EQ(Text(page->button(1)), "start");

    // Pending, paused and unknown states: the button keeps its label and a press does nothing.
    const struct {
        int state;
        const char* text;
    } cases[] = {{2, nullptr}, {3, nullptr}, {5, nullptr}, {6, nullptr}, {7, nullptr}, {9, "N/A"}, {0, "N/A"}};
    for (const auto& c : cases) {
        S5 = c.state;
        ASSERT_TRUE(PumpUntil([&] { return page->state(1) == c.state; })) << c.state;
        const char* want = c.text ? c.text : strCurrentWSStatus(c.state);
        EXPECT_EQ(Text(page->stateText(1)), want) << c.state;
        EXPECT_EQ(Text(page->button(1)), "start") << c.state;
        Press(page->button(1));
        EXPECT_EQ(Text(page->button(1)), "start") << c.state;
        EXPECT_EQ(S5.load(), c.state);
    }
    testutil::ClosePage(page, frame);
    S3 = 1;
    S5 = 1;
}

}  // namespace
