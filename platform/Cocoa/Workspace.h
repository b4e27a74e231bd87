// The workspace's URL opener: hands an address to the desktop's opener (on this machine
// xdg-open, found on the search path) as its one argument, without a shell, and does not wait
// for it. False when the opener could not be started.
#pragma once
#include <string>

bool PlatOpenUrl(const std::string& url);
