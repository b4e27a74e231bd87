/*
 * Runs the decoder's option and profile handling and compares global variables, printed text and
 * stored keys with expected values. The settings travel through process-wide globals, IpParams and
 * the open profile, so the fixture puts them in a known state before a test. InitCliMode yields
 * help and the time limits, InitCliParams the transport, file and sync settings, and UpdateParams
 * merges profile keys with the options. Where both of the last two are used, InitCliParams goes
 * first, because UpdateParams reads back what it stored and respects a transport it fixed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Common/Profile.h"
#include "TransDecoder/Base/Params.h"
#include "support/CmdArgs.h"
#include "support/TestUtil.h"

namespace {

using Args = testutil::CmdArgs;

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Every test starts from the values of a fresh process and a fresh profile file.
class Params : public testing::Test {
protected:
    // The profile is opened first because Key and the functions under test work through
    // DefSection. A test that reads a global not listed here has to bring it to a known value
    // itself, by a key or an option.
    void SetUp() override
    {
        ProfileInit(nullptr, Profile().c_str(), REG_NAME, false);
        // -1 is the unset value of ForceLaced, since 0 already means progressive and 1 interlaced.
        ForceResolution = 0, ForceFps = 0, ForceLaced = -1, OutputAuto = 1;
        AutoFields = 1, InvertFields = 0, FirstField = 0, FullDuplex = 0, Enable10bitDither = 0;
        EnableVANC = 0, EnableATC = 1, AV_SyncAdjust = 0, AV_SyncAdjustMs = 0, SyncCheckMode = 0;
        RecvOnlyMode = 0, RecvOnlyTime = 0, WorkTimeLimit = 0, STREAM_TIMEOUT = 15000;
        NetworkTransport = 0, FixIP = false, IpParams.CleanUp();
        TransportFile[0] = 0, FilePlayAndExit = 0, StreamInfoStr[0] = 0;
    }
    // dir is a member, so the directory still exists while the profile is being closed.
    void TearDown() override { ProfileClose(); }
    std::string Profile() const { return dir.file("decoder.xml"); }
    // A failed ASSERT in this helper ends only the helper: the failure is recorded, but the
    // calling test runs on.
    void Key(const char* key, const char* value) { ASSERT_TRUE(DefSection->SetStr(key, value)); }
    // Runs fn with standard output captured; returns what it printed.
    template <class F>
    std::string Output(F fn)
    {
        // GoogleTest allows one capture of standard output at a time, so fn must not call Output
        // itself.
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }
    TempDir dir;
};

TEST_F(Params, HelpTextByteForByte)
{
    const std::string expect = ReadFile(ORVEL_TEST_DATA "/help.txt");
    // An empty reference would also match a help function that prints nothing.
    ASSERT_FALSE(expect.empty());
    EXPECT_EQ(Output([] { PrintHelpText(); }), expect);
    // The help option stands second, so the search has to go past -log3, and it is tried with both
    // prefixes. The result 1 sets help apart from the 0 of an ordinary start.
    for (const char* option : {"-h", "/help"}) {
        Args a({"-log3", option});
        int result = 0;
        EXPECT_EQ(Output([&] { result = InitCliMode(a.cmd); }), expect) << option;
        EXPECT_EQ(result, 1);
    }
}

TEST_F(Params, ReceiveOnlyAndTimeLimit)
{
    // Arguments are seconds, results milliseconds. With -test 30 5 the limit is receive time plus
    // timeout, 30000 + 5000 = 35000; /recv 7 has no timeout of its own and gets 7000 + 15000 =
    // 22000. 99999999 seconds do not fit an int in milliseconds, so both the time and the sum stop
    // at INT_MAX instead of wrapping.
    struct Case {
        std::initializer_list<const char*> argv;
        int recvOnly, recvTime, timeout, workLimit;
    } cases[] = {
        {{"-test", "30", "5"}, 1, 30000, 5000, 35000},  // a timed check ends by itself
        {{"-test", "30", "5", "-pulltest", "2"}, 1, 30000, 5000, 2000},  // unless it has its own limit
        {{"-test"}, 1, 0, 15000, 0},  // no time limit
        {{"/recv", "7"}, 1, 7000, 15000, 22000},
        {{"-pulltest", "5"}, 0, 0, 15000, 5000},
        {{"-test", "99999999"}, 1, INT_MAX, 15000, INT_MAX},
        {{"-xml", "/tmp/test"}, 0, 0, 15000, 0},  // an absolute path is a value
    };
    for (const Case& c : cases) {
        Args a(c.argv);
        // WorkTimeLimit is deliberately absent: the row with -test alone expects 0 right after a
        // row that left 2000, so InitCliMode has to clear it by itself.
        RecvOnlyMode = 0, RecvOnlyTime = 0, STREAM_TIMEOUT = 15000;
        EXPECT_EQ(InitCliMode(a.cmd), 0);
        EXPECT_EQ(RecvOnlyMode, c.recvOnly) << a.First();
        EXPECT_EQ(RecvOnlyTime, c.recvTime) << a.First();
        EXPECT_EQ(STREAM_TIMEOUT, c.timeout) << a.First();
        EXPECT_EQ(WorkTimeLimit, c.workLimit) << a.First();
    }
}

TEST_F(Params, BadOptionsFailWithTheirMessage)
{
    // The rows cover a missing value, one out of range, and an option standing where a value is
    // due: in -mip2 -ip the second word must not be taken as the address. A short session code
    // gives a different message after -server than alone.
    struct Case {
        std::initializer_list<const char*> argv;
        const char* message;
    } cases[] = {
        {{"-p"}, "Invalid command line, argument 0..65535 is required for /p"},
        {{"-p", "-5"}, "Invalid command line, argument 0..65535 is required for /p"},
        {{"-p", "70000"}, "Invalid command line, argument 0..65535 is required for /p"},
        {{"-mip"}, "Invalid command line, IP argument is required for /mip"},
        {{"-mip2", "-ip"}, "Invalid command line, IP argument is required for /mip2"},
        {{"-server", "1.2.3.4"}, "Invalid command line, 2 arguments are required for /server: IP_ADDRESS IP_PORT \n"},
        {{"-server", "relay", "1800", "-session", "ab"}, "Incorrect or empty Session code specified for 'session'"},
        {{"-session"}, "No Session code specified for /session"},
        {{"-session", "bad"}, "Incorrect code of session bad"},
        {{"-info"}, "Invalid command line, argument is required for /info"},
        {{"-ef"}, "QT transcoder is not supported by this version"},
        {{"-file"}, "Invalid command line, argument is required for /file"},
        {{"-file", "/nonexistent/x.zolt"}, "No access to file \"/nonexistent/x.zolt\" for play"},
        {{"-async"}, "Invalid command line, argument is required for /async"},
        {{"-asyncms", "-x"}, "Invalid command line, argument is required for /asyncms"},
    };
    for (const Case& c : cases) {
        Args a(c.argv);
        int result = 0;
        std::string out = Output([&] { result = InitCliParams(a.cmd); });
        EXPECT_EQ(result, -1) << a.First();
        // The message is searched for within the output, so other lines may be printed around it.
        EXPECT_NE(out.find(c.message), std::string::npos) << a.First() << "\n" << out;
    }
    // A shell replaces an unquoted $ word by a variable's value, so a code can arrive mutilated;
    // the failure has to print this hint as well.
    Args session({"-session", "bad"});
    EXPECT_NE(Output([&] { InitCliParams(session.cmd); })
                  .find("With xNIX systems don't use $ symbol or enclose the code in single quotes like '$GHJGF'"),
              std::string::npos);
}

TEST_F(Params, NetworkOptionsFixTheMode)
{
    // Both keys stay stored for the whole table. 70000 is cut to 65535 and shows wherever -p is
    // absent. The stored group appears only in the -mip2 row, which names no first group; -mip
    // brings its own.
    Key("TargetPort", "70000");
    Key("MulticastIP", "239.0.0.9");
    // The modes seen here are 0 for no network option, 1 for a port alone, 2 for a server, 3 for
    // multicast and 4 for a session. A server outranks the port given with it, as the last row
    // shows. Ports may be hexadecimal: 0x700 is 7 x 256 = 1792.
    struct Case {
        std::initializer_list<const char*> argv;
        bool fixed;
        int mode, port;
        bool tcp;
        const char* group1;
        const char* group2;
    } cases[] = {
        {{}, false, 0, 65535, false, "", ""},  // the key, clamped
        {{"-zzz", "/unknown"}, false, 0, 65535, false, "", ""},  // unknown options are left alone
        {{"/p", "1800"}, true, 1, 1800, false, "", ""},
        {{"-tcp", "-p", "0x700"}, true, 1, 1792, true, "", ""},
        {{"-mip", "239.1.1.1", "239.1.1.2"}, true, 3, 65535, false, "239.1.1.1", "239.1.1.2"},
        {{"-mip2", "239.2.2.2"}, true, 3, 65535, false, "239.0.0.9", "239.2.2.2"},
        // a code that names its server's address: nothing is looked up
        {{"-session", "$9loc-al/x"}, true, 4, 65535, false, "", ""},
        {{"-p", "1800", "-server", "relay.example", "2000"}, true, 2, 1800, false, "", ""},
    };
    for (const Case& c : cases) {
        Args a(c.argv);
        // A row must see only its own options, not the mode, groups or fixed flag left by the row
        // before.
        FixIP = false, IpParams.CleanUp();
        EXPECT_EQ(InitCliParams(a.cmd), 0);
        std::string what = a.First();
        EXPECT_EQ(FixIP, c.fixed) << what;
        EXPECT_EQ(IpParams.mode, c.mode) << what;
        EXPECT_EQ(IpParams.port, c.port) << what;
        EXPECT_EQ(IpParams.tcp, c.tcp) << what;
        EXPECT_STREQ(IpParams.multicastIP, c.group1) << what;
        EXPECT_STREQ(IpParams.secondIP, c.group2) << what;
    }
    // These two lines read what the last row left behind, so the -server row must stay last. Its
    // port 2000 is kept apart from the local port 1800 in IpParams.port.
    EXPECT_STREQ(IpParams.live.server, "relay.example");
    EXPECT_EQ(IpParams.live.port, 2000);
    // The code is normalized before it is stored: letters become upper case, the hyphen goes, and
    // the part from the slash on is cut, so $9loc-al/x becomes $9LOCAL.
    Args session({"-session", "$9loc-al/x"});
    InitCliParams(session.cmd);
    EXPECT_STREQ(IpParams.session.code, "$9LOCAL");
    EXPECT_STREQ(IpParams.session.address, "127.0.0.1");
}

TEST_F(Params, LiveServerOptionsFillTheRecord)
{
    // The name -s_cwnd_psize begins with the name -s_cwnd, so a match by prefix would put 1316 in
    // the wrong field. -net2 is left out to show that net3 does not move up into its place. Of the
    // 100 characters given for cwnd, 63 remain before the terminating null.
    Args a({"-server", "relay", "1770", "-s_login", "me", "-s_pass", "secret", "-rep", "r1", "-net1", "n1",
            "-net3", "n3", "-s_proto", "1", "-s_cwnd_psize", "1316", "-s_cwnd", std::string(100, 'c').c_str()});
    ASSERT_EQ(InitCliParams(a.cmd), 0);
    const IpLiveSrv& live = IpParams.live;
    EXPECT_STREQ(live.login, "me");
    EXPECT_STREQ(live.rep, "r1");
    EXPECT_STREQ(live.net1, "n1");
    EXPECT_STREQ(live.net2, "");
    EXPECT_STREQ(live.net3, "n3");
    EXPECT_STREQ(live.proto, "1");
    EXPECT_STREQ(live.psize, "1316");
    EXPECT_EQ(std::string(live.cwnd), std::string(63, 'c'));  // bounded by its field

    // With -server present the session code does not select the session mode but lands, in upper
    // case, in net1 of the server record.
    Args session({"-server", "relay", "1770", "-session", "$abcde", "-s_login", "ignored"});
    IpParams.CleanUp();
    ASSERT_EQ(InitCliParams(session.cmd), 0);
    EXPECT_STREQ(IpParams.live.net1, "$ABCDE");
    EXPECT_TRUE(IpParams.live.IsSession());  // the session login, not the one given
}

TEST_F(Params, FileAndOutputSwitches)
{
    std::string zolt = dir.file("clip.zolt");
    // The file has to exist, because InitCliParams fails for a local path it cannot access.
    WriteFile(zolt, "data");
    // -async takes -2 as its value although it starts with a dash, while -vanc, followed by
    // another option, falls back to 1.
    Args local({"-file", zolt.c_str(), "-info", "hello", "-async", "-2", "-asyncms", "40", "-vanc", "-atc", "2",
                "-10d", "-avcheck", "-ford10", "-fullduplex"});
    ASSERT_EQ(InitCliParams(local.cmd), 0);
    EXPECT_STREQ(TransportFile, zolt.c_str());
    EXPECT_EQ(FilePlayAndExit, 1);
    EXPECT_STREQ(StreamInfoStr, "hello");
    EXPECT_EQ(AV_SyncAdjust, -2);
    EXPECT_EQ(DefSection->GetInt("AV_SyncAdjust", 0), -2);  // kept for the next start
    EXPECT_EQ(AV_SyncAdjustMs, 40);
    EXPECT_EQ(DefSection->GetInt("AV_SyncAdjustMs", 0), 40);
    EXPECT_EQ(EnableVANC, 1);
    EXPECT_EQ(EnableATC, 2);
    EXPECT_EQ(Enable10bitDither, 1);
    EXPECT_EQ(SyncCheckMode, -1);
    EXPECT_EQ(FirstField, 1);
    EXPECT_EQ(FullDuplex, 1);

    // The scheme is recognized in upper case too. FilePlayAndExit is still 1 from the first call,
    // so the 0 below must be written by this one.
    Args http({"-file", "HTTP://files.example/clip.zolt", "-stayonline"});  // not tested for access here
    ASSERT_EQ(InitCliParams(http.cmd), 0);
    EXPECT_EQ(FilePlayAndExit, 0);
}

TEST_F(Params, OutputFormatFromOptionsAndProfile)
{
    // A resolution is width x 10000 + height, so 1280 x 10000 + 720 = 12800720, and a rate is in
    // thousandths of a frame per second. One forced value is enough to end automatic output: -NTSC
    // leaves the resolution 0, yet automatic is 0. -auto discards a stored resolution, and -uhd
    // brings 23976 only when no rate is stored.
    struct Case {
        std::vector<std::pair<const char*, const char*>> keys;
        std::initializer_list<const char*> argv;
        int resolution, fps, laced, automatic;
        const char* log;
    } cases[] = {
        {{}, {}, 0, 0, -1, 1, "OUTPUT:: RES = AUTOMATIC"},
        {{{"ForceResolution", "12800720"}, {"ForceFPS", "59940"}, {"ForceLaced", "0"}}, {}, 12800720, 59940, 0, 0,
         "OUTPUT:: FPS = 59.940"},
        {{{"ForceResolution", "12800720"}}, {"-auto"}, 0, 0, -1, 1, "OUTPUT:: RES = AUTOMATIC"},
        {{}, {"-1080", "-out25"}, 19201080, 25000, 0, 0, "OUTPUT:: Progressive"},
        {{}, {"-uhd"}, 38402160, 23976, 0, 0, "OUTPUT:: RES = 3840x2160"},
        {{{"ForceFPS", "50000"}}, {"-uhd"}, 38402160, 50000, 0, 0, "OUTPUT:: FPS = 50.000"},
        {{}, {"/720", "/1080"}, 19201080, 29970, 1, 0, "OUTPUT:: RES = 1920x1080"},  // in the order of the list
        {{{"ForceResolution", "19201080"}}, {"/PAL"}, 19201080, 25000, 1, 0, "OUTPUT:: Interlaced"},
        {{}, {"-NTSC"}, 0, 29970, 1, 0, "OUTPUT:: FPS = 29.970"},
        {{}, {"-ntsc"}, 0, 0, -1, 1, "OUTPUT:: RES = AUTOMATIC"},  // names are case-sensitive
    };
    for (const Case& c : cases) {
        // Keys outlive a row: the -NTSC row expects resolution 0 although the row before it stored
        // 19201080.
        for (const char* k : {"ForceResolution", "ForceFPS", "ForceLaced"})
            DefSection->SetStr(k, nullptr);
        // ForceResolution is not reset here, so UpdateParams has to return it to 0 when neither
        // key nor option sets it.
        ForceFps = 0, ForceLaced = -1;
        for (auto& [k, v] : c.keys)
            Key(k, v);
        Args a(c.argv);
        std::string what = a.First();
        std::string out = Output([&] { UpdateParams(a.cmd); });
        EXPECT_EQ(ForceResolution, c.resolution) << what;
        EXPECT_EQ(ForceFps, c.fps) << what;
        EXPECT_EQ(ForceLaced, c.laced) << what;
        EXPECT_EQ(OutputAuto, c.automatic) << what;
        EXPECT_NE(out.find(c.log), std::string::npos) << what << "\n" << out;
    }
}

TEST_F(Params, ProfileKeysAndOptionsTogether)
{
    // Values outside the range are pulled to the nearest limit: 5 becomes 2 for LOG and
    // EnableVANC, -3 becomes 0 for EnableATC, and 3 becomes 1 for Save2File.
    Key("LOG", "5");
    Key("EnableVANC", "5");
    Key("EnableATC", "-3");
    Key("SdiAudChannels", "2");
    Key("Save2File", "3");
    Key("FilePath", "/rec");
    Args none({});
    UpdateParams(none.cmd);
    EXPECT_EQ(LogLevel, 2);  // the key is clamped
    EXPECT_EQ(EnableVANC, 2);
    EXPECT_EQ(EnableATC, 0);
    EXPECT_EQ(SdiAudChannels, 2);
    EXPECT_EQ(EnableSave2File, 1);
    EXPECT_STREQ(Save2FilePath, "/rec");
    EXPECT_EQ(DaisyChain, 0);

    // The keys above are still stored, so this call shows options winning over them: the channels
    // go from 2 to 8, and -save without a path empties Save2FilePath instead of keeping /rec.
    Args opts({"-log3", "-fullduplex", "-10d", "-dlc", "-if2", "-tzw", "-timer", "-save", "-dc1", "-secam", "-fs"});
    UpdateParams(opts.cmd);
    EXPECT_EQ(LogLevel, 3);  // an option beats the clamp
    EXPECT_EQ(FullDuplex, 1);
    EXPECT_EQ(SdiAudChannels, 8);
    EXPECT_EQ(Enable10bitDither, 1);
    EXPECT_EQ(EnableLatencyControl, 0);
    EXPECT_EQ(AutoFields, 0);
    EXPECT_EQ(InvertFields, 2);
    EXPECT_EQ(EnableTZW, 1);
    EXPECT_EQ(ShowTimer, 1);
    EXPECT_EQ(EnableSave2File, 1);
    EXPECT_STREQ(Save2FilePath, "");
    EXPECT_EQ(DaisyChain, 2);
    EXPECT_EQ(SECAM, 1);
    EXPECT_EQ(fullScreen, 1);

    // The 1 can come only from -logfile, since the LOG key would give 2 and -log3 would give 3.
    Args logfile({"-logfile", "x.txt", "-log3"});  // the first option beginning with "log" decides
    UpdateParams(logfile.cmd);
    EXPECT_EQ(LogLevel, 1);
}

// A value from the command line stays while the profile has no key; a key wins once it exists.
TEST_F(Params, KeysReadWithTheCurrentValueAsDefault)
{
    Args vanc({"-vanc", "1"});
    ASSERT_EQ(InitCliParams(vanc.cmd), 0);
    UpdateParams(vanc.cmd);
    EXPECT_EQ(EnableVANC, 1);
    // The same option list is passed again and still loses to the key: -vanc is applied by
    // InitCliParams, not by UpdateParams.
    Key("EnableVANC", "0");
    UpdateParams(vanc.cmd);
    EXPECT_EQ(EnableVANC, 0);

    Args async({"-async", "3"});
    ASSERT_EQ(InitCliParams(async.cmd), 0);
    // Clearing the global proves that the 3 comes from the profile and is not just left in memory.
    AV_SyncAdjust = 0;
    UpdateParams(async.cmd);
    EXPECT_EQ(AV_SyncAdjust, 3);  // stored by the option, read back at every start
}

TEST_F(Params, FixedTransportIsNotReloaded)
{
    Key("IpMode", "3");
    Key("NetworkTransport", "1");
    Args none({});
    // With no transport fixed yet, both keys are taken over, which gives the second half values to
    // differ from.
    UpdateParams(none.cmd);
    EXPECT_EQ(IpParams.mode, 3);
    EXPECT_EQ(NetworkTransport, 1);

    Args fixed({"-p", "1800"});
    // This must run before UpdateParams, because it marks the transport as fixed. The keys still
    // say mode 3 and transport 1, yet mode 1 and transport 0 have to result.
    ASSERT_EQ(InitCliParams(fixed.cmd), 0);
    std::string out = Output([&] { UpdateParams(fixed.cmd); });
    EXPECT_EQ(IpParams.mode, 1);
    EXPECT_EQ(IpParams.port, 1800);
    EXPECT_EQ(NetworkTransport, 0);
    EXPECT_NE(out.find("Transport fixed by command line to IP mode IP UNICAST"), std::string::npos) << out;
}

// The stream format is kept in the profile file and read back by the next process.
TEST_F(Params, StreamFormatSurvivesARestart)
{
    VideoFmt loaded, origin;
    // With no keys stored, both records get the same default format.
    LoadStreamFormat(loaded, &origin);  // nothing stored yet
    EXPECT_EQ(loaded.width, 1920);
    EXPECT_EQ(loaded.height, 1080);
    EXPECT_EQ(loaded.rate, 29970);
    EXPECT_TRUE(loaded.interlaced);
    EXPECT_EQ(loaded.bits, 8);
    EXPECT_TRUE(origin.EqualsTo(loaded));
    EXPECT_EQ(ForceNoMeta, 1);
    EXPECT_EQ(ForceRangeInput, -1);
    EXPECT_EQ(ForceEotf, -1);

    // Size, rate, scan and depth all differ from the defaults checked above, so a field lost on
    // the way would show up as its default.
    VideoFmt stream;
    stream.width = 3840, stream.height = 2160, stream.rate = 59940, stream.interlaced = false;
    stream.viewsMinus1 = 1, stream.bits = 10, stream.sampling = SAMPLING_422, stream.encoding = ENCODING_RGB;
    stream.space = SPACE_REC2020, stream.range = RANGE_NARROW, stream.eotf = OTF_PQ;
    // The origin differs from the stream in width, space and encoding, so mixing up the two
    // records would be noticed.
    VideoFmt org = stream;
    org.width = 4096, org.height = 2160, org.space = SPACE_P3D65, org.encoding = ENCODING_YCC;
    std::string out = Output([&] { SaveStreamFormat(stream, org); });
    EXPECT_NE(out.find("Save STREAM Format: "), std::string::npos);
    ProfileClose();

    // Reopening the same file stands for the next process; TearDown closes this second opening.
    ProfileInit(nullptr, Profile().c_str(), REG_NAME, false);
    EXPECT_EQ(DefSection->GetInt("ColorSpace", -1), 1);  // the key holds the sampling
    EXPECT_EQ(DefSection->GetInt("StreamMode", -1), 1);  // and this one the encoding
    out = Output([&] { LoadStreamFormat(loaded, &origin); });
    EXPECT_TRUE(loaded.EqualsTo(stream)) << loaded.TextFull();
    EXPECT_TRUE(origin.EqualsTo(org)) << origin.TextFull();
    EXPECT_NE(out.find(std::string("Load STREAM Format: ") + stream.TextFull()), std::string::npos) << out;

    // Enumerations stored out of range pass their checks on the way in.
    ASSERT_TRUE(DefSection->SetInt("StreamRange", 7));
    ASSERT_TRUE(DefSection->SetInt("StreamEotf", 9));
    ASSERT_TRUE(DefSection->SetInt("ColorSpace", 5));
    ASSERT_TRUE(DefSection->SetInt("ForceColorSpace", -3));
    // loaded still holds valid values from the previous load, such as 4:2:2 and PQ, so a bad key
    // must actively replace them and not merely be skipped. The origin may be left out by passing
    // null.
    LoadStreamFormat(loaded, nullptr);
    EXPECT_EQ(loaded.range, RANGE_UNKNOWN);
    EXPECT_EQ(loaded.eotf, OTF_UNKNOWN);
    EXPECT_EQ(loaded.sampling, SAMPLING_420);
    EXPECT_EQ(ForceColorSpace, 0);
}

}  // namespace
