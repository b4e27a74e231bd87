// The folder functions: where each file lives, which folders are made and with what mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "MarkColours.h"
#include "Paths.h"
#include "Settings.h"
#include "support/InChild.h"
#include "support/TestUtil.h"

namespace {

// Returns the permission bits as octal text, so a folder made with 0700 gives "700". The mask
// 07777 drops the file type but keeps the set-id and sticky bits, so an unexpected one would show
// up as a fourth digit.
std::string Mode(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "missing";
    char buf[8];
    snprintf(buf, sizeof buf, "%o", unsigned(st.st_mode & 07777));
    return buf;
}

// In a child with its own home, umask 0 (so only our own modes count) and no shared-folder setting.
testutil::ChildRun InHome(const std::string& home, const std::function<std::string()>& fn)
{
    return testutil::InChild([&] {
        setenv("HOME", home.c_str(), 1);
        unsetenv("ORVEL_SHARED_DIR");
        // With both variables unset, the shared folder falls back to .local/share under the home.
        // A value inherited from the caller's environment would change the expected paths.
        unsetenv("XDG_DATA_HOME");
        umask(0);
        // Relative names such as lumendesk.ini must land in the temporary home. A failure becomes
        // the result text, so the caller's comparison fails and shows it.
        if (chdir(home.c_str()) != 0)
            return std::string("chdir failed");
        return fn();
    });
}

TEST(ConsolePaths, FolderTable)
{
    testutil::TempDir home;
    const std::string h = home.path();
    // The child gathers one "key=value" line per call, so a single comparison covers all the
    // functions and a mismatch names the one that differs.
    const testutil::ChildRun child = InHome(h, [] {
        std::string r;
        r += "conf=" + getUserConfDir() + "\n";
        r += "pref=" + getUserConfDir("orvel_pref.xml") + "\n";
        r += "data=" + getProgDataDir("portlist.xml") + "\n";
        r += "data2=" + getProgDataDir() + "\n";
        r += "appdata=" + getUserAppDataDir("logs/x.log") + "\n";
        r += "appdatabase=" + getUserAppDataDir() + "\n";
        r += "exe=" + _getAppPath("tarnctl") + "\n";
        r += "ini=" + getAppIniPath() + "\n";
        // getAppIniPath() is asked before and after this file exists in the working folder.
        // Before, it gives the path beside the executable; after, it gives the bare local name.
        testutil::WriteFile("lumendesk.ini", "[lumendesk]\n");
        r += "ini-here=" + getAppIniPath() + "\n";
        return r;
    });
    ASSERT_TRUE(child.Exited(0)) << child.err;
    const std::string conf = h + "/Library/Application Support/Quillmark/VoltaneUI";
    const std::string shared = h + "/.local/share/orvel/Shared/Library/Quillmark/VoltaneUI";
    // getpid() is evaluated here, before the shell starts, so the link names the test program and
    // not the shell. The output ends in a newline, which the substr calls below cut off.
    const std::string exeDir = testutil::RunTool("dirname \"$(readlink /proc/" + std::to_string(getpid()) + "/exe)\"");
    // Without a file name the configuration folder ends in a slash, but the shared and application
    // data folders do not. Callers that append a name depend on this difference.
    const std::string expected = "conf=" + conf + "/\npref=" + conf + "/orvel_pref.xml\ndata=" + shared +
                                 "/portlist.xml\ndata2=" + shared + "\nappdata=" + h +
                                 "/Library/Preferences/logs/x.log\nappdatabase=" + h + "/Library/Preferences\nexe=" +
                                 exeDir.substr(0, exeDir.size() - 1) + "/tarnctl\nini=" +
                                 exeDir.substr(0, exeDir.size() - 1) + "/lumendesk.ini\nini-here=lumendesk.ini\n";
    EXPECT_EQ(child.result, expected);
    // The shared folder is announced once, when it is made; the log path's parts are shown.
    EXPECT_EQ(child.out, "\x1b[1;33mtrying to create folder: \"" + shared + "\"\x1b[0m\n"
                         "\x1b[1;31m### encoder-log relative dir: logs/\x1b[0m\n"
                         "\x1b[1;31m### encoder-log relative file: x.log\x1b[0m\n");
    // Made private to the user even with an empty umask; the preferences folder is not made.
    for (const std::string& folder : {h + "/Library", conf, h + "/.local", shared})
        EXPECT_EQ(Mode(folder), "700") << folder;
    EXPECT_EQ(Mode(h + "/Library/Preferences"), "missing");
}

TEST(ConsolePaths, SharedFolderPlacesAndUmask)
{
    testutil::TempDir home;
    const std::string h = home.path();
    const struct {
        const char* shared;  // ORVEL_SHARED_DIR, or null
        const char* xdg;     // XDG_DATA_HOME, or null
        mode_t mask;
        std::string folder;
        // Our mode 0700 less the umask: with 0277 this is 0700 & ~0277 = 0500, so the last row
        // expects "500".
        const char* mode;
    } cases[] = {
        {"@/s1", nullptr, 0, h + "/s1/Library/Quillmark/VoltaneUI", "700"},
        {nullptr, "@/xdg", 0, h + "/xdg/orvel/Shared/Library/Quillmark/VoltaneUI", "700"},
        {nullptr, "relative/ignored", 0, h + "/.local/share/orvel/Shared/Library/Quillmark/VoltaneUI", "700"},
        {"@/s2", nullptr, 0277, h + "/s2/Library/Quillmark/VoltaneUI", "500"},
    };
    for (const auto& c : cases) {
        // The home path is known only at run time, so '@' stands for it: "@/s1" becomes the home
        // followed by "/s1". A value without '@' passes unchanged, which keeps "relative/ignored"
        // relative.
        auto expand = [&](const char* v) { return std::string(v[0] == '@' ? h + (v + 1) : v); };
        const testutil::ChildRun child = InHome(h, [&] {
            if (c.shared)
                setenv("ORVEL_SHARED_DIR", expand(c.shared).c_str(), 1);
            if (c.xdg)
                setenv("XDG_DATA_HOME", expand(c.xdg).c_str(), 1);
            // Replaces the empty umask from InHome and must come before the call that makes the
            // folder.
            umask(c.mask);
            return getProgDataDir();
        });
        EXPECT_EQ(child.result, c.folder);
        EXPECT_EQ(Mode(c.folder), c.mode) << c.folder;
    }
}

TEST(ConsolePaths, AppDataDirReplacesTheSharedFolder)
{
    testutil::TempDir home;
    const testutil::ChildRun child = InHome(home.path(), [&] {
        // The assignment must come before complete_progdata_paths(), which builds the three file
        // names from it. Both run in the child, so the setting of the test process stays as it
        // was.
        APP_DATA_DIR = home.path() + "/appdata/sub";
        complete_progdata_paths();
        return _SYS_PRESET_FNAME + "\n" + pulldec_file + "\n" + portlist_file + "\n";
    });
    const std::string d = home.path() + "/appdata/sub";
    EXPECT_EQ(child.result, d + "/systempresets.xml\n" + d + "/PULL_DEC.xml\n" + d + "/portlist.xml\n");
    EXPECT_EQ(Mode(d), "700");
    // The default shared folder would lie under .local, so its absence shows that it was not made
    // as well.
    EXPECT_EQ(Mode(home.path() + "/.local"), "missing");
}

TEST(ConsolePaths, PlatformIsMacAndMarkColoursFollowTheTextColour)
{
    EXPECT_EQ(_plat_, 2);
    EXPECT_TRUE(is_mac());
    EXPECT_FALSE(is_windows());
    EXPECT_FALSE(is_linux());
    EXPECT_EQ(_plat_str_, "macos");

    // The rows fix the limit between 111 (dark marks) and 112 (light marks). The intensity is that
    // of the strongest channel, not a mean: (112, 0, 0) counts as 112 and pure blue as 255.
    const struct {
        wxColour text;
        int intensity;
        wxColour green, red;
    } cases[] = {
        {wxColour(112, 0, 0), 112, LgtGrnClr, LgtRenClr},
        {wxColour(111, 111, 111), 111, DrkGrnClr, DrkRedClr},
        {wxColour(0, 0, 255), 255, LgtGrnClr, LgtRenClr},
        {wxColour(0, 0, 0), 0, DrkGrnClr, DrkRedClr},
    };
    for (const auto& c : cases) {
        // This call sets the three mark colours compared below, so it has to run first in each
        // round.
        EXPECT_EQ(choose_mark_colours(c.text), c.intensity);
        EXPECT_EQ(GrnMrkClr, c.green);
        EXPECT_EQ(RedMrkClr, c.red);
        EXPECT_EQ(DftMrkClr, c.text);
    }
    EXPECT_EQ(LgtGrnClr, wxColour(0x70, 0xFF, 0x70));
    EXPECT_EQ(LgtRenClr, wxColour(0xFF, 0x88, 0x88));
    EXPECT_EQ(DrkGrnClr, wxColour(0x00, 0xA0, 0x00));
    EXPECT_EQ(DrkRedClr, wxColour(0xFF, 0x00, 0x00));
}

}  // namespace
