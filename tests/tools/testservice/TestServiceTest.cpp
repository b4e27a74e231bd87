// The test service keeps what the console's tests rely on: its state across requests, its
// pictures (checked with ImageMagick), moving audio levels and a timed command log.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "TestService.h"
#include "framework/EncCmd.h"
#include "support/TestUtil.h"

namespace {

std::string Ask(int port, const std::string& cmd, int flags = ENCCMD_STRIP_RESULT)
{
    std::string out(1 << 20, '\0');
    const int n = _send_cmd_to_enc3(cmd.c_str(), "127.0.0.1", port, out.data(), int(out.size()), flags);
    return n > 0 ? out.substr(0, size_t(n)) : std::string();
}

TEST(TestService, EncoderStateTable)
{
    testsvc::Options o;
    o.restartMs = 300;
    o.seed = "# a comment\nbitrate=8000\nMeta_Network1=\n";
    testsvc::TestService svc(o);
    ASSERT_TRUE(svc.Start());
    const struct {
        const char* cmd;
        const char* answer;
    } steps[] = {
        {"get::bitrate", "8000"},                     // the seed over the built-in value
        {"set::bitrate::9000", "DONE"},
        {"get::bitrate", "9000"},
        {"set::Meta_Network1::a%3Ab%25", "DONE"},     // stored unescaped
        {"get::Meta_Network1", "a:b%"},
        {"set::nosuch::1", "unknown"},
        {"get::nosuch", "unknown"},
        {"frobnicate", "unsupported"},
        {"abn_status", "0"},
        {"get::isStreaming", "0"},
        {"start", "1"},
        {"get::isStreaming", "1"},
        {"stop", "1"},
        {"get::isStreaming", "0"},
        {"get::stats_int_num", "2"},
        {"get::stats_int::2", "unknown"},
        {"get::presetname::3", ""},
        {"set::PresetShortName::Studio", "DONE"},
        {"set::PresetPresent::11", "DONE"},
        {"set::preset_save::3", "DONE"},
        {"get::presetname::3", "Studio"},
        {"set::PresetPresent::0", "DONE"},
        {"set::preset_save::3", "DONE"},
        {"get::presetname::3", ""},
        {"set::preset_save::40", "ERR"},
        {"get::CaptureDriverList", "drv1[Driver 1]:drv2[Driver 2]"},
        {"get::CaptureInputList::drv1::0", "In1(1):In2(2)"},
        // A chosen source is answered as the catalogue names it: the device id, the input's item.
        {"set::CaptureDevice::drv1::1", "DONE"},
        {"get::CaptureDevice", "1"},
        {"set::CaptureInputName::drv1::0::In2", "DONE"},
        {"get::CaptureInputName", "In2(2)"},
        {"set::CaptureInputName::drv9::0::Gone", "DONE"},
        {"get::CaptureInputName", "Gone"},
        {"isrestarting", "0"},
        {"restart", "1"},
        {"isrestarting", "1"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(Ask(svc.Port(), s.cmd), s.answer) << s.cmd;
    EXPECT_TRUE(testutil::Eventually([&] { return Ask(svc.Port(), "isrestarting") == "0"; }, 5000));
    EXPECT_TRUE(std::regex_match(Ask(svc.Port(), "get::stats_int::1"),
                                 std::regex("name=if1;addr=10\\.0\\.0\\.2;sent=\\d+;lost=1")));
    EXPECT_EQ(Ask(svc.Port(), "quit"), "1");
    EXPECT_TRUE(svc.WaitQuit(1000));
}

TEST(TestService, PicturesAreCountedFrames)
{
    if (!testutil::HaveTool("identify") || !testutil::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    testsvc::TestService svc{testsvc::Options()};
    ASSERT_TRUE(svc.Start());
    testutil::TempDir dir;
    const std::string names[] = {"a.bmp", "b.jpg", "c.jpg"};
    const char* cmds[] = {"getbmp", "getjpg", "getjpg"};
    for (int i = 0; i < 3; ++i)
        testutil::WriteFile(dir.file(names[i]), Ask(svc.Port(), cmds[i], ENCCMD_RAW));
    for (const std::string& n : names)
        EXPECT_EQ(testutil::RunTool("identify -format '%m %w %h' " + dir.file(n)),
                  std::string(n.back() == 'p' ? "BMP3" : "JPEG") + " 512 288")
            << n;
    // Each picture carries the next frame number: two JPEGs in a row differ.
    const std::string diff =
        testutil::RunTool("compare -metric AE -fuzz 20% " + dir.file("b.jpg") + " " + dir.file("c.jpg") + " null: 2>&1");
    EXPECT_GT(atol(diff.c_str()), 100) << diff;
}

TEST(TestService, LevelsMoveAndTheLogKeepsEveryCommandWithItsTime)
{
    testutil::TempDir dir;
    testsvc::Options o;
    o.channels = 3;
    o.logFile = dir.file("log");
    testsvc::TestService svc(o);
    ASSERT_TRUE(svc.Start());
    const std::string first = Ask(svc.Port(), "get::audiolevels");
    EXPECT_TRUE(std::regex_match(first, std::regex("3:\\d+:\\d+:\\d+"))) << first;
    EXPECT_NE(Ask(svc.Port(), "get::audiolevels"), first);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Ask(svc.Port(), "set::x::line\nbreak");
    svc.Stop();
    const auto log = svc.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].command, "get::audiolevels");
    EXPECT_GE(log[2].ms - log[1].ms, 100);
    EXPECT_EQ(log[2].answered, std::string("result=unknown").size());
    const std::string text = testutil::ReadFile(o.logFile);
    EXPECT_TRUE(std::regex_search(text, std::regex("\\n\\d+\\.\\d{3} set::x::line\\\\nbreak => 14\\n"))) << text;
}

}  // namespace
