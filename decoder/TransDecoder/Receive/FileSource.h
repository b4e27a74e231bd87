// The file source of file playback: local files through the system's buffered file calls, and
// files on a web server for names that begin with "http" (any letter case), fetched with the
// login, password and time offset of an HTTP hand-off.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdio>

// Written by an HTTP hand-off before it asks for a restart; read when the file is opened.
extern char HttpFileLogin[256];
extern char HttpFilePass[256];
extern char HttpFileOffset[256];

// Settings of the web server requests: the server's port (80), and the time-out in ms of a
// connection, of each request with its reply header, and of a download that stops sending.
constexpr const char* kHttpFilePortKey = "HttpFilePort";
constexpr const char* kHttpFileTimeoutKey = "HttpFileTimeout";

// Null when the file cannot be opened. An "https://" name is refused (no secure download here).
FILE* FS_fopen(const char* name, const char* mode);
// Items read. From a web server: fewer at the end of the data, after an error or a stalled
// download (FS_feof then reports the end), or when the cancel flag turned true (not the end: the
// download goes on at the next read).
size_t FS_fread(void* buffer, size_t size, size_t count, FILE* file);
int FS_feof(FILE* file);
int FS_fclose(FILE* file);
// Reads of the file stop waiting once *flag is true (null: never); for the thread that reads.
void FS_SetCancel(FILE* file, const std::atomic<bool>* flag);
