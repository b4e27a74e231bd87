// orvel-console as a program on an X display of these tests' own: its window in every mode
// (screenshot with ImageMagick, size checked), the quit paths, -h, --unit-test, the INI file's
// place in the bundle, the appearance options and the redirected output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PrivateDisplay.h"
#include "support/TestUtil.h"

namespace {

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// One run of the console with its own home and working folder (the shared folder below the home).
class Console : public testutil::ChildProcess {
public:
    // exe is the file to run and argv0 the name it is told, so one binary can be started as
    // /opt/bin/OrvelConsole to choose the decoder mode. files holds pairs of name and text for the
    // working folder.
    explicit Console(std::vector<std::string> args, std::string argv0 = "orvel-console",
                     std::string exe = ORVEL_CONSOLE_PATH, Env env = {},
                     std::vector<std::pair<std::string, std::string>> files = {})
        : ChildProcess(testutil::ChildSpec{exe, std::move(args), std::move(argv0),
                                           {"GTK_THEME", "ORVEL_SHARED_DIR", "XDG_DATA_HOME"}, std::move(env),
                                           std::move(files)})
    {
    }

    // The console's visible window ("" when none appears within 30 s); ms: time from start.
    std::string WaitWindow(long* ms = nullptr)
    {
        std::string id;
        testutil::Eventually(
            [&] {
                id = Trim(testutil::RunTool("xdotool search --onlyvisible --pid " + std::to_string(Pid()) +
                                            " 2>/dev/null | head -1"));
                // An ended process stops the wait too, so a console that fails at start returns ""
                // at once instead of after 30 s.
                return !id.empty() || Exited();
            },
            30000);
        if (ms)
            *ms = Age();
        return id;
    }
    int WaitExit() { return Wait(30000); }
};

// The defaults mark a picture that could not be read: a size of 0 and a mean of -1 are outside
// what a real window gives.
struct Shot {
    int width = 0, height = 0;
    double mean = -1;  // grey level 0..1
    double spread = 0;  // its standard deviation: 0 for a window not painted yet
};

// import takes the picture and convert prints four numbers such as "760 700 0.93 0.12". If its
// answer does not start with a number, sscanf converts nothing and the defaults of Shot stay, so
// the caller's size checks fail with readable values.
Shot Screenshot(const std::string& window, const std::string& file)
{
    Shot s;
    testutil::RunTool("import -window " + window + " '" + file + "' 2>&1");
    const std::string info =
        testutil::RunTool("convert '" + file + "' -colorspace Gray -format '%w %h %[fx:mean] %[fx:standard_deviation]' info: 2>&1");
    sscanf(info.c_str(), "%d %d %lf %lf", &s.width, &s.height, &s.mean, &s.spread);
    return s;
}

// Presses Ctrl+Q on the window until the console ends (a key sent while the window is still
// taking its focus on a loaded machine is lost); the exit status, or -1 after 30 s.
template <class Done>
void PressCtrlQUntil(const std::string& window, Done done)
{
    // done decides whether the key arrived and has to wait a while itself; the callers give it
    // 1000 ms, so the key goes out about once a second for up to 30 s.
    testutil::Eventually(
        [&] {
            testutil::RunTool("xdotool windowfocus --sync " + window + " key ctrl+q 2>&1");
            return done();
        },
        30000);
}

// Waits first for the process to end, then collects its status; if the key had no effect, WaitExit
// gets another 30 s before it gives up.
int QuitByCtrlQ(Console& console, const std::string& window)
{
    PressCtrlQUntil(window, [&] { return testutil::Eventually([&] { return console.Exited(); }, 1000); });
    return console.WaitExit();
}

bool Exit0(int status)
{
    return status == 0;
}

// The bits come out in decimal: a file with mode 0600 gives "384", so callers compare with
// std::to_string(0600), not with the text "600".
std::string ModeBits(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_mode & 0777) : "missing";
}

// The consoles are driven with synthetic keys and clicks on a display of their own: no other test
// program's window can take them or cover the console's.
class ConsoleProcess : public ::testing::Test {
protected:
    // One display serves all tests of the suite, made before the first and deleted after the last.
    static void SetUpTestSuite() { display_ = new testutil::PrivateDisplay; }
    static void TearDownTestSuite()
    {
        delete display_;
        display_ = nullptr;
    }
    // A fatal failure here makes gtest skip the test body, so no console is started without a
    // display.
    void SetUp() override { ASSERT_TRUE(display_->ok()) << "Xvfb did not start"; }
    void TearDown() override
    {
        if (HasFailure())
            printf("%s\n", display_->Report().c_str());
    }

    static testutil::PrivateDisplay* display_;
};
testutil::PrivateDisplay* ConsoleProcess::display_ = nullptr;

TEST_F(ConsoleProcess, StartsInEachModeShowsItsWindowAndQuitsOnCtrlQ)
{
    // Rows cover the three ways a mode is chosen (default, option, program name) and the two size
    // options; 760 by 700 is the built-in window size.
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
        ASSERT_FALSE(window.empty()) << c.what << "\n" << console.Out() << console.Err();
        const Shot shot = Screenshot(window, console.Home() + "/shot.png");
        EXPECT_EQ(shot.width, c.width) << c.what;
        EXPECT_EQ(shot.height, c.height) << c.what;
        EXPECT_TRUE(Exit0(QuitByCtrlQ(console, window))) << c.what << "\n" << console.Err();
        // Read only after the process has ended, so that the closing lines are in it.
        const std::string out = console.Out();
        // Every mode has all of its pages in this build.
        EXPECT_EQ(out.find("is not available in this build"), std::string::npos) << c.what;
        // No service program in the build's bundle: nothing to stop after the closing line.
        EXPECT_NE(out.find("e#file "), std::string::npos) << c.what;
        // Compared with the very end of the output, so nothing may be printed after it; a running
        // service would add its stop lines here.
        const std::string tail = "OnExit()\n__BGENC__ Stopping...\n";
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << c.what;
        const std::string conf = console.Home() + "/Library/Application Support/Quillmark/VoltaneUI";
        EXPECT_NE(out.find("default user pref file    : " + conf + "/" + c.pref), std::string::npos) << c.what;
        EXPECT_EQ(ModeBits(conf + "/" + c.pref), std::to_string(0600)) << c.what;
        EXPECT_EQ(ModeBits(conf), std::to_string(0700)) << c.what;
        EXPECT_NE(out.find("LS#: 10"), std::string::npos) << c.what;
    }
}

// The three searches are chained, each starting where the last match began, so they check the
// order of handler lines, "sent" and "OnExit()" and still allow other output between them. The
// number 15 is SIGTERM.
TEST_F(ConsoleProcess, TerminateSignalClosesTheWindowInOrder)
{
    Console console({});
    ASSERT_FALSE(console.WaitWindow().empty()) << console.Err();
    console.Signal(SIGTERM);
    EXPECT_TRUE(Exit0(console.WaitExit())) << console.Err();
    const std::string out = console.Out();
    const std::string line = "###### receive sig_handle 15\n";
    // The pages' watch threads may print between the window thread's lines.
    const size_t lines = out.find(line + line + line);
    ASSERT_NE(lines, std::string::npos) << out;
    const size_t at = out.find("\nsent\n", lines);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("OnExit()\n", at), std::string::npos) << out;
}

TEST_F(ConsoleProcess, HelpUnitTestAndPortEndStartUp)
{
    {
        Console help({"-h"});
        // Above 0 rather than unequal to 0: -1 is what a console that did not end in 30 s gives.
        EXPECT_GT(help.WaitExit(), 0);
        const std::string usage = testutil::ReadFile(ORVEL_TEST_DATA "/usage.txt");
        // Standard error: the dump's "#cerr" line, then the usage text byte for byte.
        EXPECT_NE(help.Err().find("#cerr\n" + usage), std::string::npos) << help.Err();
        // No OnExit() line: help ends the program before the normal run that would close with it.
        EXPECT_EQ(help.Out().find("OnExit()"), std::string::npos);
    }
    {
        Console unit({"--unit-test"});
        EXPECT_TRUE(Exit0(unit.WaitExit()));
        const std::string out = unit.Out();
        const std::string tail = "\n=========== Escape/Unescape enc-opt test ===========\n"
                                 "\tesp ampersand=%.\n\tesp colon=:.\n\tesp colon=:.\n\tesp broken esc=%3.\n"
                                 "\tune [esc]ampersand=%25.\n\tune [esc]colon=%3A.\n\n";
        // Guards the subtraction below, which would wrap to a huge offset if the output were
        // shorter than tail.
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
    {
        Console port({"-p", "99"});
        EXPECT_GT(port.WaitExit(), 0);
        const std::string out = port.Out();
        EXPECT_NE(out.find("## encoder port:99\nERR: encoder port:99\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("OnExit()"), std::string::npos);
        // The refused port ends the start before the preference file is chosen, so no such file is
        // announced.
        EXPECT_EQ(out.find("default user pref file"), std::string::npos);
    }
}

TEST_F(ConsoleProcess, IniFileInTheBundleBeforeTheWorkingFolder)
{
    // A bundle of our own: Contents/MacOS holds the program, Contents/Resources its INI file.
    testutil::TempDir bundle;
    const std::string macos = bundle.path() + "/T.app/Contents/MacOS", res = bundle.path() + "/T.app/Contents/Resources";
    // The program is copied, not started from the build folder, so that the bundle around it is
    // this one; the expected BIN DIR line names the new folder.
    ASSERT_EQ(system(("mkdir -p '" + macos + "' '" + res + "' && cp '" ORVEL_CONSOLE_PATH "' '" + macos + "/'").c_str()),
              0);
    const std::string exe = macos + "/orvel-console";
    // The two INI files set app_name to different names, so the window title tells which was read.
    // The bundle's copy is in capitals, which must not matter.
    const std::pair<std::string, std::string> workIni{"lumendesk.ini", "[lumendesk]\napp_name=WorkIni\n"};
    testutil::WriteFile(res + "/lumendesk.ini", "[LUMENDESK]\nAPP_NAME=BundleIni\n");
    {
        // -h ends the run soon, but the paths are printed before that, so no window is needed.
        Console console({"-h"}, "orvel-console", exe, {}, {workIni});
        console.WaitExit();
        const std::string out = console.Out();
        EXPECT_NE(out.find("ini path       : " + res + "/lumendesk.ini\n"), std::string::npos) << out;
        EXPECT_NE(out.find("## file: " + res + "/lumendesk.ini\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Voltane BIN DIR: " + macos + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("default liveserver file   : " + res + "/liveServers.xml"), std::string::npos) << out;
    }
    {
        // The bundle's INI names the window.
        Console console({}, "orvel-console", exe, {}, {workIni});
        const std::string window = console.WaitWindow();
        ASSERT_FALSE(window.empty()) << console.Err();
        EXPECT_EQ(Trim(testutil::RunTool("xdotool getwindowname " + window)), "BundleIni");
        EXPECT_TRUE(Exit0(QuitByCtrlQ(console, window)));
    }
    // From here on the bundle has no INI file, so this has to come after the two runs that need
    // it.
    unlink((res + "/lumendesk.ini").c_str());
    {
        // Only the working folder's copy: its bare name.
        Console console({"-h"}, "orvel-console", exe, {}, {workIni});
        console.WaitExit();
        EXPECT_NE(console.Out().find("## file: lumendesk.ini\n"), std::string::npos) << console.Out();
    }
}

TEST_F(ConsoleProcess, AppearanceFollowsTheSettingAndTheDesktop)
{
    // darkWindow and detected are independent: a forced dark window still reports "0" for the
    // desktop. The GTK_THEME variable plays the dark desktop.
    const struct {
        const char* what;
        std::vector<std::string> args;
        testutil::ChildProcess::Env env;
        bool darkWindow;
        const char* detected;
    } cases[] = {
        {"forced dark", {"--force-dark-light-mode", "1"}, {}, true, "0"},
        {"forced light", {"--force-dark-light-mode", "2"}, {}, false, "0"},
        {"follows a dark desktop", {"--force-dark-light-mode", "4"}, {{"GTK_THEME", "Adwaita:dark"}}, true, "1"},
        {"dark only when the desktop is", {"--force-dark-light-mode", "3"}, {}, false, "0"},
    };
    for (const auto& c : cases) {
        Console console(c.args, "orvel-console", ORVEL_CONSOLE_PATH, c.env);
        const std::string window = console.WaitWindow();
        ASSERT_FALSE(window.empty()) << c.what << "\n" << console.Err();
        // A loaded machine may take a while to paint the window.
        Shot shot;
        testutil::Eventually(
            [&] {
                shot = Screenshot(window, console.Home() + "/shot.png");
                // Both conditions are needed: a window not painted yet is one flat grey, and its
                // mean alone could already lie on the expected side of 0.5.
                return shot.spread > 0.01 && (shot.mean < 0.5) == c.darkWindow;
            },
            15000);
        EXPECT_GT(shot.spread, 0.01) << c.what;
        EXPECT_EQ(shot.mean < 0.5, c.darkWindow) << c.what << ": mean grey " << shot.mean;
        EXPECT_TRUE(Exit0(QuitByCtrlQ(console, window))) << c.what;
        EXPECT_NE(console.Out().find(std::string("##MacOS: DarkMode detected? ") + c.detected), std::string::npos)
            << c.what;
    }
}

TEST_F(ConsoleProcess, OutputRedirectedToAPrivateFileAfterADelay)
{
    Console console({"-o", "console.log", "--delay-after-encoder", "1"});
    long ms = 0;
    const std::string window = console.WaitWindow(&ms);
    ASSERT_FALSE(window.empty()) << console.Err();
    EXPECT_GE(ms, 1000);  // the window waits for the delay after the service start
    EXPECT_TRUE(Exit0(QuitByCtrlQ(console, window)));
    const std::string log = testutil::ReadFile(console.Home() + "/console.log");
    EXPECT_NE(log.find("LS#: 10"), std::string::npos) << log;
    EXPECT_NE(log.find("OnExit()\n"), std::string::npos) << log;
    EXPECT_EQ(ModeBits(console.Home() + "/console.log"), std::to_string(0600));
    // What came before the redirection stays on the old standard output.
    EXPECT_NE(console.Out().find("## parse ini"), std::string::npos);
    // The counterpart of the line above: after the switch the closing line must not reach the old
    // output, only the file.
    EXPECT_EQ(console.Out().find("OnExit()"), std::string::npos);
}

// A bundle of its own: the console with the test service as its decoder, on a free port.
class ServiceBundle {
public:
    // Copies the test service under the name the decoder mode starts, orvel-decoder, and writes
    // the same port into enc_port for the console and into --port for the service. Without that
    // match the console would not reach its service. serviceOptions is added at the end of the
    // service's arguments.
    explicit ServiceBundle(const std::string& serviceOptions)
    {
        const std::string macos = dir_.path() + "/QCP.app/Contents/MacOS";
        const std::string resources = dir_.path() + "/QCP.app/Contents/Resources";
        testutil::RunTool("mkdir -p '" + macos + "' '" + resources + "' && cp '" ORVEL_CONSOLE_PATH "' '" + macos +
                          "/orvel-console' && cp '" ORVEL_TEST_SERVICE "' '" + macos + "/orvel-decoder'");
        port_ = FreePort();
        testutil::WriteFile(resources + "/lumendesk.ini",
                            "[lumendesk]\napp-mode = Orvel\nenc_port = " + std::to_string(port_) +
                                "\nsend-quit-cmd-on-close = 1\nmac-exe-params = --port=" + std::to_string(port_) +
                                " --profile=decoder " + serviceOptions + "\n");
        console_ = macos + "/orvel-console";
    }
    const std::string& Console() const { return console_; }
    int Port() const { return port_; }
    // True while something accepts connections on the port.
    bool Listening() const
    {
        // A real connection to the loopback address, closed at once: success means that the
        // service accepts, and a refused connection means that nobody listens.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port_));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }

private:
    static int FreePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Port 0 in the zeroed address lets the system pick a free port, and getsockname then
        // tells which. The socket is closed without listening so that the service can bind the
        // number.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }

    testutil::TempDir dir_;
    std::string console_;
    int port_ = 0;
};

// The console's window is up and its service listens.
bool Up(Console& console, const ServiceBundle& bundle, std::string& window)
{
    // Handed back through the parameter, because the caller needs the id to send keys; the service
    // gets 10 s more to open its port.
    window = console.WaitWindow();
    return !window.empty() && testutil::Eventually([&] { return bundle.Listening(); }, 10000);
}

TEST_F(ConsoleProcess, StartsItsServiceAndStopsItWithQuitAtExit)
{
    // The bundle is declared before the console, so it is destroyed after the program that runs
    // from it.
    ServiceBundle bundle("");
    Console console({}, "orvel-console", bundle.Console());
    std::string window;
    ASSERT_TRUE(Up(console, bundle, window)) << console.Out() << console.Err();
    EXPECT_TRUE(Exit0(QuitByCtrlQ(console, window))) << console.Err();
    const std::string out = console.Out();
    // The service's own lines: started with its arguments in the bundle's resources folder.
    EXPECT_NE(out.find("cwd: " + bundle.Console().substr(0, bundle.Console().rfind("/MacOS")) + "/Resources\n"),
              std::string::npos)
        << out;
    size_t at = out.find("OnExit()\n__BGENC__ Stopping...\n");
    ASSERT_NE(at, std::string::npos) << out;
    at = out.find("sending \"quit\" cmd...", at);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("app seems stopped: ", at), std::string::npos) << out;
    // Searched from the beginning, since the service is another process and its line may come
    // before or after the console's. "(quit)" rather than "(signal)" shows that it ended through
    // the command.
    EXPECT_NE(out.find("test service ends (quit)"), std::string::npos) << out;
    EXPECT_FALSE(bundle.Listening());
}

TEST_F(ConsoleProcess, TerminateSignalDuringTheQuitWaitPrintsItsLinesAndTheServiceIsStopped)
{
    // The service answers "quit" but stays: the console waits its 11 rounds, then ends it.
    ServiceBundle bundle("--ignore-quit");
    Console console({}, "orvel-console", bundle.Console());
    std::string window;
    ASSERT_TRUE(Up(console, bundle, window)) << console.Out() << console.Err();
    // The signal has to fall into the wait for the service, so Ctrl+Q is repeated until the
    // waiting line appears, and only then is it sent.
    PressCtrlQUntil(window, [&] { return console.WaitFor("still waiting for end of app..", 1000); });
    console.Signal(SIGTERM);
    EXPECT_TRUE(Exit0(console.WaitExit())) << console.Err();
    const std::string out = console.Out();
    const std::string line = "###### receive sig_handle 15\n";
    const size_t lines = out.find(line + line + line);
    ASSERT_NE(lines, std::string::npos) << out;
    // The handler's lines must come after the quit command was sent; if that command's line is
    // missing, find gives npos and this fails too.
    EXPECT_GT(lines, out.find("sending \"quit\" cmd..."));
    // Unlike a signal in normal running, this one must not start a second close: no "sent" line
    // follows.
    EXPECT_EQ(out.find("sent\n", lines), std::string::npos) << out;
    EXPECT_NE(out.find("## kill ", lines), std::string::npos) << out;
    EXPECT_NE(out.find("test service ends (signal)"), std::string::npos) << out;
    EXPECT_FALSE(bundle.Listening());
}

TEST_F(ConsoleProcess, EveryQuitPathRunsTheQuitOnceAndStopsTheService)
{
    const char* const paths[] = {"close box", "Ctrl+Q", "Quit item", "terminate signal"};
    for (const std::string path : paths) {
        ServiceBundle bundle("");
        Console console({"-D", "2"}, "orvel-console", bundle.Console());
        std::string window;
        ASSERT_TRUE(Up(console, bundle, window)) << path << "\n" << console.Out() << console.Err();
        // Repeats a command until the console ends, as a single key or click may be lost. Each
        // round waits up to 1000 ms before the next. The menu path starts with Escape, so a menu
        // left open by the round before is closed first; its click positions depend on the layout
        // of the menu bar.
        auto until = [&](const std::string& command) {
            testutil::Eventually(
                [&] {
                    testutil::RunTool(command);
                    return testutil::Eventually([&] { return console.Exited(); }, 1000);
                },
                30000);
        };
        if (path == "close box")
            until(std::string("'" ORVEL_XCLOSE "' ") + window + " 2>&1");
        else if (path == "Ctrl+Q")
            until("xdotool windowfocus --sync " + window + " key ctrl+q 2>&1");
        else if (path == "Quit item")  // a click on "File", then on "Quit" below "About"
            until("xdotool windowfocus --sync " + window + " key Escape mousemove --window " + window +
                  " 15 12 click 1 sleep 1 mousemove --window " + window + " 45 63 click 1 2>&1");
        else
            console.Signal(SIGTERM);
        EXPECT_TRUE(Exit0(console.WaitExit())) << path << "\n" << console.Err();
        const std::string out = console.Out();
        const size_t quit = out.find("### __OnQuit() called\n");
        ASSERT_NE(quit, std::string::npos) << path << "\n" << out;
        // A second search from one character further proves that the line occurs exactly once.
        EXPECT_EQ(out.find("### __OnQuit() called\n", quit + 1), std::string::npos) << path;
        EXPECT_NE(out.find("sending \"quit\" cmd...", quit), std::string::npos) << path;
        EXPECT_NE(out.find("test service ends (quit)"), std::string::npos) << path << "\n" << out;
        EXPECT_FALSE(bundle.Listening()) << path;
    }
}

}  // namespace
