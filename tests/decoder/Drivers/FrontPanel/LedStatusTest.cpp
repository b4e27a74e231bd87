// Front-panel LEDs, GPIO lines and sysfs files, on a folder standing in for /sys/class/gpio.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "Drivers/FrontPanel/LedStatus.h"
#include "support/TestUtil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

class LedStatus : public testing::Test {
protected:
    void SetUp() override
    {
        GpioRoot = dir.path().c_str();
        mkdir(dir.file("gpio0").c_str(), 0755);
    }
    void TearDown() override { GpioRoot = "/sys/class/gpio"; }
    std::string Line0() { return ReadFile(dir.file("gpio0/value")); }
    TempDir dir;
};

TEST_F(LedStatus, StatusIndexes)
{
    for (int index : {0, 4, 8})
        EXPECT_EQ(LEDSTAT_set(LEDSTAT(index), 1), 0) << index;
    for (int index : {-1, 9, 100})
        EXPECT_EQ(LEDSTAT_set(LEDSTAT(index), 1), -1) << index;
}

TEST_F(LedStatus, LedModesDriveTheLine)
{
    WriteFile(dir.file("gpio0/value"), "0");
    struct {
        int led, mode, result;
        const char* line;  // the line file afterwards
    } rows[] = {
        {0, 1, 0, "1"}, {0, 0, 0, "0"},
        {4, 2, 0, "1"},   // toggle: read 0, write 1
        {4, 2, 0, "0"},
        {1, 3, 0, "0"},   // mode 3 leaves the line alone
        {1, 7, -1, "0"},  // unknown mode
        {5, 1, -1, "0"}, {-1, 1, -1, "0"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(LEDSTAT_setLed(r.led, r.mode), r.result) << r.led << "/" << r.mode;
        EXPECT_EQ(Line0(), r.line) << r.led << "/" << r.mode;
    }
    WriteFile(dir.file("gpio0/value"), "1");
    LEDSTAT_close();  // every LED back to its initial mode 0
    EXPECT_EQ(Line0(), "0");
}

TEST_F(LedStatus, MissingLinesFailQuietly)
{
    // Line 0 is not exported (no value file): nothing is created, a toggle reports the read failure.
    EXPECT_EQ(GPIO_set(0, 1), -1);
    EXPECT_EQ(access(dir.file("gpio0/value").c_str(), F_OK), -1);
    EXPECT_EQ(LEDSTAT_setLed(2, 2), -1);
    EXPECT_EQ(GPIO_get(0), -1);
    EXPECT_EQ(GPIO_set(-3, 1), 0);  // no line
    EXPECT_EQ(GPIO_get(-3), 0);
    WriteFile(dir.file("gpio0/value"), "7\n");
    EXPECT_EQ(GPIO_get(0), 7);
    EXPECT_EQ(GPIO_set(0, 5), 0);  // any non-zero level is 1
    EXPECT_EQ(Line0(), "1\n");
}

TEST_F(LedStatus, SysfsFiles)
{
    const std::string folder = dir.path() + "/";
    EXPECT_EQ(SYSFS_export("on", folder.c_str(), "state"), 0);
    EXPECT_EQ(ReadFile(dir.file("state")), std::string("on", 3));  // the terminating zero goes too
    EXPECT_EQ(SYSFS_export(-42ll, folder.c_str(), "num"), 0);
    int value = 0;
    EXPECT_EQ(SYSFS_import(&value, folder.c_str(), "num"), 0);
    EXPECT_EQ(value, -42);
    char text[4];
    EXPECT_EQ(SYSFS_import(text, sizeof text, folder.c_str(), "state"), 3);  // size - 1 bytes
    EXPECT_STREQ(text, "on");

    struct {
        const char* content;
        int result, value;
    } numbers[] = {{"0x1F", 0, 31}, {"017", 0, 15}, {" 12 ", 0, 12}, {"abc", -1, 0}, {"", -1, 0}};
    for (const auto& n : numbers) {
        WriteFile(dir.file("n"), n.content);
        value = 0;
        EXPECT_EQ(SYSFS_import(&value, folder.c_str(), "n"), n.result) << n.content;
        EXPECT_EQ(value, n.value) << n.content;
    }

    // Paths of 1 to 259 characters only; a missing file reads -1.
    const std::string longName(300, 'x');
    EXPECT_EQ(SYSFS_export("x", folder.c_str(), longName.c_str()), -1);
    EXPECT_EQ(SYSFS_export("x", nullptr, nullptr), -1);
    EXPECT_EQ(SYSFS_import(text, sizeof text, folder.c_str(), "absent"), -1);
}

TEST_F(LedStatus, AFifoDoesNotBlockAReader)
{
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    int value = 0;
    EXPECT_EQ(SYSFS_import(&value, (dir.path() + "/").c_str(), "fifo"), -1);
}

}  // namespace
