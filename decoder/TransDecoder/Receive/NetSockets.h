// Socket helpers of the network input.
#pragma once
#include <cstdint>

// Opens the socket of a mode: bound to all interfaces, port reuse as the mode allows, multicast
// group joined, 1024000-byte receive buffer, non-blocking, listening for TCP. -1 on failure.
int openSocket(int mode, const char* interface, const char* group, int port, bool tcp);
// The slot index of a new poll entry (reusing a closed one), or -1 when all 32 are in use.
int addTransportSocket(int fd);
// Makes a descriptor blocking or non-blocking; true on success.
bool setSocketBlocking(int fd, bool blocking);

// Joins or leaves an IPv4 multicast group on a socket. With interface address 0.0.0.0 the system
// picks the interface by its routes; when it has none for the group, the first usable local
// interface is taken. The interface used for a join is the one its leave needs.
bool MulticastMembership(int fd, const char* group, const char* interface, bool join, int* error);
