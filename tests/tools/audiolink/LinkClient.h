// Test-side ends of the audio link: a feeder that sends records to the device's feed socket and a
// reader of its capture socket, both over real local sockets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "AudioLinkHeader.h"

namespace linktest {

// A connected local stream socket, or -1.
int Connect(const std::string& path);
// A local stream socket listening at path (any file there is replaced), or -1.
int Listen(const std::string& path);

// Receives one whole record within timeoutMs: false on time-out, end of stream or a header that
// the shared check refuses (a reader must not trust its length then).
bool ReadRecord(int sock, AudioLinkHeader* h, std::vector<uint8_t>* payload, int timeoutMs);

// A feed record's header: frames of `channels` samples in `format` at 48000 Hz, first played at timeNs.
inline AudioLinkHeader FeedHeader(uint64_t timeNs, int channels, int frames, int format = kAudioLinkInt32)
{
    AudioLinkHeader h;
    h.timeNs = timeNs;
    h.sampleRate = 48000;
    h.channels = channels;
    h.sampleFormat = format;
    h.frameCount = frames;
    return h;
}

// Sends a header and its payload whole (blocking, no broken-pipe signal); false when cut short.
bool SendRecord(int sock, const AudioLinkHeader& h, const void* payload, size_t size);

// A record of `frames` frames of `channels` 32-bit samples, sample(frame, channel) each.
template <class F>
std::vector<uint8_t> Samples(int channels, int frames, F sample)
{
    std::vector<uint8_t> out(size_t(channels) * size_t(frames) * 4);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            WrLe32(&out[(size_t(f) * channels + c) * 4], uint32_t(sample(f, c)));
    return out;
}

// Host time now in nanoseconds (the absolute clock through its timebase), as both ends stamp.
uint64_t HostNowNs();

}  // namespace linktest
