// The decoder's "Log" page: the service's log file as it grows, read from its end by a watch
// every 2 s while the page is shown; fetching can be switched off.
#pragma once
#include <cstddef>

#include "framework/BasePanel.h"

class wxTextCtrl;
class wxToggleButton;

class OrvelLogPanel : public BasePanel {
public:
    explicit OrvelLogPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void onToggleTimer(wxCommandEvent& event);
    void onSize(wxSizeEvent& event);

    static constexpr int kIntervalMs = 2000;
    // Appended passes would grow the box for as long as the page is shown: past this many
    // characters the oldest lines go, down to three quarters of it.
    static constexpr size_t kKeptChars = 1u << 20;

    bool fetching = true;
    wxTextCtrl* logBox = nullptr;
    wxToggleButton* toggle = nullptr;

private:
    void keepNewest();
};
