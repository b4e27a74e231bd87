// What the network input sends to and asks of relay servers: the START and STOP requests that keep
// a server sending, and the error state of a session.
#pragma once
#include <cstddef>

#include "TransDecoder/Base/LiveServer.h"

// The START and STOP requests of a server mode (2: the live-server record; 4: the session code),
// each "QUILLMARK_TRANSPORT_CLIENT_REQUEST" and the encrypted login envelope. Each returns the
// request's length, 0 when it does not fit (logged).
size_t BuildServerStart(int mode, const IpLiveSrv& live, const IpSession& session, char* out, size_t size);
size_t BuildServerStop(int mode, const IpLiveSrv& live, char* out, size_t size);

// The error state that a session resolve result stands for: -4 5, -3 6, -2 3, -1 0, below -4 1.
unsigned SessionErrorState(int result);
