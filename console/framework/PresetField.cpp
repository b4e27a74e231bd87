/*
 * Turns control values into "set::tag::value" commands and answers back into control values, with
 * subclasses varying the range test, the clamping and the text form. An integer goes from setCmds
 * through setCmd(int), which clamps and consults the hook, to setCmdInt and usually on to
 * setCmd(string), where the text is cleaned. On the way back parseGetInt tries the hook or the
 * class's own reading, and falls back to return_on_err_int. Flags and hooks are public data that
 * change these paths per object.
 */
#include "PresetField.h"

#include <cstdio>
#include <cstdlib>

#include "EncOptEscape.h"
#include "TextUtils.h"

namespace {

constexpr size_t kValueMax = 255;
constexpr size_t kSpaceMax = 254;

// Characters a value never carries, in the order they are replaced.
constexpr char kIllegal[] = {'\r', '\n', '\t', '"', '\'', '&', ';', ':', '\\', '*', '?', '<', '>', '|'};

}  // namespace

// A null value becomes empty text, but key, label and tag must not be null, since they are copied
// straight into std::string.
PresetField::PresetField(const char* key, const char* label, const char* tag, const char* value)
    : key(key), label(label), tag(tag), value(std::string(value ? value : "").substr(0, kValueMax))
{
}

PresetField::PresetField(const char* key, const char* label, const char* tag, int kind, int ivalue)
    : kind(kind), key(key), label(label), tag(tag), ivalue(ivalue)
{
}

PresetField::~PresetField() = default;

std::string PresetField::getCmd() const
{
    return get_command.empty() ? "get::" + tag : get_command;
}

std::string PresetField::_kill_illigal_char(const std::string& v, char replacement, bool trim)
{
    // Trimming comes first, so blanks made from LF or TAB at the ends survive only when trim is
    // off: "a:b\n" with '_' gives "a_b " untrimmed and "a_b" trimmed.
    std::string out = trim ? _trim_cs(v) : v;
    for (char bad : kIllegal) {
        const char with = bad == '\n' || bad == '\t' ? ' ' : replacement;
        for (char& c : out)
            if (c == bad)
                c = with;
    }
    return out;
}

std::string PresetField::_handle_illigal_char(const std::string& v, char replacement, bool trim) const
{
    // Escaping takes the place of replacing, so replacement has no effect here, and trimming
    // follows the escaping instead of preceding it.
    if (escape_value) {
        const std::string escaped = _escapeQMEncOpt(v);
        return trim ? _trim_cs(escaped) : escaped;
    }
    return _kill_illigal_char(v, replacement, trim);
}

// With tag "gain" and the default replace_char, "a:b" gives "set::gain::a_b". Replacing the colon
// keeps a value from forming another "::" separator.
std::string PresetField::setCmd(const std::string& v) const
{
    const std::string clean = _handle_illigal_char(v, replace_char, false);
    if (read_only)
        return std::string();
    return "set::" + tag + "::" + clean;
}

std::string PresetField::setCmd(const char* v) const
{
    return setCmd(std::string(v ? v : ""));
}

std::string PresetField::setCmd(int n) const
{
    // Clamping precedes the hook, so a hook on a field limited to 0..10 gets 10 for 15. The hook
    // is asked before read_only is tested and so decides for read-only fields too.
    n = clampInt(n);
    if (set_int_hook)
        return set_int_hook(n);
    if (read_only)
        return std::string();
    return setCmdInt(n);
}

std::string PresetField::setCmdInt(int n) const
{
    return setCmd(std::to_string(n));
}

// The value is cleaned once, by setCmd: cleaning twice would escape an escaped value again.
std::vector<std::string> PresetField::setCmds(const std::string& v) const
{
    if (read_only)
        return {};
    return {setCmd(v)};
}

std::vector<std::string> PresetField::setCmds(const char* v) const
{
    return setCmds(std::string(v ? v : ""));
}

std::vector<std::string> PresetField::setCmds(int n) const
{
    // This hook gets n as given, before clamping, and also comes ahead of the read_only test.
    if (set_int_list_hook)
        return set_int_list_hook(n);
    if (read_only)
        return {};
    return {setCmd(n)};
}

std::string PresetField::return_on_err(int) const
{
    return value;
}

int PresetField::return_on_err_int(int mode) const
{
    // With error_mode -1, mode 0 gives -1, which lets a caller tell a failure from a real value;
    // with error_mode 2 it gives ivalue. An explicit mode 5 gives 5.
    if (mode == 0)
        mode = error_mode;
    return mode >= 0 && mode <= 2 ? ivalue : mode;
}

std::string PresetField::parseGet_ext(const std::string&, int mode) const
{
    return return_on_err(mode);
}

int PresetField::parseGetInt_ext(const std::string& answer, int mode)
{
    // Unlike parseGetInt, this does not read the answer itself: without a hook the result is the
    // error result.
    return parse_int_hook ? parse_int_hook(answer, this, mode) : return_on_err_int(mode);
}

std::string PresetField::parseGet(const std::string& answer, int) const
{
    return answer;
}

int PresetField::parseChecked(const std::string& answer, int mode) const
{
    int n;
    // The order matters: n is uninitialised until scan_int succeeds, so the range test must come
    // second.
    if (scan_int(answer.c_str(), n) && _is_in_range(n))
        return n;
    return return_on_err_int(mode);
}

int PresetField::parseIntChecked(const std::string& text) const
{
    return parseChecked(text, 0);
}

int PresetField::parseGetInt(const std::string& answer, int mode)
{
    // A hook's result is returned as it is, without the range test.
    return parse_int_hook ? parse_int_hook(answer, this, mode) : parseChecked(answer, mode);
}

void PresetField::setLabelList(const std::vector<std::string>& list)
{
    labels = list;
}

std::vector<std::string> PresetField::getLabelList() const
{
    return labels;
}

bool PresetField::_is_in_range(int) const
{
    return true;
}

bool PresetField::is_inttype() const
{
    // Relies on the integer kinds being numbered without a gap from 1 to 5. PFK_SLIDER lies
    // outside, but PresetField_SLIDER objects keep PFK_INT_RANGE and so count as integers.
    return kind >= PFK_INT && kind <= PFK_INT_RANGE;
}

int PresetField::ord2val(int ordinal, int) const
{
    // Without a value list, ordinal and value are the same number and the fallback is not needed.
    return ordinal;
}

int PresetField::val2ord(int value, int) const
{
    return value;
}

PresetField_RO::PresetField_RO(const char* key, const char* label, const char* tag, const char* value)
    : PresetField(key, label, tag, value)
{
    read_only = true;
}

PresetField_SPACE::PresetField_SPACE(const char* key, const char* label, const char* tag, const char* text)
    : PresetField(key, label, tag, "")
{
    // Set here rather than through the base constructor because the limit is 254, one less than
    // for other text fields.
    value = std::string(text ? text : "").substr(0, kSpaceMax);
    read_only = true;
    hidden = true;
    accept_empty = true;
}

PresetField_INT::PresetField_INT(const char* key, const char* label, const char* tag, int def)
    : PresetField(key, label, tag, PFK_INT, def)
{
}

PresetField_INT_RO::PresetField_INT_RO(const char* key, const char* label, const char* tag, int def)
    : PresetField_INT(key, label, tag, def)
{
    read_only = true;
}

PresetField_INT_ORPHAN::PresetField_INT_ORPHAN(const char* key, const char* label, const char* tag, int def)
    : PresetField_INT(key, label, tag, def)
{
    static_value = true;
}

PresetField_SUB_INT::PresetField_SUB_INT(const char* key, const char* label, const char* tag, int def,
                                         const std::vector<int>& values, const std::vector<std::string>& list)
    : PresetField_INT(key, label, tag, def), values(values)
{
    // Replaces the PFK_INT set by the base constructor. Labels belong to values by position, and
    // their counts are not compared, so both lists have to be given in the same order and length.
    kind = PFK_SUB_INT;
    if (!list.empty())
        labels = list;
}

std::vector<std::string> PresetField_SUB_INT::getLabelList() const
{
    return labels;
}

bool PresetField_SUB_INT::_is_in_range(int n) const
{
    // An empty list accepts no number, so parsing then gives the error result.
    for (int v : values)
        if (v == n)
            return true;
    return false;
}

int PresetField_SUB_INT::ord2val(int ordinal, int fallback) const
{
    // With values 8, 16, 32, ordinal 1 gives 16 and ordinal 3 the fallback. The test for negatives
    // must precede the cast to size_t, which would turn them into huge indexes.
    return ordinal >= 0 && ordinal < int(values.size()) ? values[size_t(ordinal)] : fallback;
}

int PresetField_SUB_INT::val2ord(int value, int fallback) const
{
    // With values 8, 16, 32, the value 32 gives 2. For a duplicate the first position wins, so
    // ord2val followed by val2ord may give a smaller ordinal.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value)
            return int(i);
    return fallback;
}

int PresetField_SUB_INT::_not_used__parseGetInt(const std::string& answer, int mode)
{
    return parseChecked(answer, mode);
}

PresetField_SUB_INT_RO::PresetField_SUB_INT_RO(const char* key, const char* label, const char* tag, int def,
                                               const std::vector<int>& values, const std::vector<std::string>& list)
    : PresetField_SUB_INT(key, label, tag, def, values, list)
{
    read_only = true;
}

PresetField_INT_RANGE::PresetField_INT_RANGE(const char* key, const char* label, const char* tag, int def, int min,
                                             int max, const std::vector<std::string>& list)
    : PresetField_INT(key, label, tag, def), min(min), max(max)
{
    kind = PFK_INT_RANGE;
    if (!list.empty())
        labels = list;
}

bool PresetField_INT_RANGE::_is_in_range(int n) const
{
    return n >= min && n <= max;
}

PresetField_ZERO_ONE::PresetField_ZERO_ONE(const char* key, const char* label, const char* tag, int def)
    : PresetField_INT_RANGE(key, label, tag, def, 0, 1)
{
    // Constructor bodies run from base to derived, so the last assignment stands: this overrides
    // PFK_INT_RANGE, and PresetField_ONOFF overrides this in turn.
    kind = PFK_ZERO_ONE;
}

PresetField_ZERO_ONE_RO::PresetField_ZERO_ONE_RO(const char* key, const char* label, const char* tag, int def)
    : PresetField_ZERO_ONE(key, label, tag, def)
{
    read_only = true;
}

PresetField_ONOFF::PresetField_ONOFF(const char* key, const char* label, const char* tag, int def)
    : PresetField_ZERO_ONE(key, label, tag, def)
{
    kind = PFK_ONOFF;
}

std::string PresetField_ONOFF::setCmdInt(int n) const
{
    // Nonzero means ON. The command is built directly, since the two fixed words need no cleaning
    // and setCmd(int) has already dealt with read_only.
    return "set::" + tag + "::" + (n ? "ON" : "OFF");
}

int PresetField_ONOFF::parseGetInt(const std::string& answer, int mode)
{
    // The whole text is compared and case counts, so "on" or "01" gives the error result. No parse
    // hook is consulted.
    if (answer == "0" || answer == "OFF")
        return 0;
    if (answer == "1" || answer == "ON")
        return 1;
    return return_on_err_int(mode);
}

PresetField_SLIDER::PresetField_SLIDER(const char* key, const char* label, const char* tag, int def, int min, int max,
                                       double real_min, double real_max)
    : PresetField_INT_RANGE(key, label, tag, def, min, max), real_min(real_min), real_max(real_max)
{
}

std::string PresetField_SLIDER::setCmdInt(int n) const
{
    // A slider without a step span stands for the bottom of its real range.
    const double x = max != min ? double(n) * (real_max - real_min) / double(max - min) : real_min;
    char text[64];
    snprintf(text, sizeof text, "%.4f", x);
    return setCmd(text);
}

int PresetField_SLIDER::parseGetInt(const std::string& answer, int mode)
{
    if (parse_int_hook)
        return parse_int_hook(answer, this, mode);
    const char* start = answer.c_str();
    char* end = nullptr;
    const double x = strtod(start, &end);
    // strtod stops at the first character that does not fit, so "1.5 x" reads as 1.5; end equals
    // start when there is no number at all. An empty real range would divide by zero below.
    if (end == start || real_max == real_min)
        return return_on_err_int(mode);
    const double steps = x * double(max - min) / (real_max - real_min);
    // Written as a negation because comparisons with NaN are false, so NaN ends here too. Both
    // limits are tested before the cast, as converting a double beyond the int range is undefined.
    if (!(steps > double(min)))
        return min;  // also NaN
    if (steps >= double(max))
        return max;
    // The fraction is dropped: over 0.0..2.0 in 100 steps, 1.239 gives 61.95 and so 61.
    return int(steps);
}

std::vector<std::string> ss2strl(const char* const* array, int n)
{
    std::vector<std::string> out;
    // A null array or an n of zero or less gives an empty list. A null entry becomes empty text
    // instead of being skipped, so that later texts keep their positions.
    for (int i = 0; array && i < n; ++i)
        out.emplace_back(array[i] ? array[i] : "");
    return out;
}

std::string _trim_cs(const std::string& text)
{
    return _trimCS(text);
}
