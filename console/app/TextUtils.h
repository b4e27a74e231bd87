// Small text helpers shared by the console's parts.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <wx/arrstr.h>

class wxMemoryInputStream;

// Cuts text at every occurrence of sep (whole, left to right, no overlap). Pieces before an
// occurrence are kept, empty ones only when skip_empty is false; the rest after the last
// occurrence only when it is not empty. A null text, or a null or empty separator, gives no piece.
std::vector<std::string> split(const char* text, const char* sep, bool skip_empty);

// A decimal number at the start of text: leading white space, an optional sign, digits; what
// follows the digits is ignored and values beyond an int are held at its limits. False (value
// untouched) when there is no digit.
bool scan_int(const char* text, int& value);

// split without skipping.
std::vector<std::string> _strtok3(const char* text, const char* sep);

// At most max bytes of a UTF-8 text, never ending inside a character.
std::string cut_utf8(const std::string& text, size_t max);

// The texts (UTF-8) as a list for a choice control, in the same order.
wxArrayString svs2was(const std::vector<std::string>& texts);

// A new stream over bytes built into the program; the caller deletes it, the bytes outlive it.
wxMemoryInputStream* load_mem_input(const void* data, size_t length);
