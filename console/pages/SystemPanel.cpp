#include "SystemPanel.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstring>

#include "ColorPrint.h"
#include "FileRead.h"
#include "HttpsGet.h"
#include "MainFrame.h"
#include "NatCmp.h"
#include "OpenUrl.h"
#include "PrefStore.h"
#include "ServiceProcess.h"
#include "Settings.h"
#include "framework/FieldTable.h"

namespace {

constexpr const char* kAppNamePostfix = " (Quillmark)";
constexpr size_t kVersionFileMax = 64 * 1024;
constexpr size_t kLocalLineMax = 1024;
// Choice index to encoder generation.
constexpr int kGenerations[] = {3, 5, 0};
// The service program's time to go and to come up again when the generation changes.
constexpr int kServiceGoneMs = 2200;
constexpr int kServiceUpMs = 1200;

std::string TrimRight(std::string line)
{
    while (!line.empty() && strchr(" \t\r\n\v\f", line.back()))
        line.pop_back();
    return line;
}

}  // namespace

std::string get_voltane_local_ver()
{
    std::string text;
    if (read_small_file(voltane_local_ver_file, kVersionFileMax, text) != FileRead::Ok)
        return std::string();
    const size_t end = text.find('\n');
    std::string line = text.substr(0, end == std::string::npos ? text.size() : end);
    if (line.size() > kLocalLineMax)
        line.resize(kLocalLineMax);
    return TrimRight(line);
}

std::string first_version_line(const std::string& body)
{
    size_t at = 0;
    while (at < body.size()) {
        const size_t end = body.find('\n', at);
        const std::string line = TrimRight(body.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (!line.empty())
            return line;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return std::string();
}

std::string update_question(const std::string& remote, const std::string& local)
{
    if (!local.empty() && strnatcmp(remote.c_str(), local.c_str()) <= 0)
        return "Already latest version.\n Do you want to download again?";
    return "The latest version is " + remote + ".\n Do you want to update?";
}

std::string SystemPanel::consoleVersion()
{
    return std::string(app_mode == 2 ? "Orvel" : "Voltane") + ":" + get_voltane_local_ver() + " VCP:" + versionStr +
           kAppNamePostfix;
}

SystemPanel::SystemPanel(wxWindow* parent) : EncConfPanel(parent, -1)
{
    makeGUI();
}

void SystemPanel::makeGUI()
{
    setDefaultFont();
    const bool decoder = app_mode == 2;
    PFList* infoFields = keepFields(PFList{&pf_dummy_str, &inf_enc_ver, &pf_dummy_str, &inf_builddate,
                                           decoder ? &inf_decoder_myip1 : &inf_encoder_ip1, &pf_meta_kit_ro});
    PFList* statusFields = keepFields(PFList{&pf_dummy_str, &pf_dummy_str, &pf_dummy_str});
    info = ConfGadgetList(infoFields);
    const char* infoLabels[] = {"System", decoder ? "Decoder Version" : "Encoder Version", "Version", "Build Date",
                                "1st Net I/F", "Kit"};
    for (size_t i = 0; i < info.items.size(); ++i)
        info.items[i].label = infoLabels[i];
    status = ConfGadgetList(statusFields);
    const char* statusLabels[] = {"CPU", "CPU Load", "RAM"};
    for (size_t i = 0; i < status.items.size(); ++i)
        status.items[i].label = statusLabels[i];

    auto* column = new wxBoxSizer(wxVERTICAL);
    if (SHOW_STAY_ON_TOP_SWITCH) {
        auto* top = new wxCheckBox(this, wxID_ANY, "Stay-on-top");
        wxWindow* frame = wxGetTopLevelParent(this);
        top->SetValue(frame && (frame->GetWindowStyleFlag() & wxSTAY_ON_TOP));
        top->Bind(wxEVT_CHECKBOX, &SystemPanel::onStayTopSet, this);
        column->Add(top, 0, wxBOTTOM, 8);
    }
    auto* infoBox = new wxStaticBoxSizer(wxVERTICAL, this, "System Info");
    infoBox->Add(makeSubPane("info", infoFields, info, 0));
    column->Add(infoBox, 0, wxEXPAND);
    auto* statusBox = new wxStaticBoxSizer(wxVERTICAL, this, "System Status");
    statusBox->Add(makeSubPane("status", statusFields, status, 0));
    column->Add(statusBox, 0, wxEXPAND | wxTOP, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    updateButton = new wxButton(this, wxID_ANY, "Check for Update");
    updateButton->Bind(wxEVT_BUTTON, &SystemPanel::checkUpdate, this);
    auto* guide = new wxButton(this, wxID_ANY, "Guide");
    guide->Bind(wxEVT_BUTTON, &SystemPanel::showGuide, this);
    buttons->Add(updateButton, 0, wxRIGHT, 8);
    lockWhileBusy(updateButton);
    buttons->Add(guide);
    column->Add(buttons, 0, wxTOP, 8);
    if (_SHOW_ENCODER_CHOOSER) {
        wxArrayString choices;
        choices.Add("ZOLT3");
        choices.Add("ZOLT5");
        choices.Add("None");
        chooser = new wxRadioBox(this, wxID_ANY, "Which encoder to start on launch", wxDefaultPosition, wxDefaultSize,
                                 choices, 1, wxRA_SPECIFY_ROWS);
        const int stored = ppref.getBGEncVer();
        for (int i = 0; i < 3; ++i)
            if (kGenerations[i] == stored)
                chooser->SetSelection(i);
        if (_REMOVE_NO_ENC_CHOOSER)
            chooser->Show(2, false);
        chooser->Bind(wxEVT_RADIOBOX, &SystemPanel::onEncSelect, this);
        column->Add(chooser, 0, wxTOP, 8);
    }
    placeColumn(column);
    SetScrollRate(20, 20);

    // The two fixed rows are the watch's own answers, never asked.
    infoWatch = new EncWatch;
    infoWatch->setVerbose(true);
    infoWatch->setSignalAtStart(true);
    for (size_t i = 0; i < info.items.size(); ++i) {
        const PresetField* f = info.items[i].field;
        if (f != &pf_dummy_str) {
            infoWatch->commands().add(f->getCmd(), f->value);
            continue;
        }
        EncCmdItem fixed("", i == 0 ? wxGetOsDescription().utf8_string() : consoleVersion());
        fixed.is_static = true;
        infoWatch->commands().add(fixed);
    }
    setupLoopBGProc(infoWatch, wxNewId(), wxEVT_GETPAGEDATA, 2000, false, &SystemPanel::onPageDataEvent);
    auto* cpu = new CPUWatch;
    cpu->setSignalAtStart(true);
    setupLoopBGProc(cpu, wxNewId(), wxEVT_GETPAGEDATA, 2000, false, &SystemPanel::onCPUDataEvent);

    updateId_ = wxNewId();
    Bind(wxEVT_MY_CUSTOM_COMMAND, &SystemPanel::onUpdateAnswer, this, updateId_);
}

void SystemPanel::onPageDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onPageDataEvent", event);
    if (!results)
        return;
    setEncResult2Conf(info, results, 0);
    Layout();
    // Read once each time the page is shown.
    infoWatch->stopTimer();
}

void SystemPanel::onCPUDataEvent(PageDataEvent& event)
{
    EncResultList* results = receivedResults("onCPUDataEvent", event);
    if (!results)
        return;
    setEncResult2Conf(status, results, 0);
    Layout();
}

void SystemPanel::onStayTopSet(wxCommandEvent&)
{
    wxWindow* frame = wxGetTopLevelParent(this);
    if (frame)
        frame->SetWindowStyleFlag(frame->GetWindowStyleFlag() ^ wxSTAY_ON_TOP);
}

void SystemPanel::showGuide(wxCommandEvent&)
{
    printf("%s called\n", "showGuide");
    if (quickstartguide_url.empty()) {
        printc_yel("# no quick-start guide address is set\n");
        return;
    }
    _open_ex_url_(quickstartguide_url);
}

void SystemPanel::checkUpdate(wxCommandEvent&)
{
    printf("%s called\n", "checkUpdate");
    printf("check local version: %s\n", voltane_local_ver_file.c_str());
    local_ = get_voltane_local_ver();
    if (!local_.empty())
        printf("Local Version: %s\n", local_.c_str());
    const std::string url = voltane_ver_url;
    printf("getting remote ver: %s\n", url.c_str());
    // The request runs on the page's task thread, bounded in time; the window stays live and the
    // button stays off until the answer is in.
    runTask(updateId_, wxEVT_MY_CUSTOM_COMMAND, [this, url] {
        HttpsReply reply;
        remote_.clear();
        remoteError_.clear();
        if (https_get(url, kConnectMs, kRequestMs, reply, [this] { return taskCancelled(); }))
            remote_ = first_version_line(reply.body);
        else
            remoteError_ = reply.error;
        if (remote_.empty() && remoteError_.empty())
            remoteError_ = "no version in the answer";
    }, true);
}

void SystemPanel::onUpdateAnswer(PageDataEvent&)
{
    if (remote_.empty()) {
        printc_red("# update check: %s\n", remoteError_.c_str());
        postStatusText(("Update check: " + remoteError_).c_str());
        postMsg("Can't get the latest build version");
        return;
    }
    wxMessageDialog ask(this, wxString::FromUTF8(update_question(remote_, local_)), wxString(),
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (ask.ShowModal() != wxID_YES)
        return;
    printf("yes\n");
    _open_ex_url_(voltane_zip_url);
}

void SystemPanel::onEncSelect(wxCommandEvent& event)
{
    const int index = event.GetInt();
    if (index < 0 || index > 2)
        return;
    ppref.setBGEncVer(kGenerations[index]);
    const int stored = ppref.getBGEncVer();
    if (stored == MAC_ENC_VER || stored == 0)
        return;
    MAC_ENC_VER = int8_t(stored);
    _setBgEncParams();
    // The service program is stopped and started again on the task thread: the window stays live.
    runTask(taskCompletedID, wxEVT_NULL, [this] {
        bgenc.stopbgenc(true);
        bgenc.pid = 0;
        if (!taskSleep(kServiceGoneMs))
            return;
        bgenc.startbgenc();
        taskSleep(kServiceUpMs);
    }, true);
}
