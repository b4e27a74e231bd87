// The console's top-level window: the notebook with the mode's pages (only the shown page polls
// the service), the menus and accelerators, the about box and the legal text, the status check
// that shows by the window's icon whether the encoder streams, and the quit paths (close box,
// Quit item, Ctrl+Q, terminate signal), which all end in OnQuit.
#pragma once
#include <string>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/timer.h>

class wxBookCtrlEvent;
class wxNotebook;
class wxTaskBarIcon;

class MainFrame : public wxFrame {
public:
    explicit MainFrame(const wxString& title);
    ~MainFrame() override;

    wxNotebook* notebook() const { return notebook_; }

    // The close request, the Quit item and the exit accelerator; runs once.
    void OnQuit(wxEvent& event);
    void onPageChanging(wxBookCtrlEvent& event);
    void onPageChanged(wxBookCtrlEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnLegal(wxCommandEvent& event);
    void OnHelpGuide(wxCommandEvent& event);
    void showAbout();
    void onStmCheckerTimer(wxTimerEvent& event);

    // What the about box shows.
    static wxAboutDialogInfo aboutInfo();
    // The quick-start guide's address: the setting, else the built-in one.
    static std::string guideUrl();

    // The status check: ticks seen, checks made, whether the icons show streaming.
    int statusTicks() const { return ticks_; }
    int statusChecks() const { return checks_; }
    bool showsStreaming() const { return streaming_; }
    wxTaskBarIcon* taskBarIcon() const { return taskBarIcon_; }

    static constexpr int kStatusTickMs = 200;
    static constexpr int kTicksPerCheck = 10;

private:
    void addPages();
    void addMenuBar();
    void setupShortcut();
    void setupStmCheckerTimer();
    void OnSignalTimer(wxTimerEvent& event);
    void showStreaming(int state);

    wxNotebook* notebook_ = nullptr;
    wxString title_;
    wxTimer signalTimer_;
    wxTimer* statusTimer_ = nullptr;
    wxTaskBarIcon* taskBarIcon_ = nullptr;
    wxIcon icons_[3];  // normal, grey (no service), red (streaming)
    int ticks_ = 0;
    int checks_ = 0;
    bool asking_ = false;  // a streaming question is on its way
    bool streaming_ = false;
    bool quitting_ = false;
};
