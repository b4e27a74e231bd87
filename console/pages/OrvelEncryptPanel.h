// The decoder's "Encryption" page: the pass phrase from which the decoder derives its stream keys.
// The decoder never tells the key; the page shows whether one is in use and sends only a pass
// phrase the user typed.
#pragma once
#include "EncConfPanel.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class OrvelEncryptPanel : public EncConfPanel {
public:
    explicit OrvelEncryptPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void onBtn(wxCommandEvent& event);

    // The label of the decoder's answer about its key.
    static const char* keyState(const std::string& answer);

    static constexpr int kKeyWidth = 170;

    ConfGadgetList gadgets;
    wxTextCtrl* keyBox = nullptr;
    wxStaticText* stateText = nullptr;
    wxButton* applyButton = nullptr;
};
