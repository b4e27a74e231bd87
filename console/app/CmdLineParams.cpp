/*
 * Builds the wxWidgets command line table from two sources: the fixed rows below and the
 * parameters registered in clpl, each with a pointer to the variable it sets. setup_clpl registers
 * them once and returns the joined table. After a wxCmdLineParser has run with it, parse copies
 * the registered values it finds into their variables; parse_ini fills the same variables from an
 * INI section. The fixed rows have no target, so neither touches them. For the command line to win
 * over the INI file, parse has to run after parse_ini.
 */
#include "CmdLineParams.h"

#include <climits>

#include "ColorPrint.h"
#include "IniSettings.h"
#include "Settings.h"

CmdLineParamList clpl;

namespace {

constexpr int kHelp = wxCMD_LINE_OPTION_HELP;

// The fixed rows, in the order the usage text lists them. "" is an empty description, null none.
const wxCmdLineEntryDesc g_cmdLineDesc[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "displays help on the command line parameters", wxCMD_LINE_VAL_NONE, kHelp},
    {wxCMD_LINE_SWITCH, "t", "test", "test switch", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "p", "port", "specify the TCP port of encoder", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "E", "encoder-ip", "specify the host IP of encoder", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "D", "debug-level", "specify the level of debug print", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_SWITCH, "W", "open-debug-window", "open debug window", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "P", "initial-page", "", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_SWITCH, nullptr, "use-preset-xml-file", "Use XML-based Preset file", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "show-stay-on-top-switch", "show Stay-On-Top switch", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "stay-on-top", "make app Stay-On-Top", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "app-icon-is-enc-status", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "add-source-pane", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "enable-show-audiotimer-switch", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "enable-3d-lut-config", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "use-radio-3d-lut-conf", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "extend-3d-lut-range", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "quickstartguide-url", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "app-mode", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "app_name", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "show_service_pane", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "auto-start-enc-ws", "automatically start Encoder Service(WS)", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "show-encoder-chooser", "show encoder chooser on system-pane", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "remove-no-enc-from-chooser", "remove None form encoder-chooser in SystemPane",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "hide-dolby-vision-output", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "ascii-logo", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "unit-test", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "delay-after-encoder", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "force-dark-light-mode", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "gui-win-width", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "gui-win-height", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "encoder-log-fetch-type", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "encoder-log-file", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "encoder-log-use-gets", nullptr, wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "encoder-log-file-userappdir", nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "delay-before-kill-encoder", nullptr, wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "o", "redirect-stdout-to", "redirect stdout to the file specified", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "mac-exe-params", "cmd options when executing Enc/Dec", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "mac-exe-stdout-file", "the file to redirect stdout of Enc/Dec", wxCMD_LINE_VAL_STRING,
     0},
    {wxCMD_LINE_OPTION, nullptr, "exe-pre-start", "specify .exe/.bat file to execute before starting encoder",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "f", "fps_preview", "set initial FPS value", wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_OPTION, "F", "custom_preview_fps_list",
     "set custom FPS List (conma-seprated, i.e. 30,10,5,2,1,0.5,0.1)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// clpType records the real type behind the untyped target. parse and parse_ini cast by it, so the
// two must match; the append overloads see to that by fixing the tag from the type of pointer they
// take.
CmdLineParamHelper Helper(const char* s, const char* l, const char* d, wxCmdLineEntryType kind,
                          wxCmdLineParamType type, int flags, int clpType, void* target)
{
    return CmdLineParamHelper{s, l, d, kind, type, flags, clpType, target};
}

}  // namespace

// A bool becomes a switch, which takes no value on the command line. The item keeps the target's
// address, so the variable has to live as long as the list is used.
void CmdLineParamList::append(bool* target, const char* s, const char* l, const char* d, int flags)
{
    items_.push_back(Helper(s, l, d, wxCMD_LINE_SWITCH, wxCMD_LINE_VAL_NONE, flags, CLP_BOOL, target));
}

void CmdLineParamList::append(int* target, const char* s, const char* l, const char* d, int flags)
{
    items_.push_back(Helper(s, l, d, wxCMD_LINE_OPTION, wxCMD_LINE_VAL_NUMBER, flags, CLP_INT, target));
}

// Shares the number type with int and differs in the tag alone, which lets parse store the value
// without a range check.
void CmdLineParamList::append(long* target, const char* s, const char* l, const char* d, int flags)
{
    items_.push_back(Helper(s, l, d, wxCMD_LINE_OPTION, wxCMD_LINE_VAL_NUMBER, flags, CLP_LONG, target));
}

void CmdLineParamList::append(std::string* target, const char* s, const char* l, const char* d, int flags)
{
    items_.push_back(Helper(s, l, d, wxCMD_LINE_OPTION, wxCMD_LINE_VAL_STRING, flags, CLP_STRING, target));
}

// The last of the count rows must be the wxCMD_LINE_NONE terminator. With the 42 rows above and 11
// registered parameters the result has 41 + 11 + 1 = 53 rows. The returned pointer leads into
// table_, so another call can invalidate it.
const wxCmdLineEntryDesc* CmdLineParamList::appendList(const wxCmdLineEntryDesc* rows, int count)
{
    table_.assign(rows, rows + count);
    // The terminator has to go before the registered rows are added: wxWidgets stops reading there
    // and would miss what follows.
    table_.resize(size_t(count) - 1);
    for (const CmdLineParamHelper& h : items_)
        table_.push_back({h.kind, h.shortName, h.longName, h.description, h.type, h.flags});
    table_.push_back({wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0});
    return table_.data();
}

// Parameters absent from the command line leave their targets as they were, so values set
// beforehand survive.
void CmdLineParamList::parse(const wxCmdLineParser& parser) const
{
    for (const CmdLineParamHelper& h : items_) {
        // wxWidgets finds an option under either name, so one is enough; an item with neither
        // cannot be looked up.
        const char* name = h.shortName ? h.shortName : h.longName;
        if (!name)
            continue;
        long number;
        wxString text;
        switch (h.CLP_TYPE) {
        case CLP_BOOL:
            // The switch can only turn its target on: a variable that is already true stays true
            // without it.
            if (parser.Found(name))
                *static_cast<bool*>(h.target) = true;
            break;
        case CLP_INT:
            // Found has to come first, as number is uninitialised until it succeeds. A value that
            // does not fit is reported by fits_int and the target keeps its old value.
            if (parser.Found(name, &number) && fits_int(number, name))
                *static_cast<int*>(h.target) = int(number);
            break;
        case CLP_LONG:
            if (parser.Found(name, &number))
                *static_cast<long*>(h.target) = number;
            break;
        case CLP_STRING:
            if (parser.Found(name, &text))
                *static_cast<std::string*>(h.target) = text.utf8_string();
            break;
        }
    }
}

// The long name is the key here and short names play no part. A null section selects "lumendesk";
// if the section cannot be opened, the targets keep their values.
void CmdLineParamList::parse_ini(const char* section) const
{
    const IniSection ini(section ? section : "lumendesk");
    if (!ini.open())
        return;
    for (const CmdLineParamHelper& h : items_) {
        switch (h.CLP_TYPE) {
        case CLP_BOOL:
            ini.get(h.longName, *static_cast<bool*>(h.target));
            break;
        case CLP_INT:
            ini.get(h.longName, *static_cast<int*>(h.target));
            break;
        case CLP_LONG:
            ini.get(h.longName, *static_cast<long*>(h.target));
            break;
        case CLP_STRING:
            ini.get(h.longName, *static_cast<std::string*>(h.target));
            break;
        }
    }
}

const wxCmdLineEntryDesc* setup_clpl()
{
    static const wxCmdLineEntryDesc* table = nullptr;
    // Registering again would add the 11 parameters a second time and rebuild table_ under
    // pointers already handed out.
    if (table)
        return table;
    // The type of each variable picks the append overload, and so whether its row is a switch, a
    // number or a string. The short name is null throughout, so parse looks these up by long name.
    clpl.append(&ORVEL_INFO_1SESS_BTN, nullptr, "orvel-info-session-btn-type", "0=traditional 1=new", 0);
    clpl.append(&_ENABLE_SOURCE_AUDIO_MONITOR_CONF, nullptr, "enable-source-audio-monitor", "0=off 1=on", 0);
    clpl.append(&_ENABLE_RESTART_WHEN_STREAM_UI, nullptr, "enable-restart-when-stream-ui", "", 0);
    clpl.append(&I_RESTART_WHEN_STREAM, nullptr, "conf-restart-when-stream", "", 0);
    clpl.append(&_USE_EXT_IP_MODE, nullptr, "use-extended-ip-mode", "", 0);
    clpl.append(&ENABLE_P2P_PANE, nullptr, "enable-p2p-pane", "", 0);
    clpl.append(&ADD_CDIMON_PANE, nullptr, "add-cdi-mon-pane", "", 0);
    clpl.append(&P2P_SESS_CLICK_TO_COPY, nullptr, "p2p-sess-click-to-copy", "", 0);
    clpl.append(&SHOW_RLMX_STAT_LIST, nullptr, "show-rlmx-stat-list", "", 0);
    clpl.append(&rlmx_id_list, nullptr, "rlmx-id-list", "", 0);
    clpl.append(&rlmx_label_list, nullptr, "rlmx-label-list", "", 0);
    table = clpl.appendList(g_cmdLineDesc, int(sizeof g_cmdLineDesc / sizeof g_cmdLineDesc[0]));
    return table;
}

// wxWidgets delivers numbers as long, 64 bits wide on macOS: 3000000000 arrives intact, exceeds
// INT_MAX (2147483647) and is refused, where a plain cast would store -1294967296.
bool fits_int(long number, const char* name)
{
    if (number >= INT_MIN && number <= INT_MAX)
        return true;
    printc_red("ERR: value of %s out of range: %ld\n", name, number);
    return false;
}
