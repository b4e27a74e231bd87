// Stream recording and file playback, as the receive buffer uses them.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// The playback reader has reached the end of its file: the buffer then releases everything.
extern std::atomic<bool> EndOfVideoFile;

// Writes one record of a raw packet (receive-only recording); opens the file when none is open.
void FileStorePacket(const void* packet, size_t length);
// Closes the recording file (stream drop); the next stream starts a new one.
void FileStoreClose();

// Body of the thread "File Play": feeds the records of the playback file (a FILE* of the file
// source) to the receive stack, then sets EndOfVideoFile.
uint32_t FilePlayThread(void* file);
