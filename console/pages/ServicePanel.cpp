/*
 * Shows the states of two services and lets the user start or stop each. makeGUI sets up a
 * background watch whose results reach onPageDataEvent, which stores them in states_ and relabels
 * the buttons. onBtn picks its command from the stored state, not from the button's label. Index 0
 * or 1 means the same service in the texts, buttons, states and commands.
 */
#include "ServicePanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstdio>

#include "app/ColorPrint.h"
#include "app/ServiceStates.h"
#include "app/Settings.h"

namespace {

constexpr int kWatchMs = 1000;
constexpr int kStopped = 1;
constexpr int kRunning = 4;

}  // namespace

ServicePanel::ServicePanel(wxWindow* parent) : BasePanel(parent)
{
    makeGUI();
}

void ServicePanel::makeGUI()
{
    setDefaultFont();
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Encoder");
    auto* grid = new wxGridBagSizer(2, 8);
    const char* const names[] = {"Voltane3:", "Voltane5:"};
    for (int i = 0; i < 2; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, names[i]), wxGBPosition(i, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        texts_[i] = new wxStaticText(this, wxID_ANY, "");
        grid->Add(texts_[i], wxGBPosition(i, 1), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        buttons_[i] = new wxButton(this, wxID_ANY, "start");
        buttons_[i]->Bind(wxEVT_BUTTON, &ServicePanel::onBtn, this);
        grid->Add(buttons_[i], wxGBPosition(i, 2));
    }
    box->Add(grid);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 0, wxALL, 8);
    SetSizer(top);
    auto* watch = new WSSWatch;
    watch->setSignalAtStart(true);
    watchId_ = int(wxNewId());
    setupLoopBGProc(watch, watchId_, wxEVT_GETPAGEDATA, kWatchMs, false);
}

void ServicePanel::onPageDataEvent(PageDataEvent& event)
{
    // Events of other watches carry a different id and are ignored.
    if (event.GetId() != watchId_)
        return;
    auto* results = dynamic_cast<EncResultList*>(event.getWXO());
    if (!results) {
        printf("no data??\n");
        return;
    }
    // The loop below reads results 0 and 1, so a shorter answer is dropped whole and the old
    // states stay.
    if (results->size() < 2) {
        printf("no data???\n");
        return;
    }
    for (int i = 0; i < 2; ++i) {
        states_[i] = results->di(i);
        const char* text = strCurrentWSStatus(states_[i]);
        texts_[i]->SetLabel(text ? text : "N/A");
        // Any other state leaves the label alone, so the "-" set by onBtn stays until the service
        // is reported as stopped or running.
        if (states_[i] == kStopped)
            buttons_[i]->SetLabel("start");
        else if (states_[i] == kRunning)
            buttons_[i]->SetLabel("stop");
    }
    Layout();
}

void ServicePanel::onBtn(wxCommandEvent& event)
{
    const int i = event.GetEventObject() == buttons_[1] ? 1 : 0;
    if (i == 0)
        printf("button1: %d\n", states_[0]);
    else
        printf("button2\n");
    const std::string& start = i == 0 ? PS_START_W3 : PS_START_W5;
    const std::string& stop = i == 0 ? PS_STOP_W3 : PS_STOP_W5;
    // The initial state 0 also ends here, so a click before the first results does nothing.
    if (states_[i] != kRunning && states_[i] != kStopped)
        return;
    buttons_[i]->SetLabel("-");
    exec_hdos((states_[i] == kRunning ? stop : start).c_str());
}
