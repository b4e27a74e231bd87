/*
 * Tests one logger with three outputs: standard output, a log file and a memory buffer that is
 * fetched over a socket. A fake millisecond clock lets the idle timeout pass without waiting, and
 * the fixture puts all outputs back to a known state around each test. Network logging is switched
 * on by the act of fetching, so tests that need it start with a Fetch that returns nothing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <regex>
#include <string>

#include "Common/Log.h"
#include "support/TestUtil.h"

namespace {

// Milliseconds; tests move it forward by hand.
std::atomic<uint64_t> fakeNow{1000000};
uint64_t FakeTicks() { return fakeNow.load(); }

// Takes a plain function pointer, so a lambda passed here can't capture and must build its data
// inside.
std::string Capture(void (*fn)())
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// Network logging and the log file are process-wide: every test leaves them off.
class LogFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before StopNetLog, which works only if LogTimer reads the fake clock.
        LogSetTickSource(FakeTicks);
        StopNetLog();
        closeLogFile();
    }
    void TearDown() override
    {
        StopNetLog();
        closeLogFile();
        // Put back last, since StopNetLog still needs the fake clock.
        LogSetTickSource(nullptr);
    }
    static void StopNetLog()
    {
        // Ten seconds is past the five-second idle limit, and LogTimer is then called to notice
        // it.
        fakeNow += 10000;
        LogTimer();
    }
    // Drains the network buffer through a socket pair; returns what arrived.
    static std::string Fetch()
    {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        // Nobody reads while LogSendTo writes, so the send buffer must hold the whole text or the
        // call could block.
        int big = 1 << 20;
        setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        int n = LogSendTo(sv[0]);
        std::string got(size_t(n > 0 ? n : 0), '\0');
        if (n > 0) {
            // A stream may deliver in pieces; MSG_WAITALL waits for all n bytes.
            EXPECT_EQ(recv(sv[1], got.data(), got.size(), MSG_WAITALL), n);
        }
        close(sv[0]);
        close(sv[1]);
        return got;
    }
};

TEST_F(LogFixture, StandardOutputLinesByteForByte)
{
    // The level picks the first character, the time is seconds with three decimals (123456 gives
    // 123.456), and a null tag prints as LOG-. A line end is added only when the message lacks
    // one, so two of them stay two.
    struct Case {
        unsigned level;
        uint32_t ms;
        const char* tag;
        const char* msg;
        const char* line;
    } cases[] = {
        {3, 5, "PROF", "hello", " 000.005: PROF: hello\n"},
        {4, 123456, "NETS", "warn", "!123.456: NETS: warn\n"},
        {5, 1234567, "MAIN", "err", "*1234.567: MAIN: err\n"},
        {6, 0, "CMED", "note", ">000.000: CMED: note\n"},
        {7, 1, "VFRM", "high", " 000.001: VFRM: high\n"},
        {3, 2, nullptr, "no tag", " 000.002: LOG-: no tag\n"},
        {3, 2, "TAGX", "one lf\n", " 000.002: TAGX: one lf\n"},
        {3, 2, "TAGX", "\n\n", " 000.002: TAGX: \n\n"},
        {3, 2, "TAGX", "", " 000.002: TAGX: \n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        // The message goes through "%s" so that it is never read as a format.
        int n = LogPrint(c.level, c.ms, c.tag, "%s", c.msg);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(n, int(out.size()));
    }
}

TEST_F(LogFixture, DroppedLevelsProduceNothing)
{
    testutil::TempDir dir;
    // File and network are both switched on, so a dropped level has to stay out of all three
    // outputs.
    ASSERT_GE(LogToFile(dir.file("l.txt").c_str(), 0), 0);
    EXPECT_EQ(Fetch(), "");  // network logging on
    std::string out = Capture([] {
        EXPECT_EQ(LogPrint(2, 1, "DROP", "x"), 0);
        EXPECT_EQ(LogPrint(0, 1, "DROP", "x"), 0);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(Fetch(), "");
    closeLogFile();
    // Closing writes its own final text, so an otherwise unused file isn't empty.
    EXPECT_EQ(testutil::ReadFile(dir.file("l.txt")), "Log file closed");
}

TEST_F(LogFixture, LongMessageIsCut)
{
    std::string big(5000, 'x');
    std::string out = Capture([] {
        std::string b(5000, 'x');
        LogPrint(3, 0, "LONG", "%s\n", b.c_str());
    });
    // The cut at 4095 characters loses the message's own line end, yet the line still gets one.
    EXPECT_EQ(out, " 000.000: LONG: " + big.substr(0, 4095) + "\n");
}

TEST_F(LogFixture, DatedLineInFileUsesLocalTime)
{
    testutil::TempDir dir;
    std::string path = dir.file("log.txt");
    ASSERT_GE(LogToFile(path.c_str(), 0), 0);
    time_t before = time(nullptr);
    Capture([] {
        LogPrint(3, 5, "PROF", "hello\n");
        LogPrint(4, 1234567, "NETS", "w");
    });
    time_t after = time(nullptr);
    closeLogFile();
    std::string text = testutil::ReadFile(path);
    std::smatch m;
    // File lines differ from standard output: a date in brackets, no colon after the time, and CR
    // LF at the end. Only the first stamp is captured.
    std::regex re(R"(^ \[(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d)\] 000\.005 PROF: hello\r\n)"
                  R"(!\[\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\] 1234\.567 NETS: w\r\nLog file closed$)");
    ASSERT_TRUE(std::regex_match(text, m, re)) << text;
    // Local time with TZ=UTC is UTC.
    auto stamp = [](time_t t) {
        char b[32];
        struct tm tmv;
        gmtime_r(&t, &tmv);
        strftime(b, sizeof b, "%Y.%m.%d %H:%M:%S", &tmv);
        return std::string(b);
    };
    // The second may change between the two clock readings, so either one is accepted.
    EXPECT_TRUE(m[1] == stamp(before) || m[1] == stamp(after)) << m[1];
}

TEST_F(LogFixture, ReopeningClosesTheFirstFileAndAppendKeeps)
{
    testutil::TempDir dir;
    std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    testutil::WriteFile(b, "old\n");
    ASSERT_GE(LogToFile(a.c_str(), 0), 0);
    // The 1 asks to append, which keeps the old text. Opening b also closes a, as the next check
    // shows.
    ASSERT_GE(LogToFile(b.c_str(), 1), 0);
    EXPECT_EQ(testutil::ReadFile(a), "Log file closed");
    closeLogFile();
    EXPECT_EQ(testutil::ReadFile(b), "old\nLog file closed");
    EXPECT_EQ(closeLogFile(), 0);
    EXPECT_EQ(LogToFile(dir.file("missing/x.txt").c_str(), 0), -1);
}

TEST_F(LogFixture, PathExpandsEnvironment)
{
    testutil::TempDir dir;
    setenv("ORVEL_LOG_DIR", dir.path().c_str(), 1);
    ASSERT_GE(LogToFile("${ORVEL_LOG_DIR}/env.txt", 0), 0);
    closeLogFile();
    EXPECT_EQ(testutil::ReadFile(dir.file("env.txt")), "Log file closed");
}

TEST_F(LogFixture, LogFileIsNeverWorldWritable)
{
    testutil::TempDir dir;
    // With no mask, the mode seen below is the one the logger asks for itself. The old mask is
    // restored before the first assertion can leave the test.
    mode_t old = umask(0);
    std::string path = dir.file("m.txt");
    int fd = LogToFile(path.c_str(), 0);
    umask(old);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(LogFixture, NetworkBufferCollectsWhileFetched)
{
    EXPECT_EQ(Fetch(), "");  // turns network logging on
    Capture([] { LogPrint(5, 42, "NETS", "in buffer"); });
    std::string got = Fetch();
    EXPECT_TRUE(std::regex_match(got, std::regex(R"(\*\[[^\]]+\] 000\.042 NETS: in buffer\r\n)"))) << got;
    EXPECT_EQ(Fetch(), "");
}

TEST_F(LogFixture, NetworkBufferDropsLinesThatDoNotFit)
{
    EXPECT_EQ(Fetch(), "");
    // Each dated line is about 1040 bytes: 15 fit in 16384, the 16th does not.
    Capture([] {
        std::string body(1000, 'a');
        // A line is 37 bytes of prefix, 1002 of text and 2 of line end, 1041 in all. Fifteen make
        // 15615; a sixteenth would need 16656, but the 769 bytes left still take the short line
        // that follows.
        for (int i = 0; i < 16; ++i)
            LogPrint(3, 0, "FILL", "%02d%s", i, body.c_str());
    });
    Capture([] { LogPrint(3, 0, "TINY", "fits"); });
    std::string got = Fetch();
    EXPECT_LE(got.size(), 16384u);
    EXPECT_NE(got.find("FILL: 14"), std::string::npos);
    EXPECT_EQ(got.find("FILL: 15"), std::string::npos);
    EXPECT_NE(got.find("TINY: fits\r\n"), std::string::npos);
    // Whole lines only.
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
}

TEST_F(LogFixture, IdleNetworkLoggingStopsAfterFiveSeconds)
{
    EXPECT_EQ(Fetch(), "");
    Capture([] { LogPrint(3, LogTimer(), "IDLE", "first"); });
    // Four seconds since the last fetch is within the limit, so the text is still there; this
    // fetch also starts the wait anew.
    fakeNow += 4000;
    EXPECT_NE(Fetch().find("IDLE: first"), std::string::npos);
    Capture([] { LogPrint(3, LogTimer(), "IDLE", "second"); });
    fakeNow += 6000;
    // After six idle seconds "second" is gone, but this fetch counts as a new one, so "third" is
    // collected again.
    EXPECT_EQ(Fetch(), "");  // emptied and off
    Capture([] { LogPrint(3, LogTimer(), "IDLE", "third"); });
    EXPECT_NE(Fetch().find("IDLE: third"), std::string::npos);
}

TEST_F(LogFixture, ClosedPeerKeepsTextAndDoesNotKillTheProcess)
{
    EXPECT_EQ(Fetch(), "");
    Capture([] { LogPrint(3, 1, "PEER", "kept"); });
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Writing to a socket whose other end is closed normally raises SIGPIPE, which would end the
    // whole test program.
    close(sv[1]);
    EXPECT_EQ(LogSendTo(sv[0]), 0);  // EPIPE, and no SIGPIPE
    close(sv[0]);
    // A failed send must not empty the buffer; the next working fetch delivers the text.
    EXPECT_NE(Fetch().find("PEER: kept"), std::string::npos);
}

// Runs without the fixture, so on the real clock; two calls may fall in the same millisecond,
// hence less or equal.
TEST(LogTimerTest, MonotonicFromFirstCall)
{
    uint32_t a = LogTimer();
    uint32_t b = LogTimer();
    EXPECT_LE(a, b);
    EXPECT_STREQ(ModelProduct(), "macOSOrvel64b");
}

}  // namespace
