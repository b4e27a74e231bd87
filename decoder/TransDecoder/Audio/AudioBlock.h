// One block of queued audio: a slice of the output engine's sample storage, keyed by the stream
// time of its first unread frame.
#pragma once
#include "Common/LineBuffer.h"
#include "Common/Tailer.h"

class CAudioBlock : public CLineBuffer<unsigned char, false, 0>, public CTailerElement<double> {
public:
    CAudioBlock(unsigned char* storage, int frames, int channels, int bytesPerSample);

    // Copies min(free room, frames) frames of sourceChannels 16-bit samples into the block with
    // the channel mapping of CopyInterleaved; returns the frames placed.
    int InsertFrames(const void* data, int frames, int sourceChannels);
    // Moves up to frames frames out (only drops them when out is null); returns the count.
    int ExtractFrames(void* out, int frames);

    int Frames() const { return int(Used() / size_t(frameBytes_)); }
    int RoomFrames() const { return int(Room() / size_t(frameBytes_)); }

    const int channels;
    const int bytesPerSample;

private:
    const int frameBytes_;
};
