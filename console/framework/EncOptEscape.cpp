/*
 * Escapes and unescapes the two characters that would upset a command's field structure, and trims
 * text. The pointer and wxString overloads convert to std::string and hand over to the std::string
 * versions, so the rules live in one place for each direction.
 */
#include "EncOptEscape.h"

#include <wx/string.h>

#include <cstdio>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string _escapeEncOpt(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Each source character is looked at once, so the '%' of an added escape is not escaped
        // again: "a:5%" becomes "a%3A5%25".
        if (c == ':')
            out += "%3A";
        else if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

std::string _escapeEncOpt(const char* text)
{
    return text ? _escapeEncOpt(std::string(text)) : std::string();
}

std::string _escapeEncOpt(const wxString& text)
{
    // The buffer is kept in a named variable so that its data outlives the construction of the
    // string from it.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return _escapeEncOpt(std::string(utf8.data(), utf8.length()));
}

std::string _escapeQMEncOpt(const std::string& text)
{
    return _escapeEncOpt(text);
}

std::string _unescapeEncOpt(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        // Two characters must follow the '%', so "%3" at the end is copied as it is. In "%3A" the
        // digits are 3 and 10, giving 3 * 16 + 10 = 58, the colon.
        if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(text[i + 1])) >= 0 &&
            (lo = HexValue(text[i + 2])) >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string _unescapeEncOpt(const char* text)
{
    return text ? _unescapeEncOpt(std::string(text)) : std::string();
}

std::string _trimCS(const std::string& text)
{
    static const char kTrim[] = " \t\n\a";
    const size_t first = text.find_first_not_of(kTrim);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(kTrim) - first + 1);
}

void test_esc1()
{
    printf("\n=========== Escape/Unescape enc-opt test ===========\n");
    for (const char* t : {"ampersand=%25.", "colon=%3A.", "colon=%3a.", "broken esc=%3."})
        printf("\tesp %s\n", _unescapeEncOpt(t).c_str());
    for (const char* t : {"[esc]ampersand=%.", "[esc]colon=:."})
        printf("\tune %s\n", _escapeEncOpt(t).c_str());
    printf("\n");
}
