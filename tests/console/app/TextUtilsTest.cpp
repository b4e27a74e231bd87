// Splitting at a separator of several characters, text lists for choice controls, built-in data
// streams.
#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <memory>

#include "TextUtils.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(ConsoleTextUtils, SplitTable)
{
    const struct {
        const char* text;
        const char* sep;
        Pieces keep;  // split without skipping, and _strtok3
        Pieces skip;  // split skipping empty pieces
    } cases[] = {
        {"a::b::::c::", "::", {"a", "b", "", "c"}, {"a", "b", "c"}},
        {"::", "::", {""}, {}},
        {"abc", "::", {"abc"}, {"abc"}},
        {"", "::", {}, {}},
        {"a:::b", "::", {"a", ":b"}, {"a", ":b"}},  // left to right, no overlap
        {"::a", "::", {"", "a"}, {"a"}},
        {"x--y", "-", {"x", "", "y"}, {"x", "y"}},
        {nullptr, "::", {}, {}},
        {"a::b", nullptr, {}, {}},
        {"a::b", "", {}, {}},  // an empty separator would never move on
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.text ? c.text : "(null)") + " / " + (c.sep ? c.sep : "(null)");
        EXPECT_EQ(split(c.text, c.sep, false), c.keep) << what;
        EXPECT_EQ(_strtok3(c.text, c.sep), c.keep) << what;
        EXPECT_EQ(split(c.text, c.sep, true), c.skip) << what;
    }
}

TEST(ConsoleTextUtils, CutNeverSplitsACharacter)
{
    const struct {
        const char* text;
        size_t max;
        const char* want;
    } cases[] = {
        {"abc", 5, "abc"},          {"abc", 3, "abc"},        {"abc", 2, "ab"},
        {"a\xC3\xA9" "b", 2, "a"},     // é would be cut after its first byte
        {"a\xC3\xA9" "b", 3, "a\xC3\xA9"}, {"\xE2\x9C\x93\xE2\x9C\x93", 5, "\xE2\x9C\x93"},
        {"\xF0\x9F\x8E\xA5" "x", 3, ""}, {"", 0, ""},          {"abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut_utf8(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(ConsoleTextUtils, ChoiceListsAndMemoryStreams)
{
    const wxArrayString list = svs2was({"Germany, FRA", "", "Z\xc3\xbcrich", "\xff\xfe"});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "Germany, FRA");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list[2], wxString::FromUTF8("Z\xc3\xbcrich"));
    EXPECT_EQ(list[3].length(), 2u);  // not UTF-8: shown byte for byte, not dropped

    static const unsigned char data[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
    std::unique_ptr<wxMemoryInputStream> in(load_mem_input(data, sizeof data));
    unsigned char back[16] = {};
    in->Read(back, sizeof back);
    EXPECT_EQ(in->LastRead(), sizeof data);
    EXPECT_EQ(memcmp(back, data, sizeof data), 0);
}

}  // namespace
