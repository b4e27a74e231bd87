// The decoder process as a whole: version option, signals, restarts, exit and its watchdog, and the
// handlers that carry a stream's reports from the receive side up to the stages above it.
// Tests marked "seam" need a build with ORVEL_TEST_SEAMS (the test probe and the transport switch).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "StreamSender.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"

namespace {

using testutil::DecoderProcess;

#ifdef ORVEL_TEST_SEAMS
#define NEED_SEAMS()
#else
#define NEED_SEAMS() GTEST_SKIP() << "needs a build with ORVEL_TEST_SEAMS"
#endif

// Log times (ms since start) of every standard-output line that contains text.
std::vector<long> Times(const std::string& out, const std::string& text)
{
    std::vector<long> t;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        unsigned s = 0, ms = 0;
        if (line.find(text) != std::string::npos && line.size() > 1 && sscanf(line.c_str() + 1, "%u.%u:", &s, &ms) == 2)
            t.push_back(long(s) * 1000 + ms);
    }
    return t;
}

// Every text appears, each after the one before.
::testing::AssertionResult InOrder(const std::string& out, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const auto& t : texts) {
        size_t f = out.find(t, at);
        if (f == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: \"" << t << "\"\n" << out;
        at = f + t.size();
    }
    return ::testing::AssertionSuccess();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

const DecoderProcess::Env kProbe = {{"ORVEL_TEST_PROBE", "modules"}};

TEST(DecoderProcess, VersionOptionAlone)
{
    DecoderProcess p({"-v"});
    ASSERT_EQ(p.Wait(10000), 0);
    EXPECT_EQ(p.Out(), "macOSOrvel64b.X.52.C09G4\n");
    EXPECT_FALSE(Exists(p.Home() + "/Library"));  // no profile made
    EXPECT_FALSE(Exists(p.Home() + "/logfile.txt"));
}

// "-v" is the version request only when it is the one argument.
TEST(DecoderProcess, VersionWithOtherArgumentsIsNotTheVersionRequest)
{
    DecoderProcess p({"-v", "-h"});
    ASSERT_EQ(p.Wait(10000), 0);  // the help
    EXPECT_EQ(p.Out().find("macOSOrvel64b.X.52.C09G4\n"), std::string::npos);
    EXPECT_FALSE(p.Out().empty());
}

TEST(DecoderProcess, PulltestEndsTheLoopInOrder)
{
    DecoderProcess p({"-pulltest", "1", "-xml", "prof/my.xml", "-reg", "SECT"});
    ASSERT_EQ(p.Wait(10000), 0) << p.Out();
    EXPECT_GE(p.Lifetime(), 1000);
    std::string out = p.Out();
    EXPECT_TRUE(InOrder(out, {"macOSOrvel64b build", "Initializing Application...", "Can't catch SIGKILL",
                              "Section \"SECT\"", "No VideoOutput HW found", "exit 0 0 0", "Stopping decoder...",
                              "Modules Closed", "MAIN Thread exited, list of live threads", "Thread List end"}));
    EXPECT_TRUE(Exists(p.Home() + "/prof/my.xml"));  // the profile named on the command line
    EXPECT_FALSE(Exists(p.Home() + "/Library"));
    // No card and no EnableReboot in the profile: no reboot countdown.
    EXPECT_EQ(out.find("REBOOT"), std::string::npos);
}

// The log file of option "logfile" is opened once, so "Log file closed" stands only at its end.
TEST(DecoderProcess, LogFileOptionOpensTheFileOnce)
{
    DecoderProcess p({"-pulltest", "1", "-logfile", "run.log"});
    ASSERT_EQ(p.Wait(10000), 0) << p.Out();
    std::string log = testutil::ReadFile(p.Home() + "/run.log");
    size_t banner = log.find("Initializing Application...");
    ASSERT_NE(banner, std::string::npos) << log;
    EXPECT_EQ(log.substr(0, banner).find("Log file closed"), std::string::npos) << log;
}

// A stream key given on the command line is stored, then blanked in the process's arguments.
TEST(DecoderProcess, StreamKeyIsNotLeftInTheProcessList)
{
    const std::string key = "00112233445566778899aabbccddeeff";
    DecoderProcess p({"-pulltest", "3", "-skey0", key});
    ASSERT_TRUE(p.WaitFor("No VideoOutput HW found", 10000)) << p.Out();  // past the option parsing
    std::string cmdline = testutil::ReadFile("/proc/" + std::to_string(p.Pid()) + "/cmdline");
    ASSERT_EQ(p.Wait(10000), 0) << p.Out();
    EXPECT_EQ(cmdline.find(key), std::string::npos);
    EXPECT_NE(cmdline.find("-skey0"), std::string::npos);
    EXPECT_EQ(p.Out().find(key), std::string::npos);
    std::string profile = testutil::ReadFile(p.Home() + "/Library/Application Support/Quillmark/VoltaneUI/decoder.xml");
    EXPECT_NE(profile.find("DecryptionKey"), std::string::npos);  // stored, masked
    EXPECT_EQ(profile.find(key), std::string::npos);
}

TEST(DecoderProcess, DefaultProfileUnderHome)
{
    DecoderProcess p({"-pulltest", "1"});
    ASSERT_EQ(p.Wait(10000), 0) << p.Out();
    EXPECT_TRUE(Exists(p.Home() + "/Library/Application Support/Quillmark/VoltaneUI/decoder.xml"));
    EXPECT_NE(p.Out().find("Section \"DA_4Z_OROZUZA\""), std::string::npos) << p.Out();
}

// Receive-only mode keeps no profile file and returns its result as the status: -1 (255) without a stream.
TEST(DecoderProcess, ReceiveOnlyWithoutStreamFails)
{
    // A port of its own: other tests may run decoders on the default port at the same time.
    DecoderProcess p({"-test", "5", "-pulltest", "1", "-p", std::to_string(streamsender::FreeLoopbackPort(SOCK_DGRAM))});
    ASSERT_EQ(p.Wait(10000), 255) << p.Out();
    std::string out = p.Out();
    EXPECT_TRUE(InOrder(out, {"Recv Only Mode 5000 15000", "exit 1 5000 0", "Receiving stream: -1 (FAILURE)"}));
    EXPECT_EQ(out.find("No VideoOutput HW found"), std::string::npos);  // no hardware check in this mode
    EXPECT_FALSE(Exists(p.Home() + "/Library"));
}

// "--help" is no option of the decoder: the decoder starts as the syntax says, but says so once.
TEST(DecoderProcess, UnknownOptionIsNamedOnce)
{
    DecoderProcess p({"--help", "-pulltest", "1"});
    ASSERT_EQ(p.Wait(10000), 0) << p.Out();
    const std::string out = p.Out();
    const std::string line = ": PRMS: Unknown option \"--help\" ignored, see -h for the options\n";
    size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out[out.rfind('\n', at) + 1], '!') << "a warning";
    EXPECT_EQ(DecoderProcess::Count(out, "Unknown option"), 1) << out;  // "-pulltest 1" is an option and its value
}

TEST(DecoderProcess, BadCommandLineEndsNonZero)
{
    DecoderProcess p({"-file"});
    int status = p.Wait(10000);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1);
    EXPECT_NE(p.Out().find("Error found in CLI parameters, application terminated"), std::string::npos) << p.Out();
    EXPECT_NE(p.Err().find("bad command line"), std::string::npos) << p.Err();
}

// How each signal ends the decoder, as the console relies on it: the terminate signal, SIGHUP and
// SIGALRM by the orderly exit, the fault signals at once with 128. One decoder per signal, side by side.
TEST(DecoderProcess, EachSignalEndsTheDecoderAsTheConsoleExpects)
{
    const struct {
        int sig;
        int status;
        const char* said;
    } cases[] = {
        {SIGTERM, 0, "Caught SIGTERM: a termination request was sent to the program\n"},
        {SIGHUP, 0, "Caught SIGTERM: a termination request was sent to the program\n"},
        {SIGALRM, 0, "Caught SIGTERM: a termination request was sent to the program\n"},
        {SIGSEGV, 128, "Caught SIGSEGV: segfault\n"},
        {SIGBUS, 128, "Caught SIGBUS: bus error\n"},
        {SIGILL, 128, "Caught SIGILL: illegal instruction\n"},
        {SIGFPE, 128, "Caught SIGFPE: arithmetic error\n"},
        {SIGABRT, 128, "Caught SIGABRT: abort\n"},
    };
    std::vector<std::unique_ptr<DecoderProcess>> decoders;
    for (size_t i = 0; i < std::size(cases); ++i)
        decoders.push_back(std::make_unique<DecoderProcess>(std::vector<std::string>{}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        DecoderProcess& p = *decoders[i];
        ASSERT_TRUE(p.WaitForCount("Load STREAM Format", 2, 15000)) << p.Out();  // the second: the loop's start
        p.Signal(cases[i].sig);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        DecoderProcess& p = *decoders[i];
        SCOPED_TRACE(strsignal(cases[i].sig));
        ASSERT_EQ(p.Wait(15000), cases[i].status) << p.Out() << p.Err();
        EXPECT_NE(p.Err().find(cases[i].said), std::string::npos) << p.Err();
        const std::string out = p.Out();
        if (cases[i].status == 0) {
            EXPECT_TRUE(InOrder(out, {"Application EXIT called, reason: SIGNAL handler", "Modules Closed"}));
            EXPECT_EQ(out.find("Thread List start"), out.rfind("Thread List start"));  // only the final list
        } else {
            EXPECT_EQ(out.find("Modules Closed"), std::string::npos);
        }
    }
}

TEST(DecoderProcess, SigintGivesOrderlyExit)
{
    NEED_SEAMS();
    DecoderProcess p({}, kProbe);
    ASSERT_TRUE(p.WaitFor("Exec ModuleStart() for ProbeB", 10000)) << p.Out();
    p.Signal(SIGINT);
    ASSERT_EQ(p.Wait(10000), 0) << p.Out() << p.Err();
    EXPECT_NE(p.Err().find("Caught SIGINT: interactive attention signal, probably a ctrl+c (first time)"),
              std::string::npos);
    std::string out = p.Out();
    EXPECT_TRUE(InOrder(out, {
        "Thread List start",  // handed to a thread, not done in the handler
        "NAME:\"SignalWatch\"",
        "Application EXIT called, reason: SIGNAL handler",
        "Main LOOP <<<<<<<< EmergencyExit=888",
        "exit 0 0 0",
        "Exec ModuleStopEvent() for ProbeA", "Exec ModuleStopEvent() for ProbeB",
        "Exec ModuleStopWait() for ProbeA", "Exec ModuleStopWait() for ProbeB",
        "Stopping decoder...",
        "Close Modules",
        "Exec ModuleClose() for ProbeA", "Exec ModuleClose() for ProbeB",
        "Exec ModuleDestroy() for ProbeA", "Exec ModuleDestroy() for ProbeB",
        "Exec ModuleStopEvent() for ProbeService", "Exec ModuleStopWait() for ProbeService",
        "Exec ModuleClose() for ProbeService", "Exec ModuleDestroy() for ProbeService",
        "Modules Closed",
        "MAIN Thread exited, list of live threads",
    }));
    EXPECT_EQ(out.find("WatchDog expired"), std::string::npos);
    EXPECT_EQ(DecoderProcess::Count(out, "STOPPING AGAIN"), 0);
}

// Any second signal ends a stuck exit at once, not by the exit watchdog.
TEST(DecoderProcess, SecondSignalEndsAt128)
{
    NEED_SEAMS();
    const struct {
        int first, second;
        const char* said;
    } cases[] = {
        {SIGINT, SIGINT, "probably a ctrl+c (repeated)"},
        {SIGHUP, SIGTERM, "Caught SIGTERM"},
        {SIGTERM, SIGALRM, "Caught SIGTERM"},
    };
    std::vector<std::unique_ptr<DecoderProcess>> decoders;
    for (size_t i = 0; i < std::size(cases); ++i)
        decoders.push_back(std::make_unique<DecoderProcess>(std::vector<std::string>{},
                                                            DecoderProcess::Env{{"ORVEL_TEST_PROBE", "modules,hang-stop"}}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        DecoderProcess& p = *decoders[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(p.WaitFor("Exec ModuleStart() for ProbeB", 15000)) << p.Out();
        p.Signal(cases[i].first);
        ASSERT_TRUE(p.WaitFor("Exec ModuleStopWait() for ProbeA", 5000)) << p.Out();  // now stuck
        auto sent = std::chrono::steady_clock::now();
        p.Signal(cases[i].second);
        ASSERT_EQ(p.Wait(4000), 128);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));  // at once, not by the watchdog
        EXPECT_NE(p.Err().find(cases[i].said), std::string::npos) << p.Err();
        EXPECT_EQ(p.Out().find("WatchDog expired"), std::string::npos);
    }
}

TEST(DecoderProcess, ExitThatHangsEndsAt128AfterFiveSeconds)
{
    NEED_SEAMS();
    DecoderProcess p({}, {{"ORVEL_TEST_PROBE", "modules,hang-stop"}});
    ASSERT_TRUE(p.WaitFor("Exec ModuleStart() for ProbeB", 10000)) << p.Out();
    p.Signal(SIGINT);
    ASSERT_EQ(p.Wait(15000), 128) << p.Out();
    std::string out = p.Out();
    auto asked = Times(out, "Application EXIT called");
    auto expired = Times(out, "WatchDog expired :5 seconds!");
    ASSERT_EQ(asked.size(), 1u) << out;
    ASSERT_EQ(expired.size(), 1u) << out;
    EXPECT_GE(expired[0] - asked[0], 4900);
    EXPECT_LE(expired[0] - asked[0], 6500);
    EXPECT_NE(out.find("SystemEmergencyExit called"), std::string::npos);
}

TEST(DecoderProcess, TwoRestartRequestsInOneTurnGiveOneRestart)
{
    NEED_SEAMS();
    DecoderProcess p({}, {{"ORVEL_TEST_PROBE", "modules,restart2"}});
    ASSERT_TRUE(p.WaitFor("probe: two restart requests", 10000)) << p.Out();
    ASSERT_TRUE(p.WaitFor("STARTING AGAIN", 5000)) << p.Out();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // several more turns
    p.Signal(SIGINT);
    ASSERT_EQ(p.Wait(10000), 0);
    std::string out = p.Out();
    EXPECT_TRUE(InOrder(out, {"Application Restart, reason : probe restart A",
                              "Application Restart, reason : probe restart B", "STOPPING AGAIN",
                              "Exec ModuleRestart() for ProbeService", "Exec ModuleRestart() for ProbeA",
                              "Exec ModuleRestart() for ProbeB"}));
    EXPECT_EQ(DecoderProcess::Count(out, "STOPPING AGAIN"), 1) << out;
    EXPECT_EQ(DecoderProcess::Count(out, "Exec ModuleRestart() for ProbeA"), 1);
}

TEST(DecoderProcess, FailingStartRetriesAfterTwoSecondsThenEverySecond)
{
    NEED_SEAMS();
    DecoderProcess p({}, {{"ORVEL_TEST_PROBE", "modules"}, {"ORVEL_TEST_TRANSPORT_FAIL", "1"}});
    ASSERT_TRUE(p.WaitForCount("STOPPING AGAIN", 3, 15000)) << p.Out();
    p.Signal(SIGINT);
    ASSERT_EQ(p.Wait(10000), 0) << p.Out();  // an exit during the retry pause stays an exit
    std::string out = p.Out();
    auto failed = Times(out, "Can't init Tranport");
    auto restarts = Times(out, "STOPPING AGAIN");
    ASSERT_GE(failed.size(), 3u) << out;
    ASSERT_GE(restarts.size(), 3u) << out;
    // From each failure to its retry: the pause alone (the restart's own work, which a loaded
    // machine stretches, lies outside it), with room for a late wake-up.
    EXPECT_GE(restarts[0] - failed[0], 1900) << out;  // first retry after 2 s
    EXPECT_LT(restarts[0] - failed[0], 2900) << out;
    for (size_t i = 1; i < 3; ++i) {  // then after 1 s
        EXPECT_GE(restarts[i] - failed[i], 950) << out;
        EXPECT_LT(restarts[i] - failed[i], 1900) << out;
    }
    // Each retry is a full restart: services before modules, then the start again.
    EXPECT_TRUE(InOrder(out, {"STOPPING AGAIN", "Exec ModuleRestart() for ProbeService",
                              "Exec ModuleRestart() for ProbeA", "Can't init Tranport"}));
    EXPECT_EQ(out.find("WatchDog expired"), std::string::npos);
    // the decoder threads never started: closing does not wait for them
    EXPECT_EQ(out.find("DecoderThread started!"), std::string::npos);
    EXPECT_EQ(out.find("Decoder thread still not closed"), std::string::npos);
    EXPECT_GE(DecoderProcess::Count(out, "Close: Closing Decoder finished"), 3) << out;
}

TEST(DecoderProcess, ExitDuringRestartStaysAnExit)
{
    NEED_SEAMS();
    // The probe asks for the exit from its restart turn; the failing start that follows asks for
    // another restart, which must not replace the exit.
    DecoderProcess p({}, {{"ORVEL_TEST_PROBE", "modules,exit-in-restart"}, {"ORVEL_TEST_TRANSPORT_FAIL", "1"}});
    ASSERT_EQ(p.Wait(15000), 0) << p.Out();
    std::string out = p.Out();
    EXPECT_TRUE(InOrder(out, {"STOPPING AGAIN", "Application EXIT called, reason: probe exit during restart",
                              "Application Restart, reason : Error on StartupDecoder",
                              "Restart not taken: exit #888 is pending",
                              "Main LOOP <<<<<<<< EmergencyExit=888", "Modules Closed"}));
    EXPECT_EQ(DecoderProcess::Count(out, "STOPPING AGAIN"), 1) << out;
    EXPECT_EQ(out.find("WatchDog expired"), std::string::npos);
}

// The handler main links at start carries the stream's VR-mode tag from the tag parser up to the
// parameters: another mode than the running one is stored and restarts the pipeline.
TEST(DecoderProcess, StreamVrModeTagIsStoredAndRestarts)
{
    const int port = streamsender::FreeLoopbackPort(SOCK_DGRAM);
    DecoderProcess p({"-pulltest", "30", "-p", std::to_string(port)});
    ASSERT_TRUE(p.WaitFor("Transport init time", 10000)) << p.Out();
    streamsender::SenderOptions o;
    o.port = uint16_t(port);
    o.frameBytes = 3000;
    o.settingsEvery = 5;
    o.extraTags = {{0xB0, {2}}};  // VR mode 2; the decoder starts with 0
    streamsender::CStreamSender sender(o);
    ASSERT_TRUE(sender.Open());
    const std::string restart = "Application Restart, reason : VR Mode Switch";
    int after = 50;  // frames sent after the restart (1 s): the pipeline now runs with mode 2
    for (int f = 0; f < 500 && after > 0; f++) {
        sender.SendFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (p.Out().find(restart) != std::string::npos)
            after--;
    }
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10000), 0) << p.Out();
    const std::string out = p.Out();
    EXPECT_TRUE(InOrder(out, {"TAG VR 2", "VR Mode Switch, 0 -> 2", restart}));
    EXPECT_EQ(DecoderProcess::Count(out, "VR Mode Switch, "), 1) << out;
    std::string profile = testutil::ReadFile(p.Home() + "/Library/Application Support/Quillmark/VoltaneUI/decoder.xml");
    EXPECT_NE(profile.find("VRMode=\"2\""), std::string::npos) << profile;
}

}  // namespace
