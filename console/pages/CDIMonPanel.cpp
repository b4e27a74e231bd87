/*
 * Fills one page of settings from two separate watches: a field watch with interval 0 that reads
 * the rows back, and a repeating one that asks only for the status text. Both end in showStatus,
 * which fits the text to the window. The on/off box sends its command as soon as it is clicked,
 * while Apply hands the whole gadget list to send_confdata.
 */
#include "CDIMonPanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "ColorPrint.h"
#include "Settings.h"
#include "framework/FieldTable.h"

namespace {

constexpr int kStatusRow = 6;
constexpr int kWrapMargin = 200;
constexpr int kApplyBorder = 16;

}  // namespace

CDIMonPanel::CDIMonPanel(wxWindow* parent) : EncConfPanel(parent)
{
    makeGUI();
}

void CDIMonPanel::makeGUI()
{
    setDefaultFont();
    PFList* fields = keepFields("cdimon_conf");
    gadgets = ConfGadgetList(fields);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "AWS CDI Monitoring");
    box->Add(makeSubPane("AWS CDI Monitoring Conf", fields, gadgets, 0), 0, wxALL, 4);
    if (!gadgets.items.empty())
        onOff = dynamic_cast<wxCheckBox*>(gadgets.items[0].control);
    if (onOff)
        onOff->Bind(wxEVT_CHECKBOX, &CDIMonPanel::onCDIMonOnOff, this);
    // The status row is found by position, so the field list must keep it seventh. A shorter list
    // or another kind of control leaves status null, and showStatus then does nothing.
    if (gadgets.items.size() > kStatusRow)
        status = dynamic_cast<wxStaticText*>(gadgets.items[kStatusRow].control);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(box);
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->Bind(wxEVT_BUTTON, &CDIMonPanel::onSendButton, this);
    column->Add(applyButton, 0, wxALL, kApplyBorder);
    placeColumn(column);
    SetScrollRate(20, 20);

    addFieldWatch({fields}, 0, false, &CDIMonPanel::onPageDataEvent);
    auto* statusWatch = new EncWatch;
    statusWatch->setVerbose(true);
    statusWatch->commands().add(pf_cdimon_status.getCmd(), "-");
    setupLoopBGProc(statusWatch, wxNewId(), wxEVT_GETPAGEDATA, kStatusIntervalMs, true, &CDIMonPanel::onCDIStatusData);
}

void CDIMonPanel::showStatus(const std::string* text)
{
    if (!status)
        return;
    if (text)
        status->SetLabel(wxString::FromUTF8(*text));
    // A null text means the label was already filled by the field pass and only needs wrapping
    // again. A window 1000 wide wraps at 800.
    status->Wrap(win_width - kWrapMargin);
    Layout();
}

void CDIMonPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results)
        return;
    setEncResult2Conf(gadgets, results, 0);
    showStatus(nullptr);
}

void CDIMonPanel::onCDIStatusData(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onCDIStatusData", event);
    // An empty pass must stop here, because the next line reads answer 0.
    if (!results || results->size() == 0)
        return;
    showStatus(&(*results)[0].sval);
}

void CDIMonPanel::onCDIMonOnOff(wxCommandEvent& event)
{
    sendEncCmds(pf_cdimon_state.setCmds(event.IsChecked() ? 1 : 0), false);
}

void CDIMonPanel::onSendButton(wxCommandEvent&)
{
    send_confdata(&gadgets, 0);
}
