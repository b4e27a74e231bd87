/*
 * Turns four numeric inputs into a congestion window and shows it. setParams has to run before
 * makeGUI, because packetSize and bitrate are read only while the controls are built. Calc and Put
 * Results both go through calc, which leaves the figures as text in totalText and eachText, where
 * they can be read after the dialog has closed.
 */
#include "RlmxGuessDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cmath>
#include <cstdio>

#include "ColorPrint.h"
#include "WindowUtils.h"

namespace {

constexpr int kSpinWidth = 60;
constexpr int kGap = 4;
constexpr int kBorder = 10;

}  // namespace

RlmxCwnd rlmx_guess_cwnd(int interfaces, int packetSize, int bitrateKbps, int rttMs)
{
    // The product is formed in 64 bits: a 32-bit int would overflow from 2097152 kbps on.
    const double bytesPerSecond = double(int64_t(bitrateKbps) * 1024) / 8.0;
    // Bytes in flight during one round trip, divided by the packet size, which must not be 0. With
    // 4002 kbps, 150 ms and 1391 bytes: 512256 bytes per second, 76838.4 bytes per round trip,
    // 55.24 packets, so each becomes 56 and three interfaces give a total of 168.
    const double window = bytesPerSecond * rttMs / 1000.0 / packetSize;
    RlmxCwnd cwnd;
    // Narrowing to float first drops tiny rounding noise of the double, which ceil would otherwise
    // turn into one more packet.
    cwnd.each = int64_t(std::ceil(float(window)));
    cwnd.total = cwnd.each * interfaces;
    return cwnd;
}

RlmxGuessDialog::RlmxGuessDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
}

void RlmxGuessDialog::setParams(int packetSize_, int bitrate_)
{
    packetSize = packetSize_;
    bitrate = bitrate_;
}

void RlmxGuessDialog::makeGUI()
{
    struct Spec {
        const char* label;
        int min, max, value;
        const char* tooltip;
    };
    // The order has to match enum Row, because calc picks the controls by these indices.
    const Spec specs[kRows] = {
        {"# of Interfaces:", 1, 1000, 1, nullptr},
        {"Packet Size (Bytes):", 1, 20000, packetSize, nullptr},
        {"Bitrate (kbps):", 1, 1000000, bitrate, nullptr},
        {"RTT (in ms):", 1, 8000, 150, "LAN: 110-300\nWiFi: 200-400\nLTE: 200-800\nBGAN: 1200"},
    };
    auto* inputs = new wxStaticBoxSizer(wxVERTICAL, this, "Guess RLMX parameters");
    auto* grid = new wxFlexGridSizer(2, kGap, kGap);
    rows.clear();
    for (const Spec& s : specs) {
        _RlmxGuessDlgItem item;
        item.label = s.label;
        item.tooltip = s.tooltip ? s.tooltip : "";
        item.control = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kSpinWidth, -1),
                                      wxSP_ARROW_KEYS | wxALIGN_RIGHT, s.min, s.max, s.value);
        if (!item.tooltip.empty())
            _setTT(item.control, wxString::FromUTF8(item.tooltip));
        grid->Add(new wxStaticText(this, wxID_ANY, s.label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(item.control);
        rows.push_back(item);
    }
    inputs->Add(grid, 0, wxALL, kGap);

    auto* results = new wxStaticBoxSizer(wxVERTICAL, this, "Calculated parameters");
    auto* resultGrid = new wxFlexGridSizer(2, kGap, kGap);
    totalLabel_ = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(totalText));
    eachLabel_ = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(eachText));
    resultGrid->Add(new wxStaticText(this, wxID_ANY, "CWND (total):"));
    resultGrid->Add(totalLabel_);
    resultGrid->Add(new wxStaticText(this, wxID_ANY, "CWND_MIN/MAX:"));
    resultGrid->Add(eachLabel_);
    results->Add(resultGrid, 0, wxALL, kGap);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The standard OK button closes the dialog without running calc.
    buttons->Add(new wxButton(this, wxID_OK));
    auto* calcButton = new wxButton(this, wxID_ANY, "Calc");
    calcButton->Bind(wxEVT_BUTTON, &RlmxGuessDialog::onCalc, this);
    buttons->Add(calcButton, 0, wxLEFT, kGap);
    auto* putButton = new wxButton(this, wxID_ANY, "Put Results");
    putButton->Bind(wxEVT_BUTTON, &RlmxGuessDialog::onPutBtn, this);
    buttons->Add(putButton, 0, wxLEFT, kGap);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(inputs, 0, wxEXPAND | wxALL, kBorder);
    column->Add(results, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
    column->Add(buttons, 0, wxLEFT | wxRIGHT, kBorder);
    column->AddSpacer(kGap);
    SetSizerAndFit(column);
}

void RlmxGuessDialog::calc()
{
    // Before makeGUI there are no rows and the two result labels are still null.
    if (rows.size() < kRows)
        return;
    const RlmxCwnd cwnd = rlmx_guess_cwnd(rows[kInterfaces].control->GetValue(), rows[kPacketSize].control->GetValue(),
                                          rows[kBitrate].control->GetValue(), rows[kRtt].control->GetValue());
    printf("CWND_MAX/MIN: %lld\n", static_cast<long long>(cwnd.each));
    printf("CWND Total  : %lld\n", static_cast<long long>(cwnd.total));
    totalText = std::to_string(cwnd.total);
    eachText = std::to_string(cwnd.each);
    totalLabel_->SetLabel(totalText);
    eachLabel_->SetLabel(eachText);
    // The figures can be wider than the "--" they replace, so the sizers have to place the labels
    // again.
    Layout();
}

void RlmxGuessDialog::onCalc(wxCommandEvent&)
{
    calc();
}

void RlmxGuessDialog::onPutBtn(wxCommandEvent&)
{
    // Calculates again, so that inputs edited since the last Calc are included in what the caller
    // reads.
    calc();
    EndModal(kPutResults);
}
