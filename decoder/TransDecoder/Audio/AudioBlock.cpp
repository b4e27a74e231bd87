/*
 * Moves whole frames into and out of one fixed slice of sample storage; both directions cut the
 * request down to the room or the frames left and return the count really moved, so the caller has
 * to carry on with the rest itself.
 */
#include "TransDecoder/Audio/AudioBlock.h"

#include <cstring>

#include "TransDecoder/Audio/AudioChannels.h"

CAudioBlock::CAudioBlock(unsigned char* storage, int frames, int channels, int bytesPerSample)
    : CLineBuffer<unsigned char, false, 0>(storage, size_t(frames) * size_t(channels) * size_t(bytesPerSample)),
      channels(channels),
      bytesPerSample(bytesPerSample),
      frameBytes_(channels * bytesPerSample)
{
}

int CAudioBlock::InsertFrames(const void* data, int frames, int sourceChannels)
{
    if (!data || frames <= 0)
        return 0;
    const int n = frames < RoomFrames() ? frames : RoomFrames();
    if (n <= 0)
        return 0;
    if (sourceChannels == channels) {
        InsertFrom(static_cast<const unsigned char*>(data), size_t(n) * size_t(frameBytes_));
        return n;
    }
    // Remapping works on int16_t samples, so other sample sizes get 0 when the counts differ;
    // equal counts were copied as bytes above, whatever the sample size.
    if (bytesPerSample != 2)
        return 0;
    // The write position of a 16-bit block stays aligned: every frame is a whole number of samples.
    CopyInterleaved(reinterpret_cast<int16_t*>(wr), channels, static_cast<const int16_t*>(data), sourceChannels, n);
    // CopyInterleaved only fills the memory; without this the frames would not count as used.
    Append(size_t(n) * size_t(frameBytes_));
    return n;
}

int CAudioBlock::ExtractFrames(void* out, int frames)
{
    if (frames <= 0)
        return 0;
    const int n = frames < Frames() ? frames : Frames();
    const size_t bytes = size_t(n) * size_t(frameBytes_);
    if (out)
        ExtractTo(static_cast<unsigned char*>(out), bytes);
    else
        Remove(bytes);
    return n;
}
