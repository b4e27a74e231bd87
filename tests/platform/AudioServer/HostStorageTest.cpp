// The host's storage file: values of each kind come back after a reload, and a damaged file loses
// only its damaged lines.
#include <gtest/gtest.h>

#include "HostStorage.h"
#include "support/TestUtil.h"

TEST(HostStorage, ValuesComeBackFromTheFile)
{
    testutil::TempDir dir;
    const std::string path = dir.file("storage");
    {
        // The inner scope destroys the writing store before the file is edited, so the second
        // store opened below can get its values only from the file.
        CHostStorage s(path);
        int64_t n = -42;
        double r = 0.25;
        CFNumberRef whole = CFNumberCreate(nullptr, kCFNumberSInt64Type, &n);
        CFNumberRef real = CFNumberCreate(nullptr, kCFNumberFloat64Type, &r);
        EXPECT_TRUE(s.Write(CFSTR("box acquired"), kCFBooleanFalse));
        EXPECT_TRUE(s.Write(CFSTR("whole"), whole));
        EXPECT_TRUE(s.Write(CFSTR("real"), real));
        EXPECT_TRUE(s.Write(CFSTR("text"), CFSTR("Studio B")));
        // Both refusals concern characters the line format needs: the file is read as lines of
        // tab-separated fields, as the one appended below shows.
        EXPECT_FALSE(s.Write(CFSTR("bad\tkey"), kCFBooleanTrue));
        EXPECT_FALSE(s.Write(CFSTR("lines"), CFSTR("two\nlines")));
        CFRelease(whole);
        CFRelease(real);
    }
    // The first appended line has no tabs at all; the second has three fields but starts with "x",
    // and the lookup of "key" further down must find nothing.
    testutil::WriteFile(path, testutil::ReadFile(path) + "garbage without fields\nx\tkey\tvalue\n");
    CHostStorage s(path);
    EXPECT_EQ(s.Copy(CFSTR("box acquired")), kCFBooleanFalse);
    CFPropertyListRef v = s.Copy(CFSTR("whole"));
    int64_t n = 0;
    ASSERT_TRUE(v && CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &n));
    EXPECT_EQ(n, -42);
    CFRelease(v);
    v = s.Copy(CFSTR("real"));
    double r = 0;
    ASSERT_TRUE(v && CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberFloat64Type, &r));
    EXPECT_EQ(r, 0.25);
    CFRelease(v);
    v = s.Copy(CFSTR("text"));
    EXPECT_TRUE(CFEqual(v, CFSTR("Studio B")));
    CFRelease(v);
    EXPECT_EQ(s.Copy(CFSTR("key")), nullptr);
    EXPECT_TRUE(s.Remove(CFSTR("text")));
    // A temporary store reads the file afresh while s is still alive, so Remove must already have
    // reached the file.
    EXPECT_EQ(CHostStorage(path).Copy(CFSTR("text")), nullptr);
}
