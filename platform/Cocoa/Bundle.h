// The running program's bundle and the standard folders, as the application kit reports them on
// macOS, laid out on this machine from the program's own location and the user's home folder.
#pragma once
#include <string>

// Full path of the running executable ("" when the system does not tell).
std::string PlatExecutablePath();

// The bundle's resources folder: "<bundle>/Contents/Resources" for an executable inside
// "<bundle>/Contents/MacOS"; a bare executable is its own bundle, its folder holds its resources.
std::string PlatResourcePath();

// The user's home folder: $HOME, else the password database's entry.
std::string PlatHomeDir();

// The user's and the system's preferences folders ("~/Library/Preferences",
// "/Library/Preferences") and the user's documents folder.
std::string PlatUserPreferencesDir();
std::string PlatSystemPreferencesDir();
std::string PlatDocumentsDir();

// A macOS path made local: "/Users/Shared" and what lies below it move to the folder named by
// $ORVEL_SHARED_DIR, by default "Shared" in the user's data folder
// (${XDG_DATA_HOME:-~/.local/share}/orvel/Shared); other paths are returned unchanged.
std::string PlatLocalPath(const std::string& macPath);
