/*
 * Defines the console's shared settings with the values that hold until something else sets them,
 * and two helpers that check text before it is used. The settings are plain globals without a
 * lock. ServiceProcess.cpp reads several of them when it starts and stops the service, so they
 * must be set before those calls.
 */
#include "Settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <wx/toplevel.h>

#include "ColorPrint.h"

int app_mode = 0;
std::string APP_MODE;
std::string pref_file_name = "voltane_pref.xml";
// Matches MAC_ENC_VER 3 below; _setBgEncParams sets it again from the version, so a name stored
// here directly is lost at that call.
std::string MAC_ENC_FNAME = "Voltane-ZOLT3-BM";
std::string MAC_ENC_FNAME_3 = "Voltane-ZOLT3-BM";
std::string MAC_ENC_FNAME_5 = "Voltane-ZOLT5-BM";
std::string WSTITLE_APX3 = "(Service:ZOLT3)";
std::string WSTITLE_APX_ORVEL = "(Service:Decoder)";
std::string shortAppName = "QCP";
std::string appName = "QCP (Quillmark Control Panel)";
std::string versionStr = "0.2.46";
std::string venName = "Quillmark";
int8_t MAC_ENC_VER = 3;
MainFrame* _main_frame = nullptr;

// Split at blanks without regard to quotes, so one argument cannot contain a blank.
std::string MAC_ENC_PARAMS;
std::string MAC_ENC_FILE4STDOUT;
std::string exe_pre_start;
int DELAY_AFTER_ENCODER_LAUNCH = 0;
// Milliseconds before SIGTERM; below 1 it is sent at once. Ignored when _BG_ENC_KILL_SIGNAL is
// set.
int DELAY_BEFORE_KILL_ENCODER = 0;
// 0 selects SIGTERM; another value is sent in its place.
int _BG_ENC_KILL_SIGNAL = 0;
bool _SEND_QUIT_CMD_ON_CLOSE = false;
bool _AUTO_START_ENC_WS = false;
// exec_hdos recognises such a text by "start" or "stop" and the service name. A changed command
// must keep its own word and not contain the other.
std::string PS_START_W3 = "powershell -WindowStyle Hidden -Command start-service Voltane3";
std::string PS_START_W5 = "powershell -WindowStyle Hidden -Command start-service Voltane5";
std::string PS_STOP_W3 = "powershell -WindowStyle Hidden -Command stop-service  Voltane3";
std::string PS_STOP_W5 = "powershell -WindowStyle Hidden -Command stop-service  Voltane5";

std::string redirect_stdout_to;
std::string APP_DATA_DIR;
bool READ_EXTERNAL_LIVE_SERVER_XML = false;
std::string LIVE_SERVER_FILE = "liveServers.xml";
std::string encoder_log = "/var/log/encoder.log";
std::string encoder_log_userappdir;
int _ENCODER_LOG_FETCH_TYPE = 1;
bool _ENCODER_LOG_USE_GETS = false;
std::string voltane_zip_url = "https://download.quillmark.example/voltane/latest.zip";
std::string voltane_ver_url = "https://download.quillmark.example/voltane/version.txt";
std::string voltane_local_ver_file = "version.txt";
std::string quickstartguide_url;
std::string curl_cmd = "curl";
std::string https_ca_file;
std::string p2p_broker_url = "https://broker.quillmark.example";
std::string cloud_instance_id_url = "http://169.254.169.254/latest/meta-data/instance-id";

bool isBMP = false;
bool DISABLE_PREVIEW_FMT_SWITCH = false;
bool HIDE_PREVIEW_FMT_SWITCH = false;
bool ENABLE_GOST15_CONF = false;
bool SHOW_STAY_ON_TOP_SWITCH = false;
bool _SHOW_ENCODER_CHOOSER = false;
bool _REMOVE_NO_ENC_CHOOSER = false;
long MAINFRAME_STYLE = wxDEFAULT_FRAME_STYLE;
bool _USE_PRESET_FILE = false;
bool SHOW_SERVICE_PANE = false;
bool APP_ICON_IS_ENC_STATUS = true;
bool ENABLE_TASKBAR_ICON = false;
bool ADD_SOURCE_PANE = false;
bool ENABLE_SHOW_AUDIOTIMER_SWICH = false;
bool ENABLE_3D_LUT_CONFIG = false;
int USE_RADIO_3D_LUT_CONF = 1;
int EXTEND_3D_LUT_RANGE = 0;
bool HIDE_DOLBY_VISION_OUTPUT = false;
bool DISABLE_SYS_PRESETS = false;
bool EXPAND_SYS_PRESETS = false;
bool SHOW_EXPAND_SYS_PRESETS_BTN = false;
int win_width = 760;
int win_height = 700;
int FORCE_DARK_MODE = 0;
std::vector<std::string> PREVIEW_FPS_LABELS;
float PREVIEW_FPS = -1;
int _OPEN_DEBUG_WINDOW = 0;
long INITIAL_PAGE = 0;
int WS_STATUS = 1;

int ORVEL_INFO_1SESS_BTN = 0;
int _ENABLE_SOURCE_AUDIO_MONITOR_CONF = 11;
bool _ENABLE_RESTART_WHEN_STREAM_UI = false;
int I_RESTART_WHEN_STREAM = 0;
bool _USE_EXT_IP_MODE = false;
bool ENABLE_P2P_PANE = false;
bool ADD_CDIMON_PANE = false;
bool P2P_SESS_CLICK_TO_COPY = false;
bool SHOW_RLMX_STAT_LIST = false;
std::string rlmx_id_list = "name,addr,sent,lost";
std::string rlmx_label_list;

// The length must leave room for the closing zero. A zero inside the text is refused because
// ENC_HOST would end there as a C string. On refusal the former address stays in use.
bool set_enc_host(const std::string& address)
{
    if (address.size() >= ENC_HOST_SIZE || address.find('\0') != std::string::npos) {
        printc_red("ERR: encoder IP longer than %zu characters, not used\n", ENC_HOST_SIZE - 1);
        return false;
    }
    // The extra byte copies the closing zero, so nothing of a longer former address remains
    // visible.
    memcpy(ENC_HOST, address.c_str(), address.size() + 1);
    return true;
}

// Splits at commas and blanks and keeps the original spelling of each positive rate, in order and
// with duplicates. "25, 0,abc 29.97" gives "25" and "29.97": the 0 and the word both count as 0
// and are dropped.
std::vector<std::string> parse_fps_list(const std::string& text)
{
    std::vector<std::string> labels;
    size_t p = 0;
    while (p < text.size()) {
        p = text.find_first_not_of(", ", p);
        if (p == std::string::npos)
            break;
        size_t end = text.find_first_of(", ", p);
        if (end == std::string::npos)
            end = text.size();
        const std::string token = text.substr(p, end - p);
        // A decimal real; text that is no number (or no finite one) counts as 0.
        double value = strtod(token.c_str(), nullptr);
        // strtod also accepts "inf" and "nan", which must not become labels. It reads only the
        // leading number, so "30fps" counts as 30 and is kept whole.
        if (!std::isfinite(value))
            value = 0;
        // Negative values fail this test too, and so does 0.001 itself.
        if (float(value) > 0.001f)
            labels.push_back(token);
        // end is at a separator or at the end of the text; the next round skips the separators.
        p = end;
    }
    return labels;
}
