/*
 * Translates between the program's numbers and the service's for resolution, standby delay and
 * down-conversion. Setters build command texts, and parsers read an answer through NumberOr, which
 * supplies the field's error result when no number is found.
 */
#include "FieldConverters.h"

#include <iterator>

#include "PresetField.h"
#include "TextUtils.h"

namespace {

constexpr int kDownconvert = 200;
constexpr int kStandbyAction = 5303;
constexpr int kStandbyDelays[] = {1, 2, 5, 10, 15, 20, 25, 30, 60};

// The number in the answer, or the field's error result (-1 without a field).
bool NumberOr(const std::string& answer, PresetField* field, int mode, int& n)
{
    if (scan_int(answer.c_str(), n))
        return true;
    n = field ? field->return_on_err_int(mode) : -1;
    return false;
}

int Number(const std::string& answer, PresetField* field, int mode)
{
    int n;
    NumberOr(answer, field, mode, n);
    return n;
}

}  // namespace

std::string _resolutionCmd_2(int n, bool, bool)
{
    // 201 becomes 1 and then 2, while 5 stays 5. The down-conversion part is lost here and travels
    // in the separate command of _setResolutionCmds_2.
    if (n >= kDownconvert)
        n -= kDownconvert;
    if (n >= 0 && n <= 3)
        n = 3 - n;
    return "set::resolution::" + std::to_string(n);
}

std::string _setResolutionCmd_2(int n)
{
    return _resolutionCmd_2(n, true, false);
}

std::vector<std::string> _setResolutionCmds_2(int n)
{
    return {_setResolutionCmd_2(n), "msleep:50", n < kDownconvert ? "set::downconvert::0" : "set::downconvert::1"};
}

int _parse_reso_(const std::string& answer, PresetField* field, int mode)
{
    int n;
    // An error result returns at once, since reversing it could turn an error value of 0 into a
    // valid-looking 3.
    if (!NumberOr(answer, field, mode, n))
        return n;
    return n >= 0 && n <= 3 ? 3 - n : n;
}

int standby_delay_v2o(int seconds)
{
    // The search starts at 1 because 0 already serves both one second and an unlisted delay.
    for (int i = 1; i < int(std::size(kStandbyDelays)); ++i)
        if (kStandbyDelays[i] == seconds)
            return i;
    return 0;
}

std::string set_standby_delay(int seconds)
{
    const int ordinal = standby_delay_v2o(seconds);
    if (ordinal < 0 || ordinal >= int(std::size(kStandbyDelays)))
        return std::string();
    // 30 seconds has ordinal 7 and gives "set::action::5310".
    return "set::action::" + std::to_string(kStandbyAction + ordinal);
}

int _parse_standby_delay(const std::string& answer, PresetField* field, int mode)
{
    return Number(answer, field, mode);
}

int _parse_dwcvthd_(const std::string& answer, PresetField* field, int mode)
{
    return Number(answer, field, mode);
}
