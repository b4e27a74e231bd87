// The "Audio/Video" page of the encoder console: the service's video and audio coding
// parameters, read each time the page is shown and applied together with a restart.
#pragma once
#include "EncConfPanel.h"

class wxButton;

class AudioVideoPanel : public EncConfPanel {
public:
    explicit AudioVideoPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    virtual void onSendBtn(wxCommandEvent& event);

    ConfGadgetList video;
    ConfGadgetList audio;
    wxButton* applyButton = nullptr;
};
