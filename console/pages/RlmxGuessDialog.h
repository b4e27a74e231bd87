// The transport calculator: from the interfaces, packet size, bitrate and round-trip time it
// works out the RLMX congestion window per interface and in total. "Put Results" ends the dialog
// with code 2 and hands both to the transport page; nothing is sent from here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxSpinCtrl;
class wxStaticText;

// The window of one interface (packets, rounded up) and of all; a kilobit is 1024 bits.
struct RlmxCwnd {
    int64_t each = 0;
    int64_t total = 0;
};
RlmxCwnd rlmx_guess_cwnd(int interfaces, int packetSize, int bitrateKbps, int rttMs);

struct _RlmxGuessDlgItem {
    std::string label;
    wxSpinCtrl* control = nullptr;
    std::string tooltip;
};

class RlmxGuessDialog : public wxDialog {
public:
    enum { kPutResults = 2 };
    enum Row { kInterfaces, kPacketSize, kBitrate, kRtt, kRows };

    RlmxGuessDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                    const wxString& name = wxDialogNameStr);

    void setParams(int packetSize, int bitrate);
    void makeGUI();
    void onCalc(wxCommandEvent& event);
    void onPutBtn(wxCommandEvent& event);

    std::vector<_RlmxGuessDlgItem> rows;
    int packetSize = 1391;
    int bitrate = 4002;
    std::string totalText = "--";
    std::string eachText = "--";

private:
    void calc();

    wxStaticText* totalLabel_ = nullptr;
    wxStaticText* eachLabel_ = nullptr;
};
