// The "Service" page of the encoder modes: the states of the two encoder services (one per codec
// generation) and one button each that starts or stops it. It sends nothing to the service.
#pragma once
#include <cstdint>

#include "framework/BasePanel.h"

class wxButton;
class wxStaticText;

class ServicePanel : public BasePanel {
public:
    explicit ServicePanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void onBtn(wxCommandEvent& event);

    wxButton* button(int i) const { return buttons_[i]; }
    wxStaticText* stateText(int i) const { return texts_[i]; }
    int32_t state(int i) const { return states_[i]; }

private:
    wxButton* buttons_[2] = {};
    wxStaticText* texts_[2] = {};
    int32_t states_[2] = {0, 0};
    int watchId_ = 0;
};
