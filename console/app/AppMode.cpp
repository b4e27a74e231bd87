/*
 * Turns the mode word APP_MODE into the numeric mode and its file names; a program name holding
 * "Orvel" can replace that word first, which takes effect here only if setupAppMode runs
 * afterwards.
 */
#include "AppMode.h"

#include <cstring>

#include "Settings.h"

void setupAppMode()
{
    if (APP_MODE.find("Voltane") != std::string::npos) {
        app_mode = 1;
        pref_file_name = "voltane_pref.xml";
    } else if (APP_MODE.find("Orvel") != std::string::npos) {
        app_mode = 2;
        pref_file_name = "orvel_pref.xml";
        MAC_ENC_FNAME = MAC_ENC_FNAME_3 = MAC_ENC_FNAME_5 = "orvel-decoder";
        WSTITLE_APX3 = WSTITLE_APX_ORVEL;
    } else if (APP_MODE.find("Normal") != std::string::npos || APP_MODE.find("Original") != std::string::npos) {
        app_mode = 0;
        pref_file_name = "voltane_pref.xml";
    } else {
        app_mode = 1;
        pref_file_name = "voltane_pref.xml";
    }
}

void setupAppModeFromProgramName(const char* argv0)
{
    if (!argv0)
        return;
    // Only the part after the last slash counts, so /Orvel/console leaves APP_MODE alone.
    const char* slash = strrchr(argv0, '/');
    if (strstr(slash ? slash + 1 : argv0, "Orvel"))
        APP_MODE = "Orvel";
}
