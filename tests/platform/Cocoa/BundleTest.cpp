// Bundle folders, local stand-ins for macOS paths, and the desktop's appearance preference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "Cocoa/Appearance.h"
#include "Cocoa/Bundle.h"
#include "support/TestUtil.h"

namespace {

TEST(PlatformBundle, FoldersOfABareExecutable)
{
    const std::string exe = PlatExecutablePath();
    char real[4096];
    // readlink adds no terminator, so the string below is built from the returned count.
    const ssize_t n = readlink("/proc/self/exe", real, sizeof real);
    ASSERT_GT(n, 0);
    EXPECT_EQ(exe, std::string(real, size_t(n)));
    // Not inside Contents/MacOS: the executable's folder holds its resources.
    EXPECT_EQ(PlatResourcePath(), exe.substr(0, exe.rfind('/')));
}

TEST(PlatformBundle, LocalPaths)
{
    setenv("HOME", "/home/op", 1);
    // The path is taken over from "Shared" on: with "/data", "/Users/Shared" becomes
    // "/data/orvel/Shared". ORVEL_SHARED_DIR wins over XDG_DATA_HOME and replaces the whole
    // "/Users/Shared" prefix, giving "/srv/shared/x". A relative XDG_DATA_HOME is ignored in
    // favour of the folder under HOME. The prefix must end at a path separator, so
    // "/Users/SharedOther/x" passes through unchanged.
    const struct {
        const char* shared;  // ORVEL_SHARED_DIR or null
        const char* xdg;     // XDG_DATA_HOME or null
        const char* mac;
        const char* local;
    } cases[] = {
        {nullptr, nullptr, "/Users/Shared/Library/Q", "/home/op/.local/share/orvel/Shared/Library/Q"},
        {nullptr, "/data", "/Users/Shared", "/data/orvel/Shared"},
        {nullptr, "rel", "/Users/Shared/x", "/home/op/.local/share/orvel/Shared/x"},
        {"/srv/shared", "/data", "/Users/Shared/x", "/srv/shared/x"},
        {nullptr, nullptr, "/Users/SharedOther/x", "/Users/SharedOther/x"},
        {nullptr, nullptr, "/Library/Preferences/x", "/Library/Preferences/x"},
        {nullptr, nullptr, "relative", "relative"},
    };
    for (const auto& c : cases) {
        // Null means unset rather than empty, and each round sets or clears both variables so that
        // nothing carries over from the round before.
        c.shared ? setenv("ORVEL_SHARED_DIR", c.shared, 1) : unsetenv("ORVEL_SHARED_DIR");
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(PlatLocalPath(c.mac), c.local) << c.mac;
    }
    unsetenv("ORVEL_SHARED_DIR");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(PlatUserPreferencesDir(), "/home/op/Library/Preferences");
    EXPECT_EQ(PlatDocumentsDir(), "/home/op/Documents");
    EXPECT_EQ(PlatSystemPreferencesDir(), "/Library/Preferences");
    unsetenv("HOME");
    EXPECT_FALSE(PlatHomeDir().empty());  // from the password database
}

TEST(PlatformAppearance, InterfaceStyleFollowsTheDesktop)
{
    const struct {
        const char* theme;
        bool dark;
    } cases[] = {{"Adwaita:dark", true}, {"Adwaita-dark", true}, {"Adwaita", false}, {"HighContrast", false}};
    for (const auto& c : cases) {
        setenv("GTK_THEME", c.theme, 1);
        // The preset text shows that a light theme leaves the output alone: the call returns false
        // and "before" survives. The preference exists only when the style is dark.
        std::string style = "before";
        EXPECT_EQ(PlatUserDefaultText("AppleInterfaceStyle", style), c.dark) << c.theme;
        EXPECT_EQ(style, c.dark ? "Dark" : "before") << c.theme;
    }
    std::string other;
    EXPECT_FALSE(PlatUserDefaultText("NSSomethingElse", other));
    EXPECT_FALSE(PlatUserDefaultText(nullptr, other));
    unsetenv("GTK_THEME");
    // Without a display nothing can be set.
    unsetenv("DISPLAY");
    EXPECT_FALSE(PlatSetAppAppearance(PlatAppearanceNameDarkAqua));
}

}  // namespace
