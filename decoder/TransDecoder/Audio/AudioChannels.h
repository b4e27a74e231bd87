// Channel mapping of interleaved 16-bit frames between two channel counts.
#pragma once
#include <cstdint>

// Copies frames from src (srcChannels a frame) into dst (dstChannels a frame):
// equal counts copy; into mono the first two channels are averaged; into fewer channels the first
// ones are kept; into more channels the source channels are copied and the rest are zero. A mono
// source goes to the centre channel (index 2) of a wider frame, or to both channels of a stereo one.
// Nothing is copied when a count is below 1.
void CopyInterleaved(int16_t* dst, int dstChannels, const int16_t* src, int srcChannels, int frames);
