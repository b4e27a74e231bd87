// The frame pool of outputs that show no picture: frames that carry the output format in every
// view but no pixel storage, so packers skip them.
#pragma once
#include "TransDecoder/Output/VideoOutput.h"

using OutputFramePool = VideoOutFrame* [CVideoOutputComponent::kPoolSlots];

// Fills the empty slots among the first count; returns the slots filled (count at most 20).
int PlainPoolAlloc(OutputFramePool& pool, int count, const VideoFmt& fmt);
void PlainPoolRelease(OutputFramePool& pool);
