// The file source of file playback: local files through the system's buffered file calls, and
// files on a web server for names that begin with "http".
#pragma once
#include <cstddef>
#include <cstdio>

// What the HTTP hand-off passes for a file on a server: login, password and playback time offset.
// Written by the hand-off listener under ParamsMux before it asks for the restart that reads them.
extern char HttpFileLogin[256];
extern char HttpFilePass[256];
extern char HttpFileOffset[256];

FILE* FS_fopen(const char* name, const char* mode);
size_t FS_fread(void* buffer, size_t size, size_t count, FILE* file);
int FS_feof(FILE* file);
int FS_fclose(FILE* file);
