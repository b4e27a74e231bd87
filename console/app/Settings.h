// The console's settings: process-wide values with built-in defaults, replaced first by the INI
// file and then by the command line during start-up (window thread only).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/EncCmd.h"  // the service's address: ENC_HOST, ENC_PORT

class MainFrame;

// Application mode: 0 "Normal" console, 1 encoder console, 2 decoder console.
extern int app_mode;
extern std::string APP_MODE;
extern std::string pref_file_name;
extern std::string MAC_ENC_FNAME;
extern std::string MAC_ENC_FNAME_3;
extern std::string MAC_ENC_FNAME_5;
extern std::string WSTITLE_APX3;
extern std::string WSTITLE_APX_ORVEL;
extern std::string shortAppName;
extern std::string appName;
extern std::string versionStr;
extern std::string venName;
extern int8_t MAC_ENC_VER;
extern MainFrame* _main_frame;

// Service program start and stop.
extern std::string MAC_ENC_PARAMS;
extern std::string MAC_ENC_FILE4STDOUT;
extern std::string exe_pre_start;
extern int DELAY_AFTER_ENCODER_LAUNCH;  // seconds
extern int DELAY_BEFORE_KILL_ENCODER;   // milliseconds
extern int _BG_ENC_KILL_SIGNAL;
extern bool _SEND_QUIT_CMD_ON_CLOSE;
extern bool _AUTO_START_ENC_WS;
extern std::string PS_START_W3;
extern std::string PS_START_W5;
extern std::string PS_STOP_W3;
extern std::string PS_STOP_W5;

// Files, folders and addresses.
extern std::string redirect_stdout_to;
extern std::string APP_DATA_DIR;
extern bool READ_EXTERNAL_LIVE_SERVER_XML;
extern std::string LIVE_SERVER_FILE;
extern std::string encoder_log;
extern std::string encoder_log_userappdir;
extern int _ENCODER_LOG_FETCH_TYPE;
extern bool _ENCODER_LOG_USE_GETS;
extern std::string voltane_zip_url;
extern std::string voltane_ver_url;
extern std::string voltane_local_ver_file;
extern std::string quickstartguide_url;
extern std::string curl_cmd;
// Outside requests: certificate authorities (the system's when empty), the session broker, the
// cloud provider's instance-identity address.
extern std::string https_ca_file;
extern std::string p2p_broker_url;
extern std::string cloud_instance_id_url;

// Window, pages and preview.
extern bool isBMP;
extern bool DISABLE_PREVIEW_FMT_SWITCH;
extern bool HIDE_PREVIEW_FMT_SWITCH;
extern bool ENABLE_GOST15_CONF;
extern bool SHOW_STAY_ON_TOP_SWITCH;
extern bool _SHOW_ENCODER_CHOOSER;
extern bool _REMOVE_NO_ENC_CHOOSER;
extern long MAINFRAME_STYLE;  // the main window's style; the stay-on-top bit follows the options
extern bool _USE_PRESET_FILE;
extern bool SHOW_SERVICE_PANE;
extern bool APP_ICON_IS_ENC_STATUS;
extern bool ENABLE_TASKBAR_ICON;
extern bool ADD_SOURCE_PANE;
extern bool ENABLE_SHOW_AUDIOTIMER_SWICH;
extern bool ENABLE_3D_LUT_CONFIG;
extern int USE_RADIO_3D_LUT_CONF;
extern int EXTEND_3D_LUT_RANGE;
extern bool HIDE_DOLBY_VISION_OUTPUT;
extern bool DISABLE_SYS_PRESETS;
extern bool EXPAND_SYS_PRESETS;
extern bool SHOW_EXPAND_SYS_PRESETS_BTN;
extern int win_width;
extern int win_height;
extern int FORCE_DARK_MODE;
extern std::vector<std::string> PREVIEW_FPS_LABELS;
extern float PREVIEW_FPS;
extern int _OPEN_DEBUG_WINDOW;
extern long INITIAL_PAGE;
// The service state of the main window's status check: 0 no service, 1 or 2 the running one.
extern int WS_STATUS;

// The extra parameters: command-line option and INI key of the same name.
extern int ORVEL_INFO_1SESS_BTN;
extern int _ENABLE_SOURCE_AUDIO_MONITOR_CONF;
extern bool _ENABLE_RESTART_WHEN_STREAM_UI;
extern int I_RESTART_WHEN_STREAM;
extern bool _USE_EXT_IP_MODE;
extern bool ENABLE_P2P_PANE;
extern bool ADD_CDIMON_PANE;
extern bool P2P_SESS_CLICK_TO_COPY;
extern bool SHOW_RLMX_STAT_LIST;
extern std::string rlmx_id_list;
extern std::string rlmx_label_list;

// Copies an address into ENC_HOST; a longer one than it holds is refused (a cut address would
// name another host) and reported. True when stored.
bool set_enc_host(const std::string& address);

// The preview frame rates of a list: tokens cut at commas and blanks, each kept as written when
// its value is above 0.001.
std::vector<std::string> parse_fps_list(const std::string& text);
