// The system's light or dark appearance as the application kit offers it: the user default
// "AppleInterfaceStyle" read from the desktop's preference, and the application's appearance set
// through GTK's dark-variant setting.
#pragma once
#include <string>

// A user default of the standard user defaults. "AppleInterfaceStyle" is "Dark" while the desktop
// prefers dark (GTK_THEME with ":dark", GNOME's "color-scheme" of "prefer-dark", or a theme whose
// name ends in "-dark") and absent otherwise, as on macOS. False for an absent default.
bool PlatUserDefaultText(const char* key, std::string& value);

// The named appearances an application can take.
extern const char* const PlatAppearanceNameAqua;
extern const char* const PlatAppearanceNameDarkAqua;

// True when the application's appearance can be set on this desktop.
bool PlatAppearanceAvailable();

// Gives the application the named appearance; needs the toolkit started. False for an unknown
// name or when no display is open.
bool PlatSetAppAppearance(const char* name);
