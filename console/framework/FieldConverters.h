// Fields whose values the service numbers in a way of its own: the resolution (the first four
// sizes in reverse order, 200 and above with down-conversion), the standby delay (numbered
// actions) and the down-conversion switch. The registry installs these on their fields.
#pragma once
#include <string>
#include <vector>

class PresetField;

// "set::resolution::N": 0..3 become 3..0, 4..6 stay; 200 is taken off first. The flags change
// nothing.
std::string _resolutionCmd_2(int n, bool flag1, bool flag2);
std::string _setResolutionCmd_2(int n);
// The resolution, "msleep:50", then "set::downconvert::0" (n < 200) or "::1".
std::vector<std::string> _setResolutionCmds_2(int n);
// 0..3 become 3..0, other numbers pass; no number: the field's error result (-1 without one).
int _parse_reso_(const std::string& answer, PresetField* field, int mode);

// 2 -> 1, 5 -> 2, 10 -> 3, 15 -> 4, 20 -> 5, 25 -> 6, 30 -> 7, 60 -> 8, anything else -> 0.
int standby_delay_v2o(int seconds);
// "set::action::" 5303 + the ordinal.
std::string set_standby_delay(int seconds);
int _parse_standby_delay(const std::string& answer, PresetField* field, int mode);

// The number as it comes, without the 0..1 check.
int _parse_dwcvthd_(const std::string& answer, PresetField* field, int mode);
