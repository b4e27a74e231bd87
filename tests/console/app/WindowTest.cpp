// Tooltips and the clipboard on a real X display.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/tooltip.h>

#include "WindowUtils.h"
#include "support/WxEnv.h"

namespace {

auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

TEST(ConsoleWindow, TooltipIsSetThenReplaced)
{
    _setTT(nullptr, "nothing");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tt");
    EXPECT_EQ(frame->GetToolTip(), nullptr);
    _setTT(frame, "first");
    wxToolTip* tip = frame->GetToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetTip(), "first");
    _setTT(frame, "second");
    EXPECT_EQ(frame->GetToolTip(), tip);  // the same tooltip, its text replaced
    EXPECT_EQ(frame->GetToolTipText(), "second");
    frame->Destroy();
}

TEST(ConsoleWindow, ClipboardTakesTheText)
{
    ASSERT_EQ(copy2Clickboard(wxString::FromUTF8("session $P-123 \xc3\xa4")), 0);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    EXPECT_EQ(data.GetText(), wxString::FromUTF8("session $P-123 \xc3\xa4"));
    // While the clipboard is held open it cannot be had.
    EXPECT_EQ(copy2Clickboard("other"), -1);
    wxTheClipboard->Close();
    EXPECT_EQ(copy2Clickboard("other"), 0);
}

}  // namespace
