// The decoder status page ("Info" in decoder mode): 24 status values of the decoder in three
// columns, a session identifier to start a stream session with and the buttons that start and stop
// it, and the encoder status page's preview picture and audio level meter.
#pragma once
#include <memory>

#include "InfoPanel.h"
#include "framework/ControlBinding.h"

class wxButton;
class wxComboBox;

class OrvelInfoPanel : public InfoPanel {
public:
    explicit OrvelInfoPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    void onStartSesBtn(wxCommandEvent& event);
    void onStopSesBtn(wxCommandEvent& event);
    void onEnterSesText(wxCommandEvent& event);

    int ipMode() const { return ipMode_; }
    wxComboBox* sessionBox() const { return sessionBox_; }
    wxButton* startButton() const { return startBtn_; }
    wxButton* stopButton() const { return stopBtn_; }
    const ConfGadgetList& column(int i) const { return columns_[i]; }

    static constexpr int kStatusFields = 24;
    static constexpr int kSessionsKept = 5;

private:
    void fillSessions(const std::string& select);
    void showIpMode();

    std::unique_ptr<PFList> fields_;
    PFList columnFields_[3];
    ConfGadgetList gadgets_;
    ConfGadgetList columns_[3];
    wxComboBox* sessionBox_ = nullptr;
    int ipMode_ = 0;
    wxButton* startBtn_ = nullptr;
    wxButton* stopBtn_ = nullptr;
};

// Makes a button show new colours at once (its label is set empty and back); other windows are
// left alone.
void _force2refresh(wxWindow* window);

// The width of the status box; 0 or less leaves it free.
constexpr int ORVEL_INFO_STATUSBOX_SIZE = 608;
