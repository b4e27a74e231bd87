// The "Observer" thread: once a second the front-panel hints, the console keyboard, the status
// lines, the banner texts and the local address, the watch for a video device, the HDR values.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t ObserverThread(void*);

// Walks one line typed on the console (at most 31 bytes) and runs its commands.
void ObserverCommand(const char* line, size_t length);
// Reads the console keyboard when a line is ready; never waits. False once standard input ended.
bool ObserverKeyboard();
// Re-reads the HDR defaults, the same that the output set-up reads.
void ObserverRefreshHdr();
