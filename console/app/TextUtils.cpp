/*
 * Splits, scans, converts and shortens text for the console. The functions keep no state and
 * return new objects, apart from scan_int, which writes its result through a reference.
 */
#include "TextUtils.h"

#include <wx/mstream.h>

#include <climits>
#include <cstring>

// With "," and skip_empty false, "a,,b," gives "a", "" and "b": the empty middle piece stays,
// while nothing is added after the last separator.
std::vector<std::string> split(const char* text, const char* sep, bool skip_empty)
{
    std::vector<std::string> pieces;
    if (!text || !sep || !*sep)
        return pieces;
    const size_t step = strlen(sep);
    const char* from = text;
    for (const char* hit; (hit = strstr(from, sep)) != nullptr; from = hit + step) {
        if (hit > from || !skip_empty)
            pieces.emplace_back(from, size_t(hit - from));
    }
    if (*from)
        pieces.emplace_back(from);
    return pieces;
}

bool scan_int(const char* text, int& value)
{
    if (!text)
        return false;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Stops growing once v passes INT_MAX, so v stays below 22 thousand million and cannot
        // overflow however many digits follow. The loop still walks over them; "3000000000" ends
        // as INT_MAX.
        if (v <= INT_MAX)
            v = v * 10 + (*text - '0');
    }
    if (negative)
        v = -v;
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    return true;
}

std::vector<std::string> _strtok3(const char* text, const char* sep)
{
    return split(text, sep, false);
}

wxArrayString svs2was(const std::vector<std::string>& texts)
{
    wxArrayString out;
    out.reserve(texts.size());
    for (const std::string& t : texts) {
        wxString s = wxString::FromUTF8(t.data(), t.size());
        // Text that is not UTF-8 is shown byte for byte rather than lost.
        if (s.empty() && !t.empty())
            s = wxString(t.data(), wxConvISO8859_1, t.size());
        out.Add(s);
    }
    return out;
}

wxMemoryInputStream* load_mem_input(const void* data, size_t length)
{
    return new wxMemoryInputStream(data, length);
}

std::string cut_utf8(const std::string& text, size_t max)
{
    if (text.size() <= max)
        return text;
    // text[end] is the first byte left out. For "aé", three bytes, and max 2, that is the second
    // byte of "é", so end moves back to 1 and "a" remains.
    size_t end = max;
    // Back over continuation bytes to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
