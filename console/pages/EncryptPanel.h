// The "Encryption" page of the encoder console: the stream cipher and its key, read each time the
// page is shown and applied with a restart. The key is typed hidden and never printed.
#pragma once
#include <string>
#include <vector>

#include "EncConfPanel.h"

class wxButton;

class EncryptPanel : public EncConfPanel {
public:
    explicit EncryptPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    virtual void onSendButton(wxCommandEvent& event);

    static constexpr int kKeyWidth = 170;

    ConfGadgetList gadgets;
    std::vector<std::string> modeLabels;
    wxButton* applyButton = nullptr;
};
