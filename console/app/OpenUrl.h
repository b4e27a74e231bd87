// Web addresses from the menus and pages go to the platform's URL opener.
#pragma once
#include <string>

// Opens an http or https address without waiting; anything else is refused (and reported), so
// neither a file nor a program can be opened through it. True when the opener was started.
bool _open_ex_url_(const std::string& url);
