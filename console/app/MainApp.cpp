/*
 * Runs the application from command line to exit. wxApp::OnInit parses the command line through
 * the handlers here, so what they set is in place for the rest of OnInit. That then starts bgenc
 * before it builds the window. OnExit goes the other way: it waits for the page watches, ends the
 * command layer and stops bgenc last.
 */
#include "MainApp.h"

#include <unistd.h>

#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>

#include "Appearance.h"
#include "CmdLineParams.h"
#include "ColorPrint.h"
#include "MainFrame.h"
#include "framework/EncCmd.h"
#include "framework/Watch.h"
#include "PrefStore.h"
#include "ServiceProcess.h"
#include "SlowExec.h"
#include "StdoutRedirect.h"
#include "Settings.h"
#include "StartUp.h"

MainApp::~MainApp() = default;

void MainApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    parser.SetDesc(setup_clpl());
    parser.SetSwitchChars("-");
    // The converted program name lives only until this call returns, so the pointer must not be
    // kept.
    configure_before_cmdline(argc > 0 ? static_cast<const char*>(argv[0].utf8_str()) : nullptr);
}

bool MainApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    return apply_cmdline(parser);
}

bool MainApp::OnCmdLineError(wxCmdLineParser&)
{
    return false;
}

bool MainApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;

    apply_appearance();
    SetAppName(wxString::FromUTF8(shortAppName));
    SetVendorName(wxString::FromUTF8(venName));
    wxInitAllImageHandlers();
    wxImage::SetDefaultLoadFlags(0);
    wxLog::SetLogLevel(wxLOG_Error);
    if (!redirect_stdout_to.empty())
        redirect_console_stdout(redirect_stdout_to);
    load_misc();

    MAC_ENC_VER = int8_t(ppref.getBGEncVer());
    _setBgEncParams();
    bgenc.startbgenc();
    // Only a positive delay is passed on: as unsigned, -1 would be a wait of 4294967295 seconds.
    if (DELAY_AFTER_ENCODER_LAUNCH > 0)
        sleep(unsigned(DELAY_AFTER_ENCODER_LAUNCH));
    _enccmd3_init_winsock();

    // The pointer is not kept: the frame shows itself and is deleted through its own Destroy().
    new MainFrame(wxString::FromUTF8(shortAppName));
    return true;
}

int MainApp::OnExit()
{
    printf("OnExit()\n");
    // A pass still asking the service when the window closed ends before the globals it uses
    // go with the process; one stuck on a silent service is given up after its own deadlines.
    if (!BaseWatch::waitAllEnded(kEncConnectTimeoutMs + kEncReplyDeadlineMs))
        printc_red("# %d page watches still running at exit\n", BaseWatch::live());
    _enccmd3_end_winsock();
    _slowExec(
        [] {
            printf("__BGENC__ Stopping...\n");
            fflush(stdout);
            return 0;
        },
        100, 2);
    bgenc.stopbgenc(true);
    fflush(stdout);
    return 0;
}
