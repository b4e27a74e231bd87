// Escaping of values put into service commands: ':' separates a command's fields and '%' starts
// an escape, so both travel as "%3A" and "%25".
#pragma once
#include <string>

class wxString;

std::string _escapeEncOpt(const std::string& text);
std::string _escapeEncOpt(const char* text);       // null gives ""
std::string _escapeEncOpt(const wxString& text);   // escapes the UTF-8 form
// The same escaping, for the parameter fields whose values are escaped.
std::string _escapeQMEncOpt(const std::string& text);

// '%' and two hexadecimal digits (either case) become that byte; anything else is copied.
std::string _unescapeEncOpt(const std::string& text);
std::string _unescapeEncOpt(const char* text);     // null gives ""

// Without leading and trailing blanks, tabs, line feeds and BEL characters.
std::string _trimCS(const std::string& text);

// The escaping self-test of the command-line switch "unit-test": prints its results.
void test_esc1();
