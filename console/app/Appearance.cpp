/*
 * Reads the system's light or dark choice and, where the platform offers the appearance call,
 * overrides it for this application as FORCE_DARK_MODE asks.
 */
#include "Appearance.h"

#include <string>

#include "ColorPrint.h"
#include "Settings.h"
#include "Cocoa/Appearance.h"

int _DetectDarkMode()
{
    std::string style;
    // A failed lookup counts as light, as does any text other than exactly "Dark".
    return PlatUserDefaultText("AppleInterfaceStyle", style) && style == "Dark" ? 1 : 0;
}

void _ForceDarkMode()
{
    PlatSetAppAppearance(PlatAppearanceNameDarkAqua);
}

void _ForceLightMode()
{
    PlatSetAppAppearance(PlatAppearanceNameAqua);
}

void apply_appearance()
{
    const int dark = _DetectDarkMode();
    printc_yel("##MacOS: DarkMode detected? %d\n", dark);
    if (!PlatAppearanceAvailable()) {
        printc_red("### MacOS older than 10,14, so no DarkMode API available\n");
        return;
    }
    printc_yel("### MacOS 10,14 or newer, so DarkMode API available\n");
    switch (FORCE_DARK_MODE) {
    case 1:
        _ForceDarkMode();
        break;
    case 2:
        _ForceLightMode();
        break;
    case 3:
        // A light system gets no call here, unlike case 4, which then sets light explicitly.
        if (dark)
            _ForceDarkMode();
        break;
    case 4:
        if (dark)
            _ForceDarkMode();
        else
            _ForceLightMode();
        break;
    default:
        break;
    }
}
