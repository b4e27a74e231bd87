#include "MainFrame.h"

#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <cstdio>

#include "ColorPrint.h"
#include "Settings.h"
#include "TermSignal.h"

namespace {

// How often the window thread looks for a recorded terminate signal.
constexpr int kSignalPollMs = 100;

}  // namespace

MainFrame::MainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(win_width, win_height), MAINFRAME_STYLE),
      signalTimer_(this)
{
    auto* file = new wxMenu;
    file->Append(wxID_EXIT, "Q&uit\tCtrl-Q", "Exit the program");
    auto* bar = new wxMenuBar;
    bar->Append(file, "File");
    SetMenuBar(bar);

    notebook_ = new wxNotebook(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook_, 1, wxEXPAND);
    SetSizer(sizer);
    printc_yel("# no pages for mode %d in this build yet\n", app_mode);

    wxAcceleratorEntry keys[] = {wxAcceleratorEntry(wxACCEL_CTRL, 'Q', wxID_EXIT)};
    SetAcceleratorTable(wxAcceleratorTable(1, keys));
    Bind(wxEVT_MENU, &MainFrame::OnQuit, this, wxID_EXIT);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(wxEVT_TIMER, &MainFrame::OnSignalTimer, this);

    install_term_handler();
    signalTimer_.Start(kSignalPollMs);
    _main_frame = this;
    Show();
}

MainFrame::~MainFrame()
{
    if (_main_frame == this)
        _main_frame = nullptr;
}

void MainFrame::OnQuit(wxCommandEvent&)
{
    Close(true);
}

void MainFrame::OnClose(wxCloseEvent&)
{
    // From here on a terminate signal only prints its lines.
    _main_frame = nullptr;
    term_signal_exit_started();
    signalTimer_.Stop();
    Destroy();
}

void MainFrame::OnSignalTimer(wxTimerEvent&)
{
    handle_term_signal();
}
