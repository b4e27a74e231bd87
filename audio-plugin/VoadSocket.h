// The local stream sockets of the audio link: the listening sockets, closing, and the room left in
// a reader's send buffer.
#pragma once
#include <cstddef>

// A listening socket at path, or -1 (logged). Only a socket file already at the path is removed;
// the new one is open to the owner and the group only.
int VOAD_SetupSrv(const char* path);
// Shuts down and closes any socket other than -1, logging each step.
void closeTheSock(int sock);

// Whether a record of `bytes` fits in the socket's send buffer now; false when that cannot be read.
// queued receives the bytes still queued (-1 when unknown).
bool SocketHasRoom(int sock, size_t bytes, int* queued = nullptr);

// Sends all of `size` bytes without blocking or raising a broken-pipe signal; the bytes sent
// (fewer on failure, errno set).
size_t SocketSendAll(int sock, const void* data, size_t size, bool more);
