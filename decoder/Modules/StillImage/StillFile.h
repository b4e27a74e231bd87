// File access of the still-image loaders and savers: only regular files are read or written, so a
// path never reaches a FIFO, a device or, when writing, a link's target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Opens a regular file for reading (non-blocking open, so a FIFO cannot hang us); -1 otherwise.
int StillOpenRead(const char* path);
// All of a regular file of at most maxBytes; false otherwise.
bool StillReadFile(const char* path, std::vector<uint8_t>& bytes, size_t maxBytes);
// Creates or truncates a regular file with mode 0644, never through a symbolic link; -1 with errno
// set otherwise.
int StillCreateFile(const char* path);
