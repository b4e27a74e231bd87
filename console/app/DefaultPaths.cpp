// The start-up step of the folders: platform, diagnostic dump, folders and mark colours.
#include <wx/font.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "ColorPrint.h"
#include "MarkColours.h"
#include "Paths.h"
#include "Settings.h"
#include "Cocoa/Bundle.h"

wxColour GrnMrkClr(0, 255, 0);
wxColour RedMrkClr(255, 0, 0);
wxColour DftMrkClr(0, 0, 0);
const wxColour LgtGrnClr("#70FF70");
const wxColour LgtRenClr("#FF8888");
const wxColour DrkGrnClr("#00A000");
const wxColour DrkRedClr("#FF0000");

// Judges the appearance by the text colour: light text implies a dark background and so the light
// marks. The brightest channel decides: black text gives 0 and the dark pair, white gives 255 and
// the light pair, and 111 still counts as a light appearance.
int choose_mark_colours(const wxColour& text)
{
    const int intensity = std::max({int(text.Red()), int(text.Green()), int(text.Blue())});
    const bool darkAppearance = intensity > 111;
    GrnMrkClr = darkAppearance ? LgtGrnClr : DrkGrnClr;
    RedMrkClr = darkAppearance ? LgtRenClr : DrkRedClr;
    DftMrkClr = text;
    return intensity;
}

namespace {

void Line(const char* label, const wxString& value)
{
    // The buffer utf8_str returns lives until the end of this statement, so the pointer is valid
    // for the whole printf.
    printf("%s%s\n", label, static_cast<const char*>(value.utf8_str()));
}

}  // namespace

// Must run only once, because on a Mac it puts the resource folder in front of two file names in
// place, and a second run would prefix them again. Run after process_ini, it would also prefix the
// names set there.
void _init_default_paths()
{
    _os_name_ = wxGetOsDescription().utf8_string();
    const int osId = int(wxGetOsVersion());
    // Zero means no platform has been chosen; a value set earlier is kept, while the dump below
    // still shows the detected one.
    if (_plat_ == 0)
        _plat_ = osId;

    printf("sysid: %d\n", osId);
    Line("arch: ", _os_name_);
    Line("host: ", wxGetHostName());
    Line("home: ", wxGetUserHome());
    Line("home: ", wxGetHomeDir());
    Line("usid: ", wxGetUserId());
    printf("64bt: %d\n", wxIsPlatform64Bit() ? 1 : 0);
    printf("LE  : %d\n", wxIsPlatformLittleEndian() ? 1 : 0);
    Line("exe : ", PlatExecutablePath());
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    Line("default font   : ", font.GetFaceName());
    Line("font nativeinfo: ", font.GetNativeFontInfoDesc());
    Line("font nativeuser: ", font.GetNativeFontInfoUserDesc());
    printf("font point size: %d\n", font.GetPointSize());
    printf("font weight    : %d\n", int(font.GetWeight()));
    printf("font style     : %d\n", int(font.GetStyle()));
    // Empties the stdout buffer first, so the dump so far comes before the stderr line when both
    // go to the same place.
    fflush(stdout);
    fprintf(stderr, "#cerr\n");
    Line("app path       : ", _getExeDir());
    Line("ini path       : ", getAppIniPath());
    printf("  --- wxStandardPaths ---\n");
    Line("Current   Dir  : ", wxGetCwd());
    Line("Resource  Dir  : ", PlatResourcePath());
    Line("User Conf Dir  : ", PlatUserPreferencesDir());
    Line("Conf Dir       : ", PlatSystemPreferencesDir());
    Line("Data Dir       : ", PlatResourcePath());
    Line("Doc  Dir       : ", PlatDocumentsDir());

    const std::string resources = PlatResourcePath();
    if (is_mac()) {
        const size_t slash = resources.rfind('/');
        // Swaps the last path component: a resource path ending in "Contents/Resources" gives
        // "Contents/MacOS". The slash is kept by the + 1, and a path without one gives the
        // relative name "MacOS".
        MAC_ENC_DIRNAME = (slash == std::string::npos ? std::string() : resources.substr(0, slash + 1)) + "MacOS";
        Line("Voltane BIN DIR: ", MAC_ENC_DIRNAME);
    }
    tarnctl = _getAppPath("tarnctl");
    Line("tarnctl path     : ", tarnctl);
    if (is_mac())
        voltane_local_ver_file = resources + "/" + voltane_local_ver_file;
    Line("default voltane-local-ver-file : ", voltane_local_ver_file);

    printc_yel("ProgramData Dir: %s\n", getProgDataDir().c_str());
    printc_yel("default user preset file  : %s\n", getUserConfDir("userpresets.xml").c_str());
    printc_yel("default system preset file: %s\n", getProgDataDir("systempresets.xml").c_str());
    if (is_mac())
        LIVE_SERVER_FILE = resources + "/" + LIVE_SERVER_FILE;
    printc_yel("default liveserver file   : %s\n", LIVE_SERVER_FILE.c_str());
    _PRESET_FNAME = getUserConfDir("userpresets.xml");
    complete_progdata_paths();
    Line("programdata dir: ", getProgDataDir());
    Line("userconfdir dir: ", getUserConfDir());
    Line("pulldec_file   : ", pulldec_file);
    Line("portlist_file  : ", portlist_file);

    // The call inside the argument list also sets the three mark colours, so dropping this print
    // would leave them at their start values.
    printc_yel("Text Color Intensity: %d\n", choose_mark_colours(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)));
    printf("\n");
}
