// The "CDI-Mon" page of the encoder console: the service's monitoring output over AWS CDI (on or
// off, target, local address, audio channel limit, colour sampling) and its status, polled every
// two seconds.
#pragma once
#include "EncConfPanel.h"

class wxButton;
class wxCheckBox;
class wxStaticText;

class CDIMonPanel : public EncConfPanel {
public:
    explicit CDIMonPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    virtual void onCDIStatusData(PageDataEvent& event);
    // Sent at once, without Apply.
    virtual void onCDIMonOnOff(wxCommandEvent& event);
    virtual void onSendButton(wxCommandEvent& event);

    static constexpr int kStatusIntervalMs = 2000;

    ConfGadgetList gadgets;
    wxCheckBox* onOff = nullptr;
    wxStaticText* status = nullptr;
    wxButton* applyButton = nullptr;

private:
    void showStatus(const std::string* text);
};
