// Reading a whole small file (INI, preference, relay-server list) with a limit on its size.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

enum class FileRead { Ok, Missing, Unreadable, TooLarge };

// Reads the file into text; a file of more than `limit` bytes is not read.
FileRead read_small_file(const std::string& path, size_t limit, std::string& text);

// Writes data to a new file beside path and renames it over path, so that a failed or interrupted
// save never leaves a cut file. The new file gets mode less the umask. False when nothing changed.
bool write_replacing(const std::string& path, const std::string& data, mode_t mode);
