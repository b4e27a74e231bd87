// The record of the local audio link between the decoder's feed driver and the virtual audio
// device: a 32-byte little-endian header followed by frameCount interleaved frames. Header only,
// so that both ends use it without linking each other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/LeBytes.h"

constexpr size_t kAudioLinkHeaderSize = 32;
constexpr int32_t kAudioLinkRate = 48000;    // the device's rate, channels and format
constexpr int32_t kAudioLinkChannels = 16;
constexpr int32_t kAudioLinkMaxChannels = 32;  // most channels a feed record may carry
constexpr int32_t kAudioLinkMaxFrames = 16384; // most frames a feed record may carry: one ring

enum EAudioLinkFormat : int32_t { kAudioLinkInt16 = 0, kAudioLinkInt32 = 1, kAudioLinkFloat32 = 2, kAudioLinkFloat64 = 3 };

struct AudioLinkHeader {
    uint64_t timeNs = 0;  // host time of the first frame; 0 in configuration and keep-alive records
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t sampleFormat = 0;
    int32_t frameCount = 0;
    uint8_t reserved[8] = {};
};

inline void AudioLinkPack(const AudioLinkHeader& h, uint8_t* out)
{
    WrLe64(out, h.timeNs);
    WrLe32(out + 8, uint32_t(h.sampleRate));
    WrLe32(out + 12, uint32_t(h.channels));
    WrLe32(out + 16, uint32_t(h.sampleFormat));
    WrLe32(out + 20, uint32_t(h.frameCount));
    memcpy(out + 24, h.reserved, sizeof h.reserved);
}

inline AudioLinkHeader AudioLinkUnpack(const uint8_t* in)
{
    AudioLinkHeader h;
    h.timeNs = RdLe64(in);
    h.sampleRate = int32_t(RdLe32(in + 8));
    h.channels = int32_t(RdLe32(in + 12));
    h.sampleFormat = int32_t(RdLe32(in + 16));
    h.frameCount = int32_t(RdLe32(in + 20));
    memcpy(h.reserved, in + 24, sizeof h.reserved);
    return h;
}

// The device's own record: configuration (to a new feeder) and keep-alive (to capture readers).
inline AudioLinkHeader AudioLinkDeviceRecord(uint64_t timeNs = 0, int32_t frames = 0)
{
    AudioLinkHeader h;
    h.timeNs = timeNs;
    h.sampleRate = kAudioLinkRate;
    h.channels = kAudioLinkChannels;
    h.sampleFormat = kAudioLinkInt32;
    h.frameCount = frames;
    return h;
}

// Bytes per sample of a format; 0 for an unknown one.
inline size_t AudioLinkSampleSize(int32_t format)
{
    switch (format) {
    case kAudioLinkInt16: return 2;
    case kAudioLinkInt32:
    case kAudioLinkFloat32: return 4;
    case kAudioLinkFloat64: return 8;
    default: return 0;
    }
}

enum class EAudioLinkCheck { Ok, BadFrames, BadChannels, BadFormat };

inline const char* AudioLinkCheckText(EAudioLinkCheck c)
{
    switch (c) {
    case EAudioLinkCheck::Ok: return "ok";
    case EAudioLinkCheck::BadFrames: return "frame count out of 0..16384";
    case EAudioLinkCheck::BadChannels: return "channel count out of 1..32";
    case EAudioLinkCheck::BadFormat: return "unknown sample format";
    }
    return "?";
}

// Checks a received header before anything is read on its word; payload gets the size of the
// samples that follow it. A record without frames (configuration, keep-alive) carries nothing
// and needs no more. The sizes are bounded: at most 16384 × 32 × 8 bytes (4 MiB).
inline EAudioLinkCheck AudioLinkCheck(const AudioLinkHeader& h, size_t* payload)
{
    *payload = 0;
    if (h.frameCount < 0 || h.frameCount > kAudioLinkMaxFrames)
        return EAudioLinkCheck::BadFrames;
    if (h.frameCount == 0)
        return EAudioLinkCheck::Ok;
    if (h.channels < 1 || h.channels > kAudioLinkMaxChannels)
        return EAudioLinkCheck::BadChannels;
    size_t sample = AudioLinkSampleSize(h.sampleFormat);
    if (!sample)
        return EAudioLinkCheck::BadFormat;
    *payload = size_t(h.frameCount) * size_t(h.channels) * sample;
    return EAudioLinkCheck::Ok;
}
