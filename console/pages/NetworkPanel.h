// The "Network" page of the encoder console: output rate and buffer, the target decoder and the
// forward error correction, with the target taken from the relay-server list and described beside
// the address (relay server or private decoder, and whether the session belongs to it).
#pragma once
#include <string>

#include "EncConfPanel.h"

class wxButton;

// The rate text with its first number-and-unit ("4000k", "4M") written out in bits: k and K times
// 1024, m and M times 1048576, g and G times 1073741824, t, T, p and P as the number alone. A text
// without such a unit, or whose product would not fit, comes back unchanged.
std::string _onRateUpdated(const std::string& text);

class NetworkPanel : public EncConfPanel {
public:
    explicit NetworkPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    virtual void onSendButton(wxCommandEvent& event);
    void onLiveIP(wxCommandEvent& event);
    // The description beside the decoder address.
    void _updateIPDesc();

    ConfGadgetList rate;
    ConfGadgetList decoder;  // its row 1 is the address description
    ConfGadgetList fec;
    std::string session;     // the last answer for the session string
    wxButton* liveButton = nullptr;
    wxButton* applyButton = nullptr;
};
