// The receive side of the pipeline: network input or file playback feeding the receive buffer,
// and the frame assembler taking frames out of it.
#pragma once

// 1 when the transport is open, 0 on failure.
int Transport_Init();
// Stops the assembler and the playback reader, frees the buffer's slots and the frame pool. A
// playback file stays open for the next start unless its end was reached.
void Transport_Close();
// The receive side's 1 ms wait: in file playback the file source gets its idle turn first (and
// the wait is left out when it had something to do).
void TransportIdleWait();
