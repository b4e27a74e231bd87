/*
 * Builds the console's settings in layers from the program name, the INI file, the command line
 * and the preference file. Control runs through configure_before_cmdline, apply_cmdline and
 * load_misc in that order, and the results land mainly in process-wide variables. The tables pair
 * option names with the settings they write, so a plain option needs one row here besides its
 * declaration to the parser; options with checks or side effects are handled singly in
 * apply_cmdline. For the tables' options, absence leaves the earlier layer's value in place.
 */
#include "StartUp.h"

#include <wx/cmdline.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstring>

#include "AppMode.h"
#include "CmdLineParams.h"
#include "ColorPrint.h"
#include "IniSettings.h"
#include "LiveServers.h"
#include "Paths.h"
#include "PrefStore.h"
#include "ServiceProcess.h"
#include "Settings.h"
#include "framework/EncOptEscape.h"

namespace {

// Switches that turn their setting on.
const std::pair<const char*, bool*> kSwitches[] = {
    {"use-preset-xml-file", &_USE_PRESET_FILE},
    {"show-stay-on-top-switch", &SHOW_STAY_ON_TOP_SWITCH},
    {"app-icon-is-enc-status", &APP_ICON_IS_ENC_STATUS},
    {"auto-start-enc-ws", &_AUTO_START_ENC_WS},
    {"hide-dolby-vision-output", &HIDE_DOLBY_VISION_OUTPUT},
    {"show_service_pane", &SHOW_SERVICE_PANE},
    {"add-source-pane", &ADD_SOURCE_PANE},
    {"enable-show-audiotimer-switch", &ENABLE_SHOW_AUDIOTIMER_SWICH},
    {"enable-3d-lut-config", &ENABLE_3D_LUT_CONFIG},
    {"show-encoder-chooser", &_SHOW_ENCODER_CHOOSER},
    {"remove-no-enc-from-chooser", &_REMOVE_NO_ENC_CHOOSER},
    {"encoder-log-use-gets", &_ENCODER_LOG_USE_GETS},
};

// The parser delivers a long, and the loop over this table stores it only after fits_int accepts
// it; otherwise the setting keeps its value.
const std::pair<const char*, int*> kNumbers[] = {
    {"use-radio-3d-lut-conf", &USE_RADIO_3D_LUT_CONF},
    {"extend-3d-lut-range", &EXTEND_3D_LUT_RANGE},
    {"delay-after-encoder", &DELAY_AFTER_ENCODER_LAUNCH},
    {"gui-win-width", &win_width},
    {"gui-win-height", &win_height},
    {"force-dark-light-mode", &FORCE_DARK_MODE},
    {"encoder-log-fetch-type", &_ENCODER_LOG_FETCH_TYPE},
    {"delay-before-kill-encoder", &DELAY_BEFORE_KILL_ENCODER},
};

const std::pair<const char*, std::string*> kTexts[] = {
    {"app_name", &shortAppName},
    {"encoder-log-file", &encoder_log},
    {"encoder-log-file-userappdir", &encoder_log_userappdir},
    {"redirect-stdout-to", &redirect_stdout_to},
    {"mac-exe-params", &MAC_ENC_PARAMS},
    {"mac-exe-stdout-file", &MAC_ENC_FILE4STDOUT},
    {"exe-pre-start", &exe_pre_start},
};

// Leaves value untouched when the option is absent, which is why the kTexts loop can pass the
// settings themselves as targets. Text is stored as UTF-8.
bool FoundText(const wxCmdLineParser& parser, const char* name, std::string& value)
{
    wxString text;
    if (!parser.Found(name, &text))
        return false;
    value = text.utf8_string();
    return true;
}

// Backslashes are doubled for the literals, so rows look uneven here; each prints as 20 columns.
const char* const kBanner[] = {
    "   ___   ____ ____  ",
    "  / _ \\ / ___|  _ \\ ",
    " | | | | |   | |_) |",
    " | |_| | |___|  __/ ",
    "  \\__\\_\\\\____|_|    ",
};

}  // namespace

void configure_before_cmdline(const char* argv0)
{
    setupAppModeFromProgramName(argv0);
    setupAppMode();
    _init_default_paths();
    process_ini();
    complete_progdata_paths();
}

void printLogo()
{
    printf("\n");
    printf("%s Ver. %s\n", appName.c_str(), versionStr.c_str());
    for (const char* line : kBanner)
        printf("%s\n", line);
}

bool apply_cmdline(const wxCmdLineParser& parser)
{
    // Handled before anything else, so the tests run without command-line values applied.
    if (parser.Found("unit-test")) {
        test_esc1();
        fflush(stdout);
        exit(0);
    }
    std::string text;
    if (FoundText(parser, "app-mode", text)) {
        printf("## app-mode: %s\n", text.c_str());
        // Must be stored before the call below, because setupAppMode takes no argument. That call
        // is the second one; the first ran before the INI file was read.
        APP_MODE = text;
        setupAppMode();
    }
    if (FoundText(parser, "E", text)) {
        printf("## encoder IP:%s\n", text.c_str());
        set_enc_host(text);
    }
    long number;
    if (parser.Found("p", &number)) {
        printf("## encoder port:%ld\n", number);
        // Tested on the long, before narrowing: 99 or a negative number ends start-up, 100 passes.
        // A number that fits_int turns down is merely skipped, and start-up goes on with the old
        // port.
        if (number < 100) {
            printf("ERR: encoder port:%ld\n", number);
            return false;
        }
        if (fits_int(number, "p"))
            ENC_PORT = int(number);
    }
    // The level must exceed 1: "D" with 1 changes nothing, with 2 it turns debugging on.
    if (parser.Found("D", &number) && number > 1)
        _DEBUG_P_ = 1;
    if (parser.Found("W"))
        _OPEN_DEBUG_WINDOW = 1;
    if (parser.Found("t")) {
        wxMessageBox(wxString::FromUTF8(appName) + "\n\nTest switch given: the console ends now.", "Notice", wxOK);
        wxExit();
    }
    if (parser.Found("P", &number))
        INITIAL_PAGE = number;
    // Here absence counts too: without the switch the bit is cleared, so the command line decides
    // either way, whatever MAINFRAME_STYLE held before.
    if (parser.Found("stay-on-top"))
        MAINFRAME_STYLE |= wxSTAY_ON_TOP;
    else
        MAINFRAME_STYLE &= ~long(wxSTAY_ON_TOP);
    if (FoundText(parser, "quickstartguide-url", text)) {
        printf("## quickstartguide URL: %s\n", text.c_str());
        quickstartguide_url = text;
    }
    for (auto [name, target] : kSwitches) {
        if (parser.Found(name))
            *target = true;
    }
    for (auto [name, target] : kNumbers) {
        if (parser.Found(name, &number) && fits_int(number, name))
            *target = int(number);
    }
    for (auto [name, target] : kTexts)
        FoundText(parser, name, *target);
    if (parser.Found("ascii-logo"))
        printLogo();
    if (FoundText(parser, "F", text) && !text.empty()) {
        std::vector<std::string> labels = parse_fps_list(text);
        // A list with no usable rate, such as "0,0", keeps the present labels instead of leaving
        // none.
        if (!labels.empty())
            PREVIEW_FPS_LABELS = std::move(labels);
    }
    double fps;
    // Zero is accepted; a negative rate is ignored.
    if (parser.Found("f", &fps) && fps >= 0)
        PREVIEW_FPS = float(fps);
    clpl.parse(parser);

    const std::string pref = getUserConfDir(pref_file_name);
    printc_yel("default user pref file    : %s\n", pref.c_str());
    ppref.loadxml(pref.c_str(), true);
    // Comes after the kTexts loop, which may set both variables. When both are given, the path in
    // the user's data folder wins over encoder-log-file.
    if (!encoder_log_userappdir.empty()) {
        encoder_log = getUserAppDataDir(encoder_log_userappdir);
        printc_red("### new encoder-log path: %s\n", encoder_log.c_str());
    }
    return true;
}

// Reads LIVE_SERVER_FILE and its switch at the moment of the call, so it belongs after the
// configuration steps. The count is printed after both loads and therefore reflects them together.
void load_misc()
{
    lsMan.loadDefault();
    if (READ_EXTERNAL_LIVE_SERVER_XML) {
        printf("# loading external live_server file..\n");
        lsMan.load(LIVE_SERVER_FILE.c_str());
    }
    printc_gre("LS#: %d\n", lsMan.size());
    preStartExec();
}
