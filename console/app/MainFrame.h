// The console's top-level window: the notebook that holds the mode's pages, the File menu and
// the quit paths (menu, Ctrl+Q, close button, terminate signal).
#pragma once
#include <wx/frame.h>
#include <wx/timer.h>

class wxNotebook;

class MainFrame : public wxFrame {
public:
    explicit MainFrame(const wxString& title);
    ~MainFrame() override;

    wxNotebook* notebook() const { return notebook_; }

private:
    void OnQuit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSignalTimer(wxTimerEvent& event);

    wxNotebook* notebook_ = nullptr;
    wxTimer signalTimer_;
};
