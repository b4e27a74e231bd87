// The stream format check against the stream's information tags: the stream and the encoder's
// input format, taken whole from the tags or rebuilt from size and rate, confirm the format the
// decoder runs with, or store the new ones and ask for a restart.
#pragma once
#include "Common/VideoFmt.h"
#include "Transport/StreamTags.h"

struct FrameReceived;

// The stream's tags and, once one is complete, a frame; null at the start of a stream. 1 when a
// format switch was started, else 0.
int CheckFormatTags(SInfoTags& info, FrameReceived* frame);
// Stream and input (origin) format from width, height and rate only, by broadcast conventions and
// the encoder's native colour mode.
VideoFmt FormatReconstruct(VideoFmt& origin, const SInfoTags& tags, int slices, EColorSampling sampling);
// Field order for InvertFields from the sender's platform and hints (-1: hint not given); where
// they tell nothing the current InvertFields stays.
int CheckFieldOrder(int platform, int deinterlace, int source, int swap, int height);

// The stream's format has been confirmed.
extern int SignalWasLocked;
