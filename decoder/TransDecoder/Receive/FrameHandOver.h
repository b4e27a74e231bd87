// The queue of assembled frames between the frame assembler and the decoder thread; the receive
// buffer reaches it only through the CFrameQueue link that RecvFramesOpen sets.
#pragma once
#include <cstddef>
#include <cstdint>

// Stream drop: the assembler forgets its frame in progress at its next pass.
void RecvFramesDropRequest();
// Stream drop: every queued frame goes back to the pool.
void RecvFramesReturnAll();
size_t RecvFramesQueued();
// Time stamp of the first queued frame; false when none is queued.
bool RecvFirstFrameStamp(uint32_t* stamp);
