/*
 * Splits the "network" field list into rate, decoder and FEC boxes, polls their values and sends
 * the edited boxes back with a restart. The polled list is a copy with one placeholder and the
 * session field added, so onPageDataEvent can give each box its answers by a fixed offset. It then
 * stores the session string and lets _updateIPDesc compare it and the address with the servers in
 * lsMan. The live IP button only fills the address box; the value goes out with Apply, which first
 * writes the rate out in bits.
 */
#include "NetworkPanel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/gbsizer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ColorPrint.h"
#include "LiveServers.h"
#include "MarkColours.h"
#include "framework/FieldTable.h"

namespace {

constexpr int kRateEnd = 3;     // rows 0..2: rate
constexpr int kDecoderEnd = 7;  // rows 3..6: decoder; the rest: FEC
constexpr int kDecoderIpWidth = 128;
constexpr int kPollDummyAt = 4;
// Where the answers of a box start in the poll. The placeholder at 4 moves everything behind it by
// one: field rows 3..6 are answers 3 and 5..7, and FEC starts at 8 although its first field row is
// 7.
constexpr int kDecoderAnswers = 3;
constexpr int kFecAnswers = 8;
constexpr int kBoxGap = 8;

// Zero means "not a unit" and sends _onRateUpdated on to the next number.
long UnitFactor(char unit)
{
    switch (unit) {
    case 'k': case 'K': return 1024L;
    case 'm': case 'M': return 1048576L;
    case 'g': case 'G': return 1073741824L;
    case 't': case 'T': case 'p': case 'P': return 1L;
    default: return 0;
    }
}

// Both ends are cut to the list's size, so a short field list gives short or empty boxes instead
// of iterators past the end; from must not exceed to.
PFList Slice(const PFList& list, size_t from, size_t to)
{
    from = std::min(from, list.size());
    to = std::min(to, list.size());
    return PFList(list.begin() + long(from), list.begin() + long(to));
}

}  // namespace

std::string _onRateUpdated(const std::string& text)
{
    // Digits with no unit behind them are skipped as a whole: in "2 x 4M" the 2 is passed over and
    // 4M gives 4194304. The result is the number alone, and since it has no unit, converting it
    // again changes nothing.
    for (size_t i = 0; i < text.size();) {
        if (!isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        const long factor = end < text.size() ? UnitFactor(text[end]) : 0;
        if (factor == 0) {
            i = end;
            continue;
        }
        // strtol sets errno only on failure, so a leftover ERANGE would look like an overflow
        // here.
        errno = 0;
        const long number = strtol(text.c_str() + i, nullptr, 10);
        long bits = 0;
        if (errno == ERANGE || __builtin_mul_overflow(number, factor, &bits)) {
            printc_red("# rate %s is too large\n", text.c_str());
            return text;
        }
        printf("   input: (%ld)(%c)\n", number, text[end]);
        printf("  -> %ld\n", bits);
        return std::to_string(bits);
    }
    return text;
}

NetworkPanel::NetworkPanel(wxWindow* parent) : EncConfPanel(parent)
{
    makeGUI();
}

void NetworkPanel::makeGUI()
{
    setDefaultFont();
    const PFList* network = keepFields("network");
    PFList* rateFields = keepFields(Slice(*network, 0, kRateEnd));
    PFList* decoderFields = keepFields(Slice(*network, kRateEnd, kDecoderEnd));
    PFList* fecFields = keepFields(Slice(*network, kDecoderEnd, network->size()));
    rate = ConfGadgetList(rateFields);
    decoder = ConfGadgetList(decoderFields);
    fec = ConfGadgetList(fecFields);
    // The address description: an unlabelled read-only row after the address.
    if (!decoder.items.empty()) {
        decoder.items[0].width = kDecoderIpWidth;
        // The row goes into the gadget list and the field list alike, because makeSubPane gets the
        // two as a pair. It has to be in place before addBox runs; _updateIPDesc later looks for
        // its control at index 1.
        decoder.items.insert(decoder.items.begin() + 1, ConfGadget("", &pf_dummy_str));
        decoderFields->insert(decoderFields->begin() + 1, &pf_dummy_str);
    }
    // A copy, so that the session field is polled without getting a row in a box. It goes last,
    // where onPageDataEvent picks it up.
    PFList poll = *network;
    poll.insert(poll.begin() + std::min<long>(kPollDummyAt, long(poll.size())), &pf_dummy_str);
    poll.push_back(&pf_meta_drm);
    const PFList* pollFields = keepFields(std::move(poll));

    auto* column = new wxBoxSizer(wxVERTICAL);
    const auto addBox = [&](const char* title, const char* name, PFList* fields, ConfGadgetList& gadgets) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
        wxGridBagSizer* pane = makeSubPane(name, fields, gadgets, 0);
        box->Add(pane, 0, wxALL, 4);
        column->Add(box, 0, wxEXPAND | wxBOTTOM, kBoxGap);
        return pane;
    };
    addBox("Bitrate and Buffer", "rate", rateFields, rate);
    wxGridBagSizer* decoderPane = addBox("Target Decoder", "decoder", decoderFields, decoder);
    addBox("Forward Error Collection", "fec", fecFields, fec);
    liveButton = new wxButton(this, wxID_ANY, "live IP");
    liveButton->Bind(wxEVT_BUTTON, &NetworkPanel::onLiveIP, this);
    decoderPane->Add(liveButton, wxGBPosition(0, 2), wxDefaultSpan, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->Bind(wxEVT_BUTTON, &NetworkPanel::onSendButton, this);
    column->Add(applyButton);
    placeColumn(column);
    SetScrollRate(20, 20);

    addFieldWatch({pollFields}, 0, false, &NetworkPanel::onPageDataEvent);
}

void NetworkPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results)
        return;
    setEncResult2Conf(rate, results, 0);
    setEncResult2Conf(decoder, results, kDecoderAnswers);
    setEncResult2Conf(fec, results, kFecAnswers);
    // Index -1 is the last answer, the session field. Both the session and the address box must be
    // up to date before _updateIPDesc compares them.
    session = results->size() > 0 ? (*results)[-1].sval : std::string();
    _updateIPDesc();
}

void NetworkPanel::_updateIPDesc()
{
    const bool sessionMode = !session.empty() && session[0] == '$';
    if (decoder.items.size() < 2)
        return;
    auto* address = dynamic_cast<wxTextCtrl*>(decoder.items[0].control);
    if (!address)
        return;
    auto* desc = dynamic_cast<wxStaticText*>(decoder.items[1].control);
    if (!desc) {
        printc_red("# NOT TXT FLD:%p\n", static_cast<void*>(decoder.items[1].control));
        return;
    }
    // An earlier call may have left the text green or red, so the neutral colour comes back first.
    desc->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    const std::string ip = address->GetValue().utf8_string();
    for (int i = 0; i < lsMan.size(); ++i) {
        const LiveServer* server = lsMan.get(i);
        if (server->ip != ip)
            continue;
        printf("Decoder IP is LiveServer:%s\n", server->hostname.c_str());
        // Searching backwards from position 0 can match only at the start: a session beginning
        // with "$" and this server's sessID is green, another "$" session is red.
        if (sessionMode)
            desc->SetForegroundColour(session.rfind("$" + server->sessID, 0) == 0 ? GrnMrkClr : RedMrkClr);
        desc->SetLabel(wxString::FromUTF8("LS: " + server->name3));
        return;
    }
    if (sessionMode)
        desc->SetForegroundColour(RedMrkClr);
    desc->SetLabel("(private decoder)");
}

void NetworkPanel::onLiveIP(wxCommandEvent&)
{
    auto* address = decoder.items.empty() ? nullptr : dynamic_cast<wxTextCtrl*>(decoder.items[0].control);
    const std::string ip = address ? address->GetValue().utf8_string() : std::string();
    wxDialog dialog(this, wxID_ANY, "Choose Live Server");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(&dialog, wxID_ANY, "Choose Live Server"), 0, wxALL, 8);
    auto* choice = new wxChoice(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, lsMan.wxas());
    for (int i = 0; i < lsMan.size(); ++i) {
        if (lsMan.get(i)->ip == ip) {
            choice->SetSelection(i);
            break;
        }
    }
    column->Add(choice, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL, 8);
    dialog.SetSizerAndFit(column);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK)
        return;
    // With nothing chosen the selection is -1, so the server is checked for null before use.
    const LiveServer* server = lsMan.get(choice->GetSelection());
    if (!server || !address)
        return;
    // ChangeValue raises no text event, so the description has to be refreshed by hand.
    address->ChangeValue(wxString::FromUTF8(server->ip));
    _updateIPDesc();
}

void NetworkPanel::onSendButton(wxCommandEvent&)
{
    printc_red("button clicked\n");
    // applyWithRestart gets the gadget lists and not a text, so the converted rate must be back in
    // its box before the call: "4M" becomes 4194304 there.
    if (auto* bitrate = rate.items.empty() ? nullptr : dynamic_cast<wxTextCtrl*>(rate.items[0].control))
        bitrate->ChangeValue(wxString::FromUTF8(_onRateUpdated(bitrate->GetValue().utf8_string())));
    applyWithRestart({&rate, &decoder, &fec});
}
