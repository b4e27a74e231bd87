// GSM 06.10 payloads through libgsm: 33-byte frames of 160 samples, optionally upsampled x4
// (the low-band form).
#pragma once
#include <cstdint>

#include "Common/AudioFmt.h"
#include "TransDecoder/Audio/AudioSink.h"
#include "TransDecoder/Audio/AudioUpsampler.h"

struct gsm_state;

class CGsmDecode {
public:
    static constexpr int kFrameBytes = 33;
    static constexpr int kFrameSamples = 160;

    CGsmDecode() = default;
    ~CGsmDecode() { Close(); }
    CGsmDecode(const CGsmDecode&) = delete;
    CGsmDecode& operator=(const CGsmDecode&) = delete;

    // Every whole frame is handed to the sink at the nominal rate; fmt becomes rate, mono, GSM.
    void Decode(const uint8_t* payload, int length, unsigned timeStampMs, int rate, bool lowBand, CAudioSink& sink,
                AudioFmt& fmt);
    void Close();

private:
    gsm_state* gsm_ = nullptr;
    CUpsampler4 up_;
};
