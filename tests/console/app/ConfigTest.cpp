// Settings precedence over the whole option table (built-in < INI < command line), the INI
// reader's rules and the edge cases of the options.
#include <gtest/gtest.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "ColorPrint.h"
#include "ConfigRun.h"
#include "Paths.h"
#include "Settings.h"
#include "support/TestUtil.h"
#include "support/WxEnv.h"

namespace {

// Initialised before main, and so before RUN_ALL_TESTS, which is when gtest wants its environments
// registered. gtest owns the object and deletes it; the variable exists only to make the call
// happen.
auto* const g_wx = ::testing::AddGlobalTestEnvironment(new testutil::WxBaseEnv);

// Settings are compared as text, and the overload is chosen by the setting's own type. A type
// without an overload that fits best, such as double, would make the call ambiguous and fail to
// compile. Booleans become 1 or 0, whatever word the INI line used: yes, on and TRUE all end as
// "1".
std::string Str(bool v) { return v ? "1" : "0"; }
std::string Str(int v) { return std::to_string(v); }
std::string Str(long v) { return std::to_string(v); }
std::string Str(const std::string& v) { return v; }
// Needed beside the std::string overload: a char pointer would otherwise go to the bool one, since
// that standard conversion beats the user-defined conversion to std::string, and each text would
// read "1".
std::string Str(const char* v) { return v; }
// %g drops trailing zeros, so 2.5 gives "2.5" and -1 gives "-1", where std::to_string would write
// six decimals. Its short form fits the 32 bytes with room to spare.
std::string Str(float v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}
// Joins with a bar: {"30", "10", "5"} becomes "30|10|5" and an empty list becomes "". The bar
// cannot be mistaken for the commas and spaces that separate rates in the input.
std::string Str(const std::vector<std::string>& v)
{
    std::string out;
    for (const std::string& s : v)
        out += (out.empty() ? "" : "|") + s;
    return out;
}

using Getter = std::function<std::string()>;
// Makes a getter that reads x when it is called, not when the table is built. The table may be
// filled in the parent, while the child calls the getters after it has applied its settings. The
// lambda captures nothing, so x has to be a global or a macro.
#define SETTING(x) [] { return Str(x); }

// One setting: its INI line, its command-line arguments, and its value with neither, with the
// INI line alone, and with both.
struct Row {
    // Key of the row in the report; it must be unique and hold no '=', because Values() splits
    // each line at the first one and a repeated key would overwrite the earlier value.
    const char* label;
    const char* ini;
    // One entry for each word of the command line, so an option and its value are two entries
    // unless joined by '='. Empty when the row adds no option.
    std::vector<std::string> args;
    Getter get;
    // Three columns, picked through a member pointer in the precedence test: for enc_port they are
    // 1802, then 1801 from ENC_PORT = 1801, then 1900 from -p 1900.
    std::string builtin, withIni, withBoth;
};

// All rows share one INI file and one command line, so a row may show the effect of another:
// app_mode adds nothing itself, yet goes from 1 to 0 because the app-mode row passes --app-mode
// Normal. A result need not equal the option's value either: -D 3 ends as 1.
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {"app-mode", "app-mode = Voltane", {"--app-mode", "Normal"}, SETTING(APP_MODE), "", "Voltane", "Normal"},
        {"app_mode", nullptr, {}, SETTING(app_mode), "1", "1", "0"},
        {"app_name", "App_Name = IniName", {"--app_name", "CliName"}, SETTING(shortAppName), "QCP", "IniName", "CliName"},
        {"enc_ip", "enc_ip = 10.0.0.2", {"-E", "10.0.0.3"}, SETTING(ENC_HOST), "127.0.0.1", "10.0.0.2", "10.0.0.3"},
        {"enc_port", "ENC_PORT = 1801", {"-p", "1900"}, SETTING(ENC_PORT), "1802", "1801", "1900"},
        {"mac-exe-params", "mac-exe-params = -a b", {"--mac-exe-params=-c d"}, SETTING(MAC_ENC_PARAMS), "", "-a b",
         "-c d"},
        {"mac-exe-stdout-file", "mac-exe-stdout-file = /tmp/a", {"--mac-exe-stdout-file", "/tmp/b"},
         SETTING(MAC_ENC_FILE4STDOUT), "", "/tmp/a", "/tmp/b"},
        {"exe-pre-start", "exe-pre-start = pre1", {"--exe-pre-start", "pre2"}, SETTING(exe_pre_start), "", "pre1",
         "pre2"},
        {"delay-after-encoder", "delay-after-encoder = 3", {"--delay-after-encoder", "4"},
         SETTING(DELAY_AFTER_ENCODER_LAUNCH), "0", "3", "4"},
        {"delay-before-kill-encoder", "delay-before-kill-encoder = 2000", {"--delay-before-kill-encoder", "2500"},
         SETTING(DELAY_BEFORE_KILL_ENCODER), "0", "2000", "2500"},
        {"bg_enc_kill_signal", "bg_enc_kill_signal = 9", {}, SETTING(_BG_ENC_KILL_SIGNAL), "0", "9", "9"},
        {"send-quit-cmd-on-close", "send-quit-cmd-on-close = yes", {}, SETTING(_SEND_QUIT_CMD_ON_CLOSE), "0", "1", "1"},
        {"auto-start-enc-ws", "auto-start-enc-ws = off", {"--auto-start-enc-ws"}, SETTING(_AUTO_START_ENC_WS), "0",
         "0", "1"},
        {"cmd-ps-ws-start-voltane3", "cmd-ps-ws-start-voltane3 = s3", {}, SETTING(PS_START_W3),
         "powershell -WindowStyle Hidden -Command start-service Voltane3", "s3", "s3"},
        {"cmd-ps-ws-start-voltane5", "cmd-ps-ws-start-voltane5 = s5", {}, SETTING(PS_START_W5),
         "powershell -WindowStyle Hidden -Command start-service Voltane5", "s5", "s5"},
        {"cmd-ps-ws-stop-voltane3", "cmd-ps-ws-stop-voltane3 = t3", {}, SETTING(PS_STOP_W3),
         "powershell -WindowStyle Hidden -Command stop-service  Voltane3", "t3", "t3"},
        {"cmd-ps-ws-stop-voltane5", "cmd-ps-ws-stop-voltane5 = t5", {}, SETTING(PS_STOP_W5),
         "powershell -WindowStyle Hidden -Command stop-service  Voltane5", "t5", "t5"},
        {"redirect-stdout-to", "redirect-stdout-to = o1", {"-o", "o2"}, SETTING(redirect_stdout_to), "", "o1", "o2"},
        {"debug-level", "debug-level = 3", {"-D", "3"}, SETTING(_DEBUG_P_), "0", "3", "1"},
        {"app-data-dir", "app-data-dir = appdata", {}, SETTING(APP_DATA_DIR), "", "appdata", "appdata"},
        {"read_external_live_server_xml", "read_external_live_server_xml = true", {},
         SETTING(READ_EXTERNAL_LIVE_SERVER_XML), "0", "1", "1"},
        {"live_server_file", "live_server_file = /x/ls.xml", {}, SETTING(LIVE_SERVER_FILE), "liveServers.xml",
         "/x/ls.xml", "/x/ls.xml"},
        {"encoder-log-file", "encoder-log-file = /x/e.log", {"--encoder-log-file", "/y/e.log"}, SETTING(encoder_log),
         "/var/log/encoder.log", "/x/e.log", "/y/e.log"},
        {"encoder-log-fetch-type", "encoder-log-fetch-type = 2", {"--encoder-log-fetch-type", "3"},
         SETTING(_ENCODER_LOG_FETCH_TYPE), "1", "2", "3"},
        {"encoder-log-use-gets", "encoder-log-use-gets = false", {"--encoder-log-use-gets"},
         SETTING(_ENCODER_LOG_USE_GETS), "0", "0", "1"},
        {"voltane-zip-url", "voltane-zip-url = https://a/z", {}, SETTING(voltane_zip_url),
         "https://download.quillmark.example/voltane/latest.zip", "https://a/z", "https://a/z"},
        {"voltane-ver-url", "voltane-ver-url = https://a/v", {}, SETTING(voltane_ver_url),
         "https://download.quillmark.example/voltane/version.txt", "https://a/v", "https://a/v"},
        {"voltane-local-ver-file", "voltane-local-ver-file = /v.txt", {}, SETTING(voltane_local_ver_file),
         "version.txt", "/v.txt", "/v.txt"},
        {"quickstartguide-url", "quickstartguide-url = https://q1", {"--quickstartguide-url", "https://q2"},
         SETTING(quickstartguide_url), "", "https://q1", "https://q2"},
        {"curl-cmd", "curl-cmd = /usr/bin/curl", {}, SETTING(curl_cmd), "curl", "/usr/bin/curl", "/usr/bin/curl"},
        {"https-ca-file", "https-ca-file = /etc/ca.pem", {}, SETTING(https_ca_file), "", "/etc/ca.pem", "/etc/ca.pem"},
        {"p2p-broker-url", "p2p-broker-url = https://b", {}, SETTING(p2p_broker_url), "https://broker.quillmark.example",
         "https://b", "https://b"},
        {"cloud-instance-id-url", "cloud-instance-id-url = http://127.0.0.1:9/id", {}, SETTING(cloud_instance_id_url),
         "http://169.254.169.254/latest/meta-data/instance-id", "http://127.0.0.1:9/id", "http://127.0.0.1:9/id"},
        {"bmp_preview", "bmp_preview = 1", {}, SETTING(isBMP), "0", "1", "1"},
        {"disable_preview_fmt_switch", "disable_preview_fmt_switch = on", {}, SETTING(DISABLE_PREVIEW_FMT_SWITCH), "0",
         "1", "1"},
        {"hide_preview_fmt_switch", "hide_preview_fmt_switch = TRUE", {}, SETTING(HIDE_PREVIEW_FMT_SWITCH), "0", "1",
         "1"},
        {"enable_gost15_conf", "enable_gost15_conf = true", {}, SETTING(ENABLE_GOST15_CONF), "0", "1", "1"},
        {"show-stay-on-top-switch", "show-stay-on-top-switch = no", {"--show-stay-on-top-switch"},
         SETTING(SHOW_STAY_ON_TOP_SWITCH), "0", "0", "1"},
        {"show-encoder-chooser", "show-encoder-chooser = 0", {"--show-encoder-chooser"}, SETTING(_SHOW_ENCODER_CHOOSER),
         "0", "0", "1"},
        {"remove-no-enc-from-chooser", "remove-no-enc-from-chooser = true", {}, SETTING(_REMOVE_NO_ENC_CHOOSER), "0",
         "1", "1"},
        // The INI key has no lasting effect: the option alone decides.
        {"stay-on-top", "stay-on-top = true", {"--stay-on-top"}, [] { return Str((MAINFRAME_STYLE & wxSTAY_ON_TOP) != 0); },
         "0", "0", "1"},
        {"use_preset_xml_file", "use_preset_xml_file = false", {"--use-preset-xml-file"}, SETTING(_USE_PRESET_FILE), "0",
         "0", "1"},
        // A switch cannot turn off what the INI file turned on.
        {"show_service_pane", "show_service_pane = true", {}, SETTING(SHOW_SERVICE_PANE), "0", "1", "1"},
        {"app-icon-is-enc-status", "app-icon-is-enc-status = false", {"--app-icon-is-enc-status"},
         SETTING(APP_ICON_IS_ENC_STATUS), "1", "0", "1"},
        {"enable-taskbar-icon", "enable-taskbar-icon = true", {}, SETTING(ENABLE_TASKBAR_ICON), "0", "1", "1"},
        {"add-source-pane", "add-source-pane = false", {"--add-source-pane"}, SETTING(ADD_SOURCE_PANE), "0", "0", "1"},
        {"enable-show-audiotimer-switch", "enable-show-audiotimer-switch = true", {"--enable-show-audiotimer-switch"},
         SETTING(ENABLE_SHOW_AUDIOTIMER_SWICH), "0", "1", "1"},
        {"enable-3d-lut-config", "enable-3d-lut-config = false", {"--enable-3d-lut-config"},
         SETTING(ENABLE_3D_LUT_CONFIG), "0", "0", "1"},
        {"use-radio-3d-lut-conf", "use-radio-3d-lut-conf = 0", {"--use-radio-3d-lut-conf", "2"},
         SETTING(USE_RADIO_3D_LUT_CONF), "1", "0", "2"},
        {"extend-3d-lut-range", "extend-3d-lut-range = 0x1", {"--extend-3d-lut-range", "2"}, SETTING(EXTEND_3D_LUT_RANGE),
         "0", "1", "2"},
        {"hide-dolby-vision-output", "hide-dolby-vision-output = false", {"--hide-dolby-vision-output"},
         SETTING(HIDE_DOLBY_VISION_OUTPUT), "0", "0", "1"},
        {"disable-sys-presets", "disable-sys-presets = true", {}, SETTING(DISABLE_SYS_PRESETS), "0", "1", "1"},
        {"expand-sys-presets", "expand-sys-presets = true", {}, SETTING(EXPAND_SYS_PRESETS), "0", "1", "1"},
        {"show-expand-sys-presets-btn", "show-expand-sys-presets-btn = true", {}, SETTING(SHOW_EXPAND_SYS_PRESETS_BTN),
         "0", "1", "1"},
        {"gui-win-width", "gui-win-width = 800", {"--gui-win-width", "900"}, SETTING(win_width), "760", "800", "900"},
        {"gui-win-height", "gui-win-height = 600", {"--gui-win-height", "500"}, SETTING(win_height), "700", "600", "500"},
        {"force-dark-light-mode", "force-dark-light-mode = 2", {"--force-dark-light-mode", "4"}, SETTING(FORCE_DARK_MODE),
         "0", "2", "4"},
        {"custom_preview_fps_list", "custom_preview_fps_list = 30,10,5", {"-F", "25 12.5"}, SETTING(PREVIEW_FPS_LABELS),
         "", "30|10|5", "25|12.5"},
        {"fps_preview", "fps_preview = 5", {"-f", "2.5"}, SETTING(PREVIEW_FPS), "-1", "5", "2.5"},
        {"orvel-info-session-btn-type", "orvel-info-session-btn-type = 1", {"--orvel-info-session-btn-type", "2"},
         SETTING(ORVEL_INFO_1SESS_BTN), "0", "1", "2"},
        {"enable-source-audio-monitor", "enable-source-audio-monitor = 0", {"--enable-source-audio-monitor", "1"},
         SETTING(_ENABLE_SOURCE_AUDIO_MONITOR_CONF), "11", "0", "1"},
        {"enable-restart-when-stream-ui", "enable-restart-when-stream-ui = false", {"--enable-restart-when-stream-ui"},
         SETTING(_ENABLE_RESTART_WHEN_STREAM_UI), "0", "0", "1"},
        {"conf-restart-when-stream", "conf-restart-when-stream = 5", {"--conf-restart-when-stream", "6"},
         SETTING(I_RESTART_WHEN_STREAM), "0", "5", "6"},
        {"use-extended-ip-mode", "use-extended-ip-mode = true", {}, SETTING(_USE_EXT_IP_MODE), "0", "1", "1"},
        {"enable-p2p-pane", "enable-p2p-pane = false", {"--enable-p2p-pane"}, SETTING(ENABLE_P2P_PANE), "0", "0", "1"},
        {"add-cdi-mon-pane", "add-cdi-mon-pane = true", {"--add-cdi-mon-pane"}, SETTING(ADD_CDIMON_PANE), "0", "1", "1"},
        {"p2p-sess-click-to-copy", "p2p-sess-click-to-copy = yes", {}, SETTING(P2P_SESS_CLICK_TO_COPY), "0", "1", "1"},
        {"show-rlmx-stat-list", "show-rlmx-stat-list = off", {"--show-rlmx-stat-list"}, SETTING(SHOW_RLMX_STAT_LIST),
         "0", "0", "1"},
        {"rlmx-id-list", "rlmx-id-list = a,b", {"--rlmx-id-list", "c,d"}, SETTING(rlmx_id_list), "name,addr,sent,lost",
         "a,b", "c,d"},
        {"rlmx-label-list", "rlmx-label-list = A", {"--rlmx-label-list", "B"}, SETTING(rlmx_label_list), "", "A", "B"},
        {"open-debug-window", nullptr, {"-W"}, SETTING(_OPEN_DEBUG_WINDOW), "0", "0", "1"},
        {"initial-page", nullptr, {"-P", "3"}, SETTING(INITIAL_PAGE), "0", "0", "3"},
    };
    return rows;
}

// Runs in the child as RunConfig's last step and writes one "label=value" line for each row. It is
// a plain function because RunConfig takes a function pointer, which a lambda with captures could
// not become.
std::string ReportRows()
{
    std::string out;
    for (const Row& r : Rows())
        out += std::string(r.label) + "=" + r.get() + "\n";
    return out;
}

// Reads a report back into a map, the reverse of the Report functions. Splitting at the first '='
// leaves later ones in the value: "a=b=c" gives key "a" and value "b=c". A value must not contain
// a line end, since its rest would be taken for a line of its own.
std::map<std::string, std::string> Values(const std::string& result)
{
    std::map<std::string, std::string> values;
    std::istringstream in(result);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        // The head line "parse=0 apply=1" holds '=' as well, so it is skipped by its six-character
        // prefix instead of becoming a key; lines without '=' are passed over.
        if (eq != std::string::npos && line.compare(0, 6, "parse=") != 0)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Three children check the whole table: no INI file and no options, the INI file alone, and both.
// Putting all keys into one file and all options on one command line also shows that none of them
// upsets another.
TEST(ConsoleConfig, PrecedenceOverTheWholeOptionTable)
{
    ConfigScenario none, ini, both;
    // This section name has capitals while other tests write [lumendesk]; both spellings have to
    // be found, and the same holds for keys such as ENC_PORT and App_Name. The first line has to
    // be skipped as a comment.
    ini.ini = "; written by hand\n[LumenDesk]\n";
    for (const Row& r : Rows()) {
        if (r.ini)
            ini.ini += std::string(r.ini) + "\n";
        both.args.insert(both.args.end(), r.args.begin(), r.args.end());
    }
    both.ini = ini.ini;

    const struct {
        const char* name;
        const ConfigScenario& scenario;
        // Says which column of Row this run is checked against; r.*(run.expected) reads it below,
        // so one loop serves the three runs.
        std::string Row::*expected;
    } runs[] = {{"built-in", none, &Row::builtin}, {"INI", ini, &Row::withIni}, {"INI and options", both, &Row::withBoth}};
    for (const auto& run : runs) {
        // A new home for each run, so that no INI or preference file of the run before can reach
        // this one.
        testutil::TempDir home;
        const testutil::ChildRun child = RunConfig(home.path(), run.scenario, ReportRows);
        ASSERT_TRUE(child.Exited(0)) << run.name << "\n" << child.out << child.err;
        // Checked before the values: without "apply=1" the options were not all taken, and a list
        // of wrong values would only hide the cause.
        ASSERT_EQ(child.result.substr(0, child.result.find('\n')), "parse=0 apply=1") << run.name << "\n" << child.err;
        const auto values = Values(child.result);
        for (const Row& r : Rows())
            EXPECT_EQ(values.at(r.label), r.*(run.expected)) << run.name << ": " << r.label;
    }
}

std::string ReportFewSettings()
{
    return "port=" + Str(ENC_PORT) + "\ndebug=" + Str(_DEBUG_P_) + "\nfps=" + Str(PREVIEW_FPS) +
           "\nlabels=" + Str(PREVIEW_FPS_LABELS) + "\nhost=" + Str(ENC_HOST) + "\nlog=" + encoder_log +
           "\nparams=" + MAC_ENC_PARAMS + "\nlive=" + LIVE_SERVER_FILE + "\nsyspresets=" + _SYS_PRESET_FNAME +
           "\npulldec=" + pulldec_file + "\nportlist=" + portlist_file + "\n";
}

TEST(ConsoleConfig, OptionEdgeCases)
{
    const std::string host111(111, 'h'), host112(112, 'h');
    const std::string longValue(5000, 'v');
    const struct {
        const char* what;
        // Braces fill ini and args in that order; argv0 keeps its default, so these children run
        // as orvel-console in mode 1.
        ConfigScenario scenario;
        const char* head;  // first line of the result
        std::vector<std::pair<std::string, std::string>> values;
        // Null when the output does not matter. It matters where the value alone cannot tell:
        // 4294969098 is 2^32 + 1802, so a port wrapped to 32 bits would equal the built-in 1802,
        // and the error line alone shows that it was refused. The INI file above 1 MiB is known by
        // its message as well as by the port, which stays 1802 instead of 1500.
        const char* output;  // expected in standard output
    } cases[] = {
        {"an INI port below 100 is used as it is", {"[lumendesk]\nenc_port=50\n", {}}, "parse=0 apply=1",
         {{"port", "50"}}, nullptr},
        {"only the option is compared with 100", {"[lumendesk]\nenc_port=1801\n", {"-p", "99"}}, "parse=0 apply=0",
         {{"port", "1801"}}, "## encoder port:99\nERR: encoder port:99\n"},
        {"-D 1 leaves the INI's debug level", {"[lumendesk]\ndebug-level=3\n", {"-D", "1"}}, "parse=0 apply=1",
         {{"debug", "3"}}, nullptr},
        {"-D above 1 stores 1", {"", {"-D", "7"}}, "parse=0 apply=1", {{"debug", "1"}}, nullptr},
        {"fps list: numbers above 0.001 kept as written", {"", {"-F", "30,10, 0 abc,,0.5"}}, "parse=0 apply=1",
         {{"labels", "30|10|0.5"}}, nullptr},
        {"fps list without a usable rate keeps the labels", {"[lumendesk]\ncustom_preview_fps_list=5,1\n",
         {"-F", "0,0.0005"}}, "parse=0 apply=1", {{"labels", "5|1"}}, nullptr},
        {"a negative preview rate is ignored", {"[lumendesk]\nfps_preview=4\n", {"-f", "-3"}}, "parse=0 apply=1",
         {{"fps", "4"}}, nullptr},
        {"a negative INI preview rate is ignored", {"[lumendesk]\nfps_preview=-2\n", {}}, "parse=0 apply=1",
         {{"fps", "-1"}}, nullptr},
        {"an address of 111 characters fits", {"", {"-E", host111}}, "parse=0 apply=1", {{"host", host111}}, nullptr},
        {"a longer address is refused, not cut", {"[lumendesk]\nenc_ip=" + host112 + "\n", {}}, "parse=0 apply=1",
         {{"host", "127.0.0.1"}}, "ERR: encoder IP longer than 111 characters"},
        {"a log file below the user's preferences folder", {"", {"--encoder-log-file-userappdir", "logs/x.log"}},
         "parse=0 apply=1", {{"log", "@HOME@/Library/Preferences/logs/x.log"}}, "### new encoder-log path: "},
        {"app-data-dir holds the program-data files", {"[lumendesk]\napp-data-dir=@HOME@/data\n", {}}, "parse=0 apply=1",
         {{"syspresets", "@HOME@/data/systempresets.xml"}, {"pulldec", "@HOME@/data/PULL_DEC.xml"},
          {"portlist", "@HOME@/data/portlist.xml"}},
         "trying to create folder: \"@HOME@/data\""},
        // inih set up so that values are read whole: no length limit, ';' belongs to the value.
        {"a long INI value is read whole", {"[lumendesk]\nmac-exe-params=" + longValue + "\nenc_port=1234\n", {}},
         "parse=0 apply=1", {{"params", longValue}, {"port", "1234"}}, nullptr},
        {"';' inside a value is kept; a line starting with ';' is a comment",
         {"[lumendesk]\n;enc_port=1111\nmac-exe-params = -a;b ; c\nlive_server_file=x.xml # no comment\n", {}},
         "parse=0 apply=1", {{"params", "-a;b ; c"}, {"port", "1802"}, {"live", "x.xml # no comment"}}, nullptr},
        {"keys before a broken line are used", {"[lumendesk]\nenc_port=1300\nthis line is broken\n", {}},
         "parse=0 apply=1", {{"port", "1300"}}, nullptr},
        {"an INI file above 1 MiB is not read", {"[lumendesk]\nenc_port=1500\n" + std::string(1 << 20, ';'), {}},
         "parse=0 apply=1", {{"port", "1802"}}, "ERR: Can't load '.ini' file\n"},
        {"another section is not read", {"[other]\nenc_port=1400\n", {}}, "parse=0 apply=1", {{"port", "1802"}},
         nullptr},
        {"an unknown option is a command-line error", {"", {"--no-such-option"}}, "parse=1", {}, nullptr},
        {"a number option needs a number", {"", {"-p", "abc"}}, "parse=1", {}, nullptr},
        {"a port beyond an int is refused, not wrapped", {"", {"-p", "4294969098"}}, "parse=0 apply=1",
         {{"port", "1802"}}, "ERR: value of p out of range: 4294969098"},
        {"-W is accepted", {"", {"-W"}}, "parse=0 apply=1", {{"port", "1802"}}, nullptr},
    };
    for (const auto& c : cases) {
        testutil::TempDir home;
        // The home folder is known only when the case runs, so the table writes @HOME@ and this
        // puts the real path in place of the six characters until no mark is left. The path itself
        // must not hold the mark, or the loop would not end.
        auto expand = [&](std::string text) {
            for (size_t at; (at = text.find("@HOME@")) != std::string::npos;)
                text.replace(at, 6, home.path());
            return text;
        };
        // A copy, as the table is const. Only the INI text is expanded; the arguments are passed
        // as written.
        ConfigScenario scenario = c.scenario;
        scenario.ini = expand(scenario.ini);
        const testutil::ChildRun child = RunConfig(home.path(), scenario, ReportFewSettings);
        ASSERT_TRUE(child.Exited(0)) << c.what << "\n" << child.out << child.err;
        EXPECT_EQ(child.result.substr(0, child.result.find('\n')), c.head) << c.what << "\n" << child.err;
        const auto values = Values(child.result);
        for (const auto& [name, value] : c.values) {
            EXPECT_EQ(values.count(name) ? values.at(name) : "<none>", expand(value)) << c.what << ": " << name;
        }
        if (c.output) {
            EXPECT_NE(child.out.find(expand(c.output)), std::string::npos) << c.what << "\n" << child.out;
        }
    }
}

// Looks at the messages: the reader names the file it tries, then reports that it cannot load it,
// and the child still ends with 0. The built-in values of such a run are compared in the first run
// of the precedence test.
TEST(ConsoleConfig, MissingIniFileKeepsEveryBuiltInValue)
{
    testutil::TempDir home;
    const testutil::ChildRun child = RunConfig(home.path(), ConfigScenario{}, ReportFewSettings);
    ASSERT_TRUE(child.Exited(0));
    EXPECT_NE(child.out.find("## parse ini\n## file: "), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("ERR: Can't load '.ini' file\n"), std::string::npos) << child.out;
}

std::string ReportMode()
{
    return "mode=" + Str(app_mode) + "\npref=" + pref_file_name + "\nservice=" + MAC_ENC_FNAME + "|" + MAC_ENC_FNAME_3 +
           "|" + MAC_ENC_FNAME_5 + "\ntitle=" + WSTITLE_APX3 + "\n";
}

// The mode is decided in the order program name, INI key, option, each able to replace the one
// before. OrvelConsole alone gives 2, with app-mode=Voltane in the INI file 1, and with Orvel
// there and the option Normal 0. Only the last part of the program's path counts: a folder named
// Orvel.app in front of qcp still gives 1.
TEST(ConsoleConfig, ApplicationModeFromOptionIniAndProgramName)
{
    const std::string encoder = "Voltane-ZOLT3-BM|Voltane-ZOLT3-BM|Voltane-ZOLT5-BM";
    const std::string decoder = "orvel-decoder|orvel-decoder|orvel-decoder";
    const struct {
        const char* argv0;
        const char* iniMode;  // null: no key
        const char* option;   // null: no option
        // Expected number as text: in this table 2 goes with orvel_pref.xml, while 0 and 1 share
        // voltane_pref.xml. The mode text is not simply matched as a whole word: VoltaneOrvel and
        // the lower-case orvel both give 1, and Original gives 0.
        const char* mode;
        const char* pref;
        std::string service;
        const char* title;
    } cases[] = {
        {"/opt/QCP.app/Contents/MacOS/OrvelConsole", nullptr, nullptr, "2", "orvel_pref.xml", decoder, "(Service:Decoder)"},
        // Only the decoder branch sets the service names and the title suffix.
        {"OrvelConsole", "Voltane", nullptr, "1", "voltane_pref.xml", decoder, "(Service:Decoder)"},
        {"OrvelConsole", "Orvel", "Normal", "0", "voltane_pref.xml", decoder, "(Service:Decoder)"},
        // The deliverable's own name does not hold "Orvel": decoder mode needs app-mode.
        {"orvel-console", nullptr, nullptr, "1", "voltane_pref.xml", encoder, "(Service:ZOLT3)"},
        {"orvel-console", nullptr, "Orvel", "2", "orvel_pref.xml", decoder, "(Service:Decoder)"},
        {"orvel-console", "Orvel", nullptr, "2", "orvel_pref.xml", decoder, "(Service:Decoder)"},
        {"orvel-console", nullptr, "VoltaneOrvel", "1", "voltane_pref.xml", encoder, "(Service:ZOLT3)"},
        {"orvel-console", nullptr, "orvel", "1", "voltane_pref.xml", encoder, "(Service:ZOLT3)"},
        {"orvel-console", nullptr, "Original", "0", "voltane_pref.xml", encoder, "(Service:ZOLT3)"},
        {"/opt/Orvel.app/Contents/MacOS/qcp", nullptr, nullptr, "1", "voltane_pref.xml", encoder, "(Service:ZOLT3)"},
    };
    for (const auto& c : cases) {
        testutil::TempDir home;
        ConfigScenario s;
        s.argv0 = c.argv0;
        if (c.iniMode)
            s.ini = std::string("[lumendesk]\napp-mode=") + c.iniMode + "\n";
        if (c.option)
            s.args = {"--app-mode", c.option};
        const testutil::ChildRun child = RunConfig(home.path(), s, ReportMode);
        ASSERT_TRUE(child.Exited(0)) << child.err;
        const auto values = Values(child.result);
        const std::string what = std::string(c.argv0) + " ini=" + (c.iniMode ? c.iniMode : "-") +
                                 " option=" + (c.option ? c.option : "-");
        EXPECT_EQ(values.at("mode"), c.mode) << what;
        EXPECT_EQ(values.at("pref"), c.pref) << what;
        EXPECT_EQ(values.at("service"), c.service) << what;
        EXPECT_EQ(values.at("title"), c.title) << what;
        // The preference file of the mode is made in the user's folder, private to the user.
        const std::string prefPath = home.path() + "/Library/Application Support/Quillmark/VoltaneUI/" + c.pref;
        EXPECT_NE(child.out.find("default user pref file    : " + prefPath), std::string::npos) << what;
        // stat prints the permission bits in octal with a line end, hence "600\n". The quotes keep
        // the path in one piece, as "Application Support" holds a space.
        EXPECT_EQ(testutil::RunTool("stat -c %a '" + prefPath + "'"), "600\n") << what;
    }
}

TEST(ConsoleConfig, ShippedDecoderIniReachesTheDecodersControlPort)
{
    testutil::TempDir home;
    ConfigScenario s;
    s.ini = testutil::ReadFile(ORVEL_TEST_DATA "/../../../console/app/lumendesk-decoder.ini");
    // An empty text would make RunConfig write no INI file, and the checks below would then
    // measure the built-in values.
    ASSERT_FALSE(s.ini.empty());
    // The child runs under the default name orvel-console, which alone gives mode 1, so mode 2 can
    // come only from the shipped file. The lambda captures nothing and so converts to the function
    // pointer RunConfig takes.
    const testutil::ChildRun child = RunConfig(home.path(), s, [] {
        return "mode=" + Str(app_mode) + "\nport=" + Str(ENC_PORT) + "\nquit=" + Str(_SEND_QUIT_CMD_ON_CLOSE) + "\n";
    });
    ASSERT_TRUE(child.Exited(0)) << child.err;
    const auto values = Values(child.result);
    EXPECT_EQ(values.at("mode"), "2");
    EXPECT_EQ(values.at("port"), "1801");  // the decoder's control port, not the console's 1802
    EXPECT_EQ(values.at("quit"), "1");
}

// Calls the parser directly. Commas and spaces both separate, and empty parts vanish. A word is
// kept as written if the number it starts with is finite and above 0.001: 12abc counts as 12 and
// stays "12abc", 1e1 is not rewritten as 10, while 0.001 itself, inf, nan and -5 are dropped.
TEST(ConsoleConfig, FpsListRules)
{
    const struct {
        const char* text;
        std::vector<std::string> labels;
    } cases[] = {
        {"30,10,0,abc,0.5", {"30", "10", "0.5"}},
        {"30,10,5,2,1,0.5,0.1", {"30", "10", "5", "2", "1", "0.5", "0.1"}},
        {" , ,,", {}},
        {"0.001,0.0011", {"0.0011"}},
        {"1e1 12abc inf nan -5", {"1e1", "12abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_fps_list(c.text), c.labels) << c.text;
}

}  // namespace
