/*
 * Works out where the program's files lie on each platform and holds several of the paths in
 * globals. The bit in _plat_ picks the branch, and a set APP_DATA_DIR overrides the shared data
 * folder on all platforms. getProgDataDir and getUserConfDir also create the folder they name,
 * while getUserAppDataDir only composes a path. complete_progdata_paths replaces built-in
 * defaults, so it has to run after _plat_ and APP_DATA_DIR have their values.
 */
#include "Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "ColorPrint.h"
#include "Settings.h"
#include "Cocoa/Bundle.h"

int _plat_ = 2;
std::string _plat_str_ = "macos";
std::string _os_name_;
std::string CONFIG_FILE_NAME = "lumendesk.ini";
std::string CONFIG_FILE_PATH = "lumendesk.ini";
std::string MAC_ENC_DIRNAME = "../MacOS/";
std::string tarnctl = "tarnctl";
std::string _PRESET_FNAME = "/var/lib/tavrin/conf/userpresets.xml";
std::string _SYS_PRESET_FNAME = "/var/lib/tavrin/conf/systempresets.xml";
std::string pulldec_file = "/var/lib/tavrin/PULL_DEC.xml";
std::string portlist_file = "/var/www/data/settings.xml";

namespace {

// Folders made here hold the user's keys and settings: nobody else may read or write them.
constexpr mode_t kFolderMode = 0700;

std::string Join(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return folder;
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void MakeFolders(const std::string& path)
{
    // The search starts at 1 to pass over a leading slash. "/a/b" yields "/a" and then, when no
    // slash is left, the whole path; a parent must exist before mkdir can make its child.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && !IsFolder(part))
            mkdir(part.c_str(), kFolderMode);
        if (slash == std::string::npos)
            break;
    }
}

}  // namespace

// Returns the masked bit, 2 here, so test for non-zero and not for 1; the same holds for the two
// below.
int is_mac()
{
    return _plat_ & 2;
}

int is_windows()
{
    return _plat_ & 8;
}

int is_linux()
{
    return _plat_ & 0x40;
}

std::string _getExeDir()
{
    const std::string exe = PlatExecutablePath();
    const size_t slash = exe.rfind('/');
    // For a program right under the root the slash itself is kept, so "/prog" gives "/"; a bare
    // name gives ".".
    std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash ? slash : 1);
    if (dir.size() >= 2 && dir.compare(dir.size() - 2, 2, "/.") == 0)
        dir.resize(dir.size() - 2);
    return dir;
}

std::string getAppIniPath()
{
    // This place is preferred; a file in the working directory counts only when none is here. With
    // neither, the preferred path is returned although no file exists there.
    CONFIG_FILE_PATH = Join(is_mac() ? PlatResourcePath() : _getExeDir(), CONFIG_FILE_NAME);
    if (IsFile(CONFIG_FILE_PATH))
        return CONFIG_FILE_PATH;
    if (IsFile("lumendesk.ini"))
        return "lumendesk.ini";
    return CONFIG_FILE_PATH;
}

void _mkdir(const std::string& path)
{
    if (path.empty() || IsFolder(path))
        return;
    printc_yel("trying to create folder: \"%s\"\n", path.c_str());
    MakeFolders(path);
}

std::string getProgDataDir(const std::string& name, int)
{
    if (!APP_DATA_DIR.empty()) {
        _mkdir(APP_DATA_DIR);
        return Join(APP_DATA_DIR, name);
    }
    std::string folder;
    if (is_mac()) {
        folder = PlatLocalPath("/Users/Shared/Library/Quillmark/VoltaneUI");
    } else if (is_linux()) {
        folder = "/var/lib/tavrin/conf";
    } else {
        const char* data = getenv("PROGRAMDATA");
        if (data && *data) {
            folder = data;
        } else {
            // The first two characters are the drive, so a home of "C:\Users\x" gives
            // "C:\ProgramData".
            folder = _getHomeDir().substr(0, 2) + "\\ProgramData";
            printf("# older win, so define:%s\n", folder.c_str());
        }
        folder += "\\Quillmark\\VoltaneUI";
    }
    _mkdir(folder);
    return Join(folder, name);
}

std::string getUserConfDir(const std::string& name)
{
    const std::string folder = _getHomeDir() + "/Library/Application Support/Quillmark/VoltaneUI";
    MakeFolders(folder);
    // An empty name asks for the folder itself, here with a slash at its end.
    return name.empty() ? folder + "/" : Join(folder, name);
}

std::string getUserAppDataDir(const std::string& relative)
{
    const std::string base = PlatUserPreferencesDir();
    if (relative.empty())
        return base;
    // dir keeps its slash, so "logs/a.txt" splits into "logs/" and "a.txt" and joins again without
    // one being added.
    const size_t slash = relative.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? relative : relative.substr(slash + 1);
    printc_red("### encoder-log relative dir: %s\n", dir.c_str());
    printc_red("### encoder-log relative file: %s\n", file.c_str());
    return base + "/" + dir + file;
}

std::string _getAppPath(const std::string& name)
{
    return Join(_getExeDir(), name);
}

std::string _getHomeDir()
{
    return PlatHomeDir();
}

void complete_progdata_paths()
{
    _SYS_PRESET_FNAME = getProgDataDir("systempresets.xml");
    // On Linux both files keep the defaults set above.
    if (is_mac() || is_windows()) {
        pulldec_file = getProgDataDir("PULL_DEC.xml");
        portlist_file = getProgDataDir("portlist.xml");
    }
}
