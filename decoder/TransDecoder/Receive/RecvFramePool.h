// The frames of the receive side: a bounded pool of frames and the queue of complete frames in
// arrival order. The frame assembler fills frames and queues them, the decoder thread takes them
// (TakeReceived) and gives them back (ReturnReceived).
#pragma once
#include <cstdint>

#include "Common/Tailer.h"
#include "TransDecoder/Receive/RecvFrame.h"

struct SRecvFrame : CTailerElement<uint32_t>, FrameReceived {};

using CRecvFramePool = CTailerPool<SRecvFrame, uint32_t, true>;
using CRecvFrameTail = CTailer<SRecvFrame, uint32_t, true>;

extern CRecvFramePool RecvFramePool;  // limit: VideoMaxFramesInBuffer + 3
extern CRecvFrameTail RecvFrameTail;

// Transport start: the pool's limit; the queue becomes the one the receive buffer sees.
void RecvFramesOpen(int64_t limit);
// Transport close: queued frames go back to the pool, the pool is checked and freed.
void RecvFramesClose();
// A frame goes back to the pool, reset.
void RecvFrameRecycle(SRecvFrame* frame);
// True once after RecvFramesDropRequest: the assembler forgets its frame in progress.
bool RecvFramesDropTaken();
bool RecvFramesDropPending();
