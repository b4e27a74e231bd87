/*
 * Checks the base64, hex and letter-pair conversions against fixed strings and, for the first two,
 * against command-line tools. Random input comes from fixed seeds, so a failure can be repeated. A
 * comparison is skipped when its tool is not installed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Common/StrUtils.h"
#include "Common/TextCodec.h"
#include "support/TestUtil.h"

namespace {

TEST(Base64, PaddingAndDecodingStops)
{
    EXPECT_EQ(base64_encode("", 0), "");
    EXPECT_EQ(base64_encode("f", 1), "Zg==");
    EXPECT_EQ(base64_encode("fo", 2), "Zm8=");
    EXPECT_EQ(base64_encode("foo", 3), "Zm9v");
    EXPECT_EQ(base64_decode("Zm9vYmFy"), "foobar");
    EXPECT_EQ(base64_decode("Zm8="), "fo");
    EXPECT_EQ(base64_decode("Zm8=Zm9v"), "fo");         // stops at the first '='
    EXPECT_EQ(base64_decode("Zm9v YmFy"), "foo");       // and at any foreign character
    EXPECT_EQ(base64_decode("Zm9vY"), "foo");           // a lone character gives nothing
    // Six characters carry 36 bits, which is four whole bytes; the 4 bits left over are dropped.
    EXPECT_EQ(base64_decode("Zm9vYm"), "foob");         // k characters give k - 1 bytes
}

// Random buffers of every length class against coreutils base64.
TEST(Base64, MatchesCoreutils)
{
    if (!testutil::HaveTool("base64"))
        GTEST_SKIP() << "coreutils base64 not found";
    testutil::TempDir dir;
    std::mt19937 rng(7);
    // 57, 58 and 59 leave remainders 0, 1 and 2 when divided by 3, which gives no, two and one
    // padding characters.
    for (size_t len : {1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 1000u, 4099u}) {
        std::string data(len, 0);
        for (char& c : data)
            c = char(rng());
        std::string path = dir.file("in.bin");
        testutil::WriteFile(path, data);
        // -w0 turns off line wrapping, so the output compares as one string.
        std::string ref = testutil::RunTool("base64 -w0 '" + path + "'");
        EXPECT_EQ(base64_encode(data.data(), data.size()), ref) << len;
        EXPECT_EQ(base64_decode(ref), data) << len;
    }
}

TEST(HexText, MatchesXxd)
{
    if (!testutil::HaveTool("xxd"))
        GTEST_SKIP() << "xxd not found";
    testutil::TempDir dir;
    std::mt19937 rng(11);
    std::string data(100, 0);
    for (char& c : data)
        c = char(rng());
    testutil::WriteFile(dir.file("in.bin"), data);
    std::string ref = testutil::RunTool("xxd -p -c 1000 '" + dir.file("in.bin") + "'");
    // Cuts the newline that xxd adds after its single line of 200 digits.
    ref = ref.substr(0, ref.find('\n'));
    char out[256];
    EXPECT_EQ(bintostr(out, sizeof out, data.data(), data.size()), 200);
    EXPECT_EQ(std::string(out), ref);
    unsigned char back[100];
    EXPECT_EQ(strtobin(ref.c_str(), back, sizeof back), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 100), data);
}

TEST(LetterPairs, LowNibbleFirst)
{
    // Each nibble is added to 'A', low one first: 0x3C gives 12, M, then 3, D.
    EXPECT_EQ(abcd_encode("\x3C"), "MD");
    EXPECT_EQ(abcd_encode("\xF0"), "AP");
    // The length is an upper limit: encoding stops at the end of the string, after 0x61 (BG) and
    // 0x62 (CG).
    EXPECT_EQ(abcd_encode("ab", 99), "BGCG");
    EXPECT_EQ(abcd_encode(nullptr), "");
}

}  // namespace
