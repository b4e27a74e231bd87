// The "Metadata" page of the encoder console: the stream metadata (DRM/session, title, location,
// reporter, producer) with the recently used session identifiers, and, when switched on, the
// point-to-point pane: registration with the session broker and the start and stop of the pull.
#pragma once
#include <string>
#include <vector>

#include <wx/menu.h>

#include "EncConfPanel.h"

class wxButton;
class wxSpinCtrl;
class wxTextCtrl;

// The history menu: the newest entries first, at most five; item i has the id
// ID_PM_ITEM_SESSID_CAND1 + i.
class MDSessCandPopMenu : public wxMenu {
public:
    explicit MDSessCandPopMenu(const std::vector<std::string>& entries);
};

class MetadataPanel : public EncConfPanel {
public:
    explicit MetadataPanel(wxWindow* parent);

    void makeGUI() override;
    void onPageDataEvent(PageDataEvent& event) override;
    virtual void onSendButton(wxCommandEvent& event);
    virtual void onSessCand(wxCommandEvent& event);

    void onRecentBtn(wxCommandEvent& event);
    void onSessIDClick(wxMouseEvent& event);
    // Registration runs on the page's task thread with its progress in the status bar; the pull
    // starts when it is over.
    void onP2PNewBtn(wxCommandEvent& event);
    void onP2PStartBtn(wxCommandEvent& event);
    void onP2PStopBtn(wxCommandEvent& event);
    // Non-zero: pulling.
    void setP2PButton(int status);

    static constexpr int kHistoryKept = 5;
    static constexpr int kMetaWidth = 170;
    static constexpr int kSessionWidth = 70;

    ConfGadgetList meta;
    ConfGadgetList p2p;
    wxSpinCtrl* portCtrl = nullptr;
    wxTextCtrl* sessionCtrl = nullptr;
    wxSpinCtrl* lifetimeCtrl = nullptr;
    wxSpinCtrl* timeoutCtrl = nullptr;
    wxButton* newButton = nullptr;
    wxButton* startButton = nullptr;
    wxButton* stopButton = nullptr;
    wxButton* applyButton = nullptr;
    wxButton* recentButton = nullptr;
    bool registering() const { return registering_; }

private:
    void onRegistered(PageDataEvent& event);

    int registeredId_ = 0;
    int pullStatus_ = -1;  // unknown until the first pass
    bool registering_ = false;
};
