/*
 * Shows the decoder's status in three columns of eight fields and starts or stops a stream
 * session. A watch asks for the fields again and again; onPageDataEvent spreads the answers over
 * the columns and takes ipMode_ from them, and showIpMode turns that mode into button states. The
 * buttons only send commands and leave ipMode_ alone, so they change their look when a later
 * answer reports the new mode. Until the first answer the mode is 0 and neither starting nor
 * stopping is possible.
 */
#include "OrvelInfoPanel.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <cctype>
#include <cstdio>

#include "app/ColorPrint.h"
#include "app/MarkColours.h"
#include "app/PrefStore.h"
#include "app/Settings.h"
#include "framework/PFMan.h"

namespace {

constexpr int kStatusMs = 1400;
constexpr int kColumnRows = 8;
// Positions in the answers, which follow the order of the "orvel_info" fields because the watch is
// filled from that list. 15 is the last row of the second column (8 + 7), 20 the fifth row of the
// third (16 + 4).
constexpr int kIpModeField = 15;
constexpr int kBitrateField = 20;
const int kColumnGaps[3] = {8, 18, 18};

// The same numbers are used in the answers and in the "set::IpMode::" commands. They are compared
// as whole values, not as bits; any other value disables the buttons.
enum IpMode { kUnicast = 1, kServer = 2, kSession = 4 };

void Paint(wxButton* button, bool enabled, const wxColour& text, const wxColour& back = wxNullColour)
{
    if (!button)
        return;
    button->Enable(enabled);
    button->SetForegroundColour(text);
    // The default wxNullColour is not a valid colour, so leaving out the background keeps the
    // present one.
    if (back.IsOk())
        button->SetBackgroundColour(back);
}

}  // namespace

void _force2refresh(wxWindow* window)
{
    // The cast of a null pointer is null, so showIpMode may pass stopBtn_ even in the layout with
    // one button.
    auto* button = dynamic_cast<wxButton*>(window);
    if (!button)
        return;
    const wxString label = button->GetLabel();
    button->SetLabel("");
    button->SetLabel(label);
}

OrvelInfoPanel::OrvelInfoPanel(wxWindow* parent) : InfoPanel(parent, false)
{
    makeGUI();
}

void OrvelInfoPanel::makeGUI()
{
    setDefaultFont();
    printc_yel("IsDarkMode? %d\n", isDarkMode());
    PFMan registry;
    // fields_ owns the list that createPFList returns. A null result is replaced by an empty list,
    // since the code below reads it without checking.
    fields_.reset(registry.createPFList("orvel_info"));
    if (!fields_)
        fields_ = std::make_unique<PFList>();
    gadgets_ = ConfGadgetList(fields_.get());

    auto* outer = new wxGridBagSizer(6, 5);
    auto* statusBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Status");
    if (ORVEL_INFO_STATUSBOX_SIZE > 0) {
        statusBox->GetStaticBox()->SetMinSize(wxSize(ORVEL_INFO_STATUSBOX_SIZE, -1));
        statusBox->GetStaticBox()->SetMaxSize(wxSize(ORVEL_INFO_STATUSBOX_SIZE, -1));
    }
    statusBox->AddStretchSpacer();
    for (int c = 0; c < 3; ++c) {
        // Column 1 takes fields 8..15, column 2 fields 16..23. A shorter list just leaves the
        // later columns short or empty. The slices are members because the gadget lists and panes
        // are given their addresses.
        const size_t from = size_t(c * kColumnRows);
        for (size_t i = from; i < from + kColumnRows && i < fields_->size(); ++i)
            columnFields_[c].push_back((*fields_)[i]);
        columns_[c] = ConfGadgetList(&columnFields_[c]);
        statusBox->AddSpacer(kColumnGaps[c]);
        statusBox->Add(makeSubPane("orvel_info", &columnFields_[c], columns_[c], 0), 0, wxEXPAND);
    }
    statusBox->AddStretchSpacer();
    outer->Add(statusBox, wxGBPosition(0, 0));

    auto* sessionRow = new wxBoxSizer(wxHORIZONTAL);
    auto* sessionBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Session");
    sessionBox->AddSpacer(4);
    // Without wxTE_PROCESS_ENTER the box would send no wxEVT_TEXT_ENTER, and onEnterSesText would
    // not run.
    sessionBox_ = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(100, -1), 0, nullptr,
                                 wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    sessionBox->Add(sessionBox_, 0, wxALIGN_CENTER_VERTICAL);
    sessionBox->AddSpacer(4);
    if (ORVEL_INFO_1SESS_BTN == 1) {
        startBtn_ = new wxButton(this, wxID_ANY, "Start Session");
        startBtn_->SetLabel("-");
    } else {
        startBtn_ = new wxButton(this, wxID_ANY, "Start");
    }
    sessionBox->Add(startBtn_, 0, wxALIGN_CENTER_VERTICAL);
    sessionBox->AddSpacer(4);
    if (ORVEL_INFO_1SESS_BTN != 1) {
        stopBtn_ = new wxButton(this, wxID_ANY, "Stop");
        sessionBox->Add(stopBtn_, 0, wxALIGN_CENTER_VERTICAL);
        sessionBox->AddSpacer(4);
    }
    sessionRow->Add(sessionBox);
    sessionRow->AddSpacer(4);
    fillSessions("");
    if (stopBtn_)
        stopBtn_->Bind(wxEVT_BUTTON, &OrvelInfoPanel::onStopSesBtn, this);
    startBtn_->Bind(wxEVT_BUTTON, &OrvelInfoPanel::onStartSesBtn, this);
    sessionBox_->Bind(wxEVT_TEXT_ENTER, &OrvelInfoPanel::onEnterSesText, this);
    fpsBox_ = makeFpsBox(true);
    sessionRow->Add(fpsBox_);
    outer->Add(sessionRow, wxGBPosition(1, 0));

    outer->Add(makePictureRow(8), wxGBPosition(2, 0));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(outer, 0, wxTOP | wxLEFT, 8);
    SetSizer(top);
    SetScrollbars(20, 20, 50, 50);
    // Needs the buttons to exist already, as startBtn_ is used there without a null check.
    showIpMode();
    Layout();

    auto* status = new EncWatch;
    _addGetCmdsFromPFList(status->commands(), fields_.get());
    status->setVerbose(true);
    status->setAbortOnError(false);
    statusWatch_ = status;
    // Kept so that onPageDataEvent can tell the status answers from events with another id.
    statusWatchId_ = int(wxNewId());
    setupLoopBGProc(status, statusWatchId_, wxEVT_GETPAGEDATA, kStatusMs, false);
    setupPreviewWatches();
}

void OrvelInfoPanel::fillSessions(const std::string& select)
{
    // Rebuilding drops the old entries, so the caller names the session to select again; an empty
    // name selects nothing.
    sessionBox_->Clear();
    const std::vector<std::string> sessions = ppref.getDRMs();
    for (size_t i = 0; i < sessions.size(); ++i) {
        printf("w:%zu:%s\n", i, sessions[i].c_str());
        sessionBox_->Append(wxString::FromUTF8(sessions[i]));
        if (!select.empty() && sessions[i] == select)
            sessionBox_->SetSelection(int(i));
    }
}

void OrvelInfoPanel::onPageDataEvent(PageDataEvent& event)
{
    printd("## receive: %s[%d] at(%p)\n", "onPageDataEvent", event.GetId(), static_cast<void*>(&event));
    if (event.GetId() != statusWatchId_)
        return;
    auto* results = dynamic_cast<EncResultList*>(event.getWXO());
    if (!results)
        return;
    printc_yel("count:%d\n", results->size());
    if (results->size() > kBitrateField) {
        // Changed in place, so this must come before the columns are filled. Only a text starting
        // with a digit gets the unit: "4000000" becomes "4000000bps", while "-" stays as it is.
        EncCmdItem& bitrate = (*results)[kBitrateField];
        if (!bitrate.sval.empty() && isdigit(static_cast<unsigned char>(bitrate.sval[0])))
            bitrate.sval += "bps";
    }
    if (results->size() > kIpModeField) {
        ipMode_ = results->di(kIpModeField);
        showIpMode();
    }
    for (int c = 0; c < 3; ++c)
        setEncResult2Conf(columns_[c], results, c * kColumnRows);
    Layout();
}

void OrvelInfoPanel::showIpMode()
{
    const bool stoppable = ipMode_ == kServer || ipMode_ == kSession;
    if (stopBtn_) {
        Paint(startBtn_, ipMode_ == kUnicast, ipMode_ == kUnicast ? GrnMrkClr : DftMrkClr);
        Paint(stopBtn_, stoppable, stoppable ? RedMrkClr : DftMrkClr);
    } else if (ipMode_ == kUnicast) {
        startBtn_->SetLabel("Start Session");
        Paint(startBtn_, true, *wxWHITE, DrkGrnClr);
    } else if (stoppable) {
        startBtn_->SetLabel("Stop Session");
        Paint(startBtn_, true, *wxWHITE, DrkRedClr);
    } else {
        // The background is set here too, because the green or red of an earlier mode would
        // otherwise stay on the disabled button.
        startBtn_->SetLabel("-");
        Paint(startBtn_, false, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT),
              wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    }
    _force2refresh(startBtn_);
    _force2refresh(stopBtn_);
}

void OrvelInfoPanel::onStartSesBtn(wxCommandEvent& event)
{
    // In the layout with one button this handler also serves as Stop, depending on the last mode
    // read. With two buttons a running session makes it do nothing.
    if (ipMode_ == kServer || ipMode_ == kSession) {
        if (!stopBtn_)
            onStopSesBtn(event);
        return;
    }
    printc_red("button clicked \n");
    const std::string text = sessionBox_->GetValue().utf8_string();
    // The text is stored before the list is rebuilt, since fillSessions reads the stored sessions
    // and selects the one matching it.
    ppref.pushDRM(text.c_str(), kSessionsKept);
    fillSessions(text);
    // The session and the mode are set first and the restart comes last. Either mode, 4 or 2,
    // counts as stoppable in showIpMode.
    sendEncCmds({"set::IpSession::" + text, _USE_EXT_IP_MODE ? "set::IpMode::4" : "set::IpMode::2", "restart"}, false);
}

void OrvelInfoPanel::onStopSesBtn(wxCommandEvent&)
{
    printc_red("button clicked \n");
    sendEncCmds({"set::IpMode::1", "restart"}, false);
}

void OrvelInfoPanel::onEnterSesText(wxCommandEvent& event)
{
    // Enter may only start. Passed on in mode 2 or 4, it would stop the running session in the
    // layout with one button.
    if (ipMode_ == kUnicast)
        onStartSesBtn(event);
    else
        printc_red("#ERR: the button state is unknown\n");
}
