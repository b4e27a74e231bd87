// Speex narrowband payloads through libspeex: a frame count byte, then that many frames of equal
// size, each decoding to 160 samples that are upsampled x4.
#pragma once
#include <cstdint>

#include "Common/AudioFmt.h"
#include "TransDecoder/Audio/AudioSink.h"
#include "TransDecoder/Audio/AudioUpsampler.h"

struct SpeexBits;

class CSpeexDecode {
public:
    static constexpr int kFrameSamples = 160;

    CSpeexDecode() = default;
    ~CSpeexDecode() { Close(); }
    CSpeexDecode(const CSpeexDecode&) = delete;
    CSpeexDecode& operator=(const CSpeexDecode&) = delete;

    // fmt becomes rate, mono, Speex, low band.
    void Decode(const uint8_t* payload, int length, unsigned timeStampMs, int rate, CAudioSink& sink, AudioFmt& fmt);
    void Close();

private:
    bool Create();

    void* state_ = nullptr;
    SpeexBits* bits_ = nullptr;
    CUpsampler4 up_;
};
