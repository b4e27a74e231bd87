// Escaping of command values: ':' and '%' only, and back again.
#include <gtest/gtest.h>
#include <wx/string.h>

#include "EncOptEscape.h"

namespace {

// Runs command values through escaping and back and compares exact bytes. Only ':' and '%' change,
// into %3A and %25, which keeps a value from being mistaken for the "::" between command parts.
// The string, C string and wxString forms must agree, and a null pointer counts as empty text.
TEST(ConsoleEscape, EscapeAndUnescapeTable)
{
    const struct {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"colon=:.", "colon=%3A."},
        {"ampersand=%.", "ampersand=%25."},
        {"a:b%c::%%", "a%3Ab%25c%3A%3A%25%25"},
        {"", ""},
        {"no change & ; \\ / \"", "no change & ; \\ / \""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_escapeEncOpt(std::string(c.plain)), c.escaped);
        EXPECT_EQ(_escapeEncOpt(c.plain), c.escaped);
        EXPECT_EQ(_escapeQMEncOpt(c.plain), c.escaped);
        // This works because '%' is escaped too: a plain "%3A" becomes "%253A" and returns as
        // "%3A", not as a colon.
        EXPECT_EQ(_unescapeEncOpt(std::string(c.escaped)), c.plain);  // round trip
    }
    EXPECT_EQ(_escapeEncOpt(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(_escapeEncOpt(wxString::FromUTF8("\xc3\xa4:")), "\xc3\xa4%3A");  // the UTF-8 form
}

TEST(ConsoleEscape, UnescapeRules)
{
    // A '%' without two hex digits after it is kept, and reading goes on behind it: "%zz%41" gives
    // "%zzA".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"colon=%3A.", "colon=:."},
        {"colon=%3a.", "colon=:."},  // lower-case digits too
        {"ampersand=%25.", "ampersand=%."},
        {"broken esc=%3.", "broken esc=%3."},
        {"end%", "end%"},
        {"end%4", "end%4"},
        {"%zz%41", "%zzA"},
        {"%2541", "%41"},  // one pass only
    };
    for (const auto& c : cases)
        EXPECT_EQ(_unescapeEncOpt(c.in), std::string(c.out)) << c.in;
    // The length is given because a std::string made from the bare literal would end at the zero
    // byte.
    EXPECT_EQ(_unescapeEncOpt("%00x"), std::string("\0x", 2));
    EXPECT_EQ(_unescapeEncOpt(static_cast<const char*>(nullptr)), "");
}

TEST(ConsoleEscape, TrimAndSelfTest)
{
    // Only the ends are trimmed, so the space inside "value x" stays.
    EXPECT_EQ(_trimCS(" \t\a\nvalue x\n\a "), "value x");
    EXPECT_EQ(_trimCS("\r x\r"), "\r x\r");  // carriage returns stay
    EXPECT_EQ(_trimCS(" \t "), "");

    testing::internal::CaptureStdout();
    test_esc1();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n=========== Escape/Unescape enc-opt test ===========\n"
              "\tesp ampersand=%.\n\tesp colon=:.\n\tesp colon=:.\n\tesp broken esc=%3.\n"
              "\tune [esc]ampersand=%25.\n\tune [esc]colon=%3A.\n\n");
}

}  // namespace
