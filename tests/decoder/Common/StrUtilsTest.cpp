/*
 * Checks bounded text helpers on small stack buffers: formatting, appending, copying, case
 * changes, searching, trimming and hex conversion. Text that does not fit is cut and still
 * terminated, and the formatting and copy calls report what was placed, not what was asked for.
 * Refused arguments must leave the destination as it was. The tests share no state, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Common/StrUtils.h"

namespace {

// Formatting into every size from 1 to past the text: placed count, termination, no byte past size.
TEST(BoundedFormat, TruncatesAtEveryBound)
{
    const std::string text = "abcdefghijklmnopqrst";  // 20 characters
    for (size_t size = 1; size <= 24; ++size) {
        char buf[32];
        // The filler makes a stray write visible: the buffer is 32 bytes while the largest size
        // passed is 24, so bytes past the bound must still be '#'.
        memset(buf, '#', sizeof buf);
        int n = slprintf(buf, size, "%s", text.c_str());
        // Size 1 leaves room for the terminator only, size 20 cuts to 19 characters, and from 21
        // on the whole text fits.
        size_t expect = std::min(size - 1, text.size());
        EXPECT_EQ(size_t(n), expect) << "size " << size;
        EXPECT_EQ(std::string(buf), text.substr(0, expect)) << "size " << size;
        for (size_t i = size; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], '#') << "wrote past size " << size;
    }
}

TEST(BoundedFormat, ArrayFormUsesArraySize)
{
    char small[16];
    EXPECT_EQ(slprintf(small, "%s", "abcdefghijklmnopqrst"), 15);
    EXPECT_STREQ(small, "abcdefghijklmno");
}

TEST(BoundedFormat, AppendKeepsWhatFits)
{
    char buf[4] = "ab";
    // Two characters are already there, so one more fits before the terminator; the count is the
    // total length 3, not the single character added.
    EXPECT_EQ(clprintf(buf, sizeof buf, "%s", "cdef"), 3);
    EXPECT_STREQ(buf, "abc");

    char arr[64] = "x=";
    EXPECT_EQ(clprintf(arr, "%d", 42), 4);
    EXPECT_STREQ(arr, "x=42");
    EXPECT_EQ(clprintf(nullptr, 10, "%d", 1), 0);
}

TEST(BoundedFormat, PositionalFormatting)
{
    char buf[8];
    memset(buf, 0, sizeof buf);
    // The count covers only the text written from position 2, so it is 3 and not 5.
    EXPECT_EQ(splprintf(buf, sizeof buf, 2, "%s", "xyz"), 3);
    EXPECT_STREQ(buf + 2, "xyz");
    // A room of one byte takes only the terminator.
    buf[7] = 'q';
    EXPECT_EQ(splprintf(buf, sizeof buf, 7, "%s", "xyz"), 0);
    EXPECT_EQ(buf[7], 0);
}

TEST(BoundedFormat, InvalidParametersAreLoggedAndRefused)
{
    char buf[8] = "keep";
    testing::internal::CaptureStdout();
    // A position equal to the size leaves no byte even for the terminator, so the call is refused
    // rather than cut.
    EXPECT_EQ(splprintf(buf, sizeof buf, sizeof buf, "%s", "x"), 0);
    EXPECT_EQ(splprintf(nullptr, 8, 0, "%s", "x"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(": QMLB: vsplprintf invalid params\n"), std::string::npos) << out;
    EXPECT_STREQ(buf, "keep");
}

TEST(BoundedFormat, SelfReferencingFormat)
{
    char buf[256] = "abc";
    // Both arguments point into the destination, so the result has to be complete before the
    // destination is overwritten.
    EXPECT_EQ(sslprintf(buf, "%s-%s", buf, buf), 7);
    EXPECT_STREQ(buf, "abc-abc");
    // An empty result leaves the destination as it was.
    EXPECT_EQ(sslprintf(buf, "%s", ""), 0);
    EXPECT_STREQ(buf, "abc-abc");

    errno = 0;
    // Here a null destination gives -1 and EINVAL, unlike the 0 of the calls above; errno is
    // cleared first so that an older value cannot pass.
    EXPECT_EQ(svslprintf(nullptr, 4, "x", nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(Copy, CopiesBoundedAndTerminates)
{
    char buf[5];
    EXPECT_EQ(sstrcpy(buf, "hello world", sizeof buf), 4u);
    EXPECT_STREQ(buf, "hell");
    EXPECT_EQ(sstrcpy(buf, "hi"), 2u);
    EXPECT_STREQ(buf, "hi");
    // A null source or a zero size returns 0 and does not touch the earlier "hi".
    EXPECT_EQ(sstrcpy(buf, nullptr, 5), 0u);
    EXPECT_EQ(sstrcpy(buf, "x", 0), 0u);
    EXPECT_STREQ(buf, "hi");
}

TEST(TextHelpers, CaseLinesAndSearch)
{
    char t[] = "MiXeD 1";
    EXPECT_EQ(strtolower(t), 7u);
    EXPECT_STREQ(t, "mixed 1");
    EXPECT_EQ(strtoupper(t), 7u);
    EXPECT_STREQ(t, "MIXED 1");

    EXPECT_EQ(linecount(nullptr), 0);
    EXPECT_EQ(linecount(""), 1);
    // The count is line breaks plus one, so a trailing break opens a third, empty line.
    EXPECT_EQ(linecount("a\nb\n"), 3);
    EXPECT_EQ(linemax(nullptr), 0);
    // Both \r and \n end a line here, giving lengths 2, 0, 4 and 3.
    EXPECT_EQ(linemax("ab\r\nabcd\rabc"), 4);

    // The zero at index 1 must not stop the search, which is bounded by the size; "cde" would need
    // a byte past the end.
    const char data[] = {'x', 0, 'a', 'b', 'c', 'd'};
    EXPECT_EQ(memstr(data, "bc", sizeof data), data + 3);
    EXPECT_EQ(memstr(data, "cde", sizeof data), nullptr);
    EXPECT_EQ(memstr(data, "", sizeof data), nullptr);
}

TEST(TextHelpers, Trimming)
{
    // The be column drops spaces and dashes at the two ends only, the an column drops them
    // everywhere.
    struct Case {
        const char* in;
        const char* be;
        const char* an;
    } cases[] = {
        {"  -word-inner-  ", "word-inner", "wordinner"},
        {"--", "", ""},
        {"", "", ""},
        {"a b", "a b", "ab"},
    };
    for (const auto& c : cases) {
        char a[32], b[32];
        strcpy(a, c.in);
        strcpy(b, c.in);
        EXPECT_STREQ(sanitizeBE(a), c.be) << c.in;
        EXPECT_STREQ(sanitizeAN(b), c.an) << c.in;
    }
    char s[] = "\"quoted\"";
    EXPECT_STREQ(sanitizeBE(s, "\""), "quoted");
}

TEST(HexText, BoundsAndValidation)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
    char out[16];
    // Five bytes hold two whole hex pairs and the terminator; a pair is never split, so size 2
    // below gives 0.
    EXPECT_EQ(bintostr(out, 5, bytes, 3), 4);
    EXPECT_STREQ(out, "00ab");
    EXPECT_EQ(bintostr(out, sizeof out, bytes, 3), 6);
    EXPECT_STREQ(out, "00ab7f");
    EXPECT_EQ(bintostr(out, 2, bytes, 3), 0);
    EXPECT_EQ(bintostr(out, sizeof out, bytes, 0), 0);

    // The result is the number of bytes the text encodes; an odd length or one non-hex character
    // makes it 0.
    struct Case {
        const char* text;
        size_t n;
    } cases[] = {{"", 0}, {"abc", 0}, {"0g", 0}, {"aBcD", 2}, {"00FF10", 3}, {"  ", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(isbinstr(c.text), c.n) << c.text;

    unsigned char bin[2];
    // Three bytes are encoded but the output bound stops the conversion after two.
    EXPECT_EQ(strtobin("0aFF10", bin, sizeof bin), 2u);
    EXPECT_EQ(bin[0], 0x0A);
    EXPECT_EQ(bin[1], 0xFF);
    EXPECT_EQ(strtobin("0x", bin, sizeof bin), 0u);
}

TEST(TextHelpers, SintFormatsInt) { EXPECT_EQ(sint(-42, "%05d"), "-0042"); }

}  // namespace
