/*
 * Loads the INI text into one shared reader and copies its values over the program's settings.
 * IniSection passes each setting's current value as the default, so whatever the settings hold
 * beforehand survives an absent key. process_ini drives it all in a fixed order: the application
 * mode, the plain keys from the table, the keys that need a step of their own, and last the extra
 * parameters.
 */
#include "IniSettings.h"

#include <INIReader.h>

#include <climits>
#include <cstdio>
#include <variant>

#include <wx/toplevel.h>

#include "AppMode.h"
#include "CmdLineParams.h"
#include "InihSetup.h"
#include "ColorPrint.h"
#include "FileRead.h"
#include "Paths.h"
#include "Settings.h"

// Null until load_ini has read a file, and null again after a failed load; the IniSection reads
// then do nothing.
std::unique_ptr<INIReader> ini_reader;

namespace {

constexpr const char* kSection = "lumendesk";

using Target = std::variant<bool*, int*, long*, std::string*>;

// The pointer type held in target selects how the text is parsed: a bool setting takes words such
// as "yes" or "off", an int setting needs a number.
struct Key {
    const char* name;
    Target target;
};

// Keys that go straight into their setting (the others need a step of their own).
const Key kPlainKeys[] = {
    {"app_name", &shortAppName},
    {"enc_port", &ENC_PORT},
    {"mac-exe-params", &MAC_ENC_PARAMS},
    {"mac-exe-stdout-file", &MAC_ENC_FILE4STDOUT},
    {"exe-pre-start", &exe_pre_start},
    {"delay-after-encoder", &DELAY_AFTER_ENCODER_LAUNCH},
    {"delay-before-kill-encoder", &DELAY_BEFORE_KILL_ENCODER},
    {"bg_enc_kill_signal", &_BG_ENC_KILL_SIGNAL},
    {"send-quit-cmd-on-close", &_SEND_QUIT_CMD_ON_CLOSE},
    {"auto-start-enc-ws", &_AUTO_START_ENC_WS},
    {"cmd-ps-ws-start-voltane3", &PS_START_W3},
    {"cmd-ps-ws-start-voltane5", &PS_START_W5},
    {"cmd-ps-ws-stop-voltane3", &PS_STOP_W3},
    {"cmd-ps-ws-stop-voltane5", &PS_STOP_W5},
    {"redirect-stdout-to", &redirect_stdout_to},
    {"debug-level", &_DEBUG_P_},
    {"app-data-dir", &APP_DATA_DIR},
    {"read_external_live_server_xml", &READ_EXTERNAL_LIVE_SERVER_XML},
    {"live_server_file", &LIVE_SERVER_FILE},
    {"encoder-log-file", &encoder_log},
    {"encoder-log-file-userappdir", &encoder_log_userappdir},
    {"encoder-log-fetch-type", &_ENCODER_LOG_FETCH_TYPE},
    {"encoder-log-use-gets", &_ENCODER_LOG_USE_GETS},
    {"voltane-zip-url", &voltane_zip_url},
    {"voltane-ver-url", &voltane_ver_url},
    {"voltane-local-ver-file", &voltane_local_ver_file},
    {"quickstartguide-url", &quickstartguide_url},
    {"curl-cmd", &curl_cmd},
    {"https-ca-file", &https_ca_file},
    {"p2p-broker-url", &p2p_broker_url},
    {"cloud-instance-id-url", &cloud_instance_id_url},
    {"bmp_preview", &isBMP},
    {"disable_preview_fmt_switch", &DISABLE_PREVIEW_FMT_SWITCH},
    {"hide_preview_fmt_switch", &HIDE_PREVIEW_FMT_SWITCH},
    {"enable_gost15_conf", &ENABLE_GOST15_CONF},
    {"show-stay-on-top-switch", &SHOW_STAY_ON_TOP_SWITCH},
    {"show-encoder-chooser", &_SHOW_ENCODER_CHOOSER},
    {"remove-no-enc-from-chooser", &_REMOVE_NO_ENC_CHOOSER},
    {"use_preset_xml_file", &_USE_PRESET_FILE},
    {"show_service_pane", &SHOW_SERVICE_PANE},
    {"app-icon-is-enc-status", &APP_ICON_IS_ENC_STATUS},
    {"enable-taskbar-icon", &ENABLE_TASKBAR_ICON},
    {"add-source-pane", &ADD_SOURCE_PANE},
    {"enable-show-audiotimer-switch", &ENABLE_SHOW_AUDIOTIMER_SWICH},
    {"enable-3d-lut-config", &ENABLE_3D_LUT_CONFIG},
    {"use-radio-3d-lut-conf", &USE_RADIO_3D_LUT_CONF},
    {"extend-3d-lut-range", &EXTEND_3D_LUT_RANGE},
    {"hide-dolby-vision-output", &HIDE_DOLBY_VISION_OUTPUT},
    {"disable-sys-presets", &DISABLE_SYS_PRESETS},
    {"expand-sys-presets", &EXPAND_SYS_PRESETS},
    {"show-expand-sys-presets-btn", &SHOW_EXPAND_SYS_PRESETS_BTN},
    {"gui-win-width", &win_width},
    {"gui-win-height", &win_height},
    {"force-dark-light-mode", &FORCE_DARK_MODE},
};

}  // namespace

int load_ini(const std::string& path)
{
    // Dropped first, so that a failed load leaves no values of an earlier file behind.
    ini_reader.reset();
    std::string text;
    if (read_small_file(path, kIniFileMax, text) != FileRead::Ok)
        return -1;
    // Has to come before the reader is made, because INIReader parses the text in its constructor.
    configure_inih(text.size());
    ini_reader = std::make_unique<INIReader>(text.data(), text.size());
    return ini_reader->ParseError();
}

bool IniSection::open() const
{
    return ini_reader != nullptr;
}

void IniSection::get(const char* key, bool& value) const
{
    if (ini_reader)
        value = ini_reader->GetBoolean(name_, key, value);
}

void IniSection::get(const char* key, int& value) const
{
    if (!ini_reader)
        return;
    // Read as a long and checked before narrowing: where long has 64 bits, 3000000000 is above
    // INT_MAX and leaves the setting alone instead of wrapping.
    const long v = ini_reader->GetInteger(name_, key, value);
    if (v >= INT_MIN && v <= INT_MAX)
        value = int(v);
}

void IniSection::get(const char* key, long& value) const
{
    if (ini_reader)
        value = ini_reader->GetInteger(name_, key, value);
}

void IniSection::get(const char* key, double& value) const
{
    if (ini_reader)
        value = ini_reader->GetReal(name_, key, value);
}

void IniSection::get(const char* key, std::string& value) const
{
    if (ini_reader)
        value = ini_reader->GetString(name_, key, value);
}

void process_ini()
{
    const std::string path = getAppIniPath();
    printf("## parse ini\n");
    printf("## file: %s\n", path.c_str());
    // Only a file that could not be read stops here. A syntax error gives a positive line number,
    // and the values that did parse are still applied.
    if (load_ini(path) < 0) {
        printf("ERR: Can't load '.ini' file\n");
        return;
    }
    const IniSection ini(kSection);
    // Comes before the plain keys, so that a key in the file has the last word over any setting
    // setupAppMode may change.
    ini.get("app-mode", APP_MODE);
    setupAppMode();
    // The generic lambda is instantiated for each pointer type, and overload resolution then picks
    // the matching get.
    for (const Key& k : kPlainKeys)
        std::visit([&](auto* target) { ini.get(k.name, *target); }, k.target);

    std::string host = ENC_HOST;
    ini.get("enc_ip", host);
    // Goes through set_enc_host rather than straight into the setting, and only when the file
    // names a different host.
    if (host != ENC_HOST)
        set_enc_host(host);

    // Starts from false, not from the current style, so an absent key clears the stay-on-top bit.
    // The other style bits are kept.
    bool onTop = false;
    ini.get("stay-on-top", onTop);
    MAINFRAME_STYLE = onTop ? MAINFRAME_STYLE | wxSTAY_ON_TOP : MAINFRAME_STYLE & ~long(wxSTAY_ON_TOP);

    std::string fpsList;
    ini.get("custom_preview_fps_list", fpsList);
    if (!fpsList.empty()) {
        std::vector<std::string> labels = parse_fps_list(fpsList);
        // A list that yields no labels leaves the present ones in place.
        if (!labels.empty())
            PREVIEW_FPS_LABELS = std::move(labels);
    }
    double fps = -10;  // stands for an absent key
    ini.get("fps_preview", fps);
    // Any negative number is treated like an absent key, while 0 is accepted; 12.5 is stored as it
    // is.
    if (fps >= 0)
        PREVIEW_FPS = float(fps);

    // The option table is built before the extras are read. As they come last, an extra that
    // shares a setting with a key above would override it.
    setup_clpl();
    clpl.parse_ini();
}
