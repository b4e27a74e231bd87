/*
 * Shows log text that a background watch delivers every two seconds. Depending on two settings,
 * each delivery replaces the box's content or is appended to it, and only appended text is cut
 * back by keepNewest. The toggle sets the fetching flag and starts or stops the watches; the flag
 * also catches a delivery that arrives after switching off.
 */
#include "OrvelLogPanel.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cstdio>

#include "ColorPrint.h"
#include "Settings.h"
#include "framework/LogWatch.h"

namespace {

constexpr int kWidthLess = 80;
constexpr int kHeightLess = 160;

}  // namespace

OrvelLogPanel::OrvelLogPanel(wxWindow* parent) : BasePanel(parent, -1)
{
    makeGUI();
}

void OrvelLogPanel::makeGUI()
{
    setDefaultFont();
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    toggle = new wxToggleButton(this, wxID_ANY, "enable fetching");
    toggle->SetValue(true);
    toggle->Bind(wxEVT_TOGGLEBUTTON, &OrvelLogPanel::onToggleTimer, this);
    row->Add(toggle);
    column->Add(row);
    column->AddSpacer(4);
    logBox = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition,
                            wxSize(win_width - kWidthLess, win_height - kHeightLess),
                            wxTE_MULTILINE | wxTE_DONTWRAP | wxTE_READONLY);
    column->Add(logBox);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, 0, wxLEFT | wxTOP, 8);
    SetSizer(outer);

    // The log is read as soon as the page is shown, then every 2 s.
    auto* watch = new EncLogWatch;
    watch->setSignalAtStart(true);
    setupLoopBGProc(watch, wxNewId(), wxEVT_GETPAGEDATA, kIntervalMs, false, &OrvelLogPanel::onPageDataEvent);
    Bind(wxEVT_SIZE, &OrvelLogPanel::onSize, this);
}

void OrvelLogPanel::onPageDataEvent(PageDataEvent& event)
{
    // A result may already be on its way when fetching is switched off; it is dropped, and the
    // watches are told to stop once more.
    if (!fetching) {
        stopAllWatch();
        return;
    }
    PageData* data = event.getPageData();
    const int size = data ? data->size() : 0;
    const char* text = data ? static_cast<const char*>(data->data()) : nullptr;
    if (!text || size <= 0)
        return;
    // The watch's text ends with a zero; a size never reaches past it.
    const size_t length = size_t(size) - (text[size - 1] == '\0' ? 1 : 0);
    // A log is mostly UTF-8; bytes that are not are still shown, one character each.
    wxString shown = wxString::FromUTF8(text, length);
    if (shown.empty() && length > 0)
        shown = wxString(text, wxConvISO8859_1, length);
    if (_ENCODER_LOG_USE_GETS) {
        logBox->ChangeValue(shown);
        return;
    }
    printf("rec'd:%d\n", size);
    if (_ENCODER_LOG_FETCH_TYPE == 1) {
        logBox->ChangeValue(shown);
    } else {
        // Appending is the one mode in which the box grows from pass to pass, so the trimming
        // belongs here alone.
        logBox->AppendText(shown);
        keepNewest();
    }
    logBox->ShowPosition(logBox->GetLastPosition());
}

void OrvelLogPanel::keepNewest()
{
    // A quick test on the position first, so that the whole text is copied out only when the box
    // may be too full.
    if (size_t(logBox->GetLastPosition()) <= kKeptChars)
        return;
    const wxString all = logBox->GetValue();
    if (all.length() <= kKeptChars)
        return;
    // The cut falls at a line's start, unless one line alone is longer than what is kept.
    const size_t from = all.length() - kKeptChars / 4 * 3;
    // With 1048577 characters, from is 1048577 - 786432 = 262145. The search starts one character
    // earlier, so if from is already a line's start, the newline just before it is found and that
    // line is kept whole.
    const size_t lineStart = all.find('\n', from - 1);
    logBox->ChangeValue(all.Mid(lineStart == wxString::npos || lineStart + 1 >= all.length() ? from : lineStart + 1));
}

void OrvelLogPanel::onToggleTimer(wxCommandEvent& event)
{
    printc_yel("## receive: %s[%d] at(%p)\n", "onToggleTimer", event.GetId(), static_cast<void*>(&event));
    printf("Selection: %d %d ", event.GetSelection(), event.GetInt());
    // Set before the watches start, because onPageDataEvent would drop their result and stop them
    // again while the flag is false.
    fetching = event.IsChecked();
    if (fetching)
        startAllWatch();
    else
        stopAllWatch();
}

void OrvelLogPanel::onSize(wxSizeEvent& event)
{
    // Lets the panel's normal size handling run as well.
    event.Skip();
    if (!logBox)
        return;
    const wxSize size = event.GetSize();
    printc_yel("size (%d,%d)\n", size.GetWidth(), size.GetHeight());
    logBox->SetSize(wxSize(size.GetWidth() - kWidthLess, size.GetHeight() - kHeightLess));
    Layout();
}
