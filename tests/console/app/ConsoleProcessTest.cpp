// orvel-console as a program on the X display ./test.sh starts: its window in every mode
// (screenshot with ImageMagick, size checked), the quit paths, -h, --unit-test, the INI file's
// place in the bundle, the appearance options and the redirected output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// One run of the console with its own home, shared folder and working folder.
class Console {
public:
    // files: name and content of files put into the working folder before the start.
    explicit Console(std::vector<std::string> args, std::string argv0 = "orvel-console",
                     std::string exe = ORVEL_CONSOLE_PATH, std::vector<std::string> env = {},
                     std::vector<std::pair<std::string, std::string>> files = {})
    {
        const std::string out = dir_.file("stdout"), err = dir_.file("stderr");
        for (const auto& [name, content] : files)
            testutil::WriteFile(dir_.file(name), content);
        start_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, 1);
            dup2(e, 2);
            if (chdir(dir_.path().c_str()) != 0)
                _exit(97);
            setenv("HOME", home().c_str(), 1);
            setenv("ORVEL_SHARED_DIR", (dir_.path() + "/shared").c_str(), 1);
            unsetenv("GTK_THEME");
            for (const std::string& kv : env)
                putenv(const_cast<char*>(kv.c_str()));
            std::vector<char*> argv{argv0.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(98);
        }
    }
    ~Console()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    std::string home() const { return dir_.path() + "/home"; }
    std::string folder() const { return dir_.path(); }
    std::string out() const { return testutil::ReadFile(dir_.file("stdout")); }
    std::string err() const { return testutil::ReadFile(dir_.file("stderr")); }

    // The console's visible window ("" when none appears within 30 s); ms: time from start.
    std::string WaitWindow(long* ms = nullptr)
    {
        std::string id;
        testutil::Eventually(
            [&] {
                id = Trim(testutil::RunTool("xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                                            " 2>/dev/null | head -1"));
                return !id.empty() || Exited();
            },
            30000);
        if (ms)
            *ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
        return id;
    }

    bool Exited()
    {
        if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_)
            exited_ = true;
        return exited_;
    }
    // The wait status, or -1 when the console has not ended within 30 s.
    int WaitExit()
    {
        testutil::Eventually([&] { return Exited(); }, 30000);
        return exited_ ? status_ : -1;
    }
    pid_t pid() const { return pid_; }

private:
    testutil::TempDir dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    Clock::time_point start_;
};

struct Shot {
    int width = 0, height = 0;
    double mean = -1;  // grey level 0..1
};

Shot Screenshot(const std::string& window, const std::string& file)
{
    Shot s;
    testutil::RunTool("import -window " + window + " '" + file + "' 2>&1");
    const std::string info =
        testutil::RunTool("convert '" + file + "' -colorspace Gray -format '%w %h %[fx:mean]' info: 2>&1");
    sscanf(info.c_str(), "%d %d %lf", &s.width, &s.height, &s.mean);
    return s;
}

void PressCtrlQ(const std::string& window)
{
    testutil::RunTool("xdotool windowfocus --sync " + window + " key ctrl+q 2>&1");
}

bool Exit0(int status)
{
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ModeBits(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_mode & 0777) : "missing";
}

TEST(ConsoleProcess, StartsInEachModeShowsItsWindowAndQuitsOnCtrlQ)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string argv0;
        const char* pref;
        int mode;
        int width, height;
    } cases[] = {
        {"encoder (the default)", {}, "orvel-console", "voltane_pref.xml", 1, 760, 700},
        {"decoder by option", {"--app-mode", "Orvel"}, "orvel-console", "orvel_pref.xml", 2, 760, 700},
        {"decoder by program name", {}, "/opt/bin/OrvelConsole", "orvel_pref.xml", 2, 760, 700},
        {"normal, sized", {"--app-mode", "Normal", "--gui-win-width", "640", "--gui-win-height", "480"},
         "orvel-console", "voltane_pref.xml", 0, 640, 480},
    };
    for (const auto& c : cases) {
        Console console(c.args, c.argv0);
        const std::string window = console.WaitWindow();
        ASSERT_FALSE(window.empty()) << c.what << "\n" << console.out() << console.err();
        const Shot shot = Screenshot(window, console.folder() + "/shot.png");
        EXPECT_EQ(shot.width, c.width) << c.what;
        EXPECT_EQ(shot.height, c.height) << c.what;
        PressCtrlQ(window);
        EXPECT_TRUE(Exit0(console.WaitExit())) << c.what << "\n" << console.err();
        const std::string out = console.out();
        EXPECT_NE(out.find("# no pages for mode " + std::to_string(c.mode) + " "), std::string::npos) << c.what;
        EXPECT_EQ(out.substr(out.size() - 9), "OnExit()\n") << c.what;
        const std::string conf = console.home() + "/Library/Application Support/Quillmark/VoltaneUI";
        EXPECT_NE(out.find("default user pref file    : " + conf + "/" + c.pref), std::string::npos) << c.what;
        EXPECT_EQ(ModeBits(conf + "/" + c.pref), std::to_string(0600)) << c.what;
        EXPECT_EQ(ModeBits(conf), std::to_string(0700)) << c.what;
        EXPECT_NE(out.find("LS#: 10"), std::string::npos) << c.what;
    }
}

TEST(ConsoleProcess, TerminateSignalClosesTheWindowInOrder)
{
    Console console({});
    ASSERT_FALSE(console.WaitWindow().empty()) << console.err();
    kill(console.pid(), SIGTERM);
    EXPECT_TRUE(Exit0(console.WaitExit())) << console.err();
    const std::string out = console.out();
    const std::string line = "###### receive sig_handle 15\n";
    const size_t at = out.find(line + line + line + "sent\n");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("OnExit()\n", at), std::string::npos) << out;
}

TEST(ConsoleProcess, HelpUnitTestAndPortEndStartUp)
{
    {
        Console help({"-h"});
        const int status = help.WaitExit();
        EXPECT_TRUE(status != -1 && !Exit0(status));
        const std::string usage = testutil::ReadFile(ORVEL_TEST_DATA "/usage.txt");
        // Standard error: the dump's "#cerr" line, then the usage text byte for byte.
        EXPECT_NE(help.err().find("#cerr\n" + usage), std::string::npos) << help.err();
        EXPECT_EQ(help.out().find("OnExit()"), std::string::npos);
    }
    {
        Console unit({"--unit-test"});
        EXPECT_TRUE(Exit0(unit.WaitExit()));
        const std::string out = unit.out();
        const std::string tail = "\n=========== Escape/Unescape enc-opt test ===========\n"
                                 "\tesp ampersand=%.\n\tesp colon=:.\n\tesp colon=:.\n\tesp broken esc=%3.\n"
                                 "\tune [esc]ampersand=%25.\n\tune [esc]colon=%3A.\n\n";
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
    {
        Console port({"-p", "99"});
        const int status = port.WaitExit();
        EXPECT_TRUE(status != -1 && !Exit0(status));
        const std::string out = port.out();
        EXPECT_NE(out.find("## encoder port:99\nERR: encoder port:99\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("OnExit()"), std::string::npos);
        EXPECT_EQ(out.find("default user pref file"), std::string::npos);
    }
}

TEST(ConsoleProcess, IniFileInTheBundleBeforeTheWorkingFolder)
{
    // A bundle of our own: Contents/MacOS holds the program, Contents/Resources its INI file.
    testutil::TempDir bundle;
    const std::string macos = bundle.path() + "/T.app/Contents/MacOS", res = bundle.path() + "/T.app/Contents/Resources";
    ASSERT_EQ(system(("mkdir -p '" + macos + "' '" + res + "' && cp '" ORVEL_CONSOLE_PATH "' '" + macos + "/'").c_str()),
              0);
    const std::string exe = macos + "/orvel-console";
    const std::pair<std::string, std::string> workIni{"lumendesk.ini", "[lumendesk]\napp_name=WorkIni\n"};
    testutil::WriteFile(res + "/lumendesk.ini", "[LUMENDESK]\nAPP_NAME=BundleIni\n");
    {
        Console console({"-h"}, "orvel-console", exe, {}, {workIni});
        console.WaitExit();
        const std::string out = console.out();
        EXPECT_NE(out.find("ini path       : " + res + "/lumendesk.ini\n"), std::string::npos) << out;
        EXPECT_NE(out.find("## file: " + res + "/lumendesk.ini\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Voltane BIN DIR: " + macos + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("default liveserver file   : " + res + "/liveServers.xml"), std::string::npos) << out;
    }
    {
        // The bundle's INI names the window.
        Console console({}, "orvel-console", exe, {}, {workIni});
        const std::string window = console.WaitWindow();
        ASSERT_FALSE(window.empty()) << console.err();
        EXPECT_EQ(Trim(testutil::RunTool("xdotool getwindowname " + window)), "BundleIni");
        PressCtrlQ(window);
        EXPECT_TRUE(Exit0(console.WaitExit()));
    }
    unlink((res + "/lumendesk.ini").c_str());
    {
        // Only the working folder's copy: its bare name.
        Console console({"-h"}, "orvel-console", exe, {}, {workIni});
        console.WaitExit();
        EXPECT_NE(console.out().find("## file: lumendesk.ini\n"), std::string::npos) << console.out();
    }
}

TEST(ConsoleProcess, AppearanceFollowsTheSettingAndTheDesktop)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool darkWindow;
        const char* detected;
    } cases[] = {
        {"forced dark", {"--force-dark-light-mode", "1"}, {}, true, "0"},
        {"forced light", {"--force-dark-light-mode", "2"}, {}, false, "0"},
        {"follows a dark desktop", {"--force-dark-light-mode", "4"}, {"GTK_THEME=Adwaita:dark"}, true, "1"},
        {"dark only when the desktop is", {"--force-dark-light-mode", "3"}, {}, false, "0"},
    };
    for (const auto& c : cases) {
        Console console(c.args, "orvel-console", ORVEL_CONSOLE_PATH, c.env);
        const std::string window = console.WaitWindow();
        ASSERT_FALSE(window.empty()) << c.what << "\n" << console.err();
        // Let the theme settle before the picture is taken.
        usleep(500 * 1000);
        const Shot shot = Screenshot(window, console.folder() + "/shot.png");
        ASSERT_GE(shot.mean, 0) << c.what;
        EXPECT_EQ(shot.mean < 0.5, c.darkWindow) << c.what << ": mean grey " << shot.mean;
        PressCtrlQ(window);
        EXPECT_TRUE(Exit0(console.WaitExit())) << c.what;
        EXPECT_NE(console.out().find(std::string("##MacOS: DarkMode detected? ") + c.detected), std::string::npos)
            << c.what;
    }
}

TEST(ConsoleProcess, OutputRedirectedToAPrivateFileAfterADelay)
{
    Console console({"-o", "console.log", "--delay-after-encoder", "1"});
    long ms = 0;
    const std::string window = console.WaitWindow(&ms);
    ASSERT_FALSE(window.empty()) << console.err();
    EXPECT_GE(ms, 1000);  // the window waits for the delay after the service start
    PressCtrlQ(window);
    EXPECT_TRUE(Exit0(console.WaitExit()));
    const std::string log = testutil::ReadFile(console.folder() + "/console.log");
    EXPECT_NE(log.find("LS#: 10"), std::string::npos) << log;
    EXPECT_NE(log.find("OnExit()\n"), std::string::npos) << log;
    EXPECT_EQ(ModeBits(console.folder() + "/console.log"), std::to_string(0600));
    // What came before the redirection stays on the old standard output.
    EXPECT_NE(console.out().find("## parse ini"), std::string::npos);
    EXPECT_EQ(console.out().find("OnExit()"), std::string::npos);
}

}  // namespace
