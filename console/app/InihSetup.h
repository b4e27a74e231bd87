// inih's reading rules for the console's INI file (kept apart: inih's header names a type
// ini_reader, which is also the name of the console's reader).
#pragma once
#include <cstddef>

// No line of a text of up to `longest` bytes is cut (inih would read the rest of a cut line as
// a line of its own), and ';' inside a value is part of it; lines starting with ';' or '#' stay
// comments.
void configure_inih(size_t longest);
