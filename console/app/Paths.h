// Where the console finds its INI file, service program, preference and preset files, relay-server
// list and the decoder's pull settings and port list. Folders the console creates are private
// to the user (0700, less what the umask takes away).
#pragma once
#include <string>

// Platform identifier with the widget library's operating-system bits; this system is macOS.
extern int _plat_;
extern std::string _plat_str_;
extern std::string _os_name_;
int is_mac();
int is_windows();
int is_linux();

extern std::string CONFIG_FILE_NAME;
extern std::string CONFIG_FILE_PATH;
extern std::string MAC_ENC_DIRNAME;
extern std::string tarnctl;
extern std::string _PRESET_FNAME;
extern std::string _SYS_PRESET_FNAME;
extern std::string pulldec_file;
extern std::string portlist_file;

// The INI file: in the resources folder when it is there, else "lumendesk.ini" when the current
// folder holds one, else the resources folder's path (which then fails to load).
std::string getAppIniPath();

// The shared program-data folder (APP_DATA_DIR when set), or the file name in it; created when
// missing. The number is not used.
std::string getProgDataDir(const std::string& name = std::string(), int number = 0);

// $HOME/Library/Application Support/Quillmark/VoltaneUI, created on every call; without a name
// the folder with a final separator.
std::string getUserConfDir(const std::string& name = std::string());

// A path below the user's preferences folder (or that folder); creates nothing.
std::string getUserAppDataDir(const std::string& relative = std::string());

// The file name in the folder of the console's executable (or that folder).
std::string _getAppPath(const std::string& name = std::string());
std::string _getHomeDir();
// The folder of the running executable ("/." at its end removed).
std::string _getExeDir();

// Creates a missing folder with its parents; a failure is not reported here, the file
// operation that uses the folder fails later.
void _mkdir(const std::string& path);

// The program-data paths, made again once the INI file may have set "app-data-dir".
void complete_progdata_paths();

// The start-up step: platform, diagnostic dump, folders and the mark colours (needs the GUI).
void _init_default_paths();
