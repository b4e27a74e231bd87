// Reading a whole small file (INI, preference, relay-server list) with a limit on its size.
#pragma once
#include <cstddef>
#include <string>

enum class FileRead { Ok, Missing, Unreadable, TooLarge };

// Reads the file into text; a file of more than `limit` bytes is not read.
FileRead read_small_file(const std::string& path, size_t limit, std::string& text);
