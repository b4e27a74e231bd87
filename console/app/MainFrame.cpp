/*
 * Builds the main window and runs it until it closes. The constructor fills the notebook, starts
 * the watches of the shown page and only then binds the events; from there the page handlers move
 * the polling along with the selection. Two timers send events to the window: one looks for a
 * terminate signal, the other, if enabled, checks the encoder. That check asks on a separate
 * thread, whose answer returns through the application's event queue and is dropped if g_liveFrame
 * has changed. OnQuit stops the timers and pages before it destroys the window.
 */
#include "MainFrame.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "ColorPrint.h"
#include "LegalText.h"
#include "OpenUrl.h"
#include "Paths.h"
#include "ServiceStates.h"
#include "Settings.h"
#include "StatusIcons.h"
#include "TermSignal.h"
#include "framework/PageMan.h"
#include "pages/AudioVideoPanel.h"
#include "pages/CDIMonPanel.h"
#include "pages/EncryptPanel.h"
#include "pages/InfoPanel.h"
#include "pages/MetadataPanel.h"
#include "pages/NetworkPanel.h"
#include "pages/OrvelEncryptPanel.h"
#include "pages/OrvelInfoPanel.h"
#include "pages/OrvelLogPanel.h"
#include "pages/OrvelNetworkPanel.h"
#include "pages/OrvelOutputPanel.h"
#include "pages/PresetPanel.h"
#include "pages/RLMXPanel.h"
#include "pages/ServicePanel.h"
#include "pages/SourcePanel.h"
#include "pages/SystemPanel.h"

namespace {

// How often the window thread looks for a recorded terminate signal.
constexpr int kSignalPollMs = 100;
constexpr int kQuitPauseMs = 100;
constexpr int kStreamingReply = 31;  // at most 30 answer bytes
constexpr int kRunning = 4;
const char kGuideUrl[] = "https://download.quillmark.com/docs/QCP-QuickStartGuide.pdf";
const char kWebSite[] = "https://www.quillmark.com";

// The values index icons_, so the constructor must fill the array in this order.
enum Icon { kNormal, kGrey, kRed };

// The window being built or shown: answers of the status check that come back after it is gone
// are dropped. Set and cleared on the window thread under the lock that the status check's thread
// holds while it posts: once the window has gone, the application may have gone as well.
MainFrame* g_liveFrame = nullptr;
std::mutex g_liveFrameLock;

// Waits while a status thread holds the lock, so the window cannot finish its destruction between
// that thread's check and its post.
void SetLiveFrame(MainFrame* frame)
{
    std::lock_guard<std::mutex> lock(g_liveFrameLock);
    g_liveFrame = frame;
}

struct PageKind {
    const char* title;
    const char* className;
    std::function<wxWindow*(wxWindow*)> make;
};

// The order here is the order of the tabs, and INITIAL_PAGE counts in it. With SHOW_SERVICE_PANE
// as the only extra, Service is page 7 and System moves from 7 to 8, so an added page shifts the
// numbers after it.
std::vector<PageKind> PagesOfMode()
{
    if (app_mode == 2)
        return {{"Info", "OrvelInfoPanel", [](wxWindow* p) { return new OrvelInfoPanel(p); }},
                {"Output", "OrvelOutputPanel", [](wxWindow* p) { return new OrvelOutputPanel(p); }},
                {"Network", "OrvelNetworkPanel", [](wxWindow* p) { return new OrvelNetworkPanel(p); }},
                {"Encryption", "OrvelEncryptPanel", [](wxWindow* p) { return new OrvelEncryptPanel(p); }},
                {"System", "SystemPanel", [](wxWindow* p) { return new SystemPanel(p); }},
                {"Log", "OrvelLogPanel", [](wxWindow* p) { return new OrvelLogPanel(p); }}};
    std::vector<PageKind> pages = {
        {"Info", "InfoPanel", [](wxWindow* p) { return new InfoPanel(p, true); }},
        {"Network", "NetworkPanel", [](wxWindow* p) { return new NetworkPanel(p); }},
        {"Transport", "RLMXPanel", [](wxWindow* p) { return new RLMXPanel(p); }},
        {"Audio/Video", "AudioVideoPanel", [](wxWindow* p) { return new AudioVideoPanel(p); }},
        {"Metadata", "MetadataPanel", [](wxWindow* p) { return new MetadataPanel(p); }},
        {"Encryption", "EncryptPanel", [](wxWindow* p) { return new EncryptPanel(p); }},
        {"Presets", "PresetPanel", [](wxWindow* p) { return new PresetPanel(p); }}};
    if (SHOW_SERVICE_PANE)
        pages.push_back({"Service", "ServicePanel", [](wxWindow* p) { return new ServicePanel(p); }});
    if (ADD_SOURCE_PANE)
        pages.push_back({"Source", "SourcePanel", [](wxWindow* p) { return new SourcePanel(p); }});
    if (ADD_CDIMON_PANE)
        pages.push_back({"CDI-Mon", "CDIMonPanel", [](wxWindow* p) { return new CDIMonPanel(p); }});
    pages.push_back({"System", "SystemPanel", [](wxWindow* p) { return new SystemPanel(p); }});
    return pages;
}

// Null for an index outside the notebook, which includes the -1 of no selection, and for a page
// that is not a PageMan. The sign is tested before the conversion to size_t, which would turn -1
// into a huge number.
PageMan* PageAt(wxNotebook* book, int i)
{
    return i >= 0 && size_t(i) < book->GetPageCount() ? dynamic_cast<PageMan*>(book->GetPage(size_t(i))) : nullptr;
}

// A modal, resizable dialog with the logo above a long read-only text.
void _showLongText(wxWindow* parent, const wxString& title, const std::string& text)
{
    // The dialog lives on the stack and takes its child windows with it when the function returns;
    // ShowModal holds it until then.
    wxDialog dialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->AddSpacer(8);
    top->Add(new wxStaticBitmap(&dialog, wxID_ANY, wxBitmap(VoltaneLogov2_xpm)), 0, wxALIGN_CENTER);
    top->AddSpacer(8);
    top->Add(new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition, wxSize(600, 300),
                            wxTE_MULTILINE | wxTE_READONLY),
             1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->AddSpacer(8);
    top->Add(dialog.CreateButtonSizer(wxOK), 0, wxALIGN_CENTER);
    top->Add(4, 8);
    dialog.SetSizerAndFit(top);
    dialog.CentreOnParent();
    dialog.ShowModal();
}

}  // namespace

MainFrame::MainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(win_width, win_height), MAINFRAME_STYLE),
      title_(title),
      signalTimer_(this)
{
    SetLiveFrame(this);
    notebook_ = new wxNotebook(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook_, 1, wxEXPAND);
    SetSizer(sizer);
    CreateStatusBar();
    SetIcon(wxIcon(VoltaneLogov2_xpm));
    icons_[kNormal] = wxIcon(QMLogo16x16_xpm);
    icons_[kGrey] = wxIcon(QMLogo16x16grey_xpm);
    icons_[kRed] = wxIcon(QMLogo16x16red_xpm);

    addPages();
    // Zero or an index past the last page leaves the first page shown.
    if (INITIAL_PAGE > 0 && size_t(INITIAL_PAGE) < notebook_->GetPageCount()) {
        if (PageMan* first = PageAt(notebook_, 0))
            first->stopAllWatch();
        // ChangeSelection sends no page events, so the watches are stopped and started by hand
        // around it.
        notebook_->ChangeSelection(size_t(INITIAL_PAGE));
    }
    if (PageMan* shown = PageAt(notebook_, notebook_->GetSelection()))
        shown->startAllWatch();

    if (is_mac())
        addMenuBar();
    if (ENABLE_TASKBAR_ICON) {
        taskBarIcon_ = new wxTaskBarIcon;
        taskBarIcon_->SetIcon(icons_[kNormal], "");
    }
    setupShortcut();
    if (APP_ICON_IS_ENC_STATUS)
        setupStmCheckerTimer();

    // Bound only after the pages exist, so page events raised while the notebook was being filled
    // do not reach the handlers.
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnQuit, this);
    notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &MainFrame::onPageChanging, this);
    notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MainFrame::onPageChanged, this);
    // Both timers report to this window, and the id keeps their events apart.
    Bind(wxEVT_TIMER, &MainFrame::OnSignalTimer, this, signalTimer_.GetId());

    Centre();
    install_term_handler();
    signalTimer_.Start(kSignalPollMs);
    _main_frame = this;
    Show();
}

MainFrame::~MainFrame()
{
    // Cleared only if it still points here, so a window made later is not unregistered.
    if (_main_frame == this)
        _main_frame = nullptr;
    if (g_liveFrame == this)
        SetLiveFrame(nullptr);
    delete statusTimer_;
    // OnQuit has already deleted the icon and set the pointer to null; this covers a window
    // destroyed without it.
    if (taskBarIcon_) {
        taskBarIcon_->RemoveIcon();
        delete taskBarIcon_;
    }
}

void MainFrame::addPages()
{
    for (const PageKind& kind : PagesOfMode())
        notebook_->AddPage(kind.make(notebook_), kind.title);
}

void MainFrame::addMenuBar()
{
    auto* file = new wxMenu;
    // These ids are bound at the end of the function. The wxID_ABOUT item inserted further down is
    // not: the binding in setupShortcut serves it.
    const int quit = int(wxNewId()), about = int(wxNewId()), legal = int(wxNewId()), guide = int(wxNewId());
    file->Append(quit, "Q&uit\tCtrl-Q", "Exit the program");
    file->Append(about, "About\tCtrl-T", "About this");
    file->Append(legal, "L&egal\tCtrl-L", "Legal");
    auto* help = new wxMenu;
    help->Append(guide, "Quick Start G&uide\tCtrl-G", "app guide");
    auto* bar = new wxMenuBar;
    bar->Append(file, "File");
    bar->Append(help, "Help");
    // The application menu of macOS; elsewhere its item heads the File menu.
    file->Insert(0, wxID_ABOUT, "About\tCtrl-T", "About Me");
    file->InsertSeparator(1);
    SetMenuBar(bar);
    Bind(wxEVT_MENU, &MainFrame::OnQuit, this, quit);
    Bind(wxEVT_MENU, &MainFrame::OnAbout, this, about);
    Bind(wxEVT_MENU, &MainFrame::OnLegal, this, legal);
    Bind(wxEVT_MENU, &MainFrame::OnHelpGuide, this, guide);
}

void MainFrame::setupShortcut()
{
    printd("setupShortcut() called\n");
    // The keys work without a menu bar, which only macOS gets. Their ids are the stock ones, so
    // they need bindings apart from those of addMenuBar.
    wxAcceleratorEntry keys[] = {wxAcceleratorEntry(wxACCEL_CTRL, 'Q', wxID_EXIT),
                                 wxAcceleratorEntry(wxACCEL_CTRL, 'A', wxID_ABOUT),
                                 wxAcceleratorEntry(wxACCEL_CTRL, 'L', wxID_HELP_LEGAL)};
    SetAcceleratorTable(wxAcceleratorTable(3, keys));
    Bind(wxEVT_MENU, &MainFrame::OnQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MainFrame::OnAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainFrame::OnLegal, this, wxID_HELP_LEGAL);
}

void MainFrame::setupStmCheckerTimer()
{
    statusTimer_ = new wxTimer(this);
    Bind(wxEVT_TIMER, &MainFrame::onStmCheckerTimer, this, statusTimer_->GetId());
    statusTimer_->Start(kStatusTickMs);
    printc_gre("Encoder checker started\n");
}

void MainFrame::onStmCheckerTimer(wxTimerEvent&)
{
    if (APP_ENDS)
        return;
    // The counter is read before it is raised, so the first tick checks at once and then every
    // tenth does: 10 times 200 ms is a check each 2 seconds.
    if (ticks_++ % kTicksPerCheck != 0)
        return;
    ++checks_;
    // Outside Windows no service is looked up; the preset s3 lets the code below go straight on to
    // the question.
    int s3 = kRunning, s5 = 0;
    if (is_windows()) {
        s3 = app_mode == 2 ? 0 : check_wservice(WS4Check_W3);
        s5 = app_mode == 2 ? 0 : check_wservice(WS4Check_W5);
        const char* suffix = s3 == kRunning ? (s5 == kRunning ? "(Service:ZOLT3/5)" : "(Service:ZOLT3)")
                                            : (s5 == kRunning ? "(Service:ZOLT5)" : "(Service:OFF)");
        SetTitle(title_ + " " + suffix);
        // With both services running the first wins: the title names ZOLT3/5, but WS_STATUS is 1.
        WS_STATUS = s3 == kRunning ? 1 : s5 == kRunning ? 2 : 0;
    }
    if (app_mode != 2) {
        if (s3 != kRunning && s5 != kRunning) {
            showStreaming(kGrey);
        } else if (!asking_) {
            // The question goes out on a thread of its own: a service that does not answer must not
            // hold the window.
            asking_ = true;
            // The thread only compares this pointer and passes it on; it is used as a window
            // solely on the window thread.
            MainFrame* frame = this;
            std::thread([frame] {
                char reply[kStreamingReply] = "";
                const int n = _send_cmd_to_enc2("get::isStreaming", ENC_HOST, ENC_PORT, false, true, reply, sizeof reply);
                // "1" counts as streaming; "0", a text without a number, and no answer at all do
                // not, and then the normal icon is shown.
                const bool on = n > 0 && strtol(reply, nullptr, 10) != 0;
                // Taken after the answer is in: held during the request, it would block the window
                // thread in SetLiveFrame for as long as the service stays silent.
                std::lock_guard<std::mutex> lock(g_liveFrameLock);
                if (g_liveFrame != frame || !wxTheApp)
                    return;
                // Runs later on the window thread, so the window is checked again: it may have
                // gone between the post and the call.
                wxTheApp->CallAfter([frame, on] {
                    if (g_liveFrame != frame)
                        return;
                    // Reset on failure as well as success, or no further question would be sent.
                    frame->asking_ = false;
                    if (!APP_ENDS)
                        frame->showStreaming(on ? kRed : kNormal);
                });
            }).detach();
        }
    }
    if (APP_ENDS && statusTimer_)
        statusTimer_->Stop();
}

void MainFrame::showStreaming(int state)
{
    streaming_ = state == kRed;
    SetIcon(icons_[state]);
    if (taskBarIcon_)
        taskBarIcon_->SetIcon(icons_[state], state == kRed ? "streaming" : state == kGrey ? "N/A" : "");
}

void MainFrame::onPageChanging(wxBookCtrlEvent& event)
{
    printf("%s() called\n", "onPageChanging");
    // While the window goes the notebook may report changes of pages that are being destroyed.
    if (quitting_ || IsBeingDeleted()) {
        event.Skip();
        return;
    }
    if (PageMan* left = PageAt(notebook_, event.GetOldSelection()))
        left->stopAllWatch();
    // Skip lets the notebook's own handling of the event go on.
    event.Skip();
}

void MainFrame::onPageChanged(wxBookCtrlEvent& event)
{
    printf("%s() called\n", "onPageChanged");
    if (quitting_ || IsBeingDeleted()) {
        event.Skip();
        return;
    }
    // Only the shown page polls, also when the change came without the page being left told.
    const int shown = event.GetSelection();
    for (int i = 0; i < int(notebook_->GetPageCount()); ++i)
        if (PageMan* page = i != shown ? PageAt(notebook_, i) : nullptr)
            page->stopAllWatch();
    if (PageMan* page = PageAt(notebook_, shown))
        page->startAllWatch();
    event.Skip();
}

// Replaces the default handling of the close event, which is not skipped, so the Destroy at the
// end is what closes the window. The timers stop first, so that no tick arrives while the pages
// are being shut down.
void MainFrame::OnQuit(wxEvent&)
{
    if (quitting_)
        return;
    quitting_ = true;
    printd("### __OnQuit() called\n");
    _main_frame = nullptr;
    APP_ENDS = 1;
    // From here on a terminate signal only prints its lines.
    term_signal_exit_started();
    signalTimer_.Stop();
    if (statusTimer_)
        statusTimer_->Stop();
    const int current = notebook_->GetSelection();
    if (PageMan* page = PageAt(notebook_, current))
        page->kill();
    for (int i = 0; i < int(notebook_->GetPageCount()); ++i)
        if (PageMan* page = i != current ? PageAt(notebook_, i) : nullptr)
            page->kill();
    if (taskBarIcon_) {
        taskBarIcon_->RemoveIcon();
        delete taskBarIcon_;
        taskBarIcon_ = nullptr;
    }
    wxMilliSleep(kQuitPauseMs);
    // Destroy only schedules the deletion; the destructor runs later from the event loop, which is
    // when g_liveFrame is cleared.
    Destroy();
}

void MainFrame::OnAbout(wxCommandEvent& event)
{
    printf("OnAbout\n");
    printf("%p\n", static_cast<void*>(event.GetEventObject()));
    showAbout();
}

wxAboutDialogInfo MainFrame::aboutInfo()
{
    wxAboutDialogInfo info;
    info.SetName(wxString::FromUTF8(shortAppName));
    info.SetVersion(wxString::FromUTF8(versionStr));
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    // tm_year counts from 1900: 125 gives "(C) 2016-2025 Quillmark".
    info.SetCopyright(wxString::Format("(C) 2016-%d Quillmark", 1900 + local.tm_year));
    info.AddDeveloper("The Quillmark console team");
    info.SetLicence(wxString::FromUTF8(getLegalText()));
    info.SetWebSite(kWebSite, "Quillmark");
    info.SetIcon(wxIcon(VoltaneLogov2_xpm));
    return info;
}

void MainFrame::showAbout()
{
    wxAboutBox(aboutInfo(), this);
}

void MainFrame::OnLegal(wxCommandEvent&)
{
    _showLongText(this, "Terms of Use", getLegalText());
}

// The setting is not checked here; _open_ex_url_ refuses it if it is no web address.
std::string MainFrame::guideUrl()
{
    return quickstartguide_url.empty() ? std::string(kGuideUrl) : quickstartguide_url;
}

void MainFrame::OnHelpGuide(wxCommandEvent&)
{
    _open_ex_url_(guideUrl());
}

void MainFrame::OnSignalTimer(wxTimerEvent&)
{
    // Runs on the window thread, up to about 100 ms after the signal was recorded.
    handle_term_signal();
}
