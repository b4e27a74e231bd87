// The service program as the console's child, with the test service as that program: its
// argument vector, folder and output file, the quit wait, the kill of a service that stays, a
// service that has already ended, and no child left behind. Each case runs in a child process of
// the test (the settings and standard output are process-wide).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "ServiceProcess.h"
#include "ServiceStates.h"
#include "Settings.h"
#include "SlowExec.h"
#include "OpenUrl.h"
#include "Paths.h"
#include "Cocoa/Bundle.h"
#include "support/InChild.h"
#include "support/TestUtil.h"

namespace {

using testutil::ChildRun;
using testutil::InChild;
using testutil::ReadFile;
using testutil::TempDir;
using Clock = std::chrono::steady_clock;

const std::string kService = ORVEL_TEST_SERVICE;

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// duration.
long MsSince(Clock::time_point start)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Points the settings at the test service (by its folder and name) with these options and
// starts it; waits until it listens and points ENC_PORT at it. "" when it came up, else why not.
std::string StartService(const TempDir& dir, const std::string& options)
{
    // The settings hold folder and file name apart, so the path is split at its last slash. It
    // must therefore contain one.
    const size_t slash = kService.rfind('/');
    MAC_ENC_DIRNAME = kService.substr(0, slash);
    MAC_ENC_FNAME = kService.substr(slash + 1);
    const std::string portFile = dir.file("port");
    // A port file left by an earlier start would end the wait below at once and give a port on
    // which nobody listens.
    unlink(portFile.c_str());
    // Port 0 lets the system pick a free port, so tests cannot collide on a fixed one; the service
    // reports its choice through the file. The settings must be complete before startbgenc() is
    // called.
    MAC_ENC_PARAMS = "--port=0 --port-file=" + portFile + " " + options;
    bgenc.startbgenc();
    if (bgenc.pid <= 0)
        return "not started";
    if (!testutil::Eventually([&] { return !ReadFile(portFile).empty(); }, 10000))
        return "not listening";
    // The quit command goes to this port, so a stop that uses it depends on this line.
    ENC_PORT = atoi(ReadFile(portFile).c_str());
    return "";
}

// After the stop: the child is gone and nothing is left to collect.
std::string Gone(int pid)
{
    // waitpid gives 0 for a child still running and its id for one that ended uncollected; both
    // count as left behind. Only a failure with ECHILD means that the child was already collected.
    // errno is read directly after that failure, before another call can change it.
    const bool noChild = waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
    // Signal 0 delivers nothing and only asks whether the process exists.
    return noChild && kill(pid, 0) != 0 ? "gone" : "left behind";
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ServiceProcess, ArgumentsFolderAndOutputFileOfTheChild)
{
    TempDir dir;
    // An existing longer file: the child's output overwrites it from the start, the tail stays.
    const std::string outFile = dir.file("service.out");
    // The 20000 bytes are meant to exceed what the service prints, so some of the old text must
    // remain at the end.
    testutil::WriteFile(outFile, std::string(20000, 'T'));
    const ChildRun run = InChild([&] {
        MAC_ENC_FILE4STDOUT = outFile;
        std::string words;
        // The two blanks before each word test that runs of blanks count as one separator. The
        // numbering starts at 4 because the port, port file and profile options take places 1 to
        // 3, so word wN should arrive as argument N.
        for (int i = 4; i <= 41; ++i)  // 38 words after the three options: 41 in all
            words += "  w" + std::to_string(i);
        const std::string up = StartService(dir, "--profile=encoder" + words);
        if (!up.empty())
            return up;
        // The service is asked to quit over its port and not signalled.
        _SEND_QUIT_CMD_ON_CLOSE = true;
        bgenc.stopbgenc(true);
        // Both values are read inside the child, because the settings and the process id change
        // only there. 38 is the path plus the first 37 words.
        return std::to_string(enc_param.size()) + " " + Gone(bgenc.pid);
    });
    EXPECT_EQ(run.result, "38 gone") << run.out << run.err;
    const std::string out = ReadFile(outFile);
    // Argument 0 the path, then the first 37 words; two blanks make no empty argument.
    EXPECT_NE(out.find("arg 0: " + kService + "\n"), std::string::npos) << out.substr(0, 400);
    EXPECT_NE(out.find("arg 3: --profile=encoder\narg 4: w4\n"), std::string::npos);
    EXPECT_NE(out.find("arg 37: w37\n"), std::string::npos);
    // Words 38 to 41 are beyond the limit and must be dropped without failing the start.
    EXPECT_EQ(out.find("arg 38:"), std::string::npos);
    EXPECT_NE(out.find("\t enc opt 37: w37\n"), std::string::npos);
    EXPECT_NE(out.find("cwd: " + PlatResourcePath() + "\n"), std::string::npos);
    // The old filler at the end shows that the file was opened without being cut to length zero.
    EXPECT_EQ(out.substr(out.size() - 5), "TTTTT");
    struct stat st;
    ASSERT_EQ(stat(outFile.c_str(), &st), 0);
    // The line before the redirection goes to the console's output.
    EXPECT_NE(run.out.find("## Redirect stdout => " + outFile), std::string::npos);

    // A new file is private to the user.
    const std::string fresh = dir.file("fresh.out");
    // The result of this run is not used. What counts is the file it leaves, which did not exist
    // before.
    InChild([&] {
        MAC_ENC_FILE4STDOUT = fresh;
        if (!StartService(dir, "").empty())
            return std::string();
        bgenc.stopbgenc(true);
        return std::string();
    });
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ServiceProcess, StopTable)
{
    // Each row sets how the service behaves and how the console is told to stop it. It then names
    // the expected messages, the number of waiting rounds and the time window. An empty string in
    // "lines" is filler, since a search for it succeeds at once.
    const struct {
        const char* what;
        const char* options;  // of the test service
        bool sendQuit;
        int killSignal;
        int delayBeforeKill;
        const char* lines[3];    // printed, in this order
        const char* absent;      // never printed
        int waiting;             // "still waiting" lines; -1: fewer than the 11 rounds
        long minMs, maxMs;       // time of the stop
    } cases[] = {
        {"quit ends it, no signal", "", true, 0, 0,
         {"sending \"quit\" cmd...", "app seems stopped: ", "has ended, nothing to stop"}, "## kill", -1, 0, 3000},
        {"ignores quit: 11 rounds, then signal 9", "--ignore-quit", true, 9, 0,
         {"sending \"quit\" cmd...", "still waiting for end of app..", "## service "}, "## kill", 11, 5000, 12000},
        {"no quit: the terminate signal at once", "", false, 0, 0, {"## kill ", "## service ", ""}, "sending", 0, 0,
         3000},
        {"terminate after a delay", "", false, 0, 1500, {"## kill ", "## service ", ""}, "sending", 0, 1400, 5000},
        {"silent service (hangs every answer)", "--fault=hang --ignore-quit", true, 0, 0,
         {"sending \"quit\" cmd...", "## kill ", "ended"}, "app seems stopped", 11, 5000, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ChildRun run = InChild([&] {
            const std::string up = StartService(dir, c.options);
            if (!up.empty())
                return up;
            // These three settings are read by the stop, so they are set after the start and
            // before the call below. With a kill signal of 0 the rows still expect a signal where
            // quitting does not help, so 0 does not mean "send none".
            _SEND_QUIT_CMD_ON_CLOSE = c.sendQuit;
            _BG_ENC_KILL_SIGNAL = c.killSignal;
            DELAY_BEFORE_KILL_ENCODER = c.delayBeforeKill;
            // Timing begins only after the service is up, so a slow start cannot break the time
            // limits.
            const auto start = Clock::now();
            bgenc.stopbgenc(true);
            return std::to_string(MsSince(start)) + " " + Gone(bgenc.pid);
        });
        // If the start failed, the result is a text such as "not listening". sscanf then reads
        // nothing and these starting values make the checks fail. The width of 31 leaves room for
        // the terminator.
        long ms = -1;
        char state[32] = "";
        sscanf(run.result.c_str(), "%ld %31s", &ms, state);
        EXPECT_STREQ(state, "gone") << run.result << "\n" << run.out;
        EXPECT_GE(ms, c.minMs) << run.out;
        EXPECT_LT(ms, c.maxMs) << run.out;
        size_t at = 0;
        for (const char* line : c.lines) {
            // Each search begins where the previous match was found, which is what checks the
            // order. Once a line is missing, "at" is npos and the following searches fail too.
            at = run.out.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << run.out;
        }
        EXPECT_EQ(run.out.find(c.absent), std::string::npos) << run.out;
        // When the service obeys the quit command, the number of rounds depends on how fast it
        // ends. Only the upper limit is checked: it must be gone before all 11 are used.
        if (c.waiting < 0) {
            EXPECT_LT(Count(run.out, "still waiting for end of app.."), 11);
        } else {
            EXPECT_EQ(Count(run.out, "still waiting for end of app.."), c.waiting);
        }
        // The delay is announced on standard error, while the stop messages searched above are on
        // standard output.
        if (c.delayBeforeKill) {
            EXPECT_NE(run.err.find("##wait for " + std::to_string(c.delayBeforeKill) + " ms before exec"),
                      std::string::npos);
        }
    }
}

TEST(ServiceProcess, AServiceThatHasEndedIsNotSignalled)
{
    TempDir dir;
    const ChildRun run = InChild([&] {
        if (!StartService(dir, "").empty())
            return std::string("not started");
        // It ends by itself; its id is collected before the stop and never signalled.
        kill(bgenc.pid, SIGTERM);
        // Asks repeatedly, because the child needs a moment to act on the signal. The steps below
        // need it to be collected already.
        testutil::Eventually([] { return bgenc.collected(); }, 5000);
        // Once a child is collected, the system may give its number to another process. The call
        // must therefore refuse with -1 and not pass the signal on.
        const int sent = bgenc.signalChild(SIGKILL);
        bgenc.stopbgenc(true);
        return std::to_string(sent) + " " + Gone(bgenc.pid);
    });
    EXPECT_EQ(run.result, "-1 gone");
    EXPECT_NE(run.out.find("has ended, nothing to stop"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("## kill"), std::string::npos) << run.out;
}

TEST(ServiceProcess, MissingProgramStartsNothing)
{
    TempDir dir;
    testutil::WriteFile(dir.file("not-exec"), "#!/bin/sh\n");
    const ChildRun run = InChild([&] {
        std::string pids;
        // One name does not exist and the other lacks the execute permission. Both must leave pid
        // at 0, which gives the joined result "00".
        for (const char* name : {"absent", "not-exec"}) {
            MAC_ENC_DIRNAME = dir.path();
            MAC_ENC_FNAME = name;
            bgenc.startbgenc();
            pids += std::to_string(bgenc.pid);
        }
        // Stopping must do nothing when no child was started. With the id 0, kill() would reach
        // the caller's whole process group, and this child could not return its result.
        bgenc.stopbgenc(true);
        return pids;
    });
    EXPECT_EQ(run.result, "00");
    EXPECT_NE(run.out.find("e#file " + dir.file("absent") + " not executable"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("e#file " + dir.file("not-exec") + " not executable"), std::string::npos);
}

TEST(ServiceProcess, SplitParametersTable)
{
    // Forty words with a blank after each. The limit of 38 entries includes the path, so the last
    // one kept is a37.
    std::string forty;
    for (int i = 1; i <= 40; ++i)
        forty += "a" + std::to_string(i) + " ";
    const struct {
        std::string params;
        size_t count;
        std::string last;
    } cases[] = {
        {"", 1, "/p"},
        {"  ", 1, "/p"},
        {"-x  -y", 3, "-y"},
        {" lead trail ", 3, "trail"},
        {"tab\tstays", 2, "tab\tstays"},
        {forty, 38, "a37"},
    };
    for (const auto& c : cases) {
        // Only blanks separate words: a tab stays inside its word, and leading, trailing or
        // doubled blanks make no empty entry. The path is entry 0 even when there are no
        // parameters.
        const auto args = BGEncMan::split_enc_param("/p", c.params);
        EXPECT_EQ(args.size(), c.count) << c.params;
        EXPECT_EQ(args.front(), "/p");
        EXPECT_EQ(args.back(), c.last) << c.params;
    }
}

TEST(ServiceProcess, ServiceFileByVersion)
{
    const struct {
        int version;
        int after;
        const char* file;
    } cases[] = {{3, 3, "Voltane-ZOLT3-BM"}, {5, 5, "Voltane-ZOLT5-BM"}, {0, 3, "Voltane-ZOLT3-BM"},
                 {-1, 3, "Voltane-ZOLT3-BM"}, {7, 3, "Voltane-ZOLT3-BM"}};
    for (const auto& c : cases) {
        // _setBgEncParams() turns a version other than 3 or 5 into 3 and derives the file name
        // from the result, so the setting itself is corrected as well.
        MAC_ENC_VER = int8_t(c.version);
        _setBgEncParams();
        EXPECT_EQ(MAC_ENC_VER, c.after) << c.version;
        EXPECT_EQ(MAC_ENC_FNAME, c.file) << c.version;
    }
    // This test runs in the test process itself, so the version is put back for whatever runs
    // next.
    MAC_ENC_VER = 3;
}

TEST(ServiceProcess, PreStartProgramTable)
{
    TempDir dir;
    // The program is named relative to the console's executable folder.
    std::string up;
    // One "../" for each slash climbs at least to the root: "/a/b/" gives three. A step too many
    // does no harm, because the parent of the root is the root.
    for (char ch : _getExeDir())
        if (ch == '/')
            up += "../";
    // The leading slash is dropped because the climb already ends at the root: "/tmp/x" turns into
    // "../../tmp/x" after two steps.
    const std::string base = up + dir.path().substr(1);
    // The script leaves its argument count in a file beside itself and ends with 7, a value that
    // none of the other rows expects.
    testutil::WriteFile(dir.file("seven"), "#!/bin/sh\necho \"args:$#\" > \"$(dirname \"$0\")/ran\"\nexit 7\n");
    chmod(dir.file("seven").c_str(), 0755);
    testutil::WriteFile(dir.file("plain"), "#!/bin/sh\n");
    // The result is the program's own exit status when it ran, 0 when no name is set, -2 for a
    // missing file and -3 for one without execute permission. A null line means that no message is
    // checked.
    const struct {
        std::string name;  // relative to the console's executable folder
        int result;
        const char* line;
    } cases[] = {
        {"", 0, nullptr},
        {base + "/seven", 7, "## pre-start done"},
        {base + "/absent", -2, "#### ERR: file not exists: "},
        {base + "/plain", -3, "#### ERR: file not executable: "},
        // A name is a path, never a command line.
        {base + "/seven; touch " + dir.path() + "/shell", -2, "#### ERR: file not exists: "},
    };
    for (const auto& c : cases) {
        const ChildRun run = InChild([&] {
            exe_pre_start = c.name;
            return std::to_string(preStartExec());
        });
        EXPECT_EQ(run.result, std::to_string(c.result)) << c.name << "\n" << run.out;
        if (c.line) {
            EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
        }
    }
    // The file proves that the program really ran, and that it was given no arguments.
    EXPECT_EQ(ReadFile(dir.file("ran")), "args:0\n");
    // Had the name been handed to a shell, the part after the semicolon would have created this
    // file.
    EXPECT_NE(access(dir.file("shell").c_str(), F_OK), 0);
}

TEST(ServiceProcess, DelayedJobsByMode)
{
    const auto start = Clock::now();
    // Mode 2 returns only after the delay and the job are over, so the result is ready and at
    // least 150 ms have passed.
    auto waited = _slowExec([] { return 5; }, 150, 2);
    ASSERT_TRUE(waited);
    EXPECT_GE(MsSince(start), 150);
    EXPECT_EQ(waited->Result(), 5);

    // The counter is atomic because the jobs may change it on another thread while the test reads
    // it.
    std::atomic<int> ran{0};
    // Mode 1 returns at once with a handle. Wait() must come before the second look at the
    // counter, or the job may not have run yet.
    auto running = _slowExec([&] { return ++ran; }, 100, 1);
    ASSERT_TRUE(running);
    EXPECT_EQ(ran, 0);  // still in its delay
    running->Wait();
    EXPECT_EQ(ran, 1);

    // Mode 0 gives no handle, so the test can only watch the counter. The job refers to this local
    // variable, so the wait below also keeps the variable alive until the job has used it.
    EXPECT_EQ(_slowExec([&] { return ++ran; }, 0, 0), nullptr);  // detached
    EXPECT_TRUE(testutil::Eventually([&] { return ran == 2; }, 5000));
    EXPECT_EQ(_slowExec(nullptr, 0, 2), nullptr);
}

TEST(ServiceProcess, RecordedServiceStatesTable)
{
    // The rows build on each other, because the recorded states last from one command to the next.
    // Starting Voltane3 gives 4 and 1; starting Voltane5 then gives 4 and 4, as the first stays
    // running. A command that names both start and stop ends as stopped, and an unrelated service
    // changes neither state.
    const struct {
        const char* command;
        int s3, s5;
    } cases[] = {
        {"powershell -WindowStyle Hidden -Command start-service Voltane3", 4, 1},
        {"powershell -WindowStyle Hidden -Command start-service Voltane5", 4, 4},
        {"net stop Voltane3 & net stop Voltane5", 1, 1},
        {"start and stop Voltane3", 1, 1},
        {"start QuillmarkOrvel", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exec_hdos(c.command), 0);
        EXPECT_EQ(check_wservice("Voltane3"), c.s3) << c.command;
        // The service name is found inside a longer text; it does not have to be the whole
        // argument.
        EXPECT_EQ(check_wservice("x Voltane5 y"), c.s5) << c.command;
    }
    EXPECT_EQ(exec_hdos(nullptr), -1);
    // A service that is not tracked gives 0, a number for which strCurrentWSStatus() has no name.
    // Its range is 1 to 7, so both neighbours, 0 and 8, give null.
    EXPECT_EQ(check_wservice("QuillmarkOrvel"), 0);
    EXPECT_STREQ(strCurrentWSStatus(1), "STOPPED");
    EXPECT_STREQ(strCurrentWSStatus(7), "PAUSED");
    EXPECT_EQ(strCurrentWSStatus(0), nullptr);
    EXPECT_EQ(strCurrentWSStatus(8), nullptr);
}

TEST(ServiceProcess, OnlyWebAddressesReachTheOpener)
{
    // A stand-in opener on the search path records its arguments.
    TempDir dir;
    const std::string record = dir.file("opened");
    // printf repeats its format for each argument, so one call appends the count and then every
    // argument, each followed by '|'. An address passed as one argument is recorded as
    // "1|address|".
    testutil::WriteFile(dir.file("xdg-open"), "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + record + "'\n");
    chmod(dir.file("xdg-open").c_str(), 0755);
    // The scheme may be in capitals. The "$(id)" and the blank must reach the opener unchanged
    // within a single argument. Other schemes, plain paths, options, an address with a line break
    // and an empty one are refused.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.com/guide.pdf?a=1&b=$(id)", true},
        {"HTTP://example.com/x y", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"-e sh", false},
        {"javascript:alert(1)", false},
        {"https://example.com/\nline", false},
        {"", false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const ChildRun run = InChild([&] {
            setenv("PATH", (dir.path() + ":" + getenv("PATH")).c_str(), 1);
            return std::string(_open_ex_url_(c.url) ? "1" : "0");
        });
        EXPECT_EQ(run.result, c.opened ? "1" : "0") << c.url;
        if (c.opened)
            expected.push_back(c.url);
    }
    // The openers are not waited for: they may write their records in either order.
    const auto opened = [&] {
        std::vector<std::string> urls;
        const std::string text = ReadFile(record);
        for (size_t at = 0; at < text.size();) {
            const size_t count = text.find('|', at), end = text.find('|', count + 1);
            // A count other than 1 means that the address was split or got company. The returned
            // text cannot equal the expected list, so the comparison fails. A half-written record
            // also ends up here and is simply read again on the next try.
            if (count == std::string::npos || end == std::string::npos || text.compare(at, count - at, "1") != 0)
                return std::vector<std::string>{"(bad record) " + text};
            urls.push_back(text.substr(count + 1, end - count - 1));
            at = end + 1;
        }
        std::sort(urls.begin(), urls.end());
        return urls;
    };
    // Both lists are sorted, so the order in which the openers finish does not matter.
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(testutil::Eventually([&] { return opened() == expected; }, 5000)) << ReadFile(record);
}

}  // namespace
