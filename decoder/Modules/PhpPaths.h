// File paths that arrive over the control port: the console escapes ':' and '%' in them, and
// whatever they name is read later by the output set-up, so only regular files of a bounded size
// are taken (a FIFO or a device would block the reader).
#pragma once
#include <cstddef>
#include <cstdint>

// Largest file a path set over the port may name.
constexpr int64_t kPortFileMax = 256ll << 20;

enum PortPathCheck { kPathMissing, kPathUsable, kPathRefused };

// What the path names: usable (a regular file up to kPortFileMax), missing, or refused (anything
// else: a FIFO, a device, a folder, a file too large). Never opens the path.
PortPathCheck PhpCheckFilePath(const char* path);
// True when the path names a folder.
bool PhpIsFolder(const char* path);
// The answer of the plain command "CheckLutFile" for an escaped path: "1D3", "3D", "FC" or "ERR".
const char* PhpCheckLutFile(const char* path);
