/*
 * Shows a protocol choice, two boxes of settings of which the protocol picks one, and a calculator
 * for window sizes. A watch asks for the fields of all three lists in order, then for packet size
 * and bitrate; onPageDataEvent takes the answers back by position, so its offsets must match that
 * order. The last two answers become the starting values of the Guess dialog. Its results go only
 * into the controls, and Apply hands all three lists over.
 */
#include "RLMXPanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ColorPrint.h"
#include "RlmxGuessDialog.h"
#include "framework/FieldTable.h"

namespace {

constexpr int kGap = 4;
constexpr int kSpacer = 8;
// Answers after the fields: packet size and bitrate.
constexpr int kFieldAnswers = 11;
constexpr int kWindowRows = 8;  // RLMX rows 1..8
const char kMultiplexNote[] = "Multiplex: one stream split (50/50) into two connections\n"
                              "Broadcast: two duplicated streams to two decoders";

// A result text of the calculator as a number for a spin row (held at the int's limits).
int ResultNumber(const std::string& text)
{
    // Text without a leading number gives 0, and strtoll stops at its own limits, so the clamp
    // below has a value to work on in each case.
    const long long n = strtoll(text.c_str(), nullptr, 10);
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int(n);
}

}  // namespace

RLMXPanel::RLMXPanel(wxWindow* parent) : EncConfPanel(parent)
{
    makeGUI();
}

void RLMXPanel::makeGUI()
{
    setDefaultFont();
    mainSizer = new wxBoxSizer(wxVERTICAL);
    rlmxBox = new wxStaticBoxSizer(wxVERTICAL, this, "RLMX Settings");
    udpBox = new wxStaticBoxSizer(wxVERTICAL, this, "UDP Settings");

    PFList* protoFields = keepFields("userlmx");
    PFList* rlmxFields = keepFields("rlmx");
    PFList* udpFields = keepFields("udp");
    proto = ConfGadgetList(protoFields);
    rlmx = ConfGadgetList(rlmxFields);
    udp = ConfGadgetList(udpFields);
    if (!rlmx.items.empty())
        rlmx.items[0].label.clear();  // the check box carries its own label
    for (size_t i = 1; i < rlmx.items.size(); ++i)
        rlmx.items[i].note = rlmx.items[i].field->description;
    if (!udp.items.empty())
        udp.items[0].note = kMultiplexNote;

    // The labels and notes must be set before these calls, and the control pointers are read only
    // after them.
    wxSizer* protoPane = makeSubPane("userlmx", protoFields, proto, 0);
    rlmxBox->Add(makeSubPane("rlmx", rlmxFields, rlmx, 0), 0, wxALL, kGap);
    udpBox->Add(makeSubPane("udp", udpFields, udp, 0), 0, wxALL, kGap);
    if (!proto.items.empty() && proto.items[0].control)
        proto.items[0].control->Bind(wxEVT_CHOICE, &RLMXPanel::onProtoChange, this);
    if (!rlmx.items.empty() && rlmx.items[0].control)
        rlmx.items[0].control->Bind(wxEVT_CHECKBOX, &RLMXPanel::onManualRLMXChange, this);

    auto* buttons = new wxGridSizer(1, 2, kGap, kGap);
    applyButton = new wxButton(this, wxWindow::NewControlId(), "Apply");
    applyButton->Bind(wxEVT_BUTTON, &RLMXPanel::onSendButton, this);
    guessButton = new wxButton(this, wxID_ANY, "Guess");
    guessButton->Bind(wxEVT_BUTTON, &RLMXPanel::onGuessBtn, this);
    buttons->Add(applyButton);
    buttons->Add(guessButton);

    mainSizer->Add(protoPane);
    mainSizer->AddSpacer(kSpacer);
    mainSizer->Add(rlmxBox, 0, wxEXPAND);
    mainSizer->AddSpacer(kSpacer);
    mainSizer->Add(udpBox, 0, wxEXPAND);
    mainSizer->AddSpacer(kSpacer);
    mainSizer->Add(buttons);
    placeColumn(mainSizer);
    SetScrollRate(20, 20);

    // The list order fixes the answer positions: protocol first, then rlmx, then udp.
    EncWatch* watch = addFieldWatch({protoFields, rlmxFields, udpFields}, 0, false, &RLMXPanel::onPageDataEvent);
    // These two must follow the fields, because their answers are read at positions 11 and 12.
    watch->commands().add(inf_pkt_size.getCmd(), packetSize);
    watch->commands().add(pf_bitrate.getCmd(), bitrate);
}

void RLMXPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results)
        return;
    // The offsets count on a single protocol field: if rlmx holds 9 entries, udp starts at answer
    // 1 + 9 = 10.
    setEncResult2Conf(proto, results, 0);
    setEncResult2Conf(rlmx, results, 1);
    setEncResult2Conf(udp, results, 1 + int(rlmx.items.size()));
    // With fewer than 13 answers the visible box, the enabled rows and the calculator's starting
    // values stay as they are.
    if (results->size() < kFieldAnswers + 2)
        return;
    // Answer 0 is the protocol, answer 1 the manual check box; the same two methods serve the
    // user's own changes.
    showRLMXPane((*results)[0].ival);
    enableRLMXFields((*results)[1].ival);
    // An answer that is no size (0 from "unknown") keeps the calculator's last starting value.
    if ((*results)[kFieldAnswers].ival > 0)
        packetSize = (*results)[kFieldAnswers].ival;
    if ((*results)[kFieldAnswers + 1].ival > 0)
        bitrate = (*results)[kFieldAnswers + 1].ival;
}

void RLMXPanel::onProtoChange(wxCommandEvent& event)
{
    printf("Protocol changed %d\n", event.GetSelection());
    showRLMXPane(event.GetSelection());
}

void RLMXPanel::onManualRLMXChange(wxCommandEvent& event)
{
    printf("manual RLMX changed %d\n", event.GetInt());
    enableRLMXFields(event.GetInt());
}

// Protocol 1 shows the RLMX box and 0 the UDP box. Another value, such as -1 from a choice without
// a selection, changes nothing.
void RLMXPanel::showRLMXPane(int protocol)
{
    if (protocol != 0 && protocol != 1)
        return;
    mainSizer->Show(rlmxBox, protocol == 1, true);
    mainSizer->Show(udpBox, protocol == 0, true);
    Layout();
}

// Item 0 is the manual check box itself and is left out, so that it can be ticked again; items 1
// to 8 follow it.
void RLMXPanel::enableRLMXFields(int manual)
{
    for (size_t i = 1; i < rlmx.items.size() && i <= kWindowRows; ++i)
        if (rlmx.items[i].control)
            rlmx.items[i].control->Enable(manual != 0);
}

void RLMXPanel::onSendButton(wxCommandEvent&)
{
    postStatusText("send...");
    // The list of the hidden box is passed along too.
    applyWithRestart({&proto, &rlmx, &udp});
}

void RLMXPanel::onGuessBtn(wxCommandEvent&)
{
    RlmxGuessDialog dialog(this, -1, "Calculate RLMX params", wxDefaultPosition, wxDefaultSize,
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialogBox");
    // The starting values have to be in the dialog before makeGUI builds it.
    dialog.setParams(packetSize, bitrate);
    dialog.makeGUI();
    dialog.CentreOnParent();
    // Closing the dialog in another way leaves the rows unchanged.
    if (dialog.ShowModal() != RlmxGuessDialog::kPutResults)
        return;
    printf("get the guessed figures...\n");
    const int total = ResultNumber(dialog.totalText);
    const int each = ResultNumber(dialog.eachText);
    printf("total CWND: %d each CWND: %d\n", total, each);
    // Cwnd, then the per-interface minimum and maximum; sent only by Apply.
    const int rowsValue[] = {total, each, each};
    // Value i goes to item i + 1 because item 0 is the check box. A missing item or a control that
    // is no spin control is passed over.
    for (int i = 0; i < 3 && i + 1 < int(rlmx.items.size()); ++i)
        if (auto* spin = dynamic_cast<wxSpinCtrl*>(rlmx.items[size_t(i) + 1].control))
            spin->SetValue(rowsValue[i]);
}
