// The terms of use and credits shown by the main window's "Legal" dialog and its about box.
#pragma once
#include <string>

// The text, UTF-8, with the year of its ownership notice brought to the current year.
std::string getLegalText();
