// File and environment helpers of the system layer.
#pragma once
#include <cstddef>

// open(2) with close-on-exec; created files get mode & ~umask (the umask is never cleared).
int _open(const char* path, int flags, int mode = 0);
// 0 when missing (or null), else 1 + 2 readable + 4 writable.
int GetAccessTo(const char* path);
// Expands $NAME and ${NAME} without a shell; keeps the first line, at most 319 characters.
// Returns the length plus 1, or 0 on failure (dst is then empty).
int ExpandEnvironmentStringsA(const char* text, char* dst, size_t size);
// Folder of the running program's executable file, without a trailing '/'. Returns its length,
// 0 when it cannot be told or does not fit (dst is then empty).
size_t GetProgramDir(char* dst, size_t size);
