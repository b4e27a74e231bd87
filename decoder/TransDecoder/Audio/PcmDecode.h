// Raw PCM payloads: a header byte whose low nibble is the channel count minus one, then
// interleaved little-endian 16-bit samples.
#pragma once
#include <cstdint>

#include "Common/AudioFmt.h"
#include "TransDecoder/Audio/AudioSink.h"

// Hands the whole frames to the sink; fmt becomes rate, the channels, 16 bits, PCM. A payload
// without a whole frame is refused (fmt unchanged).
void DecodePcm(const uint8_t* payload, int length, unsigned timeStampMs, int rate, CAudioSink& sink, AudioFmt& fmt);
