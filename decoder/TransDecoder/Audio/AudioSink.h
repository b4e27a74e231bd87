// Where the audio codecs deliver their decoded blocks, the largest payload they take, and the log
// of refused payloads.
#pragma once
#include <cstdint>

#include "Common/StrUtils.h"

constexpr int kAudioPayloadMax = 10000;  // bytes of one audio payload (and of one queued packet)

class CAudioSink {
public:
    // Interleaved 16-bit samples; time in stream seconds of the first frame.
    virtual void AudioBlock(int channels, int rate, const int16_t* samples, int frames, double time) = 0;

protected:
    ~CAudioSink() = default;
};

// A payload refused or partly dropped: a line under the tag "ADEC", at most one a second
// (malformed payloads repeat as fast as they arrive); lines held back are counted in the next.
// True when the line was written, so that a follow-up line can share its turn.
bool AudioDecodeRefusal(unsigned level, const char* fmt, ...) ORVEL_PRINTF(2, 3);
