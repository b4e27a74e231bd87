// The "Transport" page of the encoder console: plain UDP or the multi-path RLMX protocol, each
// with its own settings box, the RLMX window settings (editable when switched to manual) and the
// calculator that fills them.
#pragma once
#include "EncConfPanel.h"

class wxButton;
class wxBoxSizer;
class wxStaticBoxSizer;

class RLMXPanel : public EncConfPanel {
public:
    explicit RLMXPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    virtual void onProtoChange(wxCommandEvent& event);
    virtual void onManualRLMXChange(wxCommandEvent& event);
    virtual void onSendButton(wxCommandEvent& event);
    // 0 shows the UDP box, 1 the RLMX box; other values change nothing.
    virtual void showRLMXPane(int protocol);
    // The window fields (RLMX rows after the manual switch) follow the switch.
    virtual void enableRLMXFields(int manual);
    virtual void onGuessBtn(wxCommandEvent& event);

    ConfGadgetList proto;
    ConfGadgetList rlmx;
    ConfGadgetList udp;
    wxBoxSizer* mainSizer = nullptr;
    wxStaticBoxSizer* rlmxBox = nullptr;
    wxStaticBoxSizer* udpBox = nullptr;
    wxButton* applyButton = nullptr;
    wxButton* guessButton = nullptr;
    // The last polled packet size and bitrate: the calculator's starting values.
    int packetSize = 1392;
    int bitrate = 4001;
};
